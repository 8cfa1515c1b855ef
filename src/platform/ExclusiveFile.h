#pragma once
// New empty files made exclusively (O_CREAT|O_EXCL, mode 0600): a name that exists
// in any form, a dangling link included, is never opened, only skipped.

#include <QString>

#include <cstdint>
#include <functional>

// Tries nameFor(0), nameFor(1), ... up to attempts names and makes the first that
// does not exist. Returns its path; empty when none could be made (errno tells why:
// EEXIST when every name was taken).
QString ExclusiveFileNew(const std::function<QString(int64_t attempt)>& nameFor, int64_t attempts = 1000000);
