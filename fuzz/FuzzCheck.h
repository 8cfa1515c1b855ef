#pragma once
// What every fuzz target shares: a broken expectation traps, so libFuzzer keeps the
// input, and two stand-ins for the user answering boxes.

#include "platform/Dialogs.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <optional>

namespace fuzzcheck {

inline void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        __builtin_trap();
    }
}

// Answers every box with its default button and counts them.
class CountingDialogs : public DialogResponder {
public:
    int msgBox(const QString&, int style, const QString&) override
    {
        ++boxes;
        return MsgBoxDefaultAnswer(style);
    }
    std::optional<QString> inputBox(const QString&, const QString&, const QString&) override
    {
        ++boxes;
        return std::nullopt;
    }
    int64_t boxes = 0;
};

// For code that must never show a box.
class NoDialogs : public DialogResponder {
public:
    int msgBox(const QString& text, int, const QString&) override
    {
        std::fprintf(stderr, "message box: %s\n", text.toLocal8Bit().constData());
        __builtin_trap();
    }
    std::optional<QString> inputBox(const QString&, const QString&, const QString&) override { __builtin_trap(); }
};

} // namespace fuzzcheck
