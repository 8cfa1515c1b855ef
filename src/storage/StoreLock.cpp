/*
 * Stops the program on a wrong lock, flushing first because abort need not.
 */
#include "storage/StoreLock.h"

#include <cstdio>
#include <cstdlib>

void StoreLockFault(const char* function, const char* why)
{
    std::fprintf(stderr, "Store lock check failed: %s was given %s.\n", function, why);
    std::fflush(stderr);
    std::abort();
}
