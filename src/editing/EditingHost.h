#pragma once
// What the edit commands need of the program above them: a new document window
// and the main window's file dialog. Start-up puts one host in EditingServices;
// with none there nothing is made and the dialog counts as cancelled.

#include <QString>

#include <cstdint>
#include <optional>

class EditingHost {
public:
    virtual ~EditingHost() = default;

    // A new untitled document ("New.wav") in slot 0's way: a new slot and window,
    // holding samples of silence in the given format. Returns the slot; 0 when none
    // was made.
    virtual int32_t NewDocument(int32_t rate, int32_t bits, int32_t channels, int32_t samples)
    {
        return (void)rate, (void)bits, (void)channels, (void)samples, 0;
    }

    // The main window's open dialog with these settings.
    struct FileChoice {
        QString title;
        QString filter;     // "Description|patterns|..." pairs
        QString defaultExt; // added to a typed name without one
        QString initDir;
        std::optional<QString> fileName; // none: the name the dialog last held
        int32_t flags = 0;               // 0x4 read-only box hidden, 0x1000 the file must exist
    };
    // True with the chosen full path; false when cancelled.
    virtual bool ChooseFile(const FileChoice& choice, QString& path) { return (void)choice, (void)path, false; }
    // The same dialog as a save dialog (flags: 0x2 ask before overwriting, 0x800 the
    // folder must exist).
    virtual bool ChooseSaveFile(const FileChoice& choice, QString& path) { return (void)choice, (void)path, false; }
};

// EditingServices' host; a do-nothing one while none is there.
EditingHost& EditHost();
