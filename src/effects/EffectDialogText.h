#pragma once
// Texts the effect dialogs show and store.

#include "storage/Numbers.h"

#include <QString>
#include <QStringList>

#include <charconv>

namespace effects {

// A single-precision value as its own shortest text (0.08f shows ".08", not the
// double it widens to).
inline QString SingleText(float v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return NumText(Val(QString::fromLatin1(buf, int(r.ptr - buf))));
}

// The i-th (0-based) of a stored list's parts joined by ","; a missing part is empty.
inline QString StoredPart(const QStringList& parts, int i) { return i < parts.size() ? parts[i] : QString(); }

} // namespace effects
