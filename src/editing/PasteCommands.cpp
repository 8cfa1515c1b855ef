#include "editing/PasteCommands.h"

void Edit_Paste_Mnu_Click(int16_t) {}
void Edit_PasteNew_Mnu_Click() {}
void Edit_CopyFile_Mnu_Click() {}
