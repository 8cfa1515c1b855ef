#pragma once
// The Edit menu's paste commands and Copy - Another file.

#include <cstdint>

// Edit_Paste_Mnu(Index): 1 Replace, 2 Insert, 3 Multi-Insert, 4 Mix, 5 Modulate, 6 Cross Fade.
void Edit_Paste_Mnu_Click(int16_t Index);
// Paste - New: the clip as a new document.
void Edit_PasteNew_Mnu_Click();
// Copy - Another file: a whole audio file onto the private clipboard.
void Edit_CopyFile_Mnu_Click();
