#pragma once
// The program's side of what the edit commands hand upward: new document windows
// and the main window's file dialog.

#include "editing/EditingHost.h"

class ProgramEditingHost final : public EditingHost {
public:
    static ProgramEditingHost& Instance();

    int32_t NewDocument(int32_t rate, int32_t bits, int32_t channels, int32_t samples) override;
    bool ChooseFile(const FileChoice& choice, QString& path) override;
    bool ChooseSaveFile(const FileChoice& choice, QString& path) override;
};
