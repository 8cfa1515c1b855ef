// Swapping a layer's services for a scope: what a test assigns, and what the code
// under test installs meanwhile, is gone when the scope ends; the boxes fall back
// to their defaults once no responder is left.

#include "../support/ScriptedResponder.h"
#include "platform/Dialogs.h"
#include "platform/PlatformServices.h"
#include "platform/ServicesOverride.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct Fake {
    int* counter = nullptr;
    std::function<int()> answer;
    QString name;
};

TEST(ServicesOverride, PutsBackEveryFieldAlsoThoseTheCodeChangedDirectly)
{
    int a = 0, b = 0;
    Fake live{&a, [] { return 1; }, QStringLiteral("start")};
    {
        ServicesOverride services(live);
        services->counter = &b;
        // Code under test installs into the live struct, not through the override.
        live.answer = [] { return 2; };
        live.name = QStringLiteral("installed");
        EXPECT_EQ(live.counter, &b);
        EXPECT_EQ(live.answer(), 2);
    }
    EXPECT_EQ(live.counter, &a);
    EXPECT_EQ(live.answer(), 1);
    EXPECT_EQ(live.name, QStringLiteral("start"));
}

TEST(ServicesOverride, NestedOverridesUnwindInOrder)
{
    int a = 0, b = 0, c = 0;
    Fake live{&a, {}, {}};
    {
        ServicesOverride outer(live);
        outer->counter = &b;
        {
            ServicesOverride inner(live);
            EXPECT_EQ(live.counter, &b) << "an override starts from what is live";
            inner->counter = &c;
            EXPECT_EQ(live.counter, &c);
        }
        EXPECT_EQ(live.counter, &b);
    }
    EXPECT_EQ(live.counter, &a);
    EXPECT_FALSE(live.answer);
}

TEST(ServicesOverride, WithoutAResponderBoxesTakeTheirDefaultsAgain)
{
    const struct {
        int style;
        int answer;
    } cases[] = {
        {vbOKOnly, vbOK},
        {vbYesNoCancel | vbDefaultButton2, vbNo},
        {vbAbortRetryIgnore | vbDefaultButton3, vbIgnore},
        {vbRetryCancel | vbDefaultButton3, vbRetry}, // no third button: the first
    };
    ServicesOverride none(platform::Services());
    none->dialogs = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        {
            ScriptedResponder boxes;
            boxes.answer(vbCancel);
            EXPECT_EQ(MsgBox(QStringLiteral("asked"), c.style), vbCancel);
        }
        EXPECT_EQ(platform::Services().dialogs, nullptr);
        EXPECT_EQ(MsgBox(QStringLiteral("unasked"), c.style), c.answer);
    }
    EXPECT_EQ(InputBox(QStringLiteral("Name?"), QString(), QStringLiteral("given")), QStringLiteral("given"));
}

} // namespace
