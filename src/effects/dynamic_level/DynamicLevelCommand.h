#pragma once
// The dynamic compress/expand run that the Volume menu calls.

// Shows the dynamic level dialog until its values pass or it is cancelled, then
// levels the selection's worked channels ("Dynamic Compress/Expand"), one undo step.
void DynamicCompressRun();
