#pragma once
// Running an outside program and waiting for it to end. The program gets an
// argument list and is started directly, never through a shell, so no argument
// (a file name) can change what runs.

#include <QString>
#include <QStringList>

#include <functional>

class QProcess;

namespace sys {

// What the child of a QProcess gets between fork and exec, through the one
// child-process modifier a QProcess has. Set before start().
struct ChildSetup {
    // Ends (SIGKILL) when this process ends, however it ends, a kill included: a
    // helper must not go on writing a file no one will use. The signal follows the
    // thread that starts the program, so that thread must outlive it; callers that
    // wait for the program on the starting thread do.
    bool endsWithThisProcess = false;
    int output = -1; // an open file its standard output goes to
    int errors = -1; // an open file its standard error goes to
    int folder = -1; // an open folder it starts in
    int kept = -1;   // an open file it keeps at the same number across exec (3 or above)
};
void ChildSetupOn(QProcess& p, const ChildSetup& setup);
inline void EndsWithThisProcess(QProcess& p) { ChildSetupOn(p, {true, -1, -1, -1, -1}); }

struct ProcessOutcome {
    bool started = false; // false: it could not be started (or its log not made)
    bool crashed = false; // ended by a signal
    int exitCode = -1;    // meaningful when started and not crashed
    QString error;        // why it did not start or did not end normally
    QString logPath;      // the file holding its output; "" when none was made
    bool stopped = false; // ended (killed and reaped) because the caller's wait asked it

    bool Succeeded() const { return started && !crashed && exitCode == 0; }
};

// Runs program (an absolute path) with args and returns once it has ended. Its
// standard input is /dev/null; its standard output and error go to a new log file
// created exclusively (mode 0600) in logDir, which the caller deletes when done.
// When logDir is a held folder (the work folder), the program starts in it, so it
// reaches the work files by the names ProcessFileArgument gives, never by the
// folder's path.
// There is no time limit. While it runs, pending events other than user input are
// handled every 100 ms, so windows (the progress window) keep repainting. A caller
// that handles them its own way (letting a Cancel through) gives wait, called every
// 100 ms in their place, which returns true when the program is to be stopped: the
// program is then killed and reaped before ProcessRun returns, with stopped set.
// A program that cannot be started returns at once with started false. The program
// ends with this process (EndsWithThisProcess).
// kept, when given, is an open file the program finds open at the same number, which
// ProcessFdArgument names: a file the caller opened and checked reaches it whatever
// its name leads to meanwhile. It must be 3 or above (0 to 2 are the program's
// standard streams); a lower one is not started.
using ProcessWait = std::function<bool()>;
ProcessOutcome ProcessRun(const QString& program, const QStringList& args, const QString& logDir, int kept = -1,
                          const ProcessWait& wait = {});

// How a program ProcessRun starts with logDir is to be given path: a file directly
// in that held folder as "./name", any other path as it stands.
QString ProcessFileArgument(const QString& path, const QString& logDir);
// How a program ProcessRun starts with kept fd is to be given that file:
// "/dev/fd/<fd>", which opens the very file the descriptor holds.
QString ProcessFdArgument(int fd);

// A program's output as the lines of text a message may show: each line as its text
// after the last carriage return, backspace or erase on it, terminal escape sequences
// taken out; the rows of a progress display (those it moves the cursor back up to, and
// a heading above them it opened with a carriage return), a line the output ends in
// before it is rewritten, and lines without a word left out.
QStringList ProcessLogLines(const QString& log);

// The last lines of a log by ProcessLogLines (at most maxLines, each cut to 200
// characters), for messages.
QString ProcessLogTail(const QString& logPath, int maxLines = 8);

} // namespace sys
