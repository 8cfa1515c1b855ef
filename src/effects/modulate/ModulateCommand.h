#pragma once
// Effects > Modulate: the selection scaled by a tone that glides from a start to an
// end frequency, one undo step.

void Modulate_Mnu_Click();
