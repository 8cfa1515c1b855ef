// The equaliser's band values without the window: each mode's stored list read and
// written back under its own key, and band counts changed and changed back.

#include "effects/equalizer/EqBandValues.h"
#include "storage/STD1.h"

#include "../support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
QString KeyOf(int mode) { return mode == 0 ? q("Equalizer") : q("EqBandStop"); }
QString Stored(int mode) { return SettingRead(q("Effects"), KeyOf(mode), q("missing")); }

// Settings of their own, so a missing key is really missing.
class EqBandValuesTest : public ::testing::Test {
protected:
    QTemporaryDir config;
    ScopedEnv env{"XDG_CONFIG_HOME", QFile::encodeName(config.path())};
};

TEST_F(EqBandValuesTest, EachModesListIsWrittenBackAsReadWithItsBadInputReplaced)
{
    std::string sixty = "60,4";
    for (int i = 1; i < 60; ++i)
        sixty += ",0";
    const struct {
        int mode;
        const char* stored; // nullptr: none stored
        std::string written;
    } cases[] = {
        {0, nullptr, "8,7,7,7,7,7,7,7,7"},
        {1, nullptr, "8,0,0,0,1,1,0,0,1"},
        {0, "3,60,-51,2.5", "3,50,-50,2"},
        {0, "5,9", "5,9,0,0,0,0"},
        {0, "1,5,5", "8,5,5,0,0,0,0,0,0"},
        {0, "60,4", sixty}, // more than the window's 50 stays as stored
        {1, "4,1,2,1.0,-1", "4,1,0,1,0"},
        {1, "3,x,1", "3,0,1,0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "none");
        const int other = 1 - c.mode;
        ASSERT_TRUE(SettingWrite(q("Effects"), KeyOf(other), q("2,1,1")));
        if (c.stored) {
            ASSERT_TRUE(SettingWrite(q("Effects"), KeyOf(c.mode), q(c.stored)));
        }
        EqBandValues v;
        v.Load(c.mode);
        EXPECT_EQ(v.WorkingMode, c.mode);
        v.Save();
        EXPECT_EQ(Stored(c.mode), q(c.written));
        EXPECT_EQ(Stored(other), q("2,1,1"));

        // What was written reads back as the same values.
        EqBandValues again;
        again.Load(c.mode);
        EXPECT_EQ(again.BandCount, v.BandCount);
        EXPECT_EQ(again.Steps, v.Steps);
        EXPECT_EQ(again.Stops, v.Stops);
        EXPECT_EQ(again.Edges, v.Edges);
        if (!c.stored)
            QFile::remove(ProgramIniPath()); // the next case finds no list either
    }
}

TEST_F(EqBandValuesTest, ShrinkingLosesTheCutBandsAndGrowingAddsFreshOnes)
{
    ASSERT_TRUE(SettingWrite(q("Effects"), q("EqBandStop"), q("5,1,1,1,1,1")));
    EqBandValues v;
    v.Load(1);
    v.Steps = {-3, -2, -1, 1, 2};
    EXPECT_TRUE(v.CountSet(3));
    EXPECT_EQ(v.Edges.size(), 3u);
    EXPECT_TRUE(v.CountSet(6));
    EXPECT_EQ(v.Steps, (std::vector<int32_t>{-3, -2, -1, 7, 7, 7}));
    EXPECT_EQ(v.Stops, (std::vector<bool>{true, true, true, false, false, false}));
    std::vector<int32_t> edges = band::Edges(6);
    edges.back() = 20000;
    EXPECT_EQ(v.Edges, edges);

    // Refused or unchanged counts leave everything as it was.
    const EqBandValues before = v;
    for (int32_t n : {1, 51, 6, 0, -4}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(v.CountSet(n));
        EXPECT_EQ(v.BandCount, before.BandCount);
        EXPECT_EQ(v.Steps, before.Steps);
        EXPECT_EQ(v.Stops, before.Stops);
        EXPECT_EQ(v.Edges, before.Edges);
    }
    EXPECT_TRUE(v.CountSet(50));
    EXPECT_TRUE(v.CountSet(2));
    EXPECT_EQ(v.Edges, (std::vector<int32_t>{20, 20000}));
}

} // namespace
