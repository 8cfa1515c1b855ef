// The recorder's "Record" settings: what odd stored texts read as, the exact lines
// written, and the limits of the time boxes.

#include "recording/RecordSettings.h"
#include "storage/STD1.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

// Checks how the recorder's settings survive the trip through the program's ini file, and how
// typed times and the options caption follow from them. The file tests store raw texts with Store
// or a whole object with RecordSettingsWrite, then read back through RecordSettingsRead or look at
// the file's own lines. They all share that one ini file, so it is removed around each test and
// again before each row of a table. The last two tests work on values alone.
QString q(const char* s) { return QString::fromUtf8(s); }

// Removing the file on both sides keeps a leftover from changing the first read of a test, and
// keeps a test's own keys from reaching whatever runs next.
class RecordSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(ProgramIniPath()); }
    void TearDown() override { QFile::remove(ProgramIniPath()); }

    static void Store(const char* key, const char* value)
    {
        ASSERT_TRUE(SettingWrite(q("Record"), q(key), q(value)));
    }
};

// The lines of the [Record] section, as the file holds them.
QStringList RecordLines()
{
    // Reads the file directly instead of through SettingRead, because the order of the keys and
    // the exact number format are what is being checked. A file that cannot be opened gives an
    // empty list.
    QFile f(ProgramIniPath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    bool in = false;
    for (QString line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        line.remove(QLatin1Char('\r'));
        // Each header line decides anew whether the lines after it count, so keys of other
        // sections, and lines before the first header, are left out.
        if (line.startsWith(QLatin1Char('['))) {
            in = line == q("[Record]");
            continue;
        }
        if (in && !line.isEmpty())
            out << line;
    }
    return out;
}

// Turns the settings into one list so a single comparison covers them; int32 and float values
// convert to double exactly. The first 14 entries are the single fields, then switch and seconds
// alternate, so entry 15 is the first insert time. A new field has to be added here, or the
// default and round-trip tests will not notice it.
std::vector<double> Fields(const RecordSettings& s)
{
    std::vector<double> v{double(s.Dx7Div),         double(s.ApiDiv),           double(s.StartRecordAt),
                          double(s.StartRecAtTime), double(s.StopAfterRecfor),  double(s.RecordTime),
                          double(s.StopIfSilentfor), double(s.StopTime),        double(s.PauseIfSilentfor),
                          double(s.PauseTime),      double(s.ContinWhenNotSilen), double(s.Silenthreshold),
                          double(s.HotBkMrkB),      double(s.HotBkMrkN)};
    for (int k = 0; k < 5; ++k) {
        v.push_back(s.InsSilen[size_t(k)]);
        v.push_back(s.InsSilenVal[size_t(k)]);
    }
    return v;
}

TEST_F(RecordSettingsTest, MissingKeysGiveTheDefaults)
{
    const RecordSettings s = RecordSettingsRead();
    EXPECT_EQ(Fields(s), Fields(RecordSettings{}));
    // The comparison above would follow any change of the defaults, so a few are pinned as
    // numbers.
    EXPECT_EQ(s.StartRecAtTime, 300);
    EXPECT_EQ(s.StopTime, 30);
    EXPECT_FLOAT_EQ(s.Silenthreshold, 0.1f);
    EXPECT_EQ(s.InsSilenVal[4], 10);
}

TEST_F(RecordSettingsTest, OneStoredValueReadsLimited)
{
    using Get = std::function<double(const RecordSettings&)>;
    // One getter for each field under test, all returning double, lets a single table cover
    // switches, integers and times.
    const Get startAt = [](const RecordSettings& s) { return s.StartRecAtTime; };
    const Get recordTime = [](const RecordSettings& s) { return s.RecordTime; };
    const Get stopTime = [](const RecordSettings& s) { return s.StopTime; };
    const Get pauseTime = [](const RecordSettings& s) { return s.PauseTime; };
    const Get threshold = [](const RecordSettings& s) { return s.Silenthreshold; };
    const Get startRecordAt = [](const RecordSettings& s) { return s.StartRecordAt; };
    const Get contin = [](const RecordSettings& s) { return s.ContinWhenNotSilen; };
    const Get dx7 = [](const RecordSettings& s) { return s.Dx7Div; };
    const Get api = [](const RecordSettings& s) { return s.ApiDiv; };
    struct Case {
        const char* key;
        const char* stored;
        Get get;
        // Compared exactly with a float widened to double, so a fraction such as 0.01 must be
        // written 0.01f; values like 12.5 are the same in both types.
        double want;
    };
    const double i32max = std::numeric_limits<int32_t>::max(), i32min = std::numeric_limits<int32_t>::min();
    // The leading number of the text counts, so "7200 seconds" reads as 7200. A time below 1 or
    // unreadable falls back to its default, 300 or 30, but one that is too large goes to a limit:
    // StartRecAtTime becomes 0 from 86400 on, RecordTime stops at 86400, StopTime and PauseTime at
    // 3600. Silenthreshold has no such fallback and is held within 0.01 to 1. The two Div numbers
    // round half to even, 2.5 giving 2, and stop at the int32 limits.
    const Case cases[] = {
        {"StartRecAtTime", "abc", startAt, 300},
        {"StartRecAtTime", "nan", startAt, 300},
        {"StartRecAtTime", "-5", startAt, 300},
        {"StartRecAtTime", "0", startAt, 300},
        {"StartRecAtTime", "0.99", startAt, 300},
        {"StartRecAtTime", "1", startAt, 1},
        {"StartRecAtTime", "86399.5", startAt, 86399.5},
        {"StartRecAtTime", "86400", startAt, 0},
        {"StartRecAtTime", "1e99", startAt, 0},
        {"StartRecAtTime", "1e999", startAt, 0},
        {"StartRecAtTime", "7200 seconds", startAt, 7200},
        {"RecordTime", "0", recordTime, 300},
        {"RecordTime", "abc", recordTime, 300},
        {"RecordTime", "86400", recordTime, 86400},
        {"RecordTime", "86401", recordTime, 86400},
        {"RecordTime", "1e99", recordTime, 86400},
        {"StopTime", "-5", stopTime, 30},
        {"StopTime", "12.5", stopTime, 12.5},
        {"StopTime", "3601", stopTime, 3600},
        {"PauseTime", "nan", pauseTime, 30},
        {"PauseTime", "1e99", pauseTime, 3600},
        {"Silenthreshold", "0", threshold, 0.01f},
        {"Silenthreshold", "abc", threshold, 0.01f},
        {"Silenthreshold", ".5", threshold, 0.5},
        {"Silenthreshold", "5", threshold, 1},
        // A switch is on when its number rounds, half to even, to 1.
        {"StartRecordAt", "1", startRecordAt, 1},
        {"StartRecordAt", "1.4", startRecordAt, 1},
        {"StartRecordAt", "0.5", startRecordAt, 0},
        {"StartRecordAt", "1.5", startRecordAt, 0},
        {"StartRecordAt", "2", startRecordAt, 0},
        {"StartRecordAt", "abc", startRecordAt, 0},
        {"StartRecordAt", "1e99", startRecordAt, 0},
        {"ContinWhenNotSilen", "1", contin, 1},
        {"Dx7Div", "3", dx7, 3},
        {"Dx7Div", "2.5", dx7, 2},
        {"Dx7Div", "abc", dx7, 0},
        {"Dx7Div", "1e99", dx7, i32max},
        {"Dx7Div", "-1e99", dx7, i32min},
        {"ApiDiv", "-7", api, -7},
        {"ApiDiv", "1e999", api, i32max},
    };
    for (const Case& c : cases) {
        // Without this the key of an earlier row would still be stored when the table moves on to
        // another key.
        QFile::remove(ProgramIniPath());
        Store(c.key, c.stored);
        EXPECT_EQ(c.get(RecordSettingsRead()), c.want) << c.key << " = " << c.stored;
    }
}

TEST_F(RecordSettingsTest, HotKeyListsReadItemByItem)
{
    struct Case {
        const char* insSilen;
        std::array<bool, 5> on;
    };
    // Items are matched by position: those missing at the end are off, and a sixth is ignored. An
    // item must be 1 itself, so 1.0 is on but 1.4 is off, unlike the single switch StartRecordAt,
    // which rounds 1.4 to on.
    const Case onCases[] = {
        {"1,1", {true, true, false, false, false}},
        {"1,2,1", {true, false, true, false, false}},
        {"1.0, 1,0.5,abc,1,1", {true, true, false, false, true}},
        {"", {false, false, false, false, false}},
        {"nan,1e99,-1,1.4,1", {false, false, false, false, true}},
    };
    for (const Case& c : onCases) {
        QFile::remove(ProgramIniPath());
        Store("InsSilen", c.insSilen);
        EXPECT_EQ(RecordSettingsRead().InsSilen, c.on) << c.insSilen;
    }

    struct ValCase {
        const char* insSilenVal;
        std::array<float, 5> secs;
    };
    // A missing item and a bad one differ. With "0,500" the last three are missing and keep their
    // defaults 3, 4 and 10, while the 0 is raised to 0.1 and the 500 cut to 100. An item that is
    // present but unreadable becomes 0.1, not its default, as abc in fifth place shows.
    const ValCase valCases[] = {
        {"0,500", {0.1f, 100, 3, 4, 10}},
        {"nan,1e99,-5,2.5,abc", {0.1f, 100, 0.1f, 2.5f, 0.1f}},
        {"5,6,7,8,9,10", {5, 6, 7, 8, 9}},
        {"0.1,100", {0.1f, 100, 3, 4, 10}},
    };
    for (const ValCase& c : valCases) {
        QFile::remove(ProgramIniPath());
        Store("InsSilenVal", c.insSilenVal);
        EXPECT_EQ(RecordSettingsRead().InsSilenVal, c.secs) << c.insSilenVal;
    }
}

TEST_F(RecordSettingsTest, HotKeyNIsOnlyReadWithB)
{
    struct Case {
        const char* b;
        const char* n;
        bool wantB, wantN;
    };
    // A null means the key is not written at all, which must read the same as a stored 0. N comes
    // back on only in the row where B is on too.
    const Case cases[] = {
        {"0", "1", false, false},
        {nullptr, "1", false, false},
        {"1", "1", true, true},
        {"1", nullptr, true, false},
        {"1", "0", true, false},
    };
    for (const Case& c : cases) {
        QFile::remove(ProgramIniPath());
        if (c.b)
            Store("HotBkMrkB", c.b);
        if (c.n)
            Store("HotBkMrkN", c.n);
        const RecordSettings s = RecordSettingsRead();
        EXPECT_EQ(s.HotBkMrkB, c.wantB) << (c.b ? c.b : "-") << " " << (c.n ? c.n : "-");
        EXPECT_EQ(s.HotBkMrkN, c.wantN) << (c.b ? c.b : "-") << " " << (c.n ? c.n : "-");
    }
}

RecordSettings Sample()
{
    RecordSettings s;
    s.Dx7Div = 2;
    s.ApiDiv = 0;
    s.StartRecordAt = true;
    s.StartRecAtTime = 3600.5f;
    s.StopAfterRecfor = false;
    s.RecordTime = 90;
    s.StopIfSilentfor = true;
    s.StopTime = 12.25f;
    s.PauseIfSilentfor = false;
    // Below the lowest time that reading accepts, to show that writing does not limit it; a round
    // trip has to replace it first.
    s.PauseTime = 0.5f;
    s.ContinWhenNotSilen = true;
    s.Silenthreshold = 0.1f;
    s.InsSilen = {true, false, true, false, false};
    // No value needs more than two decimals, the precision this list is written with, so the same
    // numbers can be read back.
    s.InsSilenVal = {0.1f, 2, 3.25f, 4, 100};
    s.HotBkMrkB = true;
    s.HotBkMrkN = false;
    return s;
}

TEST_F(RecordSettingsTest, WritesTheSixteenKeysInOrder)
{
    // A key of the section stored before keeps its place; the rest follow in order.
    Store("Dx7Div", "7");
    // A key in another section shows that writing the recorder's settings leaves the rest of the
    // file alone.
    ASSERT_TRUE(SettingWrite(q("General"), q("Other"), q("x")));
    ASSERT_TRUE(RecordSettingsWrite(Sample()));
    // Single numbers are written as short as possible, without a leading zero: 0.5 becomes .5 and
    // 90 has no decimals. The InsSilenVal list instead has two decimals throughout, so 0.1 is 0.10
    // there but .1 as Silenthreshold. The 7 stored earlier for Dx7Div must be replaced, not joined
    // by a second line.
    const QStringList want{
        q("Dx7Div=2"),
        q("ApiDiv=0"),
        q("StartRecordAt=1"),
        q("StartRecAtTime=3600.5"),
        q("StopAfterRecfor=0"),
        q("StopIfSilentfor=1"),
        q("PauseIfSilentfor=0"),
        q("ContinWhenNotSilen=1"),
        q("RecordTime=90"),
        q("StopTime=12.25"),
        q("PauseTime=.5"),
        q("Silenthreshold=.1"),
        q("InsSilen=1,0,1,0,0"),
        q("InsSilenVal=0.10,2.00,3.25,4.00,100.00"),
        q("HotBkMrkB=1"),
        q("HotBkMrkN=0"),
    };
    EXPECT_EQ(RecordLines(), want);
    EXPECT_EQ(SettingRead(q("General"), q("Other"), q("")), q("x"));
}

TEST_F(RecordSettingsTest, WhatIsWrittenReadsBack)
{
    RecordSettings s = Sample();
    s.PauseTime = 30; // 0.5 is written as it is but reads back as 30
    // N survives reading because Sample has B on.
    s.HotBkMrkN = true;
    ASSERT_TRUE(RecordSettingsWrite(s));
    EXPECT_EQ(Fields(RecordSettingsRead()), Fields(s));

    // Written over the previous values on purpose: a key that the write skipped would keep its old
    // value and show up as a difference from the defaults.
    ASSERT_TRUE(RecordSettingsWrite(RecordSettings{}));
    EXPECT_EQ(Fields(RecordSettingsRead()), Fields(RecordSettings{}));
}

TEST(RecordTimeBoxLimit, EachBoxKeepsItsRange)
{
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    struct Case {
        RecordTimeBox box;
        double typed;
        float want;
    };
    // A typed value is limited differently from a stored one: anything below 1, or not a number,
    // becomes 1 here, where reading the file would give the default 300 or 30. At the top,
    // StartRecAt turns to 0 from 86400 on, StopAftRec stops at 86400, and the two silence boxes
    // stop at 3600.
    const Case cases[] = {
        {RecordTimeBox::StartRecAt, 0, 1},
        {RecordTimeBox::StartRecAt, 0.5, 1},
        {RecordTimeBox::StartRecAt, -3, 1},
        {RecordTimeBox::StartRecAt, nan, 1},
        {RecordTimeBox::StartRecAt, 1, 1},
        {RecordTimeBox::StartRecAt, 86399.5, 86399.5f},
        {RecordTimeBox::StartRecAt, 86400, 0},
        {RecordTimeBox::StartRecAt, inf, 0},
        {RecordTimeBox::StopAftRec, 0, 1},
        {RecordTimeBox::StopAftRec, nan, 1},
        {RecordTimeBox::StopAftRec, 86400, 86400},
        {RecordTimeBox::StopAftRec, 86401, 86400},
        {RecordTimeBox::StopIfSilen, 0.99, 1},
        {RecordTimeBox::StopIfSilen, 12.5, 12.5f},
        {RecordTimeBox::StopIfSilen, 3600, 3600},
        {RecordTimeBox::StopIfSilen, 3601, 3600},
        {RecordTimeBox::PauseIfSilen, nan, 1},
        {RecordTimeBox::PauseIfSilen, 1e99, 3600},
        {RecordTimeBox::PauseIfSilen, 45, 45},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordTimeBoxLimit(c.box, c.typed), c.want) << int(c.box) << " " << c.typed;
}

TEST(MoreOptionsCaption, StarredWhenAHotKeyIsOn)
{
    RecordSettings s;
    EXPECT_EQ(MoreOptionsCaption(s), q("More Options"));
    s.HotBkMrkN = true; // N alone never counts: it needs B
    EXPECT_EQ(MoreOptionsCaption(s), q("More Options"));
    // One insert key is enough for the star, and the last of the five is used so that a check
    // stopping short of it would fail.
    s.InsSilen[4] = true;
    EXPECT_EQ(MoreOptionsCaption(s), q("More Options *"));
    // Switched off again so that the next star can come only from the bookmark keys.
    s.InsSilen[4] = false;
    s.HotBkMrkB = true;
    EXPECT_EQ(MoreOptionsCaption(s), q("More Options *"));
}

} // namespace
