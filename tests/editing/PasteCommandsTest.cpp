// The paste commands on documents read from sox-made 8- and 16-bit mono and stereo
// files: Replace, Insert and Multi-Insert saved and compared with what sox's trim
// and concatenation make; Mix, Modulate and Cross Fade against a python reference
// of their formulas; the Multi-Insert answers, the length guard, the progress
// window and Paste New File.

#include "ClipboardFixture.h"
#include "platform/ServicesOverride.h"
#include "storage/StorageServices.h"

#include "editing/EditingServices.h"
#include "editing/PasteCommands.h"
#include "editing/PasteOperations.h"
#include "editor_window/WaveEditor_Frm.h"
#include "storage/Progress.h"

#include "../support/BlockLists.h"
#include "../support/RunLog.h"

#include <functional>

namespace {

// The tests run the paste commands on open documents and judge them by samples, length, undo state
// and the boxes and bars they raise. The clip goes on the clipboard first and the target document
// is opened after it, because PasteIntoActiveAt works on whichever document is active; its index 1
// to 6 picks Replace, Insert, Multi-Insert, Mix, Modulate or Cross Fade. Expected samples are
// computed outside the program from the same input files. The clipboard, ActiveMonkNo,
// MultiPasteCount and the service tables are shared state, so overrides and scripted answers are
// local objects that end with their block.
const QString CR = q("\r\n");

// Expected files made with sox: a range of a file, files one after another, channels merged.
QString Part(const QString& in, const QString& out, int64_t from, int64_t count = -1, const QStringList& more = {})
{
    // Positions here count from 1, as in the paste commands, while trim takes the number of
    // samples to skip: from 2801 becomes 2800s. -D turns dithering off, without which sox could
    // alter low bits and an exact comparison would fail.
    QStringList args{q("-D"), in, out, q("trim"), QString::number(from - 1) + q("s")};
    // A negative count leaves the length out, and trim then runs to the end of the file.
    if (count >= 0)
        args << QString::number(count) + q("s");
    // Further effects follow trim in the chain, so they work on the cut range and not on the whole
    // input.
    Sox(args + more);
    return out;
}

// With several inputs and no combining option sox writes them one after another. That needs the
// same rate and channel count in every part, which is why a mono clip is widened before it gets
// here.
QString Joined(const QStringList& parts, const QString& out)
{
    Sox(QStringList{q("-D")} + parts + QStringList{out});
    return out;
}

using PasteCommandsTest = ClipboardTest;

// --- Replace, Insert, Multi-Insert: blocks only, compared with sox's cuts ---

TEST_F(PasteCommandsTest, ReplaceInsertAndMultiInsertEqualSoxCutsAndJoins)
{
    // P and clipFrom count from 1; workChn is 0 for both channels, 1 for the left and 2 for the
    // right. The first row replaces from 2800 with 500 samples in a document of 3000, so 2799 old
    // samples stay and the result is 3299 long.
    const struct {
        const char* what;
        int16_t index;
        int bits, docChannels, docFrames, clipChannels, clipFrom, clipLen, P, workChn;
        const char* copies; // Multi-Insert's answer
    } cases[] = {
        {"replace past the end, 16-bit mono", 1, 16, 1, 3000, 1, 101, 500, 2800, 1, ""},
        {"replace at the last sample, 8-bit mono", 1, 8, 1, 1000, 1, 1, 500, 1000, 1, ""},
        {"replace inside, 16-bit stereo", 1, 16, 2, 3000, 2, 7, 1300, 900, 0, ""},
        {"insert before everything, 8-bit stereo", 2, 8, 2, 2000, 2, 1, 700, 1, 0, ""},
        {"insert a mono clip into both channels", 2, 16, 2, 2500, 1, 300, 999, 1250, 0, ""},
        {"insert into the right channel only", 2, 16, 2, 1500, 1, 1, 640, 700, 2, ""},
        {"multi-insert three, 8-bit mono", 3, 8, 1, 2000, 1, 11, 450, 1234, 1, "3"},
        {"multi-insert two at the last sample, 16-bit stereo", 3, 16, 2, 2000, 2, 1, 777, 2000, 0, "2"},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString n = QString::number(++k);
        const QString docName = q("doc") + n + q(".wav");
        const QString clipName = q("clip") + n + q(".wav");
        // The file goes on for 51 frames after the last copied one, so a copy that ran past its
        // range would pick up sound and show in the comparison.
        SoxSynth(file(clipName), 22050, c.clipChannels, c.bits, c.clipFrom + c.clipLen + 50, "0.5");
        const int32_t clipSlot = open(clipName);
        // Both ends of the range belong to the copy: from 101 with a length of 500 it is 101 to
        // 600. A mono file names its only channel as 1, a stereo one uses 0 for both.
        ASSERT_TRUE(CopyRange(clipSlot, c.clipFrom, c.clipFrom + c.clipLen - 1, c.clipChannels == 2 ? 0 : 1));
        // Opened after the clip's file, so that this document is the active one when the paste
        // runs.
        const int32_t slot = openSynth(docName, 22050, c.docChannels, c.bits, c.docFrames);

        ScriptedResponder boxes;
        // An answer is queued just for the Multi-Insert rows; the other commands ask for no
        // number.
        if (*c.copies)
            boxes.answerInput(QString::fromLatin1(c.copies));
        PasteIntoActiveAt(c.index, c.P, c.workChn);
        EXPECT_EQ(Doc(slot).CheckConsistency(), "");
        const QString saved = file(q("saved") + n + q(".wav"));
        ASSERT_TRUE(OpenSaveClass().FileWriteWave(Doc(slot), saved));

        // The expected file, from sox's cuts of the two files.
        const QStringList mono = c.workChn == 0 && c.docChannels == 2 && c.clipChannels == 1
                                     ? QStringList{q("remix"), q("1"), q("1")}
                                     : QStringList{};
        // For a mono clip going into both channels, remix 1 1 writes channel 1 twice. The clip
        // file then has two channels like the document and can be joined with its parts.
        const QString clip = Part(file(clipName), file(q("c") + n + q(".wav")), c.clipFrom, c.clipLen, mono);
        const int copies = *c.copies ? QString::fromLatin1(c.copies).toInt() : 1;
        const bool insert = c.index != 1;
        // The first old frame that follows the clip. An insert keeps the frame at P, so it goes on
        // there; a replace has used up clipLen frames, as in 900 + 1300 = 2200.
        const int64_t after = insert ? c.P : c.P + c.clipLen;
        // The tag starts the name of each intermediate file, so rows and channels do not overwrite
        // one another's parts.
        auto spliced = [&](const QString& doc, const QString& clipFile, const QString& tag) {
            QStringList parts;
            // At P 1 nothing precedes the clip, so there is no head part.
            if (c.P > 1)
                parts << Part(doc, file(tag + q("head.wav")), 1, c.P - 1);
            for (int i = 0; i < copies; ++i)
                parts << clipFile;
            // A replace that reaches the end or passes it leaves no tail: 2800 + 500 = 3300 lies
            // beyond 3000. An insert at the last sample still has one, the sample itself, giving
            // 1999 + 2 * 777 + 1 = 3554 frames in the last row.
            if (after <= c.docFrames)
                parts << Part(doc, file(tag + q("tail.wav")), after);
            return Joined(parts, file(tag + q("joined.wav")));
        };
        QString expected;
        if (c.workChn == 2) {
            // The right channel takes the clip; the left is padded with silence to match.
            const QString left = file(q("l") + n + q(".wav"));
            const QString right = file(q("r") + n + q(".wav"));
            // pad 0 followed by a length adds silence at the end alone. The left channel grows
            // from 1500 to 1500 + 640 = 2140 frames, the length the right one gets from the
            // insert.
            Sox({q("-D"), file(docName), left, q("remix"), q("1"), q("pad"), q("0"),
                 QString::number(c.clipLen) + q("s")});
            Sox({q("-D"), file(docName), right, q("remix"), q("2")});
            const QString rightNew = spliced(right, clip, q("r") + n);
            expected = file(q("e") + n + q(".wav"));
            // -M lays the inputs side by side as channels in the order given, so the left file has
            // to come first.
            Sox({q("-D"), q("-M"), left, rightNew, expected});
        } else {
            expected = spliced(file(docName), clip, q("e") + n);
        }
        // The saved file is compared, not the samples in memory, so the blocks the paste
        // rearranged must also be written out in the right order.
        EXPECT_EQ(SoxSamples(saved), SoxSamples(expected));
    }
}

TEST_F(PasteCommandsTest, APasteIsOneUndoStepNamedAfterItsCommand)
{
    // The clip's 100 frames placed at 950 reach 1049, past the document's 1000, so an undo has to
    // bring back the length as well as the samples.
    const int32_t clipSlot = openSynth(q("clip.wav"), 22050, 2, 16, 500);
    ASSERT_TRUE(CopyRange(clipSlot, 1, 100, 0));
    const int32_t slot = openSynth(q("doc.wav"), 22050, 2, 16, 1000);
    const Samples before = DocSamples(Doc(slot));
    for (int16_t index = 1; index <= 6; ++index) {
        SCOPED_TRACE(index);
        ScriptedResponder boxes;
        if (index == 3)
            boxes.answerInput(q("4"));
        PasteIntoActiveAt(index, 950, 0);
        EXPECT_EQ(Doc(slot).UndoNameNewest(), PasteUndoName(index));
        EXPECT_TRUE(Doc(slot).DataChanged);
        EXPECT_NE(DocSamples(Doc(slot)), before);
        // The undo also resets the document for the next index. One call must be enough: if a
        // paste left two steps, the samples would differ or HasUndoData would still be true.
        Doc(slot).Undo();
        EXPECT_EQ(DocSamples(Doc(slot)), before);
        EXPECT_FALSE(Doc(slot).HasUndoData());
        EXPECT_FALSE(progress::Visible());
    }
}

// --- Mix, Modulate, Cross Fade against the python reference ---

TEST_F(PasteCommandsTest, MixModulateAndCrossFadeEqualThePythonReference)
{
    // Several clips run over the end on purpose: 1000 frames at 2601 end at 3600, 600 past the old
    // 3000, and 1400 frames at 2 end at 1401 in a document of 1000. Both the overlap and the part
    // beyond the document are then compared.
    const struct {
        const char* what;
        int16_t index;
        const char* mode;
        int bits, docChannels, docFrames, clipChannels, clipFrames, P, workChn;
    } cases[] = {
        {"mix past the end, 16-bit stereo", 4, "mix", 16, 2, 3000, 2, 1000, 2601, 0},
        {"mix a mono clip into both, 8-bit", 4, "mix", 8, 2, 2000, 1, 900, 333, 0},
        {"mix into the left only", 4, "mix", 16, 2, 2000, 2, 500, 10, 1},
        {"modulate, 8-bit mono", 5, "modulate", 8, 1, 2500, 1, 1200, 500, 1},
        {"modulate past the end, 16-bit stereo", 5, "modulate", 16, 2, 1500, 2, 800, 1201, 0},
        {"cross fade into the right only", 6, "crossfade", 16, 2, 3000, 1, 1777, 1000, 2},
        {"cross fade, 8-bit mono past the end", 6, "crossfade", 8, 1, 1000, 1, 1400, 2, 1},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString n = QString::number(++k);
        // Loud enough for Mix to reach the limits.
        SoxSynth(file(q("clip") + n + q(".wav")), 11025, c.clipChannels, c.bits, c.clipFrames, "0.95");
        const int32_t clipSlot = open(q("clip") + n + q(".wav"));
        ASSERT_TRUE(CopyRange(clipSlot, 1, c.clipFrames, c.clipChannels == 2 ? 0 : 1));
        // synth gives its waveforms to the channels in turn, so a stereo document has the square
        // on the left and the sine on the right, and swapped channels would show. The rate equals
        // the clip's, as a different one would raise a question during the paste.
        Sox({q("-D"), q("-r"), q("11025"), q("-c"), QString::number(c.docChannels), q("-n"), q("-b"),
             QString::number(c.bits), file(q("doc") + n + q(".wav")), q("synth"), QString::number(c.docFrames) + q("s"),
             q("square"), q("90"), q("sine"), q("3000"), q("vol"), q("0.8")});
        const int32_t slot = open(q("doc") + n + q(".wav"));

        PasteIntoActiveAt(c.index, c.P, c.workChn);

        // The reference works in the document's units: sox gives 8-bit samples times 256.
        const auto units = [&](const QString& wav, const QString& raw) {
            Samples s = SoxSamples(wav);
            QByteArray bytes;
            for (int16_t v : s) {
                // An 8-bit sample of 100 arrives as 25600 and becomes 100 again; the division
                // leaves no remainder because the value is a multiple of 256.
                const int16_t u = c.bits == 8 ? int16_t(v / 256) : v;
                // Two bytes per sample, low byte first, for 8-bit documents too, so that the
                // reference has one raw format to read.
                bytes.append(char(u & 0xff)).append(char((u >> 8) & 0xff));
            }
            EXPECT_TRUE(WriteAllBytes(raw, bytes));
            return raw;
        };
        const QString out = file(q("want") + n + q(".raw"));
        // The reference gets the document's file as sox made it, which the paste has not touched,
        // and works out the whole result from that and the clip.
        ASSERT_TRUE(RunTool(q(SV_PYTHON),
                            {q(SV_PASTE_REFERENCE), QString::fromLatin1(c.mode), QString::number(c.bits),
                             QString::number(c.P), QString::number(c.workChn),
                             units(file(q("doc") + n + q(".wav")), file(q("doc") + n + q(".raw"))),
                             QString::number(c.docChannels),
                             units(file(q("clip") + n + q(".wav")), file(q("clip") + n + q(".raw"))),
                             QString::number(c.clipChannels), out}));
        const Samples want = Int16sOf(ReadAllBytes(out));
        const Samples got = DocSamples(Doc(slot));
        // The sizes must agree before the loop, which uses indexes of got on want.
        ASSERT_EQ(got.size(), want.size());
        size_t differ = 0;
        // Counting the differences keeps a failure down to one number instead of a printout of
        // whole sample lists.
        for (size_t i = 0; i < got.size(); ++i)
            differ += got[i] != want[i];
        EXPECT_EQ(differ, 0u) << "samples differ";
        EXPECT_EQ(Doc(slot).UndoNameNewest(), PasteUndoName(c.index));
    }
}

// Records what the progress window is asked to do.
class ProgressLog : public ProgressView {
public:
    // The service table gets the address of this object, so a log has to stay where it was built
    // and must not be copied.
    ProgressLog() { services->progress = this; }
    void ShowProgress(uint32_t barColor) override { events.push_back("show " + std::to_string(barColor)); }
    // Adding 0.5 before the cut to int rounds to the nearest percent; without it a float just
    // under 0.7 could be logged as 69.
    void SetProgress(float v) override { events.push_back("set " + std::to_string(int(v * 100 + 0.5f))); }
    void HideProgress() override { events.push_back("hide"); }
    std::vector<std::string> events;

private:
    // Declared after events and therefore destroyed before it, so the override ends while the list
    // it reports into still exists.
    ServicesOverride<StorageServices> services{storage::Services()};
};

// Declines, noting whether the progress window was up when it was asked.
struct DecliningDisk : DiskSpaceDialog {
    bool progressShown = false;
    int asked = 0;
    bool AskToContinue(int64_t, int64_t, int64_t, int64_t) override
    {
        ++asked;
        // The colour is checked as well as the visibility, because reading the clip and the target
        // range shows a bar of its own in another colour.
        progressShown = progress::Visible() && progress::BarColor() == ProgressColorProcess;
        return false;
    }
};

TEST_F(PasteCommandsTest, ADeclinedDiskCheckPastesNothingAndModulateShowsTheProgressFirst)
{
    const int32_t clipSlot = openSynth(q("clip.wav"), 22050, 1, 16, 300);
    ASSERT_TRUE(CopyRange(clipSlot, 1, 300, 1));
    const int32_t slot = openSynth(q("doc.wav"), 22050, 1, 16, 1000);
    const Samples before = DocSamples(Doc(slot));
    ServicesOverride noRoom(storage::Services());
    // With no free space reported, a command that needs room for its result has to ask.
    noRoom->diskFreeSpace = [] { return int64_t(0); };
    for (int16_t index : {4, 5, 6}) {
        SCOPED_TRACE(index);
        DecliningDisk disk;
        // Built after disk, so it is taken down first and the table does not keep a pointer to a
        // dialog that is gone.
        ServicesOverride services(storage::Services());
        services->diskSpaceDialog = &disk;
        ScriptedResponder none;
        PasteIntoActiveAt(index, 100, 1);
        EXPECT_EQ(disk.asked, 1);
        // Modulate alone has its bar up when the question comes; the check below that no bar is
        // visible shows that declining takes it down again.
        EXPECT_EQ(disk.progressShown, index == 5);
        EXPECT_EQ(DocSamples(Doc(slot)), before);
        EXPECT_EQ(Doc(slot).UndoCount(), 0);
        EXPECT_FALSE(progress::Visible());
    }
}

TEST_F(PasteCommandsTest, TheProgressBarMovesEveryHundredThousandSamplesOfEachChannel)
{
    auto clipL = ListOf(WaveBlockMod::Default(), Samples(250000, 3), 50000);
    auto clipR = ListOf(WaveBlockMod::Default(), Samples(250000, 4), 50000);
    // The copy takes layout 0 with two lists for a stereo clip, and 1 with a null right list for a
    // mono one.
    ASSERT_TRUE(ClipboardCopyWave(0, 16, 22050, clipL.get(), clipR.get()));
    const int32_t slot = openSynth(q("doc.wav"), 22050, 2, 16, 300000);
    const std::string process = "show " + std::to_string(ProgressColorProcess);
    {
        // One channel after the other, every report reaches the window.
        ServicesOverride mode(editing::Services());
        mode->channelsAtOnce = false;
        ProgressLog log;
        PasteIntoActiveAt(4, 1, 0);
        // The events before the first show in the process colour belong to reading the clip and
        // the target, so the comparison starts there.
        const auto shown = std::find(log.events.begin(), log.events.end(), process);
        ASSERT_NE(shown, log.events.end());
        // Half the bar for each channel: 2/5 and 4/5 of a half at 100000 and 200000.
        const std::vector<std::string> want{process,  "set 0",  "set 20",  "set 40", "set 50",
                                            "set 70", "set 90", "set 100", "hide"};
        EXPECT_EQ(std::vector<std::string>(shown, log.events.end()), want);
        EXPECT_EQ(Doc(slot).WavWaveINos, 300000);
        // Puts the document back, so the second run blends the same samples as the first.
        Doc(slot).Undo();
    }
    // At once, the window draws the two channels' reports summed as it polls them:
    // the bar only moves forward and ends full.
    ProgressLog log;
    PasteIntoActiveAt(4, 1, 0);
    const auto shown = std::find(log.events.begin(), log.events.end(), process);
    ASSERT_NE(shown, log.events.end());
    // The shortest run is show, set 0, set 100 and hide. The checks below step from both ends of
    // the list and need those four to be there.
    ASSERT_GE(std::distance(shown, log.events.end()), 4);
    EXPECT_EQ(*(shown + 1), "set 0");
    EXPECT_EQ(log.events.back(), "hide");
    EXPECT_EQ(*(log.events.end() - 2), "set 100");
    int last = 0;
    // Stops before the last event, which is the hide and carries no number.
    for (auto e = shown + 1; e != log.events.end() - 1; ++e) {
        // rfind with position 0 tests for a prefix. It has to hold before the text after the four
        // characters is turned into a number.
        ASSERT_EQ(e->rfind("set ", 0), 0u) << *e;
        const int v = std::stoi(e->substr(4));
        EXPECT_GE(v, last);
        last = v;
    }
    EXPECT_EQ(Doc(slot).WavWaveINos, 300000);
}

TEST_F(PasteCommandsTest, EachBlendAsksAboutTheDiskAndShowsItsBarInItsOwnOrder)
{
    const int32_t clipSlot = openSynth(q("clip.wav"), 22050, 2, 16, 300);
    ASSERT_TRUE(CopyRange(clipSlot, 1, 300, 0));
    // The clip read, then the target range; 4 bytes per target sample on each channel;
    // Modulate's bar comes before the question.
    const struct {
        // The wanted size is 300 target frames * 2 channels * 4 bytes = 2400.
        int16_t index;
        std::vector<std::string> want;
    } cases[] = {
        {4, {"show read", "hide", "show read", "hide", "disk 2400", "show", "hide"}},
        {5, {"show read", "hide", "show read", "hide", "show", "disk 2400", "hide"}},
        {6, {"show read", "hide", "show read", "hide", "disk 2400", "show", "hide"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // A new document for each command, so the target range and undo state owe nothing to the
        // blend before.
        const int32_t slot = openSynth(q("doc") + QString::number(c.index) + q(".wav"), 22050, 2, 16, 1000);
        std::vector<std::string> events;
        {
            RunLog log;
            PasteIntoActiveAt(c.index, 101, 0);
            // Copied out while the log is alive, since the comparison comes after it has ended.
            events = log.events;
        }
        EXPECT_EQ(events, c.want);
        EXPECT_EQ(Doc(slot).UndoNameNewest(), PasteUndoName(c.index));
    }
}

// --- Multi-Insert's question ---

TEST_F(PasteCommandsTest, MultiInsertReadsItsAnswerAsANumberAndRemembersIt)
{
    const int32_t clipSlot = openSynth(q("clip.wav"), 22050, 1, 16, 33075);
    ASSERT_TRUE(CopyRange(clipSlot, 1, 33075, 1));
    const int32_t slot = openSynth(q("doc.wav"), 22050, 1, 16, 1000);
    // With no count remembered the box offers 5, which the first row relies on whatever tests ran
    // before.
    MultiPasteCount = 0;
    const QString prompt =
        q("Enter no of times for Multi-paste.") + CR + q("Wave found in clipboard is 01.50, 33075 samples");
    const struct {
        const char* answer; // nullptr: Cancel
        int copies;         // -1: the invalid-count message
        const char* offered;
    } cases[] = {
        {"2.5", 2, "5"}, {"0", -1, "2"}, {"1e30", -1, "2"}, {"abc", -1, "2"}, {"10001", -1, "2"}, {"", 0, "2"},
        {nullptr, 0, "2"}, {" 3", 3, "2"}, {"1", 1, "3"},
    };
    // The rows depend on their order, as each expects the count left by those above. 2.5 is cut to
    // 2 and remembered; refused, empty and cancelled answers leave that 2 alone until the 3
    // replaces it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer ? c.answer : "Cancel");
        const int32_t before = Doc(slot).WavWaveINos;
        const int32_t undos = Doc(slot).UndoCount();
        ScriptedResponder boxes;
        if (c.answer)
            boxes.answerInput(QString::fromLatin1(c.answer));
        else
            boxes.cancelInput();
        if (c.copies < 0)
            boxes.answer(vbOK);
        PasteIntoActiveAt(3, 500, 1);
        ASSERT_GE(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].title, q("Multi-Paste Insert"));
        EXPECT_EQ(boxes.shown()[0].text, prompt);
        EXPECT_EQ(boxes.shown()[0].defaultText, QString::fromLatin1(c.offered));
        if (c.copies < 0) {
            ASSERT_EQ(boxes.shown().size(), 2u);
            EXPECT_EQ(boxes.shown()[1].title, q("No of times not valid"));
            EXPECT_EQ(boxes.shown()[1].text, q("Invalid entry Enter between 1 to 10000"));
        } else {
            EXPECT_EQ(boxes.shown().size(), 1u);
        }
        // The -1 of a refused row counts as no copies. The document is kept from row to row and
        // ends at 1000 + (2 + 3 + 1) * 33075 = 199450 samples.
        EXPECT_EQ(Doc(slot).WavWaveINos, before + 33075 * std::max(c.copies, 0));
        EXPECT_EQ(Doc(slot).UndoCount() > undos, c.copies > 0);
    }
}

TEST_F(PasteCommandsTest, NoPasteMakesADocumentLongerThanTwoToTheThirtyFirstMinusOne)
{
    WaveBlockMod::Default().SetBlockSizeOverride(0); // a few hundred silence blocks
    auto clip = ListOf(WaveBlockMod::Default(), Ramp(100), 100);
    ASSERT_TRUE(ClipboardCopyWave(1, 16, 22050, clip.get(), nullptr));
    const int32_t max = 2147483647;
    const int32_t slot = WindowNewFile(0, 22050, 16, 1, max - 999);
    ActiveMonkNo = slot;
    {
        ScriptedResponder boxes;
        // Ten copies of 100 make max - 999 + 1000 = max + 1, one sample too many and a sum that no
        // longer fits an int32_t. Nine, tried next, reach max - 99.
        boxes.answerInput(q("10"));
        boxes.answer(vbOK);
        PasteIntoActiveAt(3, 5, 1);
        EXPECT_EQ(boxes.shown().back().text, q("Invalid entry Enter between 1 to 10000"));
        EXPECT_EQ(Doc(slot).WavWaveINos, max - 999);
    }
    {
        ScriptedResponder boxes;
        boxes.answerInput(q("9"));
        PasteIntoActiveAt(3, 5, 1);
        EXPECT_EQ(Doc(slot).WavWaveINos, max - 99);
    }
    {
        ScriptedResponder boxes;
        boxes.answer(vbOK);
        // A plain insert has no count to blame, so going over the limit gives a message about the
        // length: max - 99 + 100 is again max + 1.
        PasteIntoActiveAt(2, 5, 1);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].title, q(ProgramTitle));
        EXPECT_TRUE(boxes.shown()[0].text.contains(q("longer than 2147483647")));
        EXPECT_EQ(Doc(slot).WavWaveINos, max - 99);
    }
    {
        ScriptedResponder none;
        PasteIntoActiveAt(1, max - 149, 1); // 49 beyond the end: fits
        EXPECT_EQ(Doc(slot).WavWaveINos, max - 50);
        // The clip covers max - 149 to max - 50, and its last sample, 100, must land on the new
        // last position.
        EXPECT_EQ(Doc(slot).WaveL(max - 50), 100);
    }
}

// --- Paste New File ---

TEST_F(PasteCommandsTest, PasteNewFileMakesADocumentInTheClipsOwnFormat)
{
    const int32_t clipSlot = openSynth(q("clip.wav"), 11025, 1, 8, 2000);
    ASSERT_TRUE(CopyRange(clipSlot, 101, 1600, 1));
    const Samples want = DocSamples(Doc(clipSlot), 101, 1600);
    // The active document differs from the clip in rate, depth and channels, so a new file that
    // took its format from there would be noticed.
    const int32_t active = openSynth(q("doc.wav"), 44100, 2, 16, 500);
    const std::vector<int32_t> before = MonksInUse();

    ScriptedResponder none; // no rate question
    Edit_PasteNew_Mnu_Click();
    const std::vector<int32_t> after = MonksInUse();
    ASSERT_EQ(after.size(), before.size() + 1);
    // Takes the last entry for the new document; the check against the active slot guards that
    // reading.
    const int32_t slot = after.back();
    EXPECT_NE(slot, active);
    EXPECT_EQ(ActiveMonkNo, slot);
    FileMemoClass& d = Doc(slot);
    EXPECT_EQ(std::vector<int32_t>({d.WavFmtFreq, d.WavFmtBits, d.WavFmtChannel}), std::vector<int32_t>({11025, 8, 1}));
    EXPECT_EQ(DocSamples(d), want);
    EXPECT_EQ(Monks[size_t(slot)].FileName, q("New.wav"));
    EXPECT_EQ(Monks[size_t(slot)].EditorFrm->windowTitle(), q("New.wav"));
    EXPECT_TRUE(d.DataChanged);
    EXPECT_EQ(d.UndoNameNewest(), q("Paste New File"));
    d.Undo();
    // The undo step covers the paste but not the making of the document: 1500 samples of silence,
    // the clip's length, remain.
    EXPECT_EQ(DocSamples(d), Samples(want.size(), 0));
}

TEST_F(PasteCommandsTest, PasteNewFileWithoutAClipMakesNoWindow)
{
    openSynth(q("doc.wav"), 22050, 1, 16, 500);
    const std::vector<int32_t> before = MonksInUse();
    SetClipText(q("no clip here"));
    ScriptedResponder boxes;
    boxes.answer(vbOK);
    Edit_PasteNew_Mnu_Click();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, q("No Waveform found (or invalid data) in Clipboard"));
    EXPECT_EQ(MonksInUse(), before);
}

TEST_F(PasteCommandsTest, WithoutADocumentThePastesDoNothing)
{
    auto clip = ListOf(WaveBlockMod::Default(), Ramp(10), 5);
    ASSERT_TRUE(ClipboardCopyWave(1, 16, 22050, clip.get(), nullptr));
    // No document is active while the clipboard holds a usable clip, so the lack of a document is
    // the one thing that can stop the commands. Both the menu handler and the direct call are
    // tried.
    ActiveMonkNo = 0;
    ScriptedResponder none;
    for (int16_t index = 1; index <= 6; ++index) {
        Edit_Paste_Mnu_Click(index);
        PasteIntoActiveAt(index, 1, 1);
    }
    EXPECT_TRUE(MonksInUse().empty());
}

} // namespace
