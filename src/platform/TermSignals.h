#pragma once
// The termination signals (TERM, INT, HUP) as a Qt signal. The handler does
// nothing but write the signal's number to a pipe; the pipe is read on the
// thread that made the object by whatever event loop runs there, a modal
// dialog's nested loop as well.

#include <QObject>
#include <QString>

class QSocketNotifier;

class TermSignals : public QObject {
    Q_OBJECT
public:
    // One at a time in a process. Without a pipe nothing is installed and the
    // signals keep their actions (Installed() false, Error() tells why).
    explicit TermSignals(QObject* parent = nullptr);
    // Puts the default actions back.
    ~TermSignals() override;
    TermSignals(const TermSignals&) = delete;
    TermSignals& operator=(const TermSignals&) = delete;

    bool Installed() const { return notifier_ != nullptr; }
    QString Error() const { return error_; }

signals:
    // Once per signal taken in; signo is SIGTERM, SIGINT or SIGHUP.
    void Arrived(int signo);

private:
    QSocketNotifier* notifier_ = nullptr;
    QString error_;
};

// Ends the process as the signal's default action does, so that the parent sees
// the signal as the cause: stdio is flushed, the default action restored and the
// signal raised again. Nothing else runs (no exit handlers, no destructors).
[[noreturn]] void EndBySignal(int signo);
