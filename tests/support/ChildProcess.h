#pragma once
// Runs a piece of a test in a forked child, for what must not touch the test
// process: resource limits, seccomp filters, a write that may end the process.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// fn's value is the child's exit status. Returns that status, or 128 + the signal
// that ended the child.
inline int RunInChild(const std::function<int()>& fn)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(fn());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Under AddressSanitizer, redzones and the quarantine of freed memory swell the
// resident figures, under ThreadSanitizer its shadow of every page touched: tests
// hold them to bounds in plain builds only.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool ResidentFiguresHold = false;
#else
inline constexpr bool ResidentFiguresHold = true;
#endif

// A line of /proc/self/status ("VmRSS", "VmHWM", "VmSize") in KiB; -1 when absent.
inline int64_t StatusKiB(const std::string& key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, key.size() + 1, key + ":") == 0)
            return std::stoll(line.substr(key.size() + 1));
    return -1;
}

// For a child: the resident peak (VmHWM) starts again from what is resident now,
// and the address space may grow by headroom bytes at most, so that an allocation
// beyond fails instead of filling the machine. Returns the resident KiB now.
// Free heap is handed back first: memory reused from it would not show in the peak.
inline int64_t PeakFromHereWithin(int64_t headroom)
{
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const int64_t rss = StatusKiB("VmRSS");
    const auto limit = rlim_t(StatusKiB("VmSize") * 1024 + headroom);
    const rlimit as{limit, limit};
    ::setrlimit(RLIMIT_AS, &as);
    return rss;
}
