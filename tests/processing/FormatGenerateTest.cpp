// The Format items, Change Size, Channel Mix and the Generate items through the
// main window's menu on sox-made documents: results against sox, one Undo step
// each, and the refusals that change nothing.

#include "../editing/ClipboardFixture.h"
#include "../support/BlockLists.h"
#include "../support/ModalDialogs.h"
#include "../support/RunLog.h"

#include "editing/EditCommands.h"
#include "editor_window/EntDurFrm.h"
#include "effects/BandEngine.h"
#include "effects/Resample.h"
#include "effects/modulate/EntFrqFrm.h"
#include "platform/ProgramRandom.h"
#include "processing/FormatCommands.h"
#include "processing/FormatConvert.h"
#include "processing/FormatDialogs.h"
#include "processing/VolumeTransformCommands.h"
#include "storage/Progress.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cmath>

namespace {

// Commands run through the real menu actions, so a test sets up its dialog and message box answers
// first, then triggers the item, and then reads the document, the defaults and the menu checks.
class FormatGenerateTest : public ClipboardTest {
protected:
    // The base SetUp runs first because the commands are installed on its window. The reset clears
    // what earlier tests left in the dialogs' memory, on which the expected opening values depend.
    void SetUp() override
    {
        ClipboardTest::SetUp();
        FormatGenerateMemoryReset();
        InstallFormatGenerateCommands(*window);
    }

    QAction* item(const char* name) { return window->MenuAction(q(name)); }
    // Undo through the Edit menu, which also refits the menus and the status panel.
    void Undo() { UndoOperation(1); }
    // trigger() returns only when the command is done, including its modal dialogs. Answers must
    // therefore be in place before this call.
    void Menu(const char* name) { item(name)->trigger(); }

    // Closes a document without the save question.
    static void Close(int32_t slot)
    {
        // The flag has to be cleared before the close, or the question about saving would come up
        // with nobody to answer it.
        Doc(slot).DataChanged = false;
        DocumentWindowClose(slot);
    }

    // Positions count from 1 and both ends belong to the range, so 2001 to 18000 is 16000 samples.
    // A workChn of 0 selects both channels, 1 the left and 2 the right; for both, SelChan is still
    // set to 1.
    static void Select(int32_t slot, int32_t from, int32_t to, int32_t workChn = 0)
    {
        MonkRecord& r = Monks[size_t(slot)];
        r.SelFrom = from;
        r.SelTo = to;
        r.SelBothChan = workChn == 0;
        r.SelChan = int16_t(workChn == 0 ? 1 : workChn);
    }

    // A sox-made file's samples as sox reads them after the effect arguments.
    Samples SoxOf(const QString& in, const QStringList& effect, const QStringList& outOptions = {})
    {
        // Each call writes the same output file, so the samples are read before returning. The -D
        // option keeps sox from adding dither, which would make the result differ from a plain
        // conversion.
        const QString out = file(q("sox_out.wav"));
        Sox(QStringList{q("-D"), in} + outOptions + QStringList{out} + effect);
        return SoxSamples(out);
    }

    // c counts from 0, unlike the channel choice of Select. Starting at c and stepping by the
    // channel count picks one channel out of the interleaved samples.
    static Samples Channel(const Samples& interleaved, int channels, int c)
    {
        Samples v;
        for (size_t i = size_t(c); i < interleaved.size(); i += size_t(channels))
            v.push_back(interleaved[i]);
        return v;
    }
};

// "sample k: got a, want b" for the first difference beyond tolerance, else empty.
std::string FirstDifferenceWithin(const Samples& got, const Samples& want, int tolerance)
{
    // The lengths are compared first, so the loop below can index both lists by the same k.
    if (got.size() != want.size())
        return "length " + std::to_string(got.size()) + ", want " + std::to_string(want.size());
    for (size_t k = 0; k < got.size(); ++k)
        if (std::abs(int(got[k]) - int(want[k])) > tolerance)
            return "sample " + std::to_string(k + 1) + ": got " + std::to_string(got[k]) + ", want "
                   + std::to_string(want[k]);
    return {};
}

// Finds the pitch from the upward zero crossings: the whole cycles between the first and the last,
// divided by the time between them. Fewer than two crossings give 0, which also keeps the division
// from a zero distance.
double ToneFrequency(const Samples& v, int rate)
{
    double first = -1, last = -1;
    int count = 0;
    // The first and last 200 samples are left out, away from the ends of the signal. The bound is
    // written as k + 200 < size because size - 200 would wrap round for a short list.
    for (size_t k = 200; k + 200 < v.size(); ++k)
        if (v[k - 1] < 0 && v[k] >= 0) {
            // The crossing is placed between the two samples on a straight line: -100 followed by
            // 300 puts it a quarter of the way along. The divisor is above zero, since the first
            // value is negative and the second is not.
            const double at = double(k - 1) + double(-v[k - 1]) / double(v[k] - v[k - 1]);
            if (first < 0)
                first = at;
            last = at;
            ++count;
        }
    return count > 1 ? double(count - 1) * rate / (last - first) : 0;
}

TEST_F(FormatGenerateTest, BitDepthFollowsSoxAndOneUndoRestoresSamplesFormatAndChecks)
{
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        const QString name = q("d%1.wav").arg(channels);
        const int32_t slot = openSynth(name, 22050, channels, 16, 5000);
        const Samples before = DocSamples(Doc(slot));
        // The reference is made from the file on disk, which still holds the 16-bit samples when
        // the document changes.
        const Samples sox8 = SoxOf(file(name), {}, {q("-b"), q("8")});
        {
            ScriptedResponder boxes;
            boxes.answer(vbYes);
            Menu("Format_Bit_Menu(0)");
            EXPECT_EQ(boxes.texts(), q("Do you wish to Change Bit format?"));
        }
        EXPECT_EQ(Doc(slot).WavFmtBits, 8);
        EXPECT_EQ(DefaultBits, 8);
        EXPECT_TRUE(item("Format_Bit_Menu(0)")->isChecked());
        EXPECT_FALSE(item("Format_Bit_Menu(1)")->isChecked());
        EXPECT_EQ(Doc(slot).UndoNameNewest(), q("8 bits"));
        // The document keeps 8-bit samples as -128..127, while the sox result is on the 16-bit
        // scale, so they are multiplied by 256 before the comparison. The tolerance of 256 is one
        // 8-bit step and leaves room for another way of rounding.
        Samples scaled = DocSamples(Doc(slot));
        for (int16_t& s : scaled)
            s = int16_t(s * 256);
        EXPECT_EQ(FirstDifferenceWithin(scaled, sox8, 256), "");

        // The checked item asks nothing.
        const int32_t records = Doc(slot).UndoCount();
        {
            // No answer is scripted here, because choosing the depth the document already has must
            // neither ask nor add an undo record.
            ScriptedResponder none;
            Menu("Format_Bit_Menu(0)");
        }
        EXPECT_EQ(Doc(slot).UndoCount(), records);

        Undo();
        EXPECT_EQ(Doc(slot).WavFmtBits, 16);
        EXPECT_EQ(DocSamples(Doc(slot)), before);
        EXPECT_TRUE(item("Format_Bit_Menu(1)")->isChecked());
        // Undo brings back the document's depth and the menu check, but the default depth keeps
        // the last choice.
        EXPECT_EQ(DefaultBits, 8);
    }
}

TEST_F(FormatGenerateTest, CancelledQuestionsChangeNothing)
{
    const int32_t slot = openSynth(q("c.wav"), 22050, 1, 16, 3000);
    struct Case {
        const char* item;
        int answer;
    };
    for (const Case& c : {Case{"Format_Bit_Menu(0)", vbNo}, Case{"Format_Bit_Menu(0)", vbCancel},
                          Case{"Format_Channel_Stereo_Menu", vbNo}, Case{"Format_FrQ_Menu(2)", vbNo}}) {
        SCOPED_TRACE(c.item);
        // A fresh responder for each case holds exactly one answer, the refusal under test.
        ScriptedResponder boxes;
        boxes.answer(c.answer);
        Menu(c.item);
        EXPECT_EQ(Doc(slot).UndoCount(), 0) << c.item;
        EXPECT_EQ(DefaultBits, 16);
        EXPECT_EQ(DefaultChannels, 1);
        // A checkable menu action flips its check before its handler runs, so a refused command
        // has to set the checks back to the format the document still has.
        EXPECT_TRUE(item("Format_Bit_Menu(1)")->isChecked()) << c.item;
        EXPECT_TRUE(item("Format_Channel_Mono_Menu")->isChecked()) << c.item;
        EXPECT_TRUE(item("Format_FrQ_Menu(1)")->isChecked()) << c.item;
    }
}

TEST_F(FormatGenerateTest, MonoModesAndStereoWithOneUndo)
{
    struct Case {
        int option;
        int bits;
    };
    for (const Case& c : {Case{0, 16}, Case{1, 16}, Case{2, 16}, Case{2, 8}}) {
        SCOPED_TRACE(std::to_string(c.option) + " " + std::to_string(c.bits));
        const QString name = q("m%1_%2.wav").arg(c.option).arg(c.bits);
        const int32_t slot = openSynth(name, 22050, 2, c.bits, 4000);
        // The bookmark is there to show that changing the channel layout leaves the list of
        // bookmarks alone in each mode.
        BookmarkRec b;
        b.MarkFrom = 100;
        b.MarkTo = 200;
        b.MarkType = 2;
        b.MarkFloating = 1;
        Monks[size_t(slot)].Bookmarks.Append(b);
        const Samples before = DocSamples(Doc(slot));
        const Samples l = Channel(before, 2, 0), r = Channel(before, 2, 1);
        // The dialog handler is registered before the menu call, which does not return until the
        // dialog closes. The dialog opens on the first option each time, even after an earlier
        // case accepted another one.
        OnModal<CompMonoFrm>(window.get(), [&](CompMonoFrm* d) {
            EXPECT_TRUE(d->MonoOpn[0]->isChecked());
            d->MonoOpn[c.option]->setChecked(true);
            d->OkBtn->click();
        });
        Menu("Format_Channel_Mono_Menu");
        ASSERT_EQ(Doc(slot).WavFmtChannel, 1);
        EXPECT_EQ(Doc(slot).UndoNameNewest(), q("Mono"));
        EXPECT_EQ(Doc(slot).UndoCount() > 0, true);
        EXPECT_EQ(DefaultChannels, 1);
        EXPECT_EQ(Monks[size_t(slot)].Bookmarks.Count, 1) << "every mode keeps the bookmarks";
        // Option 0 keeps the left channel, 1 keeps the right, and 2 replaces these starting values
        // with the merge below.
        Samples want = c.option == 0 ? l : r;
        if (c.option == 2) {
            const int lo = c.bits == 8 ? -128 : -32768, hi = c.bits == 8 ? 127 : 32767;
            // The sum is made as an int, so two full samples do not overflow before the factor.
            // 30000 + 30000 gives 39960, which is clamped to 32767; at 8 bits the same clamp works
            // at 127.
            for (size_t k = 0; k < want.size(); ++k)
                want[k] = int16_t(std::clamp(int(std::nearbyint((l[k] + r[k]) * 0.666)), lo, hi));
        }
        EXPECT_EQ(DocSamples(Doc(slot)), want);
        EXPECT_TRUE(item("Format_Channel_Mono_Menu")->isChecked());

        Undo();
        EXPECT_EQ(Doc(slot).WavFmtChannel, 2);
        EXPECT_EQ(DocSamples(Doc(slot)), before);
        // The menu checks follow the document's layout, so they have to change back along with the
        // samples.
        EXPECT_TRUE(item("Format_Channel_Stereo_Menu")->isChecked());
        EXPECT_EQ(Doc(slot).CheckConsistency(), "");
    }

    // Stereo: the right channel an independent copy of the left.
    const int32_t slot = openSynth(q("s.wav"), 22050, 1, 16, 3000);
    const Samples mono = DocSamples(Doc(slot));
    {
        ScriptedResponder boxes;
        boxes.answer(vbYes);
        Menu("Format_Channel_Stereo_Menu");
        EXPECT_EQ(boxes.texts(),
                  q("Do you wish to change to stereo?\r\n\r\n(Left channel will be copied to Right)"));
    }
    ASSERT_EQ(Doc(slot).WavFmtChannel, 2);
    const Samples both = DocSamples(Doc(slot));
    // Both halves of the interleaved samples must equal the old mono signal exactly, with no
    // change of level.
    EXPECT_EQ(Channel(both, 2, 0), mono);
    EXPECT_EQ(Channel(both, 2, 1), mono);
    EXPECT_EQ(DefaultChannels, 2);
    Undo();
    EXPECT_EQ(Doc(slot).WavFmtChannel, 1);
    EXPECT_EQ(DocSamples(Doc(slot)), mono);
}

TEST_F(FormatGenerateTest, CancelledMonoDialogChangesNothing)
{
    const int32_t slot = openSynth(q("mc.wav"), 22050, 2, 16, 3000);
    // Cancel has to end the command before it touches anything: the layout, the undo stack and the
    // menu check are all looked at afterwards.
    OnModal<CompMonoFrm>(window.get(), [](CompMonoFrm* d) { d->CancelBtn->click(); });
    Menu("Format_Channel_Mono_Menu");
    EXPECT_EQ(Doc(slot).WavFmtChannel, 2);
    EXPECT_EQ(Doc(slot).UndoCount(), 0);
    EXPECT_TRUE(item("Format_Channel_Stereo_Menu")->isChecked());
}

TEST_F(FormatGenerateTest, RateConversionKeepsDurationAndPitch)
{
    struct Case {
        int from, item, to;
    };
    // The middle number is the index of the menu item: 8 is 48000 Hz and 1 is 22050 Hz. One case
    // raises the rate and the other lowers it.
    for (const Case& c : {Case{44100, 8, 48000}, Case{48000, 1, 22050}}) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        const QString name = q("r%1.wav").arg(c.from);
        Sox({q("-D"), q("-R"), q("-r"), QString::number(c.from), q("-c"), q("2"), q("-n"), q("-b"), q("16"),
             file(name), q("synth"), q("1"), q("sine"), q("1000"), q("vol"), q("0.5")});
        const int32_t slot = open(name);
        const Samples before = DocSamples(Doc(slot));
        const Samples sox = SoxOf(file(name), {q("rate"), QString::number(c.to)});
        {
            ScriptedResponder boxes;
            boxes.answer(vbYes);
            window->MenuAction(q("Format_FrQ_Menu(%1)").arg(c.item))->trigger();
        }
        EXPECT_EQ(Doc(slot).WavFmtFreq, c.to);
        EXPECT_EQ(DefaultSampleRate, c.to);
        EXPECT_EQ(Doc(slot).UndoNameNewest(), QString::number(c.to) + q(" Hz"));
        EXPECT_EQ(Doc(slot).LenL(), Doc(slot).LenR());
        // The sox list is interleaved stereo, so half its size is the length of one channel. The
        // two resamplers may round the end differently, hence the room of 2 samples.
        EXPECT_NEAR(double(Doc(slot).WavWaveINos), double(sox.size() / 2), 2.0);
        const Samples now = DocSamples(Doc(slot));
        // The pitch is measured at the new rate. If only the rate field had changed, the 44100 Hz
        // samples would read as about 1088 Hz at 48000.
        for (int ch : {0, 1})
            EXPECT_NEAR(ToneFrequency(Channel(now, 2, ch), c.to), 1000.0, 0.5);
        EXPECT_TRUE(window->MenuAction(q("Format_FrQ_Menu(%1)").arg(c.item))->isChecked());
        Undo();
        EXPECT_EQ(Doc(slot).WavFmtFreq, c.from);
        EXPECT_EQ(DocSamples(Doc(slot)), before);
        EXPECT_EQ(DefaultSampleRate, c.to);
    }
}

// Long enough that each channel runs in stretches at once: the document holds what
// one pass over each channel makes, and Undo gives the samples back.
TEST_F(FormatGenerateTest, RateConversionOfALongDocumentHoldsTheOnePassSamples)
{
    struct Case {
        int channels, bits;
    };
    // 2 x 2^21 + a little out at 48000: two stretches a channel or more.
    const int32_t frames = 3900000;
    for (const Case& c : {Case{2, 16}, Case{1, 8}}) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.bits) + " bits");
        const QString name = q("long%1_%2.wav").arg(c.channels).arg(c.bits);
        Sox({q("-D"), q("-R"), q("-r"), q("44100"), q("-c"), QString::number(c.channels), q("-n"), q("-b"),
             QString::number(c.bits), file(name), q("synth"), QString::number(frames) + q("s"), q("whitenoise"),
             q("vol"), q("0.95")});
        const int32_t slot = open(name);
        FileMemoClass& doc = Doc(slot);
        const Samples before = DocSamples(doc);
        // The expected samples are computed before the command runs, from the document's old
        // samples, one channel after the other in a single call each.
        Samples want;
        {
            std::vector<Samples> outs;
            for (int ch = 0; ch < c.channels; ++ch) {
                const auto list = ListOf(doc.Store(), Channel(before, c.channels, ch), 1 << 16);
                std::unique_ptr<BlockCarrBuffClass> out;
                // The ratio is given as a percentage, 48000 / 44100 x 100, which is about 108.84.
                // The samples are later compared for exact equality, so even a small change of
                // this figure could break the match.
                ResampleSpeed(*list, c.bits, 4800000.0 / 44100.0, 4800000.0 / 44100.0, out, 1.0f);
                outs.push_back(ListSamples(*out));
            }
            // The channels are woven back into the interleaved order that DocSamples returns. This
            // relies on the outputs being equally long, which follows from equal input lengths and
            // the same ratio.
            for (size_t k = 0; k < outs[0].size(); ++k)
                for (const Samples& o : outs)
                    want.push_back(o[k]);
        }
        {
            ScriptedResponder boxes;
            boxes.answer(vbYes);
            Menu("Format_FrQ_Menu(8)");
        }
        ASSERT_EQ(doc.WavFmtFreq, 48000);
        const Samples now = DocSamples(doc);
        ASSERT_EQ(now.size(), want.size());
        EXPECT_TRUE(now == want) << "the rate change differs from one pass";
        EXPECT_EQ(doc.CheckConsistency(), "");
        Undo();
        EXPECT_EQ(doc.WavFmtFreq, 44100);
        EXPECT_TRUE(DocSamples(doc) == before);
        // The document is closed before the next case, so two documents of millions of samples are
        // not open together.
        Close(slot);
    }
}

TEST_F(FormatGenerateTest, RateConversionKeepsEachBookmarkAtItsMoment)
{
    // The marks cover ranges and single points, both values of the floating flag, the first
    // sample, and the last sample of the 4000.
    struct Mark {
        int32_t from, to, floating;
    };
    // 160 and 480 fall on halves at 48000 -> 22050 (x 147 / 320): 73.5 and 220.5.
    const Mark marks[] = {{100, 200, 1}, {160, 160, 0}, {480, 480, 1}, {3000, 4000, 0}, {1, 1, 1}, {2500, 3999, 1}};
    struct Case {
        int from, item, to, channels;
    };
    const Case cases[] = {{44100, 8, 48000, 1}, {44100, 8, 48000, 2}, {48000, 1, 22050, 1}, {48000, 1, 22050, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to) + " ch " + std::to_string(c.channels));
        const int32_t slot = openSynth(q("bm%1_%2.wav").arg(c.from).arg(c.channels), c.from, c.channels, 16, 4000);
        BookmarkSet& set = Monks[size_t(slot)].Bookmarks;
        for (const Mark& m : marks) {
            BookmarkRec b;
            b.Name = q("b%1").arg(m.from);
            b.MarkFrom = m.from;
            b.MarkTo = m.to;
            // A mark whose ends meet is stored as type 1, a range as type 2.
            b.MarkType = m.from == m.to ? 1 : 2;
            b.MarkFloating = m.floating;
            set.Append(b);
        }
        // This is a copy of the records, since the rate change rewrites the positions in the set
        // itself.
        const std::vector<BookmarkRec> before = set.Items;
        const int32_t records = Doc(slot).UndoCount();
        {
            ScriptedResponder boxes;
            boxes.answer(vbYes);
            window->MenuAction(q("Format_FrQ_Menu(%1)").arg(c.item))->trigger();
        }
        ASSERT_EQ(Doc(slot).WavFmtFreq, c.to);
        const int32_t n = Doc(slot).WavWaveINos;
        ASSERT_EQ(set.Count, int32_t(std::size(marks)));
        for (size_t i = 0; i < std::size(marks); ++i) {
            SCOPED_TRACE(i);
            const BookmarkRec& b = set.Items[i];
            // The expected position is p x new / old, rounded with halves to even and held within
            // 1..n. Position 100 from 44100 to 48000 gives 108.84 and so 109. The product is made
            // in 64 bits, because at 48000 a 32-bit one would overflow for positions above 44739.
            auto scaled = [&](int32_t p) {
                return std::clamp(int32_t(std::nearbyint(double(int64_t(p) * c.to) / c.from)), 1, n);
            };
            EXPECT_EQ(b.MarkFrom, scaled(marks[i].from));
            EXPECT_EQ(b.MarkTo, scaled(marks[i].to));
            EXPECT_TRUE(b.isValidFor(n));
            EXPECT_EQ(b.MarkFloating, marks[i].floating);
            EXPECT_EQ(b.Name, before[i].Name);
        }
        // From 48000 to 22050 the first sample scales to 0.46 and would round to 0, which is no
        // valid position, so the lower limit brings it back to 1.
        EXPECT_EQ(set.Items[4].MarkFrom, 1);
        // The old last sample: 4353.74 and the half 1837.5.
        EXPECT_EQ(set.Items[3].MarkTo, c.to == 22050 ? 1838 : 4354);
        // Halves go to the even number, so 73.5 becomes 74 while 220.5 becomes 220. Rounding
        // halves up would give 221.
        if (c.to == 22050) {
            EXPECT_EQ(set.Items[1].MarkFrom, 74);
            EXPECT_EQ(set.Items[2].MarkFrom, 220);
        }

        Undo();
        EXPECT_EQ(Doc(slot).WavFmtFreq, c.from);
        // The rate change and the moved bookmarks undo together, so a single Undo brings the count
        // of records back to where it was.
        EXPECT_EQ(Doc(slot).UndoCount(), records);
        ASSERT_EQ(set.Count, int32_t(before.size()));
        for (size_t i = 0; i < before.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(set.Items[i].Name, before[i].Name);
            EXPECT_EQ(set.Items[i].MarkFrom, before[i].MarkFrom);
            EXPECT_EQ(set.Items[i].MarkTo, before[i].MarkTo);
            EXPECT_EQ(set.Items[i].MarkFloating, before[i].MarkFloating);
        }
        EXPECT_EQ(Doc(slot).CheckConsistency(), "");
        Close(slot);
    }
}

TEST_F(FormatGenerateTest, OtherRateEntries)
{
    const int32_t slot = openSynth(q("o.wav"), 44100, 1, 16, 2000);
    const QString refused = q("Invalid entry\r\n(Valid range - 1000 ~ 200000)");
    struct Case {
        const char* typed;
        const char* offered;
        int rate; // 0: refused
    };
    // The order of the cases matters: the input box offers the text typed the last time, even if
    // it was refused, so each row's offered text is the typed text of the row before. A number
    // followed by other text is read up to that text, and 8000.5 becomes 8000.
    const Case cases[] = {
        {"999", "44100", 0},       {"200001", "999", 0}, {"abc", "200001", 0}, {"44100 Hz", "abc", 44100},
        {"8000.5", "44100 Hz", 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ScriptedResponder boxes;
        boxes.answerInput(q(c.typed));
        // A refused entry brings up a second box, which needs its own answer; an accepted one
        // shows only the input box.
        if (c.rate == 0)
            boxes.answer(vbOK);
        Menu("Format_FrQ_Menu(10)");
        ASSERT_FALSE(boxes.shown().empty());
        EXPECT_EQ(boxes.shown()[0].defaultText, q(c.offered));
        EXPECT_EQ(boxes.shown()[0].title, q("Sampling rate"));
        if (c.rate == 0) {
            ASSERT_EQ(boxes.shown().size(), 2u);
            EXPECT_EQ(boxes.shown()[1].text, refused);
            EXPECT_EQ(boxes.shown()[1].title, q("Change Sampling rate - failed"));
        }
        // A refusal leaves 44100 in place. The one entry that changes the rate comes last, so the
        // earlier rows can all expect the opening rate.
        EXPECT_EQ(Doc(slot).WavFmtFreq, c.rate == 0 ? 44100 : c.rate);
    }
    EXPECT_EQ(Doc(slot).UndoCount() > 0, true);
}

TEST_F(FormatGenerateTest, ChangeSizeCutsOrAppendsSilence)
{
    struct Case {
        int channels;
        const char* typed;
        int32_t length; // expected
    };
    // Zero, a negative number, text and the present length change nothing. 99.5 rounds to 100, so
    // it counts as the present length too.
    const Case cases[] = {{1, "40", 40}, {1, "150", 150}, {2, "150", 150}, {2, "40", 40}, {1, "0", 100},
                          {1, "-5", 100}, {1, "abc", 100}, {1, "100", 100}, {1, "99.5", 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " ch " + std::to_string(c.channels));
        const int32_t slot = openSynth(q("cs%1.wav").arg(c.channels), 22050, c.channels, 16, 100);
        const Samples before = DocSamples(Doc(slot));
        OnModal<EntDurFrm>(window.get(), [&](EntDurFrm* d) {
            EXPECT_EQ(d->EnterSmpTxt->text(), q("100"));
            EXPECT_EQ(d->CurSizeSmpLbl->text(), q("100"));
            d->EnterSmpTxt->setText(q(c.typed));
            d->OkBtn->click();
        });
        Menu("File_ChangeSize_Mnu");
        EXPECT_EQ(Doc(slot).WavWaveINos, c.length);
        EXPECT_EQ(Doc(slot).UndoCount() > 0, c.length != 100);
        // The expected samples are what remains of the old ones, then zeros up to the new length.
        // For 150 on two channels that is 200 old values and 100 zeros.
        Samples want(before.begin(), before.begin() + std::min(c.length, 100) * c.channels);
        want.resize(size_t(c.length * c.channels), 0);
        EXPECT_EQ(DocSamples(Doc(slot)), want);
        if (c.length != 100) {
            EXPECT_EQ(Doc(slot).UndoNameNewest(), q("Change Size"));
            Undo();
            EXPECT_EQ(DocSamples(Doc(slot)), before);
        }
        Close(slot);
    }
}

TEST_F(FormatGenerateTest, ChannelMixFollowsSoxRemix)
{
    struct Case {
        int left, right;
        const char* remix;
        int tolerance;
    };
    // The first two numbers are source codes: 0 is left, 1 right, 2 the average and 6 silence. In
    // the remix text each word describes one output channel, so "2 1" swaps the sides and "1 0"
    // silences the right. The average is allowed to differ by 1, since sox may round a half
    // another way.
    const Case cases[] = {{2, 2, "1v0.5,2v0.5 1v0.5,2v0.5", 1}, {1, 0, "2 1", 0}, {0, 6, "1 0", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remix);
        const int32_t slot = openSynth(q("mix.wav"), 22050, 2, 16, 9000);
        QStringList remix{q("remix")};
        remix += q(c.remix).split(q(" "));
        const Samples sox = SoxOf(file(q("mix.wav")), remix);
        Select(slot, 1, 9000);
        OnModal<ChnMixFrm>(window.get(), [&](ChnMixFrm* d) {
            d->LeftSrcCmb->setCurrentIndex(c.left);
            d->RightSrcCmb->setCurrentIndex(c.right);
            d->OkBtn->click();
        });
        {
            // The responder has no answers, as a mix over both channels of a stereo document
            // should show no message box.
            ScriptedResponder none;
            Menu("ChannelMixMnu");
        }
        EXPECT_EQ(FirstDifferenceWithin(DocSamples(Doc(slot)), sox, c.tolerance), "");
        EXPECT_EQ(Doc(slot).UndoNameNewest(), q("Channel Mix"));
        // The accepted choices are also written to the settings, from which the dialog takes its
        // starting choice the next time.
        EXPECT_EQ(SettingRead(q("ChannelMix"), q("LeftSrc"), q("")), QString::number(c.left));
        EXPECT_EQ(SettingRead(q("ChannelMix"), q("RightSrc"), q("")), QString::number(c.right));
        Close(slot);
    }
}

TEST_F(FormatGenerateTest, ChannelMixStoredChoiceAndRefusals)
{
    // The stored text goes through the same reading as in the engine: 7 and -1 lie outside 0..6
    // and select 2, 5.5 rounds to 6, and plain text selects 0.
    const std::pair<const char*, int> stored[] = {{"7", 2}, {"-1", 2}, {"2.5", 2}, {"5.5", 6}, {"text", 0}};
    const int32_t slot = openSynth(q("mx.wav"), 22050, 2, 16, 3000);
    for (const auto& [text, index] : stored) {
        SettingWrite(q("ChannelMix"), q("LeftSrc"), q(text));
        SettingWrite(q("ChannelMix"), q("RightSrc"), q("2"));
        Select(slot, 1, 3000);
        // The loop variables are structured bindings, which older C++ standards do not let a
        // lambda capture by name, so they are copied into captures of their own.
        OnModal<ChnMixFrm>(window.get(), [index = index, text = text](ChnMixFrm* d) {
            EXPECT_EQ(d->LeftSrcCmb->currentIndex(), index) << text;
            EXPECT_EQ(d->RightSrcCmb->currentIndex(), 2);
            d->CancelBtn->click();
        });
        Menu("ChannelMixMnu");
    }
    EXPECT_EQ(Doc(slot).UndoCount(), 0);

    // One responder spans both refusals, so their texts are checked together at the end, in the
    // order shown.
    ScriptedResponder boxes;
    boxes.answer(vbOK);
    Select(slot, 1, 3000, 1);
    Menu("ChannelMixMnu");
    // The menu item is disabled for a mono document; the toolbar reaches the command.
    const int32_t mono = openSynth(q("mono.wav"), 22050, 1, 16, 3000);
    EXPECT_FALSE(item("ChannelMixMnu")->isEnabled());
    boxes.answer(vbOK);
    // The handler is called directly because the disabled item would not fire. The mono document
    // was opened last and is the one the command has to refuse.
    ChannelMixMnu_Click();
    EXPECT_EQ(boxes.texts(),
              q("This function works only if you select both channels | This function works only in Stereo"));
    EXPECT_EQ(Doc(slot).UndoCount() + Doc(mono).UndoCount(), 0);
}

TEST_F(FormatGenerateTest, InsertSilenceRemembersItsLength)
{
    const int32_t a = openSynth(q("a.wav"), 44100, 2, 16, 3000);
    // Equal ends stand for a position and not a range, so the command has to ask for a length. The
    // silence starts at that position, which is why sample 500 itself reads 0 afterwards.
    Select(a, 500, 500);
    OnModal<EntDurFrm>(window.get(), [](EntDurFrm* d) {
        EXPECT_EQ(d->EnterSmpTxt->text(), q("44100"));
        d->OkBtn->click();
    });
    Menu("Generate_InstSilen_Mnu");
    EXPECT_EQ(Doc(a).WavWaveINos, 3000 + 44100);
    EXPECT_EQ(Doc(a).WaveL(500), 0);
    EXPECT_EQ(Doc(a).UndoNameNewest(), q("Insert Silence"));

    // A range inserts its own length before it, without a dialog; one channel only.
    const int32_t b = openSynth(q("b.wav"), 22050, 2, 16, 3000);
    const Samples before = DocSamples(Doc(b));
    // The range 1001 to 2000 is 1000 samples long, so 1000 zeros go in at 1001 and the right
    // channel grows to 4000.
    Select(b, 1001, 2000, 2);
    Menu("Generate_InstSilen_Mnu");
    EXPECT_EQ(Doc(b).LenR(), 4000);
    EXPECT_EQ(Doc(b).WaveR(1001), 0);
    // The old right sample 1001 has moved to 2001. In the interleaved copy it has index 1000 x 2 +
    // 1, as the copy counts from 0 and the right channel comes second.
    EXPECT_EQ(Doc(b).WaveR(2001), before[1000 * 2 + 1]);
    Undo();
    EXPECT_EQ(DocSamples(Doc(b)), before);

    Select(b, 10, 10);
    OnModal<EntDurFrm>(window.get(), [](EntDurFrm* d) {
        // The length taken from the range is now the one on offer, although that insertion has
        // been undone: Undo does not reach the dialog's memory.
        EXPECT_EQ(d->EnterSmpTxt->text(), q("1000"));
        d->CancelBtn->click();
    });
    Menu("Generate_InstSilen_Mnu");
    EXPECT_EQ(Doc(b).UndoCount(), 0);
}

TEST_F(FormatGenerateTest, NoiseAndSilenceOverTheRange)
{
    const int32_t slot = openSynth(q("n.wav"), 22050, 2, 16, 20000);
    Select(slot, 2001, 18000);
    // A fixed seed lets the test make the same noise again below and compare it sample by sample.
    program_random::Seed(7);
    {
        ScriptedResponder boxes;
        boxes.answer(vbOK);
        Menu("Generate_Noise_Mnu");
        EXPECT_EQ(boxes.texts(),
                  q("Noise Generated with all frequencies.\r\nUse Equalizer effect on it, to choose as needed."));
    }
    const Samples now = DocSamples(Doc(slot), 2001, 18000);
    // Both channels carry the same noise, so one walk serves them both and the draws are not taken
    // twice.
    EXPECT_EQ(Channel(now, 2, 0), Channel(now, 2, 1));
    EXPECT_NE(*std::max_element(now.begin(), now.end()), 0);
    {
        // The seeded walk through the band engine with eight bands falling from +50.
        program_random::Seed(7);
        auto walk = NoiseWalk(16000, 16, 0.15f, Doc(slot).Store());
        std::unique_ptr<BlockCarrBuffClass> want;
        // The progress shares of the two steps, 0.15 and 0.85, add up to 1, so together they fill
        // the bar once.
        EqualizeBands(*walk, 22050, 16, EqGainsRecord{{50, 38, 25, 12, 0, -12, -25, -38}, 8}, want, 0.85f);
        EXPECT_EQ(Channel(now, 2, 0), ListSamples(*want));
    }
    EXPECT_EQ(Doc(slot).UndoNameNewest(), q("Noise"));

    // With the left channel alone selected, the right must keep the noise it was given before.
    Select(slot, 2001, 18000, 1);
    Menu("Generate_Silence_Mnu");
    const Samples silent = DocSamples(Doc(slot), 2001, 18000);
    EXPECT_EQ(Channel(silent, 2, 0), Samples(16000, 0));
    EXPECT_EQ(Channel(silent, 2, 1), Channel(now, 2, 1));
    EXPECT_EQ(Doc(slot).UndoNameNewest(), q("Silence"));
}

} // namespace

namespace {

TEST_F(FormatGenerateTest, SineOverTheRangeKeepsItsPeak)
{
    struct Case {
        int bits, channels, workChn, peak;
    };
    // A choice of 0 works on both channels, 2 on the right alone. The peaks are the same
    // amplitudes the engine test gives for each depth, 22937 and 89.
    for (const Case& c : {Case{16, 2, 0, 22937}, Case{8, 2, 2, 89}, Case{16, 1, 1, 22937}}) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, choice " + std::to_string(c.workChn));
        const int32_t slot = openSynth(q("sine.wav"), 22050, c.channels, c.bits, 30000, "0.3");
        const Samples before = DocSamples(Doc(slot));
        // 5001 to 27050 is 22050 samples, exactly one second at this rate.
        Select(slot, 5001, 27050, c.workChn);
        // The same frequency at both ends makes a steady tone, so one pitch can be measured over
        // the whole range. Calling the function directly passes by the dialog.
        GenerateSineRange(1000, 1000);
        EXPECT_EQ(Doc(slot).UndoNameNewest(), q("Sine"));
        const Samples now = DocSamples(Doc(slot), 5001, 27050);
        for (int ch = 0; ch < c.channels; ++ch) {
            const Samples v = Channel(now, c.channels, ch);
            const bool worked = c.workChn == 0 || c.workChn == ch + 1;
            if (!worked) {
                // The channel that was not chosen must match the old document over the same
                // stretch. Position 5001 starts at frame index 5000, and each frame holds one
                // value per channel.
                EXPECT_EQ(v, Channel(Samples(before.begin() + 5000 * c.channels, before.begin() + 27050 * c.channels),
                                     c.channels, ch));
                continue;
            }
            int peak = 0;
            for (int16_t s : v)
                peak = std::max(peak, std::abs(int(s)));
            EXPECT_LE(peak, c.peak);
            // The peak may fall short by 1 because the samples need not land on the exact top of
            // the wave, but it must not pass the limit.
            EXPECT_GE(peak, c.peak - 1);
            if (c.bits == 16) {
                EXPECT_NEAR(ToneFrequency(v, 22050), 1000.0, 0.5);
            }
        }
        Undo();
        EXPECT_EQ(DocSamples(Doc(slot)), before);
        Close(slot);
    }
}

} // namespace

namespace {

// A work folder that is gone and a budget too small for the result: each command
// shows its box and leaves the document, its undo stack and the store as before.
TEST_F(FormatGenerateTest, AStoreFailureLeavesTheDocumentAsBefore)
{
    // answers holds the replies to the boxes that come before the failure box. The failure box
    // itself is answered with OK in the loop.
    struct Case {
        const char* what;
        std::vector<int> answers; // before the failure box
        const char* title;
    };
    const Case cases[] = {
        {"Format_Bit_Menu(0)", {vbYes}, ProgramTitle},
        {"Format_FrQ_Menu(8)", {vbYes}, ProgramTitle},
        {"Mono merge", {}, ProgramTitle},
        {"ChannelMixMnu", {}, "Channel Mix Error"},
        {"Generate_Noise_Mnu", {}, "Generate Noise Error"},
    };
    WaveBlockMod& store = WaveBlockMod::Default();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t slot = openSynth(q("fail.wav"), 22050, 2, 16, 40000);
        const Samples before = DocSamples(Doc(slot));
        // Counted after the document is open, so any difference later comes from the command and
        // would mean that parts of an unfinished result were left in the store.
        const int32_t blocks = store.BlockCount();
        // The budget is what is in use now plus four blocks of 16-bit samples, too little for the
        // result. The store can then only turn to its work folder, and the path set next leads to
        // one that does not exist.
        store.SetMemorySizeToUse(store.MemoryUsed() + int64_t(2) * TestBlockSize * 4);
        store.SetWorkDir(work.filePath(q("gone")));
        Select(slot, 1, 40000);
        // "Mono merge" is a label of this table and not a menu name. It picks the merging option
        // here and is turned into the real item name when the menu is called.
        if (q(c.what) == q("Mono merge"))
            OnModal<CompMonoFrm>(window.get(), [](CompMonoFrm* d) {
                d->MonoOpn[2]->setChecked(true);
                d->OkBtn->click();
            });
        if (q(c.what) == q("ChannelMixMnu"))
            OnModal<ChnMixFrm>(window.get(), [](ChnMixFrm* d) { d->OkBtn->click(); });
        {
            ScriptedResponder boxes;
            for (int a : c.answers)
                boxes.answer(a);
            boxes.answer(vbOK);
            Menu(q(c.what) == q("Mono merge") ? "Format_Channel_Mono_Menu" : c.what);
            // The number of boxes is checked before the last one is read: the scripted questions
            // and then exactly one message about the failure.
            ASSERT_EQ(boxes.shown().size(), c.answers.size() + 1);
            EXPECT_EQ(boxes.shown().back().title, q(c.title));
            EXPECT_FALSE(boxes.shown().back().text.isEmpty());
        }
        // The store is shared by the documents of this program, so its folder and budget are put
        // back before anything is read or closed, and before the next case opens its document.
        store.SetWorkDir(AppTmpDir);
        store.SetMemorySizeToUse(64 << 20);
        EXPECT_EQ(Doc(slot).WavFmtBits, 16);
        EXPECT_EQ(Doc(slot).WavFmtChannel, 2);
        EXPECT_EQ(Doc(slot).WavFmtFreq, 22050);
        EXPECT_EQ(DocSamples(Doc(slot)), before);
        EXPECT_EQ(Doc(slot).UndoCount(), 0);
        EXPECT_EQ(store.BlockCount(), blocks);
        EXPECT_EQ(store.CheckConsistency(), "");
        EXPECT_FALSE(progress::Visible());
        Close(slot);
    }
}

} // namespace

namespace {

// Sine Wave through its menu item: the frequency dialog opens on 200 / 1000 the first
// time, comes back for an entry outside 2..20000 Hz, and remembers what it accepted.
TEST_F(FormatGenerateTest, SineWaveAsksItsFrequenciesUntilTheyFit)
{
    // The opening values of 200 and 1000 appear only while nothing has been accepted, so the
    // remembered entries are cleared first.
    FormatGenerateMemoryReset();
    const int32_t slot = openSynth(q("sinemenu.wav"), 22050, 1, 16, 30000, "0.3");
    Select(slot, 5001, 27050, 1);
    QString shownStart, shownEnd;
    bool shownTwo = false;
    int shows = 0;
    // Each step of the script handles one showing of the dialog, in order. The second step is
    // needed because a refused entry brings the dialog back within the same menu call.
    DialogScript<EntFrqFrm> script;
    script.then([&](EntFrqFrm& d) {
        ++shows;
        shownStart = d.EnterFrqTxt[1]->text();
        shownEnd = d.EnterFrqTxt[2]->text();
        shownTwo = d.UseTwoChk->isChecked();
        // 1 Hz lies just below the lower limit of 2, so OK must not end the dialog for good.
        d.EnterFrqTxt[1]->setText(q("1"));
        d.OkBtn->click();
    });
    script.then([&](EntFrqFrm& d) {
        ++shows;
        EXPECT_EQ(d.EnterFrqTxt[1]->text(), q("1")) << "shown again with what was typed";
        d.EnterFrqTxt[1]->setText(q("1000"));
        // The box is ticked when the dialog opens, so one click clears it; the second part of the
        // test looks for it cleared.
        d.UseTwoChk->click();
        d.OkBtn->click();
    });
    script.start();
    {
        ScriptedResponder none;
        Menu("Generate_Sine_Mnu");
    }
    // No step left over means the dialog really was shown twice.
    EXPECT_EQ(script.left(), 0u);
    EXPECT_EQ(shows, 2);
    EXPECT_EQ(shownStart, q("200"));
    EXPECT_EQ(shownEnd, q("1000"));
    EXPECT_TRUE(shownTwo);
    ASSERT_EQ(Doc(slot).UndoNameNewest(), q("Sine"));
    EXPECT_NEAR(ToneFrequency(DocSamples(Doc(slot), 5001, 27050), 22050), 1000.0, 0.5);

    // The next use starts from the accepted entry; Cancel changes nothing.
    DialogScript<EntFrqFrm> again;
    again.then([&](EntFrqFrm& d) {
        EXPECT_EQ(d.EnterFrqTxt[1]->text(), q("1000"));
        // The cleared box is remembered together with the frequency, and not set back to its
        // opening state.
        EXPECT_FALSE(d.UseTwoChk->isChecked());
        d.CancelBtn->click();
    });
    again.start();
    const Samples before = DocSamples(Doc(slot));
    Menu("Generate_Sine_Mnu");
    EXPECT_EQ(again.left(), 0u);
    EXPECT_EQ(DocSamples(Doc(slot)), before);
}

} // namespace

namespace {

TEST_F(FormatGenerateTest, EachCommandAsksAboutTheDiskAndShowsItsBarInItsOwnOrder)
{
    InstallVolumeTransformCommands(*window);
    // "show read": collecting the range from the document shows the reading bar.
    const struct {
        const char* item;
        bool question; // the Yes/No box before the command
        bool note;     // the box after it
        std::vector<std::string> want;
    } cases[] = {
        {"Format_Bit_Menu(0)", true, false, {"disk 16000", "show read", "hide", "show", "hide", "hide"}},
        // 48000 / 22050 of 4000 samples on two channels, 2 bytes each, rounded; each
        // channel collected on its own under the process bar.
        {"Format_FrQ_Menu(8)", true, false,
         {"disk 34830", "show", "show read", "hide", "show read", "hide", "hide", "hide"}},
        {"ChannelMixMnu", false, false, {"disk 8000", "show read", "hide", "show", "hide", "hide"}},
        // Noise reads nothing of the document.
        {"Generate_Noise_Mnu", false, true, {"disk 8000", "show", "hide", "hide"}},
        {"Generate_InstSilen_Mnu", false, false, {"disk 8000", "hide"}},
        // Silence and Interchange only place blocks: no process bar.
        {"Generate_Silence_Mnu", false, false, {"hide"}},
        {"Interchange_Mnu", false, false, {"disk 0", "show read", "hide", "hide"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        const int32_t slot = openSynth(q("run.wav"), 22050, 2, 16, 4000);
        // 101 to 2100 is 2000 samples on both channels. The commands that change the whole
        // document's format do not go by it.
        Select(slot, 101, 2100);
        if (q(c.item) == q("ChannelMixMnu"))
            OnModal<ChnMixFrm>(window.get(), [](ChnMixFrm* d) { d->OkBtn->click(); });
        ScriptedResponder boxes;
        if (c.question)
            boxes.answer(vbYes);
        if (c.note)
            boxes.answer(vbOK);
        std::vector<std::string> events;
        {
            // The log lives only around the menu call, so opening and closing the document adds no
            // events. They are copied out before it ends.
            RunLog log;
            Menu(c.item);
            events = log.events;
        }
        EXPECT_EQ(events, c.want);
        // A changed document shows that the command ran to its end, since the event list alone
        // could also come from one that gave up late.
        EXPECT_TRUE(Doc(slot).DataChanged);
        EXPECT_FALSE(progress::Visible());
        Close(slot);
    }
}

// The layout and length commands: Mono in each mode, Stereo, Change Size both ways
// and Move Forward, each with its disk question and bars in order.
TEST_F(FormatGenerateTest, LayoutAndLengthCommandsAskAndShowTheirBarsInOrder)
{
    InstallVolumeTransformCommands(*window);
    // The three mono cases have no disk entry, and neither has the shorter length. Stereo asks for
    // 8000 bytes, one more channel of 4000 samples at 2 bytes.
    const struct {
        const char* what;
        const char* item;
        int channels;
        // -1 marks a case without the Mono dialog, so no handler is set up that would wait for a
        // window which does not come.
        int monoMode;      // the Mono dialog's choice, or -1
        const char* typed; // the length or distance dialog's entry, or null
        bool question;     // the Yes/No box before the command
        std::vector<std::string> want;
    } cases[] = {
        {"mono, keep left", "Format_Channel_Mono_Menu", 2, 0, nullptr, false, {"show read", "hide", "hide"}},
        {"mono, keep right", "Format_Channel_Mono_Menu", 2, 1, nullptr, false, {"show read", "hide", "hide"}},
        {"mono, merge", "Format_Channel_Mono_Menu", 2, 2, nullptr, false,
         {"show read", "hide", "show", "hide", "hide"}},
        {"stereo", "Format_Channel_Stereo_Menu", 1, -1, nullptr, true, {"disk 8000", "show read", "hide", "hide"}},
        // 1000 silent samples on two channels, 2 bytes each; nothing is read.
        {"change size, longer", "File_ChangeSize_Mnu", 2, -1, "5000", false, {"disk 4000", "hide"}},
        {"change size, shorter", "File_ChangeSize_Mnu", 2, -1, "3000", false, {"hide"}},
        // 4 bytes per sample of the 2000 moved on each of two channels.
        {"move forward", "Wave_MoveFoBk_Mnu", 2, -1, "1000", false, {"disk 16000", "show read", "hide", "hide"}},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter gives each case a file of its own, as the cases differ in their channel
        // count.
        const int32_t slot = openSynth(q("layout%1.wav").arg(++k), 22050, c.channels, 16, 4000);
        Select(slot, 101, 2100);
        if (c.monoMode >= 0)
            OnModal<CompMonoFrm>(window.get(), [&](CompMonoFrm* d) {
                d->MonoOpn[c.monoMode]->setChecked(true);
                d->OkBtn->click();
            });
        if (c.typed)
            OnModal<EntDurFrm>(window.get(), [&](EntDurFrm* d) {
                d->EnterSmpTxt->setText(q(c.typed));
                d->OkBtn->click();
            });
        ScriptedResponder boxes;
        if (c.question)
            boxes.answer(vbYes);
        std::vector<std::string> events;
        {
            RunLog log;
            Menu(c.item);
            events = log.events;
        }
        EXPECT_EQ(events, c.want);
        EXPECT_TRUE(Doc(slot).DataChanged);
        // An answer still waiting would mean that the expected question was not asked.
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_FALSE(progress::Visible());
        Close(slot);
    }
}

} // namespace
