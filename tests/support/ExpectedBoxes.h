#pragma once
// Checking the exact message boxes an operation shows, in order.

#include "ScriptedResponder.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

struct Box {
    QString title;
    QString text;
};

inline QStringList BoxList(const std::vector<Box>& boxes)
{
    QStringList l;
    for (const Box& b : boxes)
        l << QStringLiteral("[%1] %2").arg(b.title, b.text);
    return l;
}

// Runs load with every expected box answered, and checks that exactly those showed.
inline bool WithBoxes(const std::vector<Box>& want, const std::function<bool()>& load)
{
    ScriptedResponder r;
    for (size_t i = 0; i < want.size(); ++i)
        r.answer(vbOK);
    const bool ok = load();
    std::vector<Box> got;
    for (const auto& s : r.shown())
        got.push_back({s.title, s.text});
    EXPECT_EQ(BoxList(got), BoxList(want));
    return ok;
}
