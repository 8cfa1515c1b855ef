/*
 * Checks that values in the program's ini file come back with their defaults, ranges and rounding
 * applied, and that the setters store what the getters then read. A table of section, key and
 * stored text drives the number and switch keys through the rule each one is registered with;
 * paths, colours, recent files and window placement have tests of their own. The tests share the
 * one file at ProgramIniPath, so those that read or write settings delete it first. Raw
 * SettingWrite calls put in malformed or out-of-range texts, which shows how reading copes with
 * them.
 */
#include "document/ProgramSettings.h"

#include "platform/System.h"
#include "storage/STD1.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Without this a key stored by an earlier test or table row would hide the default that a
// "missing" case expects. Removing a file that does not exist just returns false, which is of no
// interest here.
void clearIni() { QFile::remove(ProgramIniPath()); }

struct RuleCase {
    const char* section;
    const char* key;
    const char* stored;   // nullptr = key missing
    // One type for all the rules: a switch compares it with 0, an integer key casts it to int32_t,
    // and a range of doubles uses it as it is.
    double expected;
};

class NumberKeys : public ::testing::TestWithParam<RuleCase> {};

TEST_P(NumberKeys, DefaultAndRangeRule)
{
    clearIni();
    const RuleCase& c = GetParam();
    // The rule comes from the key table itself, so a row needs only section and key. The assertion
    // stops the case before the pointer is used if a row names an unregistered key.
    const settings::KeyDef* def = settings::FindKey(QString::fromLatin1(c.section), QString::fromLatin1(c.key));
    ASSERT_NE(def, nullptr);
    if (c.stored) {
        ASSERT_TRUE(SettingWrite(QString::fromLatin1(c.section), QString::fromLatin1(c.key), QString::fromUtf8(c.stored)));
    }
    // Each rule has its own reader, and the row's expected value is compared in that reader's
    // type. Rules not named here are read as integers.
    if (def->rule == settings::Rule::SwitchOff0 || def->rule == settings::Rule::SwitchOn1) {
        EXPECT_EQ(settings::ReadSwitch(*def), c.expected != 0);
    } else if (def->rule == settings::Rule::DoubleRange) {
        EXPECT_DOUBLE_EQ(settings::ReadDouble(*def), c.expected);
    } else {
        EXPECT_EQ(settings::ReadInt(*def), int32_t(c.expected));
    }
}

// Rows cover a missing key, accepted values, and values at or past a limit. Integer texts round
// halves to even: "1.5" gives 2 and "2.5" also gives 2. A leading number is enough, so "60dB"
// gives 60, while "yes" reads as 0. Missing and out of range can differ: WaveFormDrawStyle gives
// -1 when missing but 3 for "0" or "6".
INSTANTIATE_TEST_SUITE_P(
    Keys, NumberKeys,
    ::testing::Values(
        RuleCase{"General", "Dx7Msg", nullptr, 0}, RuleCase{"General", "Dx7Msg", "1", 1},
        RuleCase{"General", "ShowNewUserGuide", nullptr, 1}, RuleCase{"General", "ShowNewUserGuide", "0", 0},
        RuleCase{"General", "ShowNewUserGuide", "7", 1}, RuleCase{"General", "ShowNewUserGuide", "0.4", 0},
        RuleCase{"General", "UndoOptionON", nullptr, 1}, RuleCase{"General", "UndoOptionON", " 0", 0},
        RuleCase{"General", "UndoOptionON", "yes", 0},
        RuleCase{"General", "ShowHhmmss", nullptr, 1}, RuleCase{"General", "ShowHhmmss", "0", 0},
        RuleCase{"General", "ShowHhmmss", "-1", 1},
        RuleCase{"General", "BmVisible", nullptr, 1}, RuleCase{"General", "BmVisible", "2", 0},
        RuleCase{"General", "BmVisible", "-1", 0},
        RuleCase{"General", "BmRemarkVis", nullptr, 0}, RuleCase{"General", "BmRemarkVis", "1", 1},
        RuleCase{"General", "FrqScaleVisible", nullptr, 1}, RuleCase{"General", "FrqScaleVisible", "0", 0},
        RuleCase{"General", "DisplayYHeightOption", nullptr, 0}, RuleCase{"General", "DisplayYHeightOption", "2", 2},
        RuleCase{"General", "DisplayYHeightOption", "3", 0}, RuleCase{"General", "DisplayYHeightOption", "1.5", 2},
        RuleCase{"General", "DisplayYHeightDbVal", nullptr, 100}, RuleCase{"General", "DisplayYHeightDbVal", "20", 20},
        RuleCase{"General", "DisplayYHeightDbVal", "19", 100}, RuleCase{"General", "DisplayYHeightDbVal", "60dB", 60},
        RuleCase{"Format", "Channel", nullptr, 1}, RuleCase{"Format", "Channel", "2", 2},
        RuleCase{"Format", "Channel", "3", 1}, RuleCase{"Format", "Channel", "2.5", 2},
        RuleCase{"Format", "Bits", nullptr, 16}, RuleCase{"Format", "Bits", "8", 8},
        RuleCase{"Format", "Bits", "24", 16},
        RuleCase{"Format", "SamplingRate", nullptr, 22050}, RuleCase{"Format", "SamplingRate", "44100", 44100},
        RuleCase{"Format", "SamplingRate", "11025", 11025}, RuleCase{"Format", "SamplingRate", "48000", 22050},
        RuleCase{"Format", "SamplingRate", "1e99", 22050}, RuleCase{"Format", "SamplingRate", "-1e99", 22050},
        RuleCase{"Setting", "LoopOn", nullptr, 0}, RuleCase{"Setting", "LoopOn", "1", 1},
        RuleCase{"Setting", "QuickPlay", nullptr, 1}, RuleCase{"Setting", "QuickPlay", "0", 0},
        RuleCase{"Setting", "TempoFor", nullptr, 1}, RuleCase{"Setting", "TempoFor", "0.250", 0.25},
        RuleCase{"Setting", "TempoFor", "0.05", 1}, RuleCase{"Setting", "TempoFor", "2.001", 1},
        RuleCase{"Setting", "TempoRev", nullptr, 1}, RuleCase{"Setting", "TempoRev", "2", 2},
        RuleCase{"Setting", "TempoRev", "0.1", 0.1},
        RuleCase{"Color", "WaveFormDrawStyle", nullptr, -1}, RuleCase{"Color", "WaveFormDrawStyle", "5", 5},
        RuleCase{"Color", "WaveFormDrawStyle", "0", 3}, RuleCase{"Color", "WaveFormDrawStyle", "6", 3},
        RuleCase{"Mp3", "BitRate", nullptr, 128}, RuleCase{"Mp3", "BitRate", "320", 320},
        RuleCase{"Mp3", "StereoMode", nullptr, 0}, RuleCase{"Mp3", "StereoMode", "4", 4},
        RuleCase{"Mp3", "StereoMode", "5", 0},
        RuleCase{"Wma", "BitRate", nullptr, 128000}, RuleCase{"Wma", "BitRate", "64000", 64000}),
    [](const auto& info) {
        // GoogleTest requires unique names made of letters, digits and underscores. The index
        // keeps rows apart whose texts become equal once cleaned, and "0.250" turns into "0_250".
        std::string name = std::string(info.param.section) + "_" + info.param.key + "_"
                         + (info.param.stored ? info.param.stored : "missing") + "_" + std::to_string(info.index);
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // may hold.
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(ProgramSettings, EveryKeyHasARule)
{
    // Comparing addresses finds duplicates: two entries with the same section and key would both
    // look up to one address, so at least one of them would fail.
    for (const auto& def : settings::AllKeys()) {
        EXPECT_EQ(settings::FindKey(QString::fromLatin1(def.section), QString::fromLatin1(def.key)), &def)
            << def.section << "/" << def.key << " is listed twice";
    }
    EXPECT_EQ(settings::FindKey(QStringLiteral("Format"), QStringLiteral("Nope")), nullptr);
}

TEST(ProgramSettings, TextKeys)
{
    clearIni();
    EXPECT_EQ(settings::LastWaveDir(), sys::WorkDir());
    ASSERT_TRUE(settings::SetLastWaveDir(QStringLiteral("/music/a b")));
    EXPECT_EQ(settings::LastWaveDir(), QStringLiteral("/music/a b"));
    EXPECT_EQ(settings::Mp3ExeName(), QString());
    EXPECT_EQ(settings::WmaExeName(), sys::ProgramDir() + QStringLiteral("/wmaenc")) << "the wrapper beside the editor";

    // TmpDir0: an existing folder, else the system temporary folder.
    QTemporaryDir dir;
    // Worked out by the same preference the setting is expected to follow: SysTempDir when it is
    // set, otherwise the system's own folder.
    const QString fallback = SysTempDir.isEmpty() ? sys::SystemTempDir() : SysTempDir;
    EXPECT_EQ(settings::TmpDir0(), fallback);
    ASSERT_TRUE(settings::SetTmpDir0(dir.path()));
    EXPECT_EQ(settings::TmpDir0(), dir.path());
    // The path lies in an existing folder but was never created. Storing it still succeeds; it is
    // the reading that checks for existence and falls back.
    ASSERT_TRUE(settings::SetTmpDir0(dir.filePath(QStringLiteral("gone"))));
    EXPECT_EQ(settings::TmpDir0(), fallback);
}

TEST(ProgramSettings, TemposAreWrittenWithThreeDecimals)
{
    clearIni();
    ASSERT_TRUE(settings::SetTempoFor(0.5));
    // The fourth decimal is lost on writing, so the value read back is 1.234 and not the one
    // passed in.
    ASSERT_TRUE(settings::SetTempoRev(1.2345));
    EXPECT_EQ(SettingRead(QStringLiteral("Setting"), QStringLiteral("TempoFor"), QString()), QStringLiteral("0.500"));
    EXPECT_EQ(SettingRead(QStringLiteral("Setting"), QStringLiteral("TempoRev"), QString()), QStringLiteral("1.234"));
    EXPECT_DOUBLE_EQ(settings::TempoRev(), 1.234);
}

TEST(ProgramSettings, ColorList)
{
    clearIni();
    std::array<int32_t, settings::ColorSlots> defaults{};
    // Every slot gets a different default, so a result such as 1002 shows that slot 2 fell back to
    // its own entry and not to a neighbour's.
    for (int i = 0; i < settings::ColorSlots; ++i)
        defaults[size_t(i)] = 1000 + i;
    EXPECT_EQ(settings::ColorList(defaults), defaults);
    // Colours run from 0 to 16777215, which is 0xFFFFFF. The next two items lie just outside on
    // either side and are replaced one by one, without shifting or spoiling the valid ones. Only
    // six items are stored, so slot 6 takes its default.
    ASSERT_TRUE(SettingWrite(QStringLiteral("Color"), QStringLiteral("ColorList"),
                             QStringLiteral("0,16777215,16777216,-1,abc,255")));
    const auto got = settings::ColorList(defaults);
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(got[1], 16777215);
    EXPECT_EQ(got[2], 1002);
    EXPECT_EQ(got[3], 1003);
    EXPECT_EQ(got[4], 0) << "a text without a number reads as 0, which is in range";
    EXPECT_EQ(got[5], 255);
    EXPECT_EQ(got[6], 1006);
    auto round = got;
    ASSERT_TRUE(settings::SetColorList(round));
    EXPECT_EQ(settings::ColorList(defaults), round);
}

TEST(ProgramSettings, LastFilesSkipBlanks)
{
    clearIni();
    EXPECT_TRUE(settings::LastFiles().isEmpty());
    ASSERT_TRUE(SettingWrite(QStringLiteral("LastFiles"), QStringLiteral("1"), QStringLiteral("/a.wav")));
    // The blank second entry is left out of the list, and the files around it keep their order.
    ASSERT_TRUE(SettingWrite(QStringLiteral("LastFiles"), QStringLiteral("2"), QStringLiteral("  ")));
    ASSERT_TRUE(SettingWrite(QStringLiteral("LastFiles"), QStringLiteral("3"), QStringLiteral("/c d.wav")));
    EXPECT_EQ(settings::LastFiles(), (QStringList{QStringLiteral("/a.wav"), QStringLiteral("/c d.wav")}));
    // A shorter list must also clear the old entries behind it; otherwise "/c d.wav" under key 3
    // would show up again.
    ASSERT_TRUE(settings::SetLastFiles({QStringLiteral("/x.wav")}));
    EXPECT_EQ(settings::LastFiles(), QStringList{QStringLiteral("/x.wav")});
}

TEST(ProgramSettings, WindowPlacement)
{
    clearIni();
    using A5 = std::array<int32_t, 5>;
    EXPECT_EQ(settings::MainWindowSize(), (A5{0, 0, 0, 14000, 7440}));
    ASSERT_TRUE(settings::SetMainWindowSize({2, 10, 20, 9000, 6000}));
    EXPECT_EQ(settings::MainWindowSize(), (A5{2, 10, 20, 9000, 6000}));
    // Three numbers where five are needed discard the whole text, so no part of 1,2,3 is mixed
    // with the defaults.
    ASSERT_TRUE(SettingWrite(QStringLiteral("MainWindow"), QStringLiteral("Window Size"), QStringLiteral("1,2,3")));
    EXPECT_EQ(settings::MainWindowSize(), (A5{0, 0, 0, 14000, 7440}));
    // A first number of -1 likewise rejects all five values, although the other four would be
    // usable.
    ASSERT_TRUE(SettingWrite(QStringLiteral("MainWindow"), QStringLiteral("Window Size"), QStringLiteral("-1,5,5,5,5")));
    EXPECT_EQ(settings::MainWindowSize(), (A5{0, 0, 0, 14000, 7440}));

    using A2 = std::array<int32_t, 2>;
    EXPECT_EQ(settings::GuideWindowPosition(), (A2{-1, -1}));
    ASSERT_TRUE(settings::SetGuideWindowPosition({300, 400}));
    EXPECT_EQ(settings::GuideWindowPosition(), (A2{300, 400}));
}

TEST(ProgramSettings, WriteOnlyKeysAreWritten)
{
    clearIni();
    ASSERT_TRUE(settings::SetInstalledPath(QStringLiteral("/opt/sv")));
    ASSERT_TRUE(settings::SetDirectXInstalled(QStringLiteral("ErrorInDetecting")));
    ASSERT_TRUE(settings::SetMiscWindowSize(QStringLiteral("196500")));
    // Read back through the raw reader, under the exact section and key the setter is expected to
    // use.
    EXPECT_EQ(SettingRead(QString(), QStringLiteral("InstalledPath"), QString()), QStringLiteral("/opt/sv"));
    EXPECT_EQ(SettingRead(QStringLiteral("Misc"), QStringLiteral("WindowSize"), QString()), QStringLiteral("196500"));
}

} // namespace
