#pragma once
// With SIGXFSZ at its default a write past RLIMIT_FSIZE would end the program
// instead of failing with EFBIG, so the caller could not keep the user's audio.

#include <csignal>

// Ignores SIGXFSZ for the life of a scope (a write then fails with EFBIG).
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored()
    {
        struct sigaction ign {};
        ign.sa_handler = SIG_IGN;
        sigemptyset(&ign.sa_mask);
        ::sigaction(SIGXFSZ, &ign, &old_);
    }
    ~FileSizeSignalIgnored() { ::sigaction(SIGXFSZ, &old_, nullptr); }
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

private:
    struct sigaction old_ {};
};
