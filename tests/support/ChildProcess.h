#pragma once
// Runs a piece of a test in a forked child, for what must not touch the test
// process: resource limits, seccomp filters, a write that may end the process.

#include <cstdio>
#include <functional>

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
