// Under ThreadSanitizer only. QProcess starts its child with clone(CLONE_VM |
// CLONE_VFORK) from uninstrumented Qt, and the sanitizer's clone wrapper then runs
// its after-fork bookkeeping in the child, on the parent's memory: the parent's
// thread is left ignoring every lock and wait it makes from then on, and each later
// lock-guarded access is reported as a race. A child sharing the parent's memory
// only sets up its descriptors and execs, so it goes to the C library's clone
// untouched; every other clone still goes through the sanitizer.

#if defined(__SANITIZE_THREAD__)

#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    va_list ap;
    va_start(ap, arg);
    pid_t* const parentTid = va_arg(ap, pid_t*);
    void* const tls = va_arg(ap, void*);
    pid_t* const childTid = va_arg(ap, pid_t*);
    va_end(ap);
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const Clone sanitized = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    static const Clone plain = [] {
        void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
        return libc ? reinterpret_cast<Clone>(dlsym(libc, "clone")) : nullptr;
    }();
    const Clone to = (flags & CLONE_VM) && plain ? plain : sanitized;
    return to(fn, stack, flags, arg, parentTid, tls, childTid);
}

#endif
