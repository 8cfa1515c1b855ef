// The Volume and Transform menus run through the main window's actions on sox-made
// documents spanning many small blocks under a budget smaller than the data: the
// volume formulas against a numpy model, the Parts' edge values, the typed entries
// and their boxes, the block moves, one Undo each, and sox's own effects.

#include "../editing/ClipboardFixture.h"
#include "../effects/ModelRun.h"

#include "editor_window/EntDurFrm.h"
#include "processing/VolumeTransformCommands.h"
#include "storage/Numbers.h"
#include "storage/Progress.h"

#include <QAction>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>

#include <functional>

namespace {

// Each test opens documents made by sox, sets the selection straight into the document's record,
// fires a menu action and compares the document's samples with values worked out apart from the
// command. Boxes and dialogs are answered by script, and those answers must be queued before the
// action fires, since Trigger returns only when the command is done.
class VolumeTransformTest : public ClipboardTest {
protected:
    void SetUp() override
    {
        // The base set-up must run first: the window used below comes from it.
        ClipboardTest::SetUp();
        // Fewer blocks than one document holds: the commands must stream.
        WaveBlockMod::Default().SetMemorySizeToUse(8 * TestBlockSize * 2);
        // The remembered entries outlive a single command and feed the next prompt's default text.
        // Clearing them lets each test count on the first defaults, "100" for volumes and "20" for
        // Move Up/Down, whatever ran before.
        RememberedEntries() = {};
        InstallVolumeTransformCommands(*window);
    }

    // Sets the range a command works on. Positions count from 1 and both ends are included;
    // workChn is 0 for both channels, else 1 or 2. With both chosen, SelChan is still given a
    // valid channel, 1.
    static void Select(int32_t slot, int32_t from, int32_t to, int32_t workChn)
    {
        MonkRecord& r = Monks[size_t(slot)];
        r.SelFrom = from;
        r.SelTo = to;
        r.SelBothChan = workChn == 0;
        r.SelChan = int16_t(workChn == 0 ? 1 : workChn);
    }

    // Goes through the menu action, so an item that is missing or disabled fails the test instead
    // of being passed over. A failed assertion here leaves only this helper; the calling test runs
    // on.
    void Trigger(const QString& action)
    {
        QAction* a = window->MenuAction(action);
        ASSERT_NE(a, nullptr) << action.toStdString();
        ASSERT_TRUE(a->isEnabled()) << action.toStdString();
        a->trigger();
    }

    // A document holding the given samples (channels interleaved, in the document's
    // own units: 8-bit values are byte - 128).
    int32_t openValues(const QString& name, int channels, int bits, const Samples& values)
    {
        // The values go out as headerless raw samples, which sox then wraps into the named file.
        // 8-bit values are written signed, 16-bit ones as their two bytes in the machine's own
        // order.
        const QString raw = file(name + q(".raw"));
        QByteArray bytes;
        for (int16_t v : values) {
            if (bits == 8)
                bytes.append(char(int8_t(v)));
            else
                bytes.append(reinterpret_cast<const char*>(&v), 2);
        }
        EXPECT_TRUE(WriteAllBytes(raw, bytes));
        // Dither is turned off with -D so that sox keeps each value exact. 8-bit WAV is unsigned,
        // hence the change of encoding on output: a value of -128 is stored as byte 0 and 127 as
        // byte 255.
        Sox({q("-D"), q("-t"), q("raw"), q("-r"), q("8000"), q("-e"), q("signed-integer"), q("-b"),
             QString::number(bits), q("-c"), QString::number(channels), raw, q("-e"),
             bits == 8 ? q("unsigned-integer") : q("signed-integer"), file(name)});
        return open(name);
    }

    // Picks one channel, counted from 1, out of the interleaved samples. For stereo {1, 10, 2, 20}
    // channel 2 starts at index 1 and steps by 2, giving {10, 20}. The default range covers the
    // whole document.
    static Samples Channel(FileMemoClass& d, int ch, int32_t from = 1, int32_t to = 0)
    {
        const Samples all = DocSamples(d, from, to);
        Samples v;
        for (size_t i = size_t(ch - 1); i < all.size(); i += size_t(d.WavFmtChannel))
            v.push_back(all[i]);
        return v;
    }

    // Answers the next EntDurFrm with a sample count (OK), or cancels it.
    static void AnswerDistance(const QString& samples, bool ok = true)
    {
        // Call this before triggering the command. The dialog is modal and holds the caller, so
        // the zero timer has to be waiting already and fires inside the dialog's own event loop.
        // Capturing by value keeps the text alive until then. If no EntDurFrm is open at that
        // moment, the assertion fails.
        QTimer::singleShot(0, [=] {
            auto* dlg = qobject_cast<EntDurFrm*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            dlg->EnterSmpTxt->setText(samples);
            if (ok)
                dlg->accept();
            else
                dlg->reject();
        });
    }

    // The model's result for one channel's samples.
    Samples Model(const Samples& x, const char* kind, float g0, float g1, int bits)
    {
        // The counter is static so that each run gets its own pair of files. It is raised while
        // naming the input, and the output then uses the same number.
        static int k = 0;
        const QString in = file(q("m%1.in").arg(++k)), out = file(q("m%1.out").arg(k));
        WriteRaw(in, x);
        // Nine significant digits carry a float through text without loss: 0.85f is passed as
        // 0.850000024, so the model starts from the very gain the command uses rather than from
        // 0.85.
        RunModel({in, out, q(kind), QString::number(double(g0), 'g', 9), QString::number(double(g1), 'g', 9),
                  QString::number(bits)});
        return ReadRaw(out);
    }
};

// The gain runs from g0 at the first selected sample towards g1; equal values mean a constant
// gain. With kind "ramp" the gains apply to the samples as they are, with "peak" they are relative
// to the channel's own peak.
struct VolumeCase {
    const char* action;
    const char* kind;
    float g0, g1;
    const char* undoName;
};

// Maximize and Simple Compress/Expand 100% share the same kind and gains, so they must give the
// same samples and differ only in the name of their undo step.
const VolumeCase VolumeCases[] = {
    {"Volume_FadeOut_Mnu", "ramp", 1, 0, "Fade Out"},
    {"Volume_FadeIn_Mnu", "ramp", 0, 1, "Fade In"},
    {"Volume_Change_Mnu(11)", "ramp", 2.0f, 2.0f, "Chg. Vol. 200%"},
    {"Volume_Change_Mnu(14)", "ramp", 0.85f, 0.85f, "Chg. Vol. 85%"},
    {"Volume_Change_Mnu(17)", "ramp", 0.25f, 0.25f, "Chg. Vol. 25%"},
    {"Volume_Silence_Mnu", "ramp", 0, 0, "Silence"},
    {"Volume_Maximize_Mnu", "peak", 1, 1, "Maximize"},
    {"Volume_SimpComp_Mnu(11)", "peak", 2.0f, 2.0f, "Simple Expand 200%"},
    {"Volume_SimpComp_Mnu(13)", "peak", 1.2f, 1.2f, "Simple Expand 120%"},
    {"Volume_SimpComp_Mnu(16)", "peak", 0.5f, 0.5f, "Simple Compress 50%"},
    {"Volume_SimpComp_Mnu(21)", "peak", 1, 1, "Simple Compress/Expand 100%"},
};

// One document serves all the volume cases of a layout. That works because each case ends with an
// Undo that must bring back the samples exactly, so the next one starts from the same state.
TEST_F(VolumeTransformTest, VolumeItemsFollowTheModelOnEachWorkedChannelAndUndoInOneStep)
{
    const struct {
        int bits, channels;
        int32_t workChn;
    } layouts[] = {{16, 1, 1}, {16, 2, 0}, {16, 2, 2}, {8, 1, 1}, {8, 2, 0}, {8, 2, 1}};
    int n = 0;
    for (const auto& l : layouts) {
        const int32_t slot = openSynth(q("v%1.wav").arg(++n), 8000, l.channels, l.bits, 5000, "0.7");
        FileMemoClass& d = Doc(slot);
        const Samples before = DocSamples(d);
        for (const VolumeCase& c : VolumeCases) {
            SCOPED_TRACE(std::string(c.action) + " bits " + std::to_string(l.bits) + " channels "
                         + std::to_string(l.channels) + " workChn " + std::to_string(l.workChn));
            Select(slot, 1001, 4000, l.workChn);
            ScriptedResponder none;
            Trigger(q(c.action));
            EXPECT_EQ(d.UndoNameNewest(), q(c.undoName));
            EXPECT_FALSE(progress::Visible());
            for (int ch = 1; ch <= l.channels; ++ch) {
                // A mono document's only channel is worked whatever the selection says; in stereo,
                // a channel is worked if both are chosen or it is the one chosen.
                const bool worked = l.channels == 1 || l.workChn == 0 || l.workChn == ch;
                const Samples orig = [&] {
                    Samples v;
                    for (size_t i = size_t(ch - 1); i < before.size(); i += size_t(l.channels))
                        v.push_back(before[i]);
                    return v;
                }();
                Samples want = orig;
                if (worked) {
                    // Samples 1001 to 4000, both included, are offsets 1000 up to but not
                    // including 4000, so 3000 samples. The model gets only this part of this one
                    // channel, so its peak and its ramp length are those of the selection, not of
                    // the document.
                    const Samples part(orig.begin() + 1000, orig.begin() + 4000);
                    const Samples got = Model(part, c.kind, c.g0, c.g1, l.bits);
                    ASSERT_EQ(got.size(), part.size());
                    std::copy(got.begin(), got.end(), want.begin() + 1000);
                }
                // The whole channel is compared, not just the range, so a change outside the
                // selection or on a channel not worked shows up as well.
                EXPECT_EQ(FirstDifference(Channel(d, ch), want), "") << "channel " << ch;
            }
            d.Undo();
            EXPECT_EQ(DocSamples(d), before);
            // Nothing may be left to undo after a single Undo, even when the command changed two
            // channels.
            EXPECT_FALSE(d.HasUndoData());
        }
    }
}

TEST_F(VolumeTransformTest, EdgeValuesOfTheVolumeAndTransformFormulas)
{
    // The expected values can be checked by hand. Halves go to the even neighbour: 3 and 5 at 50%
    // are 1.5 and 2.5, both giving 2. A fade out over three samples has gains 1, 2/3 and 1/3, so
    // 4000 becomes 1333; the fade in has 0, 1/3 and 2/3. Maximize by a peak of -32768 uses
    // 32767/32768, which turns 16384 into 16383.5, rounded to 16384. In the stereo case the left
    // gain is 32767/16000, taking -4000 to -8192.
    const struct {
        const char* what;
        int bits, channels;
        Samples values;
        const char* action;
        Samples want;
    } cases[] = {
        {"50% rounds half to even", 16, 1, {3, 5, -3}, "Volume_Change_Mnu(16)", {2, 2, -2}},
        {"200% clamps at both ends", 16, 1, {20000, -20000}, "Volume_Change_Mnu(11)", {32767, -32768}},
        {"200% clamps 8-bit", 8, 1, {100, -100}, "Volume_Change_Mnu(11)", {127, -128}},
        {"fade out keeps the first and leaves 1/n", 16, 1, {1000, -2000, 4000}, "Volume_FadeOut_Mnu",
         {1000, -1333, 1333}},
        {"fade in starts at 0", 16, 1, {1000, -2000, 4000}, "Volume_FadeIn_Mnu", {0, -667, 2667}},
        {"maximize by a lone -32768", 16, 1, {-32768, 16384, 100}, "Volume_Maximize_Mnu", {-32767, 16384, 100}},
        {"maximize of silence", 16, 1, {0, 0, 0}, "Volume_Maximize_Mnu", {0, 0, 0}},
        {"maximize scales each channel by its own peak", 16, 2, {16000, 8000, -4000, 2000}, "Volume_Maximize_Mnu",
         {32767, 32767, -8192, 8192}},
        {"8-bit maximize by -128", 8, 1, {-128, 64, 1}, "Volume_Maximize_Mnu", {-127, 64, 1}},
        {"invert", 16, 1, {-32768, 32767, 0, -5}, "Wave_Invert_Mnu", {32767, -32767, 0, 5}},
        {"invert 8-bit", 8, 1, {-128, 127, 5}, "Wave_Invert_Mnu", {127, -127, -5}},
        {"reverse each channel on its own", 16, 2, {1, 10, 2, 20, 3, 30}, "Wave_Reverse_Mnu",
         {3, 30, 2, 20, 1, 10}},
        {"interchange", 16, 2, {1, 10, 2, 20}, "Interchange_Mnu", {10, 1, 20, 2}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t slot = openValues(q("e%1.wav").arg(++n), c.channels, c.bits, c.values);
        FileMemoClass& d = Doc(slot);
        // Checks first that the values came through sox and the loader unchanged; otherwise a
        // wrong result could not be laid on the command.
        ASSERT_EQ(DocSamples(d), c.values);
        Select(slot, 1, d.WavWaveINos, 0);
        ScriptedResponder none;
        Trigger(q(c.action));
        EXPECT_EQ(DocSamples(d), c.want);
        d.Undo();
        EXPECT_EQ(DocSamples(d), c.values);
    }
}

TEST_F(VolumeTransformTest, TypedGainsAreReadWithAPointAndCheckedBeforeAnyChange)
{
    // A comma locale must not change how the parts are read.
    const QLocale saved;
    // German writes the decimal mark as a comma. Under it " 12.5 " must still mean 12.5, and "1,5"
    // must still be rejected as no number.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const int32_t slot = openSynth(q("t.wav"), 8000, 1, 16, 3000, "0.5");
    FileMemoClass& d = Doc(slot);
    const Samples before = DocSamples(d);
    // Refused means each part reads as a number but one lies outside 0 to 2000; NotANumber means a
    // part does not read as a number at all. The two lead to different boxes.
    enum Outcome { Accepted, Refused, NotANumber, Cancelled };
    // A lone percent serves as both start and end gain, and "~" parts the two: "120~10" runs from
    // 1.2 to 0.1. A third part has no effect, so "80~120~5" gives 0.8 to 1.2.
    const struct {
        const char* answer;
        Outcome outcome;
        float g0, g1;
    } cases[] = {
        {"50", Accepted, 0.5f, 0.5f},
        {"120~10", Accepted, 1.2f, 0.1f},
        {"80~120~5", Accepted, 0.8f, 1.2f},
        {" 12.5 ", Accepted, 0.125f, 0.125f},
        {"100~0", Accepted, 1, 0},
        {"0", Accepted, 0, 0},
        {"2000", Accepted, 20, 20},
        {"2000.5", Refused, 0, 0},
        {"-1", Refused, 0, 0},
        {"50~2001", Refused, 0, 0},
        {"abc", NotANumber, 0, 0},
        {"~", NotANumber, 0, 0},
        {"12abc", NotANumber, 0, 0},
        {"1,5", NotANumber, 0, 0},
        {"", Cancelled, 0, 0},
    };
    // Follows what the next prompt must offer: "100" while nothing is remembered, then the last
    // accepted text exactly as typed, spaces included. Refused, unreadable and cancelled entries
    // leave it alone.
    QString remembered = q("100");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        Select(slot, 1, 3000, 1);
        ScriptedResponder boxes;
        if (c.outcome == Cancelled)
            boxes.cancelInput();
        else
            boxes.answerInput(q(c.answer));
        // A rejected entry brings a second box after the input box, so an OK has to be queued for
        // it too.
        if (c.outcome == Refused || c.outcome == NotANumber)
            boxes.answer(vbOK);
        Trigger(q("Volume_Change_Mnu(0)"));
        ASSERT_GE(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].defaultText, remembered);
        EXPECT_TRUE(boxes.shown()[0].text.startsWith(q("Enter new volume as percentage of current Volume.\r\n\r\n")));
        if (c.outcome == Accepted) {
            EXPECT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(d.UndoNameNewest(), q("Adj. Vol. Enter"));
            EXPECT_EQ(DocSamples(d), Model(before, "ramp", c.g0, c.g1, 16));
            remembered = q(c.answer);
            d.Undo();
        } else if (c.outcome == Refused) {
            ASSERT_EQ(boxes.shown().size(), 2u);
            EXPECT_EQ(boxes.shown()[1].title, q("Adjust Volume Failed"));
            EXPECT_EQ(boxes.shown()[1].text, q("Invalid Entry\nEnter values between 0 to 2000"));
        } else if (c.outcome == NotANumber) {
            ASSERT_EQ(boxes.shown().size(), 2u);
            EXPECT_EQ(boxes.shown()[1].title, q(ProgramTitle));
            EXPECT_EQ(boxes.shown()[1].text, q("Type mismatch"));
        }
        // Holds for every outcome: the accepted entries have been undone by now, and the others
        // must never have touched the document.
        EXPECT_EQ(DocSamples(d), before);
        EXPECT_FALSE(d.HasUndoData());
        EXPECT_EQ(RememberedEntries().LastVolumeEntry, remembered);
    }
    // Simple Compress/Expand keeps its own entry, relative to the peak.
    {
        ScriptedResponder boxes;
        boxes.answerInput(q("100~50"));
        Trigger(q("Volume_SimpComp_Mnu(0)"));
        ASSERT_EQ(boxes.shown().size(), 1u);
        // The volume prompt would offer "2000" by this point. Finding "100" here shows that the
        // two commands do not share their memory.
        EXPECT_EQ(boxes.shown()[0].defaultText, q("100"));
        EXPECT_TRUE(boxes.shown()[0].text.startsWith(q("Enter new volume as percentage of maximum Volume.")));
        EXPECT_EQ(d.UndoNameNewest(), q("Simple Compress/Expand"));
        EXPECT_EQ(DocSamples(d), Model(before, "peak", 1.0f, 0.5f, 16));
        EXPECT_EQ(RememberedEntries().LastSimpCompEntry, q("100~50"));
    }
    // The default locale belongs to the whole process, so it is put back for the tests that
    // follow.
    QLocale::setDefault(saved);
}

TEST_F(VolumeTransformTest, MoveUpDownAddsAShareOfFullScaleOrRefusesTheEntry)
{
    // The share is taken of the depth's highest value and added to each sample, then clamped. 20%
    // of 32767 is 6553, so 30000 stops at 32767 and -10 becomes 6543. -100% adds -32767, so -10
    // would reach -32777 and stops at -32768. For 8 bits, 20% of 127 gives 25. A null undoName
    // marks an entry that must be refused: zero, above 100, or not a number.
    const struct {
        int bits;
        const char* answer;
        Samples values, want;
        const char* undoName;
    } cases[] = {
        {16, "20", {30000, -10, 0}, {32767, 6543, 6553}, "Move Up"},
        {16, "-100", {-10, 32767, 0}, {-32768, 0, -32767}, "Move Down"},
        {8, "20", {120, -128, 0}, {127, -103, 25}, "Move Up"},
        {16, "0", {1, 2, 3}, {1, 2, 3}, nullptr},
        {16, "101", {1, 2, 3}, {1, 2, 3}, nullptr},
        {16, "12abc", {1, 2, 3}, {1, 2, 3}, nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const int32_t slot = openValues(q("u%1.wav").arg(++n), 1, c.bits, c.values);
        FileMemoClass& d = Doc(slot);
        Select(slot, 1, 3, 1);
        // Read before the command, because an accepted entry replaces it. It is needed both for
        // the default text and to show that a refused entry is not remembered.
        const QString last = RememberedEntries().LastMoveUpDownEntry;
        ScriptedResponder boxes;
        boxes.answerInput(q(c.answer));
        if (!c.undoName)
            boxes.answer(vbOK);
        Trigger(q("Wave_MoveUpDn_Mnu"));
        EXPECT_EQ(boxes.shown()[0].text, q("Enter Height percentage to move up or down.\n(-100 to 100)"));
        EXPECT_EQ(boxes.shown()[0].defaultText, last.isEmpty() ? q("20") : last);
        EXPECT_EQ(DocSamples(d), c.want);
        if (c.undoName) {
            EXPECT_EQ(d.UndoNameNewest(), q(c.undoName));
            EXPECT_EQ(RememberedEntries().LastMoveUpDownEntry, q(c.answer));
            d.Undo();
            EXPECT_EQ(DocSamples(d), c.values);
        } else {
            ASSERT_EQ(boxes.shown().size(), 2u);
            EXPECT_EQ(boxes.shown()[1].title, q("Move Up/Down Failed"));
            EXPECT_EQ(boxes.shown()[1].text, q("Invalid Entry"));
            EXPECT_FALSE(d.HasUndoData());
            EXPECT_EQ(RememberedEntries().LastMoveUpDownEntry, last);
        }
    }
}

TEST_F(VolumeTransformTest, MoveForwardBackShiftsTheRangeLeavingSilenceOrRefusesToPassTheEnds)
{
    // The documents hold 7000 samples. Moving 5001 to 6000 by 1000 ends exactly on 7000 and is
    // allowed; 1001 would end on 7001 and is refused. Backwards, start 1001 may go down to 1 but
    // not to 0. "-500.4" rounds to -500, giving start 501. In the 32-bit case the new start would
    // be 2147484001, above the largest int32_t.
    const struct {
        const char* what;
        int channels;
        int32_t workChn, from, to;
        const char* distance;
        int32_t newStart; // 0: refused with "Failed to move"; -1: nothing at all
        const char* undoName;
    } cases[] = {
        {"forward", 1, 1, 5001, 6000, "1000", 6001, "Move Forward"},
        {"back", 1, 1, 1001, 2000, "-1000", 1, "Move Back"},
        {"back, overlapping", 2, 0, 1001, 3000, "-500.4", 501, "Move Back"},
        {"right channel only", 2, 2, 5001, 6000, "1000", 6001, "Move Forward"},
        {"past the last sample", 1, 1, 5001, 6000, "1001", 0, nullptr},
        {"new start past the end", 2, 0, 5001, 6000, "3000", 0, nullptr},
        {"before the first sample", 1, 1, 1001, 2000, "-1001", 0, nullptr},
        {"far past 32 bits", 1, 1, 1001, 2000, "2147483000", 0, nullptr},
        {"zero", 1, 1, 1001, 2000, "0", -1, nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t slot = openSynth(q("f%1.wav").arg(++n), 8000, c.channels, 16, 7000);
        FileMemoClass& d = Doc(slot);
        const Samples before = DocSamples(d);
        Select(slot, c.from, c.to, c.workChn);
        ScriptedResponder boxes;
        if (c.newStart == 0)
            boxes.answer(vbOK);
        AnswerDistance(q(c.distance));
        Trigger(q("Wave_MoveFoBk_Mnu"));
        // The distance is remembered in rounded form even when the move is then refused or is
        // zero.
        EXPECT_EQ(RememberedEntries().LastMoveDistance, RoundToInt32(Val(q(c.distance))));
        if (c.newStart <= 0) {
            EXPECT_EQ(DocSamples(d), before);
            EXPECT_FALSE(d.HasUndoData());
            if (c.newStart == 0) {
                ASSERT_EQ(boxes.shown().size(), 1u);
                EXPECT_EQ(boxes.shown()[0].title, q("Failed to move"));
                EXPECT_EQ(boxes.shown()[0].text, q("Unable to move beyond the current wave size.\r\n"
                                                   "Add space by inserting silence and try again."));
            } else {
                EXPECT_TRUE(boxes.shown().empty());
            }
            continue;
        }
        EXPECT_EQ(d.UndoNameNewest(), q(c.undoName));
        for (int ch = 1; ch <= c.channels; ++ch) {
            Samples orig;
            for (size_t i = size_t(ch - 1); i < before.size(); i += size_t(c.channels))
                orig.push_back(before[i]);
            Samples want = orig;
            if (c.channels == 1 || c.workChn == 0 || c.workChn == ch) {
                // The order matters when old and new places overlap: silence goes in first and the
                // samples, taken from the untouched copy, go over it. Moving 1001 to 3000 back by
                // 500 fills 501 to 2500 and leaves only 2501 to 3000 silent.
                std::fill(want.begin() + (c.from - 1), want.begin() + c.to, 0);
                std::copy(orig.begin() + (c.from - 1), orig.begin() + c.to, want.begin() + (c.newStart - 1));
            }
            EXPECT_EQ(Channel(d, ch), want) << "channel " << ch;
            EXPECT_EQ(int32_t(Channel(d, ch).size()), 7000);
        }
        d.Undo();
        EXPECT_EQ(DocSamples(d), before);
        EXPECT_FALSE(d.HasUndoData());
    }
}

TEST_F(VolumeTransformTest, InterchangeSwapsBothChannelsOverTheRangeWhicheverIsSelected)
{
    for (int32_t workChn : {0, 1, 2}) {
        SCOPED_TRACE(workChn);
        const int32_t slot = openSynth(q("i%1.wav").arg(workChn), 8000, 2, 16, 5000);
        FileMemoClass& d = Doc(slot);
        const Samples l = Channel(d, 1), r = Channel(d, 2);
        // Two equal channels would make the swap invisible, and the test would prove nothing.
        ASSERT_NE(l, r);
        Select(slot, 1001, 3500, workChn);
        // Taken once the document is open and its samples have been read, so that the limit below
        // measures only what the command adds.
        const int64_t memory = d.Store().MemoryUsed();
        ScriptedResponder none;
        Trigger(q("Interchange_Mnu"));
        // Blocks trade places; none but those cut at the range's ends is loaded.
        EXPECT_LE(d.Store().MemoryUsed(), memory + 4 * TestBlockSize * 2);
        EXPECT_EQ(d.UndoNameNewest(), q("Interchange Left-Right"));
        Samples wantL = l, wantR = r;
        std::copy(r.begin() + 1000, r.begin() + 3500, wantL.begin() + 1000);
        std::copy(l.begin() + 1000, l.begin() + 3500, wantR.begin() + 1000);
        EXPECT_EQ(Channel(d, 1), wantL);
        EXPECT_EQ(Channel(d, 2), wantR);
        d.Undo();
        EXPECT_EQ(Channel(d, 1), l);
        EXPECT_EQ(Channel(d, 2), r);
    }
    // Mono: the item is off, and the command itself changes nothing.
    const int32_t slot = openSynth(q("mono.wav"), 8000, 1, 16, 3000);
    Select(slot, 1, 3000, 1);
    const Samples before = DocSamples(Doc(slot));
    ScriptedResponder none;
    // Called directly because Trigger insists on an enabled action, and this checks the command's
    // own guard for mono.
    Interchange_Mnu_Click();
    EXPECT_EQ(DocSamples(Doc(slot)), before);
    EXPECT_FALSE(Doc(slot).HasUndoData());
}

TEST_F(VolumeTransformTest, ABlockStoreFailureShowsTheCommandsBoxAndChangesNothing)
{
    // The volume commands report a failure under the program's title, the transforms under one of
    // their own. For Move Up/Down that title follows the sign of the entry, so "-20" gives "Move
    // Down Error".
    const struct {
        const char* action;
        const char* answer; // typed into the input box, if the command asks
        const char* title;
    } cases[] = {
        {"Volume_Change_Mnu(16)", nullptr, ProgramTitle},
        {"Volume_SimpComp_Mnu(0)", "150", ProgramTitle},
        {"Wave_Reverse_Mnu", nullptr, "Reverse Error"},
        {"Wave_MoveUpDn_Mnu", "-20", "Move Down Error"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        const int32_t slot = openSynth(q("w%1.wav").arg(++n), 8000, 2, 16, 20000);
        FileMemoClass& d = Doc(slot);
        const Samples before = DocSamples(d);
        const QStringList files = QDir(AppTmpDir).entryList(QDir::Files);
        Select(slot, 1, 20000, 0);
        // New blocks past the small budget must go to a work folder that is not there.
        WaveBlockMod::Default().SetWorkDir(work.filePath(q("gone/deeper")));
        ScriptedResponder boxes;
        if (c.answer)
            boxes.answerInput(q(c.answer));
        boxes.answer(vbOK);
        Trigger(q(c.action));
        // Put back straight after the command, so that the next case can open its document and
        // spill blocks as usual.
        WaveBlockMod::Default().SetWorkDir(AppTmpDir);
        // A command that asks for an entry shows its input box first, so the failure box is the
        // last one in either case.
        ASSERT_EQ(boxes.shown().size(), c.answer ? 2u : 1u);
        EXPECT_EQ(boxes.shown().back().title, q(c.title));
        EXPECT_FALSE(boxes.shown().back().text.isEmpty());
        EXPECT_EQ(DocSamples(d), before);
        EXPECT_FALSE(d.HasUndoData());
        EXPECT_FALSE(progress::Visible());
        // The same list of files as before means that the blocks made ahead of the failure left
        // nothing on disk.
        EXPECT_EQ(QDir(AppTmpDir).entryList(QDir::Files), files);
    }
}

// Bytes of the work folder's files: what a command wrote out of its budget.
int64_t WorkBytes()
{
    int64_t bytes = 0;
    for (const QFileInfo& f : QDir(AppTmpDir).entryInfoList(QDir::Files))
        bytes += f.size();
    return bytes;
}

TEST_F(VolumeTransformTest, BlockOnlyCommandsTouchNoSampleButAtTheRangesEnds)
{
    // The range is 50000 samples on each of two channels, so rewriting it would produce 200000
    // bytes. The move takes its start from 40001 to 10001, well inside the document.
    const struct {
        const char* action;
        const char* distance;
    } cases[] = {
        {"Volume_Silence_Mnu", nullptr},
        {"Interchange_Mnu", nullptr},
        {"Wave_MoveFoBk_Mnu", "-30000"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        const int32_t slot = openSynth(q("b%1.wav").arg(++n), 8000, 2, 16, 100000);
        FileMemoClass& d = Doc(slot);
        Select(slot, 40001, 90000, 0);
        // Measured after opening, so that whatever loading the document wrote out is not counted
        // against the command.
        const int64_t written = WorkBytes();
        ScriptedResponder none;
        if (c.distance)
            AnswerDistance(q(c.distance));
        Trigger(q(c.action));
        // A command that did nothing would write nothing and pass the limit below, so it must
        // first be shown to have made a change.
        ASSERT_TRUE(d.HasUndoData());
        // Only the blocks cut at the range's ends may be copied out.
        EXPECT_LE(WorkBytes() - written, 8 * TestBlockSize * 2);
        d.Undo();
        // The count still starts from before the command, so the command and its Undo together
        // must stay within the one limit.
        EXPECT_LE(WorkBytes() - written, 8 * TestBlockSize * 2);
    }
}

TEST_F(VolumeTransformTest, WholeFileCommandsMatchSoxsOwnEffects)
{
    // Reverse and invert need no rounding and must match exactly; the scaled results may differ by
    // one step. Maximize is tried on mono only, because the command scales each channel by its own
    // peak while sox's gain -n treats the channels together. The fades are linear ("t") and as
    // long as the document, 6000 samples.
    const struct {
        const char* action;
        int channels;
        QStringList sox;
        int tolerance;
    } cases[] = {
        {"Wave_Reverse_Mnu", 2, {q("reverse")}, 0},
        {"Wave_Invert_Mnu", 2, {q("vol"), q("-1")}, 0},
        {"Volume_Change_Mnu(16)", 2, {q("vol"), q("0.5")}, 1},
        {"Volume_Maximize_Mnu", 1, {q("gain"), q("-n")}, 1},
        {"Volume_FadeOut_Mnu", 2, {q("fade"), q("t"), q("0"), q("6000s"), q("6000s")}, 1},
        {"Volume_FadeIn_Mnu", 1, {q("fade"), q("t"), q("6000s")}, 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        const QString name = q("s%1.wav").arg(++n);
        const int32_t slot = openSynth(name, 8000, c.channels, 16, 6000, "0.8");
        // Sox works from the file the document was opened from, which still holds the samples as
        // they were before the command. Dither is off, since added noise would break the exact
        // comparisons.
        Sox(QStringList{q("-D"), file(name), file(q("sox-") + name)} + c.sox);
        Select(slot, 1, 6000, 0);
        ScriptedResponder none;
        Trigger(q(c.action));
        EXPECT_EQ(FirstDifference(DocSamples(Doc(slot)), SoxSamples(file(q("sox-") + name)), c.tolerance), "");
    }
}

} // namespace
