// The two noise-reduction commands on documents read from sox-made files, through
// their menu items on the real main window: the filter against the numpy model,
// one Undo step, the refusals that change nothing, the long-noise warning, and
// failures of the block store that leave the document and the store as before.

#include "../editing/ClipboardFixture.h"
#include "ModelRun.h"
#include "ToneLevel.h"

#include "editing/EditingServices.h"
#include "platform/ServicesOverride.h"
#include "effects/EffectCommands.h"
#include "effects/noise_filter/FFTKelmoMod.h"
#include "effects/noise_filter/NoiseFilterCommand.h"
#include "shell/PictureButton.h"
#include "storage/SourceFileWatch.h"
#include "storage/Progress.h"

#include <QAction>
#include <QFile>

namespace {

const QString CR = q("\r\n");
const QString NoProfile = q("Please define the noise first. That is :") + CR
                          + q("Select a small portion with only noise") + CR
                          + q("and use the command 'Choose Pure Noise'");
const QString TooShort = q("Selected length is not sufficient for the sample size 1024");
const QString LongNoise = q("You have selected a long noise,") + CR
                          + q("Only first 20 seconds will be used to define the noise.");

class NoiseCommandsTest : public ClipboardTest {
protected:
    void SetUp() override
    {
        ClipboardTest::SetUp();
        RememberedNoiseProfile() = {};
        InstallEffectCommands(*window);
    }
    void TearDown() override
    {
        RememberedNoiseProfile() = {};
        ClipboardTest::TearDown();
    }

    void Menu(int index) { window->MenuAction(q("EffectNoisReduMnu(%1)").arg(index))->trigger(); }

    // White noise made by sox, so the profile is measured on something we did not write.
    int32_t openNoise(const QString& name, int rate, int channels, int bits, int frames, const char* volume = "0.2")
    {
        Sox({q("-D"), q("-R"), q("-r"), QString::number(rate), q("-c"), QString::number(channels), q("-n"), q("-b"),
             QString::number(bits), file(name), q("synth"), QString::number(frames) + q("s"), q("whitenoise"),
             q("vol"), q(volume)});
        return open(name);
    }

    // Chooses from..to of a document as pure noise; no box expected.
    void Define(int32_t slot, int32_t from, int32_t to, int32_t workChn)
    {
        ActiveMonkNo = slot;
        Select(slot, from, to, workChn);
        ScriptedResponder none;
        Menu(0);
    }

    // The model's filter of x with the profile measured on noise.
    Samples Model(const Samples& noise, const Samples& x, int bits)
    {
        WriteRaw(file(q("m_noise.raw")), noise);
        WriteRaw(file(q("m_in.raw")), x);
        RunModel({q("noise"), file(q("m_noise.raw")), file(q("m_in.raw")), file(q("m_out.raw")),
                  QString::number(bits), q("1024")});
        return ReadRaw(file(q("m_out.raw")));
    }
};

void ExpectWithin2(const Samples& got, const Samples& want)
{
    ASSERT_EQ(got.size(), want.size());
    int worst = 0;
    size_t at = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        const int d = std::abs(int(got[i]) - int(want[i]));
        if (d > worst) {
            worst = d;
            at = i;
        }
    }
    EXPECT_LE(worst, 2) << "at " << at << ": " << got[at] << " against " << want[at];
}

TEST_F(NoiseCommandsTest, FilterFollowsTheModelOnTheChosenChannelsAndOneUndoRestoresTheFile)
{
    const struct {
        const char* what;
        int bits, channels;
        int32_t noiseFrom, noiseTo, noiseChn; // the noise's selection
        int32_t from, to, workChn;           // the filter's selection
    } cases[] = {
        {"16-bit mono, middle of the file", 16, 1, 1, 6000, 1, 1501, 9700, 1},
        {"8-bit mono, to the end", 8, 1, 300, 5400, 1, 2000, 12000, 1},
        {"16-bit stereo, both: the left channel's noise for both", 16, 2, 1, 8000, 0, 101, 11000, 0},
        {"16-bit stereo, right only, profile from the right", 16, 2, 1001, 7000, 2, 3000, 6071, 2},
        {"exactly one block", 16, 1, 1, 1024, 1, 4001, 5024, 1},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString n = QString::number(++k);
        const int32_t noiseSlot = openNoise(q("noise") + n + q(".wav"), 22050, c.channels, c.bits, 9000);
        const int32_t slot = openSynth(q("doc") + n + q(".wav"), 22050, c.channels, c.bits, 12000, "0.6");
        const Samples noise = Channel(noiseSlot, c.noiseChn == 2 ? 2 : 1, c.noiseFrom, c.noiseTo);
        Define(noiseSlot, c.noiseFrom, c.noiseTo, c.noiseChn);
        ASSERT_TRUE(RememberedNoiseProfile().Matches(c.bits, 22050, 1024));
        EXPECT_EQ(Doc(noiseSlot).UndoCount(), 0);
        EXPECT_FALSE(Doc(noiseSlot).DataChanged);

        const QString original = file(q("before") + n + q(".wav"));
        ASSERT_TRUE(OpenSaveClass().FileWriteWave(Doc(slot), original));
        const Samples left = Channel(slot, 1), right = c.channels == 2 ? Channel(slot, 2) : Samples{};

        ActiveMonkNo = slot;
        Select(slot, c.from, c.to, c.workChn);
        {
            ScriptedResponder none;
            Menu(1);
        }
        EXPECT_FALSE(progress::Visible());
        EXPECT_EQ(Doc(slot).CheckConsistency(), "");
        EXPECT_EQ(Doc(slot).UndoNameNewest(), q("Noise Filter"));
        EXPECT_EQ(Doc(slot).WavWaveINos, 12000);
        for (int ch = 1; ch <= c.channels; ++ch) {
            SCOPED_TRACE(ch);
            const Samples& was = ch == 1 ? left : right;
            const Samples now = Channel(slot, ch);
            const bool worked = c.workChn == 0 || c.workChn == ch;
            if (!worked) {
                EXPECT_EQ(now, was);
                continue;
            }
            const Samples in(was.begin() + (c.from - 1), was.begin() + c.to);
            ExpectWithin2(Samples(now.begin() + (c.from - 1), now.begin() + c.to), Model(noise, in, c.bits));
            EXPECT_EQ(Samples(now.begin(), now.begin() + (c.from - 1)), Samples(was.begin(), was.begin() + (c.from - 1)));
            EXPECT_EQ(Samples(now.begin() + c.to, now.end()), Samples(was.begin() + c.to, was.end()));
        }

        ExpectOneUndoRestores(slot, original, q("undone") + n + q(".wav"));
    }
}

// A selection inside a steady sox-made 440 Hz tone, the profile from sox's faint
// white noise: on every channel filtered the level (the filtered RMS against the
// input's over windows of 256 samples) keeps to the middle's from the selection's
// first sample to its last, the last whole block's end and the tail included, with
// no stretch of silence; the rest of the document is as it was.
TEST_F(NoiseCommandsTest, ASteadyToneKeepsItsLevelToBothEndsOfTheSelection)
{
    const struct {
        const char* what;
        int bits, channels;
        int32_t from, length, workChn;
    } cases[] = {
        {"16-bit stereo, both, whole blocks and 659 more", 16, 2, 5001, 40 * 1024 + 659, 0},
        {"16-bit stereo, right only, ends on a block boundary", 16, 2, 3333, 30 * 1024, 2},
        {"8-bit mono, whole blocks and 412 more", 8, 1, 2001, 40 * 1024 + 412, 1},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString n = QString::number(++k);
        const int32_t noiseSlot = openNoise(q("noise") + n + q(".wav"), 44100, c.channels, c.bits, 20000, "0.03");
        Define(noiseSlot, 1, 20000, c.workChn);
        ASSERT_TRUE(RememberedNoiseProfile().Matches(c.bits, 44100, 1024));
        const QString tone = file(q("tone") + n + q(".wav"));
        Sox({q("-D"), q("-R"), q("-r"), q("44100"), q("-c"), QString::number(c.channels), q("-n"), q("-b"),
             QString::number(c.bits), tone, q("synth"), q("50000s"), q("sine"), q("440"), q("vol"), q("0.5")});
        const int32_t slot = open(q("tone") + n + q(".wav"));
        const Samples left = Channel(slot, 1), right = c.channels == 2 ? Channel(slot, 2) : Samples{};

        const int32_t to = c.from + c.length - 1;
        ActiveMonkNo = slot;
        Select(slot, c.from, to, c.workChn);
        {
            ScriptedResponder none;
            Menu(1);
        }
        ASSERT_EQ(Doc(slot).UndoNameNewest(), q("Noise Filter"));
        for (int ch = 1; ch <= c.channels; ++ch) {
            SCOPED_TRACE(ch);
            const Samples& was = ch == 1 ? left : right;
            const Samples now = Channel(slot, ch);
            if (c.workChn != 0 && c.workChn != ch) {
                EXPECT_EQ(now, was);
                continue;
            }
            EXPECT_EQ(Samples(now.begin(), now.begin() + (c.from - 1)), Samples(was.begin(), was.begin() + (c.from - 1)));
            EXPECT_EQ(Samples(now.begin() + to, now.end()), Samples(was.begin() + to, was.end()));
            const Samples in(was.begin() + (c.from - 1), was.begin() + to);
            const Samples got(now.begin() + (c.from - 1), now.begin() + to);
            const double middle = LevelRatio(got, in, 2048, c.length - 2048);
            EXPECT_NEAR(middle, 1.0, 0.05);
            const LevelSweep sweep = SweepLevels(got, in, 256, 64);
            EXPECT_GE(sweep.lowest, 0.97 * middle) << "selected samples from " << sweep.lowestAt + 1;
            EXPECT_LE(sweep.highest, 1.03 * middle) << "selected samples from " << sweep.highestAt + 1;
            EXPECT_LE(LongestZeroRun(got), std::max<int64_t>(LongestZeroRun(in), 1));
        }
    }
}

TEST_F(NoiseCommandsTest, RefusalsShowTheirMessageAndChangeNothing)
{
    const int32_t noise44 = openNoise(q("noise44.wav"), 44100, 1, 16, 3000);
    const int32_t doc22 = openSynth(q("doc22.wav"), 22050, 1, 16, 5000);
    const int32_t doc44x8 = openSynth(q("doc44x8.wav"), 44100, 1, 8, 5000);
    const int32_t doc44 = openSynth(q("doc44.wav"), 44100, 2, 16, 5000);
    const struct {
        const char* what;
        bool profile; // a 44.1 kHz 16-bit profile is defined first
        int32_t slot;
        int index;
        int32_t from, to;
        QString message;
    } cases[] = {
        {"filter without any profile", false, doc44, 1, 1, 4000, NoProfile},
        {"a 44.1 kHz profile in a 22.05 kHz document", true, doc22, 1, 1, 4000, NoProfile},
        {"a 16-bit profile in an 8-bit document", true, doc44x8, 1, 1, 4000, NoProfile},
        {"filter on 1023 samples", true, doc44, 1, 101, 1123, TooShort},
        {"noise of 1023 samples", true, doc44, 0, 1, 1023, TooShort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RememberedNoiseProfile() = {};
        if (c.profile)
            Define(noise44, 1, 3000, 1);
        const std::vector<float> profile = RememberedNoiseProfile().Magnitudes;
        const Samples before = DocSamples(Doc(c.slot));
        const int32_t blocks = WaveBlockMod::Default().BlockCount();
        ActiveMonkNo = c.slot;
        Select(c.slot, c.from, c.to, 0);
        ScriptedResponder boxes;
        boxes.answer(vbOK);
        Menu(c.index);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, c.message);
        EXPECT_EQ(boxes.shown()[0].style, vbOKOnly);
        EXPECT_EQ(DocSamples(Doc(c.slot)), before);
        EXPECT_EQ(Doc(c.slot).UndoCount(), 0);
        EXPECT_FALSE(Doc(c.slot).DataChanged);
        EXPECT_EQ(WaveBlockMod::Default().BlockCount(), blocks);
        EXPECT_EQ(RememberedNoiseProfile().Size, c.profile ? 1024 : 0);
        EXPECT_EQ(RememberedNoiseProfile().Magnitudes, profile);
        EXPECT_FALSE(progress::Visible());
    }
}

TEST_F(NoiseCommandsTest, NoiseOverTwentyPointOneSecondsIsCutToTheFirstTwenty)
{
    const int32_t slot = openNoise(q("long.wav"), 8000, 1, 16, 200000);
    const struct {
        int32_t length;
        bool warned;
        int32_t measured;
    } cases[] = {
        {160800, false, 160800}, // 20.1 s itself is not over
        {160801, true, 160000},
        {200000, true, 160000}, // 25 s: 156 blocks
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        RememberedNoiseProfile() = {};
        Select(slot, 1, c.length, 1);
        ScriptedResponder boxes;
        if (c.warned)
            boxes.answer(vbOK);
        Menu(0);
        ASSERT_EQ(boxes.shown().size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_EQ(boxes.shown()[0].text, LongNoise);
        }
        ASSERT_TRUE(RememberedNoiseProfile().Matches(16, 8000, 1024));
        const std::vector<float> got = RememberedNoiseProfile().Magnitudes;
        std::unique_ptr<BlockCarrBuffClass> l, r;
        Doc(slot).WaveCollectData(1, c.measured, 1, l, r);
        FFTKelmoMod::NoiseProfile measured;
        FFTKelmoMod::NoiseProfileDefine(measured, 1024, *l, 16, 8000);
        EXPECT_EQ(got, measured.Magnitudes);
    }
}

// The block store runs out of room half-way (memory budget spent, no folder for
// block files): one box titled after the command, the document as it was, and no
// block of the half-made result left behind.
TEST_F(NoiseCommandsTest, AStoreFailureMidWayLeavesTheDocumentAndStoreAsBefore)
{
    const int32_t noiseSlot = openNoise(q("noise.wav"), 22050, 2, 16, 5000);
    const int32_t slot = openSynth(q("doc.wav"), 22050, 2, 16, 30000, "0.6");
    Define(noiseSlot, 1, 5000, 0);
    ASSERT_TRUE(RememberedNoiseProfile().Matches(16, 22050, 1024));

    WaveBlockMod& store = WaveBlockMod::Default();
    const Samples before = DocSamples(Doc(slot));
    const int32_t blocks = store.BlockCount();
    const QString workDir = store.WorkDir();
    const int64_t budget = store.MemorySizeToUse();
    // One channel after the other, then both at once (where either may be the one
    // that runs out).
    for (bool atOnce : {false, true}) {
        SCOPED_TRACE(atOnce ? "at once" : "one after the other");
        ServicesOverride mode(editing::Services());
        mode->channelsAtOnce = atOnce;
        // Room for the left channel's result, not the right one's.
        store.SetMemorySizeToUse(store.MemoryUsed() + int64_t(2) * TestBlockSize * 50);
        store.SetWorkDir(work.filePath(q("gone")));
        ActiveMonkNo = slot;
        Select(slot, 1, 30000, 0);
        {
            ScriptedResponder boxes;
            boxes.answer(vbOK);
            Menu(1);
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.shown()[0].title, q("Noise Filter Error"));
            EXPECT_FALSE(boxes.shown()[0].text.isEmpty());
            // The bar had reached the right channel's half: the left one's result was made.
            if (!atOnce) {
                EXPECT_GE(progress::Get(), 0.5f);
            }
        }
        ExpectAsBefore(Doc(slot), before, store, blocks);
        store.SetWorkDir(workDir);
        store.SetMemorySizeToUse(budget);
    }
    // The profile is still there: with room again the same command goes through.
    store.SetWorkDir(AppTmpDir);
    store.SetMemorySizeToUse(64 << 20);
    ScriptedResponder none;
    Menu(1);
    EXPECT_EQ(Doc(slot).UndoNameNewest(), q("Noise Filter"));
}

// A noise file that cannot be read any more: the measurement fails with its box
// and leaves no profile, not the one before it.
TEST_F(NoiseCommandsTest, AFailedMeasurementLeavesNoProfile)
{
    const int32_t first = openNoise(q("first.wav"), 22050, 1, 16, 3000);
    Define(first, 1, 3000, 1);
    ASSERT_TRUE(RememberedNoiseProfile().Matches(16, 22050, 1024));
    const int32_t slot = openNoise(q("second.wav"), 22050, 1, 16, 200000);
    {
        QFile f(file(q("second.wav")));
        ASSERT_TRUE(f.resize(2000));
    }
    Select(slot, 1, 200000, 1);
    ScriptedResponder boxes;
    boxes.answer(vbOK); // the file changed on disk, said before the command reads it
    boxes.answer(vbOK);
    Menu(0);
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].title, SourceFileWatch::ChangeTitle());
    EXPECT_EQ(boxes.shown()[1].title, q("Define Noise Error"));
    EXPECT_EQ(RememberedNoiseProfile().Size, 0);
    EXPECT_FALSE(RememberedNoiseProfile().Matches(16, 22050, 1024));
    EXPECT_EQ(Doc(slot).UndoCount(), 0);
}

TEST_F(NoiseCommandsTest, MenuItemsAndToolbarButtonsAreInstalledAndEnabled)
{
    for (int i = 0; i <= 1; ++i) {
        QAction* a = window->MenuAction(q("EffectNoisReduMnu(%1)").arg(i));
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->isEnabled());
        EXPECT_TRUE(MotherFrm::CommandInstalled(a));
        PictureButton* b = window->Button(q("EffectBtnPic"), 2 + i);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->isEnabled());
    }
    // Without a document the commands do nothing at all.
    ScriptedResponder none;
    Menu(0);
    Menu(1);
}

} // namespace
