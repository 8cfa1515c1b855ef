#pragma once
// Effects > Delete Silence: the quiet stretches of the selection shortened or
// removed, the selection taking the new length, one undo step.

void DeleteSilence_Mnu_Click();
