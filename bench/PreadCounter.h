#pragma once
// Counts the pread calls of the whole program: every sample the store or a reader
// takes from a file comes through pread, so a step that must read no sample can be
// checked. Include it in one source file of a bench only.

#include <dlfcn.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>

namespace bench {
inline std::atomic<int64_t> preadCalls{0};
}

extern "C" ssize_t pread(int fd, void* buf, size_t count, off_t offset)
{
    using Fn = ssize_t (*)(int, void*, size_t, off_t);
    static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "pread"));
    bench::preadCalls.fetch_add(1, std::memory_order_relaxed);
    return real(fd, buf, count, offset);
}
