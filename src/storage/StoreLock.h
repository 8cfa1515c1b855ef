#pragma once
// The block store's lock as its private functions take it, and the check that a
// lock they are given holds the store's own mutex. The check runs where
// SV_CHECK_LOCKS is defined (the sanitizer builds) and costs nothing elsewhere; a
// lock that fails it stops the program with a message naming the function.

#include <mutex>

using StoreLock = std::unique_lock<std::mutex>;

// Writes which function was given what lock to standard error, then aborts.
[[noreturn]] void StoreLockFault(const char* function, const char* why);

inline void StoreLockCheck([[maybe_unused]] const StoreLock& lk, [[maybe_unused]] const std::mutex& storeMutex,
                           [[maybe_unused]] const char* function = __builtin_FUNCTION())
{
#ifdef SV_CHECK_LOCKS
    if (lk.mutex() != &storeMutex)
        StoreLockFault(function, lk.mutex() ? "a lock of another mutex" : "a lock of no mutex");
    if (!lk.owns_lock())
        StoreLockFault(function, "the store's lock, not held");
#endif
}
