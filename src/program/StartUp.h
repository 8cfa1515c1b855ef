#pragma once
// The editor process from its start to its message loop: folders, settings, the
// per-instance work folder, the memory budget, colours, the playback server, the
// main window with its first document, the sound driver and the command-line file.

#include "audio_io/DsPlayClass.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <stdexcept>

class MotherFrm;

// A start-up step that could not be done; its text is shown to the user.
class StartUpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Set first of all and never cleared.
extern bool ErrTrapOn;

// The process entry point: the application object, start-up, the message loop.
// Returns the process's exit code.
int Main(int argc, char** argv);

struct StartUpOptions {
    // How the playback server is started (tests point it elsewhere).
    DsPlayOptions server;
};

// Every start-up step, without the message loop. Returns the main window, or
// nullptr when start-up ended before the main window existed (the user has been
// told why). The window is the caller's; it is shown.
MotherFrm* MainSteps(const QString& commandLine, const StartUpOptions& options = {});

// The command line as one text: the arguments after the program path, joined by
// blanks.
QString CommandLineText(const QStringList& argsAfterProgram);

// Reads the start-up settings into their globals, with defaults and checks.
void StartUpSettingsRead();

// Sets AppPathDir, the default folder for audio files: the Work folder, made when
// missing, when it and the editor's folder above it are this user's (or root's) and
// closed to other writers, as the settings folder must be. Otherwise the home folder,
// and one box names the folder and why (with the command that puts it right, where
// there is one). Never ends a start.
void AudioFolderSetup();
// Why the Work folder work may not be the default folder for audio files, "" when it
// may; *named is the folder that fails, *fixLine the box's line naming the command
// that puts it right ("" for none). Makes work when missing.
QString AudioFolderRefusal(const QString& work, QString* named, QString* fixLine);

// Sets TempRootDir and AppTmpDir, and records InstalledPath and FreeHardDisk. A
// root that cannot take a work folder, that belongs to a user other than this one
// or root, or that others may write to without its sticky bit, gives way to the
// next of TmpDir0, the system temporary folder and /tmp, with one message naming
// each refused. Throws StartUpError, saying which folders it tried, when no work
// folder can be made at all. Then removes the abandoned work folders of earlier
// runs under the root.
void TempFoldersSetup();
// Makes a new folder "sv" and six random characters (mode 0700) under TempRootDir,
// holds it (WorkFolderMadeNote) and takes its lock file. Returns its path. Throws
// StartUpError when the root may not hold work folders (sys::TempRootFault) or the
// folder cannot be made.
QString WorkFolderCreate();
// The memory budget in bytes for a total physical memory in bytes.
int32_t MemorySizeFor(int64_t totalBytes);
// Sets the block store's budget from the physical memory and records it.
void MemorySizeSetup();
// Opens the audio file a command line names into slot 1, or tells the user it
// names none.
void OpenCommandLineFile(const QString& CommandLine);
