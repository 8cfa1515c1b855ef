/*
 * Carries termination signals out of the handler into the Qt event loop. OnSignal writes one byte
 * to Pipe, the socket notifier wakes the loop, and the lambda emits Arrived for each byte read.
 * The constructor makes the pipe before installing the handlers, and the destructor goes the
 * opposite way.
 */
#include "platform/TermSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

constexpr int Handled[] = {SIGTERM, SIGINT, SIGHUP};
// At file scope because a signal handler receives no object. A read end of 0 or more also marks
// that an instance holds the signals.
int Pipe[2] = {-1, -1};

void OnSignal(int signo)
{
    // The handler may interrupt code that is about to read errno, and write can change it.
    const int saved = errno;
    const auto b = static_cast<unsigned char>(signo);
    // A full pipe already holds a signal to act on: this one may be dropped.
    [[maybe_unused]] const ssize_t n = ::write(Pipe[1], &b, 1);
    errno = saved;
}

void SetAction(int signo, void (*handler)(int))
{
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(signo, &sa, nullptr);
}

} // namespace

TermSignals::TermSignals(QObject* parent)
    : QObject(parent)
{
    if (Pipe[0] >= 0) {
        error_ = QStringLiteral("termination signals are already taken in");
        return;
    }
    // Non-blocking at both ends: the handler cannot hang on a full pipe, and the read loop ends
    // once the pipe is empty.
    if (::pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error_ = QStringLiteral("no signal pipe: ") + QString::fromLocal8Bit(std::strerror(errno));
        Pipe[0] = Pipe[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(Pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        unsigned char buf[16];
        ssize_t n;
        while ((n = ::read(Pipe[0], buf, sizeof buf)) > 0) {
            for (ssize_t i = 0; i < n; ++i)
                emit Arrived(buf[i]);
        }
    });
    for (const int s : Handled)
        SetAction(s, OnSignal);
}

TermSignals::~TermSignals()
{
    if (!notifier_)
        return;
    // Default actions come back before the pipe closes, so no later signal writes to a closed or
    // reused descriptor.
    for (const int s : Handled)
        SetAction(s, SIG_DFL);
    delete notifier_;
    ::close(Pipe[0]);
    ::close(Pipe[1]);
    Pipe[0] = Pipe[1] = -1;
}

void EndBySignal(int signo)
{
    std::fflush(nullptr);
    SetAction(signo, SIG_DFL);
    // A signal blocked in this thread would stay pending after raise, so it is unblocked first.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signo);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signo);
    // Only when the signal does not end the process after all.
    ::_exit(128 + signo);
}
