#pragma once
// New empty files made exclusively (O_CREAT|O_EXCL, mode 0600): a name that exists
// in any form, a dangling link included, is never opened, only skipped. A name in
// a held folder (platform/HeldFolder.h) is made through the folder's descriptor.

#include <QString>

#include <cstdint>
#include <functional>

// Tries nameFor(0), nameFor(1), ... up to attempts names and makes the first that
// does not exist. Returns its path; empty when none could be made (errno tells why:
// EEXIST when every name was taken).
QString ExclusiveFileNew(const std::function<QString(int64_t attempt)>& nameFor, int64_t attempts = 1000000);
// The same, and the new file stays open read-write in *fd, so it is written through
// the very open that made it, never opened again by its name.
QString ExclusiveFileCreate(const std::function<QString(int64_t attempt)>& nameFor, int* fd,
                            int64_t attempts = 1000000);
