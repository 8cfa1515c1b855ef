#pragma once
// The end of the editor process: closing every document (each may cancel), then
// the playback server, the settings kept until exit, the work files and the work
// folder, and the process exit; and the short end on a termination signal.

#include "platform/HeldFolder.h"

#include <QString>

#include <memory>

class MotherFrm;

// The exit code of a normal end, and of a start-up that ended before the main
// window existed.
inline constexpr int ShutDownExitCode = 1;
inline constexpr int StartUpFailedExitCode = 2;

// The main window's close handler. Returns false when a document window refused
// to close (nothing else has happened then); otherwise it has ended the process.
bool MotherFrmQueryUnload(MotherFrm& window);

// Deletes the files in this instance's work folder through its descriptor, its lock
// file last, then the folder while its path still names it, and lets go of the lock.
// Only the folder start-up made is touched, and never a sub-folder of it. The folder
// stays held: nothing after this reaches a file by the folder's path.
void WorkFolderDelete();
// Start-up hands over the folder it made, held, and the descriptor holding its lock
// (-1: none).
void WorkFolderMadeNote(std::unique_ptr<sys::HeldFolder> folder, int lockFd = -1);

// The end on a termination signal: no document is asked about and no setting
// written; the playback server is released, the work folder deleted, and the
// process ends by the signal itself.
[[noreturn]] void SignalShutDown(int signo);

// The same clean-up, for on_exit(): Qt's X11 connection ends the process through
// exit() when the X server goes away. Then the process ends at once with the
// status exit() was given.
[[noreturn]] void ExitShutDown(int status);

// The process ends through ProgramServices::processEnd: by default at once, with
// the code. Tests record it instead (the handler then returns true with the program
// torn down).
