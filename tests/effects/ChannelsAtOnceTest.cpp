// Every command whose engine runs per channel, from its menu item on the real main
// window, on a stereo document of many small blocks under a budget smaller than the
// data: the channels run one after the other and at once must give the same
// document, sample for sample, with the same length, format and undo step. A store
// that fails half-way while both channels run must leave everything as it was.

#include "../editing/ClipboardFixture.h"
#include "../support/ModalDialogs.h"
#include "WhenEqualizerShown.h"

#include "editing/LapCommand.h"
#include "editing/LapFrm.h"
#include "editing/PasteOperations.h"
#include "effects/EffectCommands.h"
#include "effects/EffectEntries.h"
#include "effects/dynamic_level/DynCompFrm.h"
#include "effects/echo/EchoFrm.h"
#include "effects/equalizer/EqlizFrm.h"
#include "effects/modulate/EntFrqFrm.h"
#include "effects/noise_filter/NoiseFilterCommand.h"
#include "effects/reverb/ReverbFrm.h"
#include "effects/stretch/EntStrchFrm.h"
#include "platform/ProgramRandom.h"
#include "processing/FormatCommands.h"
#include "processing/FormatDialogs.h"
#include "processing/ProcessingCommands.h"
#include "processing/VolumeTransformCommands.h"
#include "storage/Progress.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

namespace {

// Long enough for hundreds of blocks per channel, so the two threads overlap.
constexpr int32_t Frames = 300000;

// Sets up one action for the next dialog of type D. It is called before the menu item is
// triggered, because a modal dialog keeps the trigger from returning until it closes, so the
// action must already be waiting when the dialog opens.
template <class D>
void Answer(std::function<void(D&)> action)
{
    DialogScript<D> script;
    script.then(std::move(action));
    script.start();
}

// What a run leaves: everything a later step could tell apart.
struct Outcome {
    // The samples are held by value, so an outcome can still be compared after its document has
    // been undone or closed.
    Samples left, right;
    int32_t length = 0;
    int bits = 0, rate = 0, channels = 0;
    QString undoName;
    int32_t undoCount = 0;
};

// "n samples differ, the first at frame k: x one by one, y at once", or empty.
std::string Differences(const Samples& a, const Samples& b, const char* aName = "one by one",
                        const char* bName = "at once")
{
    // Unequal lengths have to leave here, since the loop below indexes b with positions taken from
    // a.
    if (a.size() != b.size())
        return "lengths " + std::to_string(a.size()) + " " + aName + ", " + std::to_string(b.size()) + " " + bName;
    size_t count = 0, first = 0;
    // The counter is raised only on a mismatch, and its old value is 0 only at the first one, so
    // first keeps the earliest place. With a = 5, 6, 7 and b = 5, 9, 8 the count ends at 2 and
    // first at 1, reported as frame 2 with the values 6 and 9.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && count++ == 0)
            first = i;
    // Callers compare the result with an empty string, so a failure prints one line instead of two
    // whole channels.
    if (count == 0)
        return {};
    return std::to_string(count) + " samples differ, the first at frame " + std::to_string(first + 1) + ": "
           + std::to_string(a[first]) + " " + aName + ", " + std::to_string(b[first]) + " " + bName;
}

// Fixture for the comparison. A test builds its source files and hands a table of cases to
// ExpectSameInBothModes, which reads the untouched source, has RunIn carry out the command once
// per mode on separate copies, and compares the outcomes. The store's budget, the remembered
// dialog answers and the random generator live outside the fixture, so SetUp and RunIn put them
// into a known state before a command reads them.
class ChannelsAtOnceTest : public ClipboardTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the installs below need the window it leaves in
        // place.
        ClipboardTest::SetUp();
        // Fewer blocks than one channel holds: results stream to the work folder.
        WaveBlockMod::Default().SetMemorySizeToUse(int64_t(2) * TestBlockSize * 24);
        // These calls return references to state that outlives a test. Without the reset, a dialog
        // could open with the answers an earlier test left behind, and the outcome would depend on
        // the order of the tests.
        RememberedEntries() = {};
        RememberedNoiseProfile() = {};
        TimeCommandsRemembered() = TimeCommandsMemory();
        FormatGenerateMemoryReset();
        // The cases go through menu items, so each group of commands must be tied to the window
        // before a test triggers one.
        InstallEffectCommands(*window);
        InstallProcessingCommands(*window);
        InstallTimeCommandsA(*window);
        InstallTimeCommandsB(*window, {}); // the runs seed the generator themselves
        InstallLapCommand(*window);
    }
    void TearDown() override
    {
        // DefineNoise leaves a profile behind; clearing it keeps it from the tests of other
        // fixtures.
        RememberedNoiseProfile() = {};
        ClipboardTest::TearDown();
    }

    // Triggers a menu item by name. Qt ignores trigger() on a disabled action, so without the
    // second check a command could be skipped in silence. A failed ASSERT returns from this method
    // only; the caller goes on and then fails on its own checks.
    void Menu(const QString& name)
    {
        QAction* a = window->MenuAction(name);
        ASSERT_NE(a, nullptr) << name.toStdString();
        ASSERT_TRUE(a->isEnabled()) << name.toStdString();
        a->trigger();
    }

    // Closes a document without the save question, its window gone at once: a
    // dialog the window owned must not outlive it into the next run.
    static void Close(int32_t slot)
    {
        Doc(slot).DataChanged = false;
        DocumentWindowClose(slot);
        // Objects given to deleteLater() normally go when control returns to the event loop, which
        // may not happen between two runs. This delivers those deletions now, and the null
        // receiver means for all objects.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A copy of a source file, opened as a document of its own.
    int32_t openCopy(const QString& source, const QString& name)
    {
        // QFile::copy refuses to overwrite, so a file left under this name has to go first. The
        // source itself is never opened for a run, which lets many cases start from the same
        // bytes.
        QFile::remove(file(name));
        EXPECT_TRUE(QFile::copy(file(source), file(name)));
        return open(name);
    }

    // Stereo 44.1 kHz: a sweep on the left and pink noise on the right, so the
    // channels differ everywhere and a swapped or shifted block shows.
    void MakeSource(const QString& name, int bits, int frames, const char* volume = "0.8")
    {
        // With -D sox adds no dither and with -R its random numbers repeat, so the noise is the
        // same in every test run. The s after the number makes the length a count of samples. A
        // volume of 0.8 doubled by the 200 % command asks for 1.6 of full scale, which is what
        // makes those cases clip.
        Sox({q("-D"), q("-R"), q("-r"), q("44100"), q("-c"), q("2"), q("-n"), q("-b"), QString::number(bits),
             file(name), q("synth"), QString::number(frames) + q("s"), q("sine"), q("220-2200"), q("pinknoise"),
             q("vol"), q(volume)});
    }

    static Outcome Take(int32_t slot)
    {
        FileMemoClass& d = Doc(slot);
        Outcome o;
        o.left = Channel(slot, 1);
        o.right = Channel(slot, 2);
        o.length = d.WavWaveINos;
        o.bits = d.WavFmtBits;
        o.rate = d.WavFmtFreq;
        o.channels = d.WavFmtChannel;
        o.undoName = d.UndoNameNewest();
        o.undoCount = d.UndoCount();
        return o;
    }

    // The case's command on a fresh copy of its source, with the channels run at
    // once or one after the other.
    struct Case {
        const char* what;
        const char* source;
        // Frames count from 1 and both ends belong to the range. workChn is 0 for both channels, 1
        // for the left and 2 for the right.
        int32_t from, to, workChn; // to 0: the last frame
        // The name expected on the newest undo step; it tells that the intended command ran and
        // not a neighbour in the menu.
        const char* undoName;
        std::function<void(ScriptedResponder&)> run; // answers the command and triggers it
    };
    // done is taken straight after the command, undone after a single Undo on the same document.
    struct Ran {
        Outcome done, undone;
    };
    // Carries out one case in one mode and closes the document again. Both modes start from the
    // same file, selection and seed, so the only thing left to tell the two outcomes apart is how
    // the channels were run.
    Ran RunIn(const Case& c, bool atOnce, const QString& name)
    {
        // The override lives to the end of the method, so the command, the undo and the closing
        // all happen in the chosen mode.
        ServicesOverride mode(editing::Services());
        mode->channelsAtOnce = atOnce;
        const int32_t slot = openCopy(q(c.source), name);
        ActiveMonkNo = slot;
        // A case such as 100001 to 0 on the 300000-frame source becomes 100001 to 300000 here.
        Select(slot, c.from, c.to == 0 ? Doc(slot).WavWaveINos : c.to, c.workChn);
        // Echo delays and generated noise draw from this generator. Seeding before each run gives
        // both modes the same sequence, so a draw taken in thread order would show up as different
        // samples.
        program_random::Seed(4242);
        {
            // An answer still pending after the command means that a box the case expected never
            // came up.
            ScriptedResponder boxes;
            c.run(boxes);
            EXPECT_EQ(boxes.pending(), 0u);
        }
        EXPECT_FALSE(progress::Visible());
        EXPECT_EQ(Doc(slot).CheckConsistency(), "");
        Ran ran;
        ran.done = Take(slot);
        Doc(slot).Undo();
        ran.undone = Take(slot);
        Close(slot);
        return ran;
    }

    // The run with one channel after the other serves as the reference: it is checked against the
    // case and the untouched source, and the run at once is then checked against it. Both runs are
    // also undone and compared with the source.
    void ExpectSameInBothModes(const std::vector<Case>& cases)
    {
        int k = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const QString n = QString::number(++k);
            // The baseline comes from a third copy, closed before the command runs, so neither run
            // can have touched it.
            const Outcome before = [&] {
                const int32_t slot = openCopy(q(c.source), q("orig") + n + q(".wav"));
                Outcome o = Take(slot);
                Close(slot);
                return o;
            }();
            const Ran ranOne = RunIn(c, false, q("one") + n + q(".wav"));
            const Ran ranBoth = RunIn(c, true, q("both") + n + q(".wav"));
            const Outcome& one = ranOne.done;
            const Outcome& both = ranBoth.done;
            // The command did its work, so equal results say something.
            EXPECT_EQ(one.undoName, q(c.undoName));
            EXPECT_GT(one.undoCount, 0);
            // One difference is enough. A right-only case leaves the left channel alone, and a
            // format command may show mainly in the bit depth or the rate.
            EXPECT_TRUE(one.left != before.left || one.right != before.right || one.bits != before.bits
                        || one.rate != before.rate);

            EXPECT_EQ(both.undoName, one.undoName);
            EXPECT_EQ(both.undoCount, one.undoCount);
            EXPECT_EQ(both.length, one.length);
            EXPECT_EQ(both.bits, one.bits);
            EXPECT_EQ(both.rate, one.rate);
            EXPECT_EQ(both.channels, one.channels);
            // The channels are compared apart, so the message names the side and its first wrong
            // frame.
            EXPECT_EQ(Differences(one.left, both.left), "") << "left";
            EXPECT_EQ(Differences(one.right, both.right), "") << "right";

            // The step the threads wrote undoes as the one-thread step does.
            for (const Ran* ran : {&ranOne, &ranBoth}) {
                SCOPED_TRACE(ran == &ranOne ? "undone, one by one" : "undone, at once");
                const Outcome& u = ran->undone;
                EXPECT_EQ(u.length, before.length);
                EXPECT_EQ(u.bits, before.bits);
                EXPECT_EQ(u.rate, before.rate);
                EXPECT_EQ(u.channels, before.channels);
                // The copy was freshly opened and undone once, so a step still on the stack would
                // mean that the command recorded more than one.
                EXPECT_EQ(u.undoCount, 0);
                EXPECT_EQ(Differences(before.left, u.left, "before", "undone"), "") << "left";
                EXPECT_EQ(Differences(before.right, u.right, "before", "undone"), "") << "right";
            }
        }
    }

    // Chooses the start of a white-noise file as pure noise.
    void DefineNoise()
    {
        Sox({q("-D"), q("-R"), q("-r"), q("44100"), q("-c"), q("2"), q("-n"), q("-b"), q("16"), file(q("noise.wav")),
             q("synth"), q("30000s"), q("whitenoise"), q("vol"), q("0.2")});
        const int32_t slot = open(q("noise.wav"));
        Select(slot, 1, 30000, 0);
        ScriptedResponder none;
        Menu(q("EffectNoisReduMnu(0)"));
        // The noise filter cases work on s16.wav, which is 16-bit at 44100 Hz, so the profile has
        // to fit that format before they start.
        ASSERT_TRUE(RememberedNoiseProfile().Matches(16, 44100, 1024));
    }

    // A loud two-tone clip on the private clipboard for the blending pastes.
    void CopyClip()
    {
        // The length matters to the cases: 80000 frames pasted at 260001 reach frame 340000,
        // beyond the 300000 of the source, while a paste at 100001 ends inside it.
        SoxSynth(file(q("clip.wav")), 44100, 2, 16, 80000, "0.95");
        const int32_t slot = open(q("clip.wav"));
        ASSERT_TRUE(CopyRange(slot, 1, 80000, 0));
    }
};

// Looks the button up by object name, so one helper serves dialogs of different classes. The
// dialog must have a child of that name, as the pointer is used at once.
void ClickOk(QDialog& d) { d.findChild<QPushButton*>(q("OkBtn"))->click(); }

TEST_F(ChannelsAtOnceTest, VolumeTransformAndFormatCommandsGiveTheSameDocumentEitherWay)
{
    MakeSource(q("s16.wav"), 16, Frames);
    MakeSource(q("s8.wav"), 8, Frames);
    // The helpers here build the run function of a case. That function is called twice, once per
    // mode, so it has to queue its answers afresh on each call, and before the menu item opens the
    // box. The captured pointers are string literals and stay valid.
    const auto input = [this](const char* item, const char* answer) {
        return [this, item, answer](ScriptedResponder& boxes) {
            boxes.answerInput(q(answer));
            Menu(q(item));
        };
    };
    const auto plain = [this](const char* item) { return [this, item](ScriptedResponder&) { Menu(q(item)); }; };
    const auto asked = [this](const char* item) {
        return [this, item](ScriptedResponder& boxes) {
            boxes.answer(vbYes);
            Menu(q(item));
        };
    };
    // The indexes are rows of the two source lists: 2 and 0 give half of each on the left and the
    // left on the right, 1 and 6 give the swapped channel on the left and silence on the right.
    const auto mix = [this](int left, int right) {
        return [this, left, right](ScriptedResponder&) {
            OnModal<ChnMixFrm>(window.get(), [left, right](ChnMixFrm* d) {
                d->LeftSrcCmb->setCurrentIndex(left);
                d->RightSrcCmb->setCurrentIndex(right);
                d->OkBtn->click();
            });
            Menu(q("ChannelMixMnu"));
        };
    };
    ExpectSameInBothModes({
        {"typed ramp 120 to 10 %", "s16.wav", 50001, 250000, 0, "Adj. Vol. Enter",
         input("Volume_Change_Mnu(0)", "120~10")},
        {"typed gain 35 %, right only", "s16.wav", 1, 0, 2, "Adj. Vol. Enter", input("Volume_Change_Mnu(0)", "35")},
        {"200 %, clipping, left only", "s16.wav", 777, 299000, 1, "Chg. Vol. 200%", plain("Volume_Change_Mnu(11)")},
        {"200 %, 8-bit", "s8.wav", 1, 0, 0, "Chg. Vol. 200%", plain("Volume_Change_Mnu(11)")},
        {"fade in", "s16.wav", 50001, 250000, 0, "Fade In", plain("Volume_FadeIn_Mnu")},
        {"fade out to the end", "s16.wav", 100001, 0, 0, "Fade Out", plain("Volume_FadeOut_Mnu")},
        {"fade out, left only", "s16.wav", 1, 200000, 1, "Fade Out", plain("Volume_FadeOut_Mnu")},
        {"maximize: each channel by its own peak", "s16.wav", 1, 0, 0, "Maximize", plain("Volume_Maximize_Mnu")},
        {"peak-relative ramp 150 to 50 %", "s16.wav", 30001, 280000, 0, "Simple Compress/Expand",
         input("Volume_SimpComp_Mnu(0)", "150~50")},
        {"invert", "s16.wav", 50001, 250000, 0, "Invert", plain("Wave_Invert_Mnu")},
        {"reverse", "s16.wav", 50001, 250000, 0, "Reverse", plain("Wave_Reverse_Mnu")},
        {"reverse, right only, 8-bit", "s8.wav", 1, 0, 2, "Reverse", plain("Wave_Reverse_Mnu")},
        {"move up 20 %", "s16.wav", 50001, 250000, 0, "Move Up", input("Wave_MoveUpDn_Mnu", "20")},
        {"move down 30 %, left only", "s16.wav", 1, 0, 1, "Move Down", input("Wave_MoveUpDn_Mnu", "-30")},
        {"16 to 8 bits", "s16.wav", 1, 0, 0, "8 bits", asked("Format_Bit_Menu(0)")},
        {"8 to 16 bits", "s8.wav", 1, 0, 0, "16 bits", asked("Format_Bit_Menu(1)")},
        {"44.1 to 48 kHz", "s16.wav", 1, 0, 0, "48000 Hz", asked("Format_FrQ_Menu(8)")},
        {"channel mix: half of each left, left right", "s16.wav", 50001, 250000, 0, "Channel Mix", mix(2, 0)},
        {"channel mix: swapped, right silenced", "s16.wav", 1, 0, 0, "Channel Mix", mix(1, 6)},
        {"mono by mixing both", "s16.wav", 1, 0, 0, "Mono",
         [this](ScriptedResponder&) {
             OnModal<CompMonoFrm>(window.get(), [](CompMonoFrm* d) {
                 d->MonoOpn[2]->setChecked(true);
                 d->OkBtn->click();
             });
             Menu(q("Format_Channel_Mono_Menu"));
         }},
        {"generated sine sweep", "s16.wav", 50001, 250000, 0, "Sine",
         [this](ScriptedResponder&) {
             Answer<EntFrqFrm>([](EntFrqFrm& d) {
                 d.UseTwoChk->setChecked(true);
                 d.EnterFrqTxt[1]->setText(q("300"));
                 d.EnterFrqTxt[2]->setText(q("5000"));
                 d.OkBtn->click();
             });
             Menu(q("Generate_Sine_Mnu"));
         }},
        {"generated noise", "s16.wav", 50001, 250000, 0, "Noise",
         [this](ScriptedResponder& boxes) {
             // RunIn accepts no leftover answers, so this OK also demands that the command asks.
             boxes.answer(vbOK);
             Menu(q("Generate_Noise_Mnu"));
         }},
    });
}

TEST_F(ChannelsAtOnceTest, EchoReverbAndDynamicLevelGiveTheSameDocumentEitherWay)
{
    MakeSource(q("s16.wav"), 16, Frames);
    MakeSource(q("s8.wav"), 8, Frames);
    // The dialog takes its values from this key, so the text is written before it opens. Writing
    // it inside the run function means that neither an earlier case nor the other mode decides
    // what the dialog shows.
    const auto echo = [this](const char* stored) {
        return [this, stored](ScriptedResponder&) {
            SettingWrite(q("Effects"), q("Echo"), q(stored));
            Answer<EchoFrm>([](EchoFrm& d) { ClickOk(d); });
            Menu(q("Echo_Mnu"));
        };
    };
    const auto reverb = [this](const char* dur, const char* dens) {
        return [this, dur, dens](ScriptedResponder&) {
            Answer<ReverbFrm>([dur, dens](ReverbFrm& d) {
                d.DurTxt->setText(q(dur));
                d.DensTxt->setText(q(dens));
                ClickOk(d);
            });
            Menu(q("Reverb_Mnu"));
        };
    };
    const auto dynamic = [this](const char* dur, const char* target, const char* cutOff) {
        return [this, dur, target, cutOff](ScriptedResponder&) {
            Answer<DynCompFrm>([dur, target, cutOff](DynCompFrm& d) {
                d.SampDurTxt->setText(q(dur));
                d.TargetVolTxt->setText(q(target));
                d.CutOffVolTxt->setText(q(cutOff));
                ClickOk(d);
            });
            Menu(q("Volume_DynComp_Mnu"));
        };
    };
    ExpectSameInBothModes({
        // Random delays: each channel's draws must not depend on the other's thread.
        {"echo, tone 100, random delays", "s16.wav", 50001, 250000, 0, "Echo", echo(".01,.02,4,80,60,100")},
        {"echo, tone 150, to the end: the document grows", "s16.wav", 200001, 0, 0, "Echo",
         echo(".02,.03,3,80,20,150")},
        {"echo, tone 100, right only", "s16.wav", 1, 0, 2, "Echo", echo(".015,.01,5,90,40,100")},
        {"echo, tone 50, 8-bit, left only, gains that clip", "s8.wav", 10001, 290000, 1, "Echo",
         echo(".005,.005,5,200,30,50")},
        {"reverb", "s16.wav", 50001, 250000, 0, "Reverb", reverb("0.3", "30")},
        {"reverb, dense, to the end", "s16.wav", 150001, 0, 0, "Reverb", reverb("0.2", "100")},
        {"reverb, left only", "s16.wav", 1, 0, 1, "Reverb", reverb("0.5", "50")},
        {"dynamic expand", "s16.wav", 50001, 250000, 0, "Dynamic Compress/Expand", dynamic("0.1", "150", "3")},
        {"dynamic compress, right only", "s16.wav", 1, 0, 2, "Dynamic Compress/Expand", dynamic("0.25", "40", "0")},
    });
}

TEST_F(ChannelsAtOnceTest, FilterTimeAndBlendingCommandsGiveTheSameDocumentEitherWay)
{
    MakeSource(q("s16.wav"), 16, Frames);
    // The profile and the clip are made once and then used by several cases in both modes, so both
    // must exist before the table runs.
    DefineNoise();
    CopyClip();
    // The index picks two things that belong together: the settings key the dialog reads and the
    // menu item that opens it.
    const auto equalize = [this](int index, const char* stored) {
        return [this, index, stored](ScriptedResponder&) {
            SettingWrite(q("Effects"), index == 0 ? q("Equalizer") : q("EqBandStop"), q(stored));
            WhenEqualizerShown([](EqlizFrm& f) { f.OK_Btn->click(); });
            Menu(q("Equalize_Mnu(%1)").arg(index));
        };
    };
    const auto noiseFilter = [this](ScriptedResponder&) { Menu(q("EffectNoisReduMnu(1)")); };
    // A null end means one steady value: the second box stays unticked and its text is left alone,
    // since there is no string to convert.
    const auto stretch = [this](int index, const char* start, const char* end, bool move) {
        return [this, index, start, end, move](ScriptedResponder&) {
            Answer<EntStrchFrm>([start, end, move](EntStrchFrm& d) {
                d.UseTwoChk->setChecked(end != nullptr);
                d.MoveAudioChk->setChecked(move);
                d.EnterValTxt[1]->setText(q(start));
                if (end)
                    d.EnterValTxt[2]->setText(q(end));
                d.OkBtn->click();
            });
            Menu(q("Stretch_Mnu(%1)").arg(index));
        };
    };
    const auto modulate = [this](const char* start, const char* end) {
        return [this, start, end](ScriptedResponder&) {
            Answer<EntFrqFrm>([start, end](EntFrqFrm& d) {
                d.UseTwoChk->setChecked(end != nullptr);
                d.EnterFrqTxt[1]->setText(q(start));
                if (end)
                    d.EnterFrqTxt[2]->setText(q(end));
                d.OkBtn->click();
            });
            Menu(q("Modulate_Mnu"));
        };
    };
    // Calls the paste directly, without a menu item. It works on the active document, which RunIn
    // has set, and takes its own position and channel, so these must repeat the case's from and
    // workChn. Index 4 mixes, 5 modulates and 6 cross fades.
    const auto paste = [](int16_t index, int32_t at, int32_t workChn) {
        return [index, at, workChn](ScriptedResponder&) { PasteIntoActiveAt(index, at, workChn); };
    };
    const auto lap = [this](int type, int style) {
        return [this, type, style](ScriptedResponder&) {
            Answer<LapFrm>([type, style](LapFrm& d) {
                d.SelcOpn[type]->setChecked(true);
                d.TransOpn[style]->setChecked(true);
                d.OkBtn->click();
            });
            Menu(q("Edit_Lap_Mnu"));
        };
    };
    ExpectSameInBothModes({
        {"equalizer, strong gains that clip", "s16.wav", 50001, 250000, 0, "Equalize",
         equalize(0, "8,50,-20,7,35,-50,12,0,50")},
        {"band filter, left only", "s16.wav", 1, 0, 1, "Band Pass Filter", equalize(1, "8,0,0,0,1,1,0,0,1")},
        {"noise filter", "s16.wav", 50001, 250000, 0, "Noise Filter", noiseFilter},
        {"noise filter, right only, to the end", "s16.wav", 100001, 0, 2, "Noise Filter", noiseFilter},
        {"stretch gliding 200 to 50 %, moving what follows", "s16.wav", 50001, 250000, 0, "Stretch/Shrink",
         stretch(0, "200", "50", true)},
        {"stretch 150 %, right only, over what follows", "s16.wav", 50001, 150000, 2, "Stretch/Shrink",
         stretch(0, "150", nullptr, false)},
        {"speed gliding 80 to 125 %", "s16.wav", 1, 0, 0, "Change Speed", stretch(1, "80", "125", false)},
        {"speed 200 %, left only, moving what follows", "s16.wav", 100001, 200000, 1, "Change Speed",
         stretch(1, "200", nullptr, true)},
        {"modulate, sweep 200 to 1000 Hz", "s16.wav", 50001, 250000, 0, "Modulate", modulate("200", "1000")},
        {"modulate, steady 440 Hz, right only", "s16.wav", 1, 0, 2, "Modulate", modulate("440", nullptr)},
        {"paste mix", "s16.wav", 100001, 0, 0, "Paste Mix", paste(4, 100001, 0)},
        {"paste mix past the end", "s16.wav", 260001, 0, 0, "Paste Mix",
         paste(4, 260001, 0)},
        {"paste modulate", "s16.wav", 50001, 0, 0, "Paste Modulate", paste(5, 50001, 0)},
        {"cross fade, right only", "s16.wav", 150001, 0, 2, "Paste Cross Fade",
         paste(6, 150001, 2)},
        {"lap, both parts, smooth", "s16.wav", 50001, 250000, 0, "Lap - Smooth", lap(0, 0)},
        {"lap, first part, simple, right only", "s16.wav", 20001, 120000, 2, "Lap - Simple", lap(1, 1)},
    });
}

// The store runs out of room while the channels run at once (budget spent, no
// folder for block files): whichever channel meets it, one box titled after the
// command, and the document, its undo stack, the store and the work folder as before.
TEST_F(ChannelsAtOnceTest, AStoreFailureWhileBothChannelsRunLeavesEverythingAsBefore)
{
    ServicesOverride mode(editing::Services());
    mode->channelsAtOnce = true;
    // Both the failing echo and the one repeated after it read these values.
    SettingWrite(q("Effects"), q("Echo"), q("0.05,0.05,3,80,40,100"));
    const struct {
        const char* what;
        const char* menu;
        const char* title;
        const char* undoName;
        int32_t workChn;
        int64_t room; // blocks the budget still holds: a channel's result is 43 or more
    } cases[] = {
        {"volume, both, no room", "Volume_Change_Mnu(16)", ProgramTitle, "Chg. Vol. 50%", 0, 0},
        {"volume, both, room for half a channel", "Volume_Change_Mnu(16)", ProgramTitle, "Chg. Vol. 50%", 0, 20},
        {"volume, both, room for one channel and a half", "Volume_Change_Mnu(16)", ProgramTitle, "Chg. Vol. 50%", 0,
         65},
        {"volume, right only", "Volume_Change_Mnu(16)", ProgramTitle, "Chg. Vol. 50%", 2, 20},
        {"echo, both, room for half a channel", "Echo_Mnu", "Echo Error", "Echo", 0, 20},
        {"echo, both, room for one channel and a half", "Echo_Mnu", "Echo Error", "Echo", 0, 65},
        {"echo, left only", "Echo_Mnu", "Echo Error", "Echo", 1, 20},
    };
    WaveBlockMod& store = WaveBlockMod::Default();
    const int64_t budget = store.MemorySizeToUse();
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own document, so a failure in one cannot colour the next.
        const int32_t slot = openSynth(q("fail%1.wav").arg(++k), 22050, 2, 16, 30000, "0.6");
        // An undo step already there, its blocks partly in the work folder.
        Select(slot, 1, 30000, 0);
        {
            ScriptedResponder none;
            Menu(q("Volume_FadeIn_Mnu"));
        }
        ASSERT_EQ(Doc(slot).UndoNameNewest(), q("Fade In"));
        // Taken after the fade, so the comparison below also shows that the failed command did not
        // undo or disturb the earlier step.
        const Samples before = DocSamples(Doc(slot));
        const int32_t steps = Doc(slot).UndoCount();
        // Deletions still waiting would remove files after the listing and make the two listings
        // differ for no fault of the command.
        store.DeletesDrain();
        const int32_t blocks = store.BlockCount();
        const QStringList files = QDir(AppTmpDir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);

        // Samples take two bytes, so this leaves space for exactly c.room more blocks. With 65,
        // one channel's result of 43 blocks fits and 22 remain for the other, which then runs out
        // about half-way.
        store.SetMemorySizeToUse(store.MemoryUsed() + int64_t(2) * TestBlockSize * c.room);
        // This folder does not exist, so blocks beyond the budget cannot go to disk and the write
        // has to fail.
        store.SetWorkDir(work.filePath(q("gone")));
        ActiveMonkNo = slot;
        Select(slot, 1, 30000, c.workChn);
        const bool echo = QByteArray(c.menu) == "Echo_Mnu";
        if (echo)
            Answer<EchoFrm>([](EchoFrm& d) { ClickOk(d); });
        program_random::Seed(7);
        {
            ScriptedResponder boxes;
            boxes.answer(vbOK);
            Menu(q(c.menu));
            // Exactly one box, even where both channels can run out of room. It is an ASSERT
            // because the next lines read the first entry.
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.shown()[0].title, q(c.title));
            EXPECT_FALSE(boxes.shown()[0].text.isEmpty());
        }
        // Folder and budget come back before the checks, since the command is run again below and
        // must then succeed.
        store.SetWorkDir(AppTmpDir);
        store.SetMemorySizeToUse(budget);

        EXPECT_EQ(DocSamples(Doc(slot)), before);
        EXPECT_EQ(Doc(slot).UndoCount(), steps);
        EXPECT_EQ(Doc(slot).UndoNameNewest(), q("Fade In"));
        EXPECT_EQ(Doc(slot).WavWaveINos, 30000);
        EXPECT_EQ(Doc(slot).CheckConsistency(), "");
        // An equal count means that what either channel had already written was given back.
        EXPECT_EQ(store.BlockCount(), blocks);
        EXPECT_EQ(store.CheckConsistency(), "");
        EXPECT_FALSE(progress::Visible());
        store.DeletesDrain();
        EXPECT_EQ(QDir(AppTmpDir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), files);

        // Nothing of the failed run is left to stop the next one.
        if (echo)
            Answer<EchoFrm>([](EchoFrm& d) { ClickOk(d); });
        {
            ScriptedResponder none;
            Menu(q(c.menu));
        }
        // The same command now works on the same document, which shows that the failure left no
        // flag, lock or half-open step behind.
        EXPECT_EQ(Doc(slot).UndoNameNewest(), q(c.undoName));
        EXPECT_GT(Doc(slot).UndoCount(), steps);
        EXPECT_EQ(Doc(slot).CheckConsistency(), "");
        Close(slot);
    }
}

} // namespace
