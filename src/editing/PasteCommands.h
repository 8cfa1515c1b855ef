#pragma once
// The paste commands of the Edit menu and Copy from another file.

#include <cstdint>

void Edit_Paste_Mnu_Click(int16_t Index);
void Edit_PasteNew_Mnu_Click();
void Edit_CopyFile_Mnu_Click();
