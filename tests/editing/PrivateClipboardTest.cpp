// The private clipboard against the real QClipboard of the offscreen platform:
// copies and pastes within this instance, clips of "another instance" (a block
// store of its own in a folder of its own), bad records, hostile clip files, the
// rate question, the bit-depth conversion and the release at exit.

#include "ClipboardFixture.h"
#include "platform/ServicesOverride.h"
#include "storage/StorageServices.h"

#include "editing/PasteOperations.h"
#include "program/ShutDown.h"
#include "storage/BlockListDesc.h"
#include "storage/ProgressFrm.h"

#include "../support/BlockLists.h"
#include "../support/TempStore.h"

#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A copy leaves three things behind: a text record on the clipboard, the descriptor files
// InfoLeft.dat and InfoRight.dat in AppTmpDir, and block lists kept in memory under the record's
// id. ClipboardPasteWave parses the record, serves its own lists when the id is theirs and
// otherwise reads the files in the folder the record names, then keeps that clip as its own. The
// tests break one of these pieces at a time and check which message appears and that nothing
// changed. The clipboard text, AppTmpDir and the lists in memory are shared, so a test that alters
// them puts them back or starts with a fresh copy.
const QString CR = q("\r\n");
const QString InvalidTitle = q("Get Wave Form from Clipboard Failed");
const QString InvalidText = q("No Waveform found (or invalid data) in Clipboard");
const QString FaultTitle = q("Get Wave Form from ClipBoard Failed");

// Stores 32-bit words low byte first whatever the host's byte order, so 0x7fffffff becomes ff ff
// ff 7f. The cast to unsigned makes the shifts of negative words well defined; -1 gives four ff
// bytes.
QByteArray Words(const std::vector<int32_t>& words)
{
    QByteArray out;
    for (const int32_t w : words)
        for (int k = 0; k < 4; ++k)
            out.append(char(uint32_t(w) >> (8 * k)));
    return out;
}

// The mask keeps the permission bits and drops the file type. A file that can not be examined
// gives -1, which equals no mode, so the comparison with 0600 also proves that the file exists.
int FileMode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Another running editor as far as the clipboard can tell: its own store and work
// folder, block files there, its two descriptor files and its record.
struct ForeignInstance {
    TempStore t{0};
    // Keeps the blocks of every described list in existence for as long as a paste may read them.
    // Declared after the store, so the lists are destroyed before the store they belong to.
    std::vector<std::unique_ptr<BlockCarrBuffClass>> lists;

    QString folder() const { return t.dir.path(); }
    QString path(const char* name) const { return t.dir.filePath(QString::fromLatin1(name)); }

    // The descriptor of samples held in block files of this instance, cut every 300.
    std::vector<int32_t> Describe(const Samples& s)
    {
        lists.push_back(ListOf(t.store, s, 300));
        // The descriptor is for a reader with another store, which can reach samples in files but
        // not in this store's memory, so the blocks are written before they are described. 1000
        // samples give four blocks: 300, 300, 300 and 100.
        for (const int32_t b : lists.back()->BuffBlocksGet())
            t.store.BlockWriteToFile(b);
        return BlockListEncode(t.store, lists.back()->BuffBlocksGet());
    }

    // Writes both files and puts the record on the clipboard.
    void Place(const Samples& left, const Samples& right, int bits = 16, int rate = 22050, int id = 4242)
    {
        ASSERT_TRUE(WriteAllBytes(path("InfoLeft.dat"), Words(Describe(left))));
        // A one-channel clip still has a right file, holding the single word 0; a paste refuses
        // such a clip if that file says something else.
        const std::vector<int32_t> r = right.empty() ? std::vector<int32_t>{0} : Describe(right);
        ASSERT_TRUE(WriteAllBytes(path("InfoRight.dat"), Words(r)));
        // The record goes out after both files are complete. Its layout is 1 for one channel and 2
        // for two, unlike the 0 that ClipboardCopyWave takes for stereo.
        SetClipText(Record(right.empty() ? 1 : 2, int(left.size()), bits, rate, id));
    }

    QString Record(int layout, int samples, int bits = 16, int rate = 22050, int id = 4242) const
    {
        // The folder is filled in last, so a percent sign in its path can not be taken for a place
        // marker by a later arg. It is also the last field of the record, which is split at
        // commas.
        return QStringLiteral("SonveraWaveEditorClip,%1,%2,%3,%4,ClipPointer:%5,%6")
            .arg(layout)
            .arg(samples)
            .arg(bits)
            .arg(rate)
            .arg(id)
            .arg(folder());
    }
};

using PrivateClipboardTest = ClipboardTest;

TEST_F(PrivateClipboardTest, ACopyIsPastedInTheSameInstanceWithoutReadingItsFiles)
{
    const int32_t slot = openSynth(q("tone.wav"), 44100, 2, 16, 3000);
    const Samples want = DocSamples(Doc(slot), 101, 1100);
    ASSERT_TRUE(CopyRange(slot, 101, 1100, 0));

    // The folder is escaped because a path may hold characters that mean something in a pattern.
    // The id is captured for the checks below.
    const QRegularExpression format(QStringLiteral("^SonveraWaveEditorClip,2,1000,16,44100,ClipPointer:(\\d+),")
                                    + QRegularExpression::escape(AppTmpDir) + QStringLiteral("$"));
    const auto m = format.match(ClipText());
    ASSERT_TRUE(m.hasMatch()) << ClipText().toStdString();
    const int id = m.captured(1).toInt();
    // The lowest id is 1: a record with id 0 is not recognised as a clip already held.
    EXPECT_GE(id, 1);
    EXPECT_LE(id, 16000000);
    // The descriptors name files with the user's sound, so they may be read and written by their
    // owner alone.
    for (const char* name : {"InfoLeft.dat", "InfoRight.dat"})
        EXPECT_EQ(FileMode(work.filePath(QLatin1String(name))), 0600) << name;
    EXPECT_EQ(QDir(work.path()).entryList({q("*.new")}, QDir::Files), QStringList());

    // Our own lists serve the paste: the files are not needed.
    ASSERT_TRUE(QFile::remove(work.filePath(q("InfoLeft.dat"))));
    ASSERT_TRUE(QFile::remove(work.filePath(q("InfoRight.dat"))));
    ScriptedResponder none;
    std::unique_ptr<BlockCarrBuffClass> l, r;
    ASSERT_TRUE(ClipboardPasteWave(l, r, 0, 44100, 16));
    ASSERT_TRUE(l && r);
    Samples got;
    const Samples sl = ListSamples(*l), sr = ListSamples(*r);
    // DocSamples gives stereo as left and right in turn, so the two lists are woven together
    // before the comparison.
    for (size_t i = 0; i < sl.size(); ++i)
        got.insert(got.end(), {sl[i], sr[i]});
    EXPECT_EQ(got, want);

    // Every copy draws a new id.
    ASSERT_TRUE(CopyRange(slot, 1, 10, 0));
    // The pattern expects 1000 samples and this copy has 10, so the count is replaced in the text
    // to let the same pattern find the new id.
    const auto again = format.match(ClipText().replace(q(",10,"), q(",1000,")));
    ASSERT_TRUE(again.hasMatch());
    EXPECT_NE(again.captured(1).toInt(), id);
}

TEST_F(PrivateClipboardTest, OneChannelCopiedGoesIntoEitherOrBothChannels)
{
    const int32_t slot = openSynth(q("tone.wav"), 22050, 2, 16, 2000);
    for (const int32_t from : {1, 2}) {
        SCOPED_TRACE(from);
        ASSERT_TRUE(CopyRange(slot, 11, 1510, from));
        EXPECT_TRUE(ClipText().startsWith(q("SonveraWaveEditorClip,1,1500,16,22050,")));
        // The four zero bytes are the single word 0 that marks a clip without a right channel.
        EXPECT_EQ(ReadAllBytes(work.filePath(q("InfoRight.dat"))), QByteArray(4, '\0'));
        Samples l0, r0;
        // Takes a start and a count where CopyRange takes both ends: 1500 samples from 11 are 11
        // to 1510.
        Doc(slot).QuickBuffGet(11, 1500, from, l0, r0);
        const Samples want = from == 1 ? l0 : r0;

        std::unique_ptr<BlockCarrBuffClass> l, r;
        ASSERT_TRUE(ClipboardPasteWave(l, r, 0, 22050, 16));
        // Target 0 asks for both channels, so the one copied channel is handed out twice.
        ASSERT_TRUE(l && r);
        EXPECT_EQ(ListSamples(*l), want);
        EXPECT_EQ(ListSamples(*r), want);
        // The same two pointers are passed again, and the list that is not wanted must come back
        // null instead of keeping the one from the paste before.
        ASSERT_TRUE(ClipboardPasteWave(l, r, 1, 22050, 16));
        EXPECT_TRUE(l && !r);
        ASSERT_TRUE(ClipboardPasteWave(l, r, 2, 22050, 16));
        ASSERT_TRUE(!l && r);
        EXPECT_EQ(ListSamples(*r), want);
    }
}

TEST_F(PrivateClipboardTest, AnotherInstancesClipIsReadOnceAndKeptAsItsOwnCopy)
{
    const int32_t slot = openSynth(q("tone.wav"), 22050, 1, 16, 500);
    // A clip of our own is held first, so the foreign record must win over lists already in
    // memory.
    ASSERT_TRUE(CopyRange(slot, 1, 500, 1));

    // The other instance copied later: its record replaces ours.
    ForeignInstance other;
    // Different starting values, so swapped channels or samples from the earlier copy could not
    // pass unnoticed.
    const Samples left = Ramp(1000, -400), right = Ramp(1000, 7000);
    other.Place(left, right);
    std::unique_ptr<BlockCarrBuffClass> l, r;
    ASSERT_TRUE(ClipboardPasteWave(l, r, 0, 22050, 16));
    EXPECT_EQ(ListSamples(*l), left);
    EXPECT_EQ(ListSamples(*r), right);

    // Its files and blocks are gone (it exited): the adopted copy still serves.
    other.lists.clear();
    ASSERT_TRUE(QFile::remove(other.path("InfoLeft.dat")));
    ASSERT_TRUE(QFile::remove(other.path("InfoRight.dat")));
    ASSERT_TRUE(ClipboardPasteWave(l, r, 0, 22050, 16));
    EXPECT_EQ(ListSamples(*l), left);
    EXPECT_EQ(ListSamples(*r), right);

    // Holding the adopted id, our exit empties the clipboard.
    ClipboardReleaseOwn();
    EXPECT_EQ(ClipText(), QString());
}

TEST_F(PrivateClipboardTest, ARecordWithIdZeroIsReadAgainEachTime)
{
    ForeignInstance other;
    // The empty right channel makes this a one-channel clip; the last argument is the id 0.
    other.Place(Ramp(50), {}, 16, 22050, 0);
    std::unique_ptr<BlockCarrBuffClass> l, r;
    ASSERT_TRUE(ClipboardPasteWave(l, r, 1, 22050, 16));
    EXPECT_EQ(ListSamples(*l), Ramp(50));
    // A nonzero id would let the second paste be served from memory. With 0 it goes back to the
    // file, which is gone, and has to fail.
    ASSERT_TRUE(QFile::remove(other.path("InfoLeft.dat")));
    ScriptedResponder boxes;
    boxes.answer(vbOK);
    EXPECT_FALSE(ClipboardPasteWave(l, r, 1, 22050, 16));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].title, FaultTitle);
    // Nor does our exit take that record for ours.
    ClipboardReleaseOwn();
    EXPECT_EQ(ClipText(), other.Record(1, 50, 16, 22050, 0));
}

TEST_F(PrivateClipboardTest, BadRecordsShowTheInvalidRecordMessageAndPasteNothing)
{
    // The files stay usable throughout, so the text of the record is the only cause of a refusal.
    ForeignInstance other;
    other.Place(Ramp(100), {});
    const QString f = other.folder();
    // After the first two, each text departs from a good record in one point: no folder, a field
    // too many, a prefix in small letters, no samples, no colon after ClipPointer, a depth of 12
    // bits, a layout of 3.
    const QString cases[] = {
        QString(),
        q("just some text"),
        q("SonveraWaveEditorClip,1,100,16,22050,ClipPointer:4242"),
        q("SonveraWaveEditorClip,1,100,16,22050,ClipPointer:4242,") + f + q(",x"),
        q("sonverawaveeditorclip,1,100,16,22050,ClipPointer:4242,") + f,
        q("SonveraWaveEditorClip,1,0,16,22050,ClipPointer:4242,") + f,
        q("SonveraWaveEditorClip,1,100,16,22050,ClipPointer4242,") + f,
        q("SonveraWaveEditorClip,1,100,12,22050,ClipPointer:4242,") + f,
        q("SonveraWaveEditorClip,3,100,16,22050,ClipPointer:4242,") + f,
    };
    for (const QString& text : cases) {
        SCOPED_TRACE(text.toStdString());
        SetClipText(text);
        ScriptedResponder boxes;
        // Two answers are needed because the paste and ClipboardGetInfo each show the message.
        boxes.answer(vbOK);
        boxes.answer(vbOK);
        std::unique_ptr<BlockCarrBuffClass> l, r;
        EXPECT_FALSE(ClipboardPasteWave(l, r, 0, 22050, 16));
        EXPECT_TRUE(!l && !r);
        int32_t rate = -1, bits = -1, layout = -1, samples = -1;
        EXPECT_FALSE(ClipboardGetInfo(rate, bits, layout, samples));
        ASSERT_EQ(boxes.shown().size(), 2u);
        for (const auto& b : boxes.shown()) {
            EXPECT_EQ(b.title, InvalidTitle);
            EXPECT_EQ(b.text, InvalidText);
        }
    }
    // The record now says 8 bits at 11025 while the files were placed as 16 bits at 22050.
    // ClipboardGetInfo returns the record's numbers.
    SetClipText(other.Record(1, 100, 8, 11025));
    int32_t rate = 0, bits = 0, layout = 0, samples = 0;
    ASSERT_TRUE(ClipboardGetInfo(rate, bits, layout, samples));
    EXPECT_EQ(std::vector<int32_t>({rate, bits, layout, samples}), std::vector<int32_t>({11025, 8, 1, 100}));
}

TEST_F(PrivateClipboardTest, HostileClipFilesAreRefusedWithTheirFaultAndNothingIsPasted)
{
    const int32_t slot = openSynth(q("doc.wav"), 22050, 1, 16, 400);
    const Samples before = DocSamples(Doc(slot));
    // Each spoil acts on a clip that was complete a moment before. In the first row the count does
    // not include its own word, so 0x7fffffff + 1 = 2147483648 words are needed, more than an
    // int32_t can hold.
    const struct {
        const char* what;
        std::function<void(ForeignInstance&)> spoil;
        const char* fault; // part of the message
    } cases[] = {
        {"n of 0x7fffffff", [](ForeignInstance& o) { WriteAllBytes(o.path("InfoLeft.dat"), Words({0x7fffffff})); },
         "too few for the 2147483648 words"},
        {"a negative n", [](ForeignInstance& o) { WriteAllBytes(o.path("InfoLeft.dat"), Words({-1, 0, 0})); },
         "announces a negative number of words"},
        {"a short file", [](ForeignInstance& o) { WriteAllBytes(o.path("InfoLeft.dat"), QByteArray(2, '\0')); },
         "is too short"},
        {"an empty descriptor", [](ForeignInstance& o) { WriteAllBytes(o.path("InfoLeft.dat"), Words({1, 0})); },
         "does not describe the 100 samples"},
        {"a FIFO",
         [](ForeignInstance& o) {
             // A plain open of a FIFO for reading waits until something writes to it, so a reader
             // that did not look at the file's type first would hang the test.
             QFile::remove(o.path("InfoLeft.dat"));
             ASSERT_EQ(::mkfifo(QFile::encodeName(o.path("InfoLeft.dat")).constData(), 0600), 0);
         },
         "not an ordinary file (a FIFO)"},
        {"a link to /dev/zero",
         [](ForeignInstance& o) {
             // /dev/zero gives bytes without end, so a reader that followed the link would find no
             // end of file to stop at.
             QFile::remove(o.path("InfoLeft.dat"));
             ASSERT_TRUE(QFile::link(q("/dev/zero"), o.path("InfoLeft.dat")));
         },
         "InfoLeft.dat can not be read"},
        {"a missing file", [](ForeignInstance& o) { QFile::remove(o.path("InfoLeft.dat")); },
         "InfoLeft.dat can not be read"},
        {"a block naming a FIFO",
         [](ForeignInstance& o) {
             const QString fifo = o.path("fifo.tmp");
             ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
             // A descriptor built by hand: the count, filled in last, one block, and then the
             // words of the block's file name.
             std::vector<int32_t> d{0, 1};
             const std::vector<int32_t> name = StringToLongArray(fifo);
             d.insert(d.end(), name.begin(), name.end());
             // The 100 agrees with the record's sample count, so the refusal has to come from the
             // file the block names and not from a wrong total.
             d.insert(d.end(), {100, 3, 1, 1, 0, 0});
             // The first word counts the words after it, hence the size less one.
             d[0] = int32_t(d.size()) - 1;
             WriteAllBytes(o.path("InfoLeft.dat"), Words(d));
         },
         "not an ordinary file (a FIFO)"},
        {"a total other than the record's",
         [](ForeignInstance& o) { SetClipText(o.Record(1, 101)); }, "does not describe the 101 samples"},
        {"a one-channel clip whose right file is not the single 0",
         [](ForeignInstance& o) { WriteAllBytes(o.path("InfoRight.dat"), Words({1, 0})); },
         "InfoRight.dat of a one-channel clip does not hold the single 0"},
        {"a folder others may write to",
         [](ForeignInstance& o) { ASSERT_EQ(::chmod(QFile::encodeName(o.folder()).constData(), 0777), 0); },
         "may be written by other users"},
        {"a folder that is a link",
         [](ForeignInstance& o) {
             // The link lies beside the instance's folder and not in it, so it is removed by hand,
             // here in case one was left over and again at the end of each round.
             const QString link = o.folder() + q("-link");
             QFile::remove(link);
             ASSERT_TRUE(QFile::link(o.folder(), link));
             SetClipText(o.Record(1, 100).replace(o.folder(), link));
         },
         "is not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each row, since a spoil may change its mode or contents. The id is 4242
        // every time, so a refused clip must not be kept: the next row would then be served from
        // memory and show no box.
        ForeignInstance other;
        other.Place(Ramp(100), {});
        c.spoil(other);
        ScriptedResponder boxes;
        boxes.answer(vbOK);
        PasteIntoActiveAt(1, 1, 1);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].title, FaultTitle);
        EXPECT_TRUE(boxes.shown()[0].text.contains(QLatin1String(c.fault))) << boxes.shown()[0].text.toStdString();
        EXPECT_EQ(DocSamples(Doc(slot)), before);
        // A refusal has to come before the paste opens an undo step or marks the document as
        // changed.
        EXPECT_EQ(Doc(slot).UndoCount(), 0);
        EXPECT_FALSE(Doc(slot).DataChanged);
        QFile::remove(other.folder() + q("-link"));
    }
}

TEST_F(PrivateClipboardTest, ADifferentRateIsAskedAboutEveryTime)
{
    const int32_t slot = openSynth(q("tone.wav"), 22050, 1, 16, 300);
    ASSERT_TRUE(CopyRange(slot, 1, 300, 1));
    // The rate named in the question is the clip's, not the target's 44100.
    const QString question = q("The sampling rate of the audio found in clipboard is different") + CR + q("22050 Hz")
                           + CR + q("This will be pasted with different pitch and duration") + CR
                           + q("It is recommended to make the formats same before copying") + CR
                           + q("Do you wish to proceed any way?");
    std::unique_ptr<BlockCarrBuffClass> l, r;
    {
        ScriptedResponder boxes;
        // A No is followed by the general message about an invalid clip, so this paste takes two
        // answers.
        boxes.answer(vbNo);
        boxes.answer(vbOK);
        EXPECT_FALSE(ClipboardPasteWave(l, r, 1, 44100, 16));
        ASSERT_EQ(boxes.shown().size(), 2u);
        EXPECT_EQ(boxes.shown()[0].text, question);
        EXPECT_EQ(boxes.shown()[0].title, q(ProgramTitle));
        // The low three bits of the style hold the set of buttons; the bits above them carry the
        // icon and other options.
        EXPECT_EQ(boxes.shown()[0].style & 7, int(vbYesNo));
        EXPECT_EQ(boxes.shown()[1].text, InvalidText);
    }
    ScriptedResponder boxes;
    boxes.answer(vbYes);
    EXPECT_TRUE(ClipboardPasteWave(l, r, 1, 44100, 16));
    // A Yes pastes the samples as they are, with no resampling, which is why the question warns
    // about pitch and duration. The earlier No is not remembered either.
    EXPECT_EQ(ListSamples(*l), DocSamples(Doc(slot)));
}

// Notes, for every box, whether a progress window was on the screen beside it.
class ProgressWatchingResponder : public ScriptedResponder {
public:
    // Looks at the windows before passing the box on, because the base class answers it at once.
    // One entry is added per message box, so progressBeside runs in step with the boxes shown.
    int msgBox(const QString& text, int style, const QString& title) override
    {
        bool shown = false;
        for (const QWidget* w : QApplication::topLevelWidgets())
            shown = shown || (w->objectName() == q("ProgressFrm") && w->isVisible());
        progressBeside.push_back(shown);
        return ScriptedResponder::msgBox(text, style, title);
    }
    std::vector<bool> progressBeside;
};

TEST_F(PrivateClipboardTest, NoProgressWindowStaysBesideARefusedPaste)
{
    ServicesOverride services(storage::Services());
    // The program's own progress window is installed, since the test looks for a visible widget
    // and not for logged calls.
    services->progress = ProgressFrm::Instance();
    const int32_t slot = openSynth(q("doc.wav"), 22050, 1, 16, 400);
    const Samples before = DocSamples(Doc(slot));
    ForeignInstance other;
    const struct {
        const char* what;
        std::function<void()> place;
        // The number of answers is also the number of boxes expected: declining the rate takes a
        // No and then an OK for the refusal.
        std::vector<int> answers; // one per box
        const char* lastBox;      // the refusal, part of its text
    } cases[] = {
        {"a bad record", [] { SetClipText(q("just some text")); }, {vbOK}, "No Waveform found"},
        {"a short clip file",
         [&] {
             other.Place(Ramp(100), {});
             WriteAllBytes(other.path("InfoLeft.dat"), QByteArray(2, '\0'));
         },
         {vbOK}, "is too short"},
        {"another rate declined", [&] { other.Place(Ramp(100), {}, 16, 44100); }, {vbNo, vbOK}, "No Waveform found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.place();
        ProgressWatchingResponder boxes;
        for (const int a : c.answers)
            boxes.answer(a);
        PasteIntoActiveAt(1, 1, 1);
        ASSERT_EQ(boxes.shown().size(), c.answers.size()) << boxes.texts().toStdString();
        EXPECT_TRUE(boxes.shown().back().text.contains(QLatin1String(c.lastBox))) << boxes.texts().toStdString();
        // Comparing whole lists checks that each box was watched as well as that no window stood
        // beside it.
        EXPECT_EQ(boxes.progressBeside, std::vector<bool>(c.answers.size(), false));
        EXPECT_FALSE(ProgressFrm::Instance()->isVisible());
        EXPECT_EQ(DocSamples(Doc(slot)), before);
    }

    // The question is asked without it too; a yes pastes.
    other.Place(Ramp(100), {}, 16, 44100);
    ProgressWatchingResponder boxes;
    boxes.answer(vbYes);
    // An insert at 1 puts the clip before everything else, so positions 1 to 100 hold exactly its
    // ramp.
    PasteIntoActiveAt(2, 1, 1);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.progressBeside, std::vector<bool>{false});
    EXPECT_EQ(Channel(slot, 1, 1, 100), Ramp(100));
}

TEST_F(PrivateClipboardTest, BitDepthIsConvertedToTheTargetsAndTheClipKeepsItsOwn)
{
    // Going up multiplies by 255: 127 becomes 32385. Going down fits a division by 256 rounded to
    // the nearest, halves to the even number, and limited to 127: 640 is 2.5 and gives 2, 384 is
    // 1.5 and gives 2, 32640 is 127.5 and would give 128 but stops at 127.
    const struct {
        int32_t from, to;
        Samples in, out;
    } cases[] = {
        {8, 16, {-128, -1, 0, 1, 127}, {-32640, -255, 0, 255, 32385}},
        {16, 8,
         {32767, 32640, 32639, 32511, 640, 384, 128, 127, 0, -128, -384, -32767, -32768},
         {127, 127, 127, 127, 2, 2, 0, 0, 0, 0, -2, -128, -128}},
        {16, 16, {32767, -32768, 5}, {32767, -32768, 5}},
        {8, 8, {127, -128}, {127, -128}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        auto list = ListOf(WaveBlockMod::Default(), c.in, 2);
        ASSERT_TRUE(ClipboardCopyWave(1, c.from, 22050, list.get(), nullptr));
        std::unique_ptr<BlockCarrBuffClass> l, r;
        ASSERT_TRUE(ClipboardPasteWave(l, r, 0, 22050, c.to));
        EXPECT_EQ(ListSamples(*l), c.out);
        EXPECT_EQ(ListSamples(*r), c.out);
        // Depth 0 asks for no conversion. Getting the input back after a converted paste shows
        // that the conversion worked on a copy and left the held clip alone.
        ASSERT_TRUE(ClipboardPasteWave(l, r, 1, 22050, 0));
        EXPECT_EQ(ListSamples(*l), c.in);
    }

    // A two-channel clip pasted into one channel: only that one is converted.
    auto left = ListOf(WaveBlockMod::Default(), {100, -100}, 1);
    auto right = ListOf(WaveBlockMod::Default(), {50, -50}, 1);
    ASSERT_TRUE(ClipboardCopyWave(0, 8, 22050, left.get(), right.get()));
    std::unique_ptr<BlockCarrBuffClass> l, r;
    // Both lists come back from a two-channel clip even for target 2. The left keeps its 8-bit
    // values, the right becomes 50 * 255 = 12750, so a caller must use just the channel it asked
    // for.
    ASSERT_TRUE(ClipboardPasteWave(l, r, 2, 22050, 16));
    EXPECT_EQ(ListSamples(*l), Samples({100, -100}));
    EXPECT_EQ(ListSamples(*r), Samples({12750, -12750}));
}

TEST_F(PrivateClipboardTest, AFailedCopyLeavesThePreviousClipWhole)
{
    const int32_t slot = openSynth(q("tone.wav"), 22050, 2, 16, 1000);
    // The good copy that every refused one below has to leave standing: its record, its file and
    // its lists.
    ASSERT_TRUE(CopyRange(slot, 1, 300, 0));
    const QString record = ClipText();
    const QByteArray leftFile = ReadAllBytes(work.filePath(q("InfoLeft.dat")));
    const Samples want = DocSamples(Doc(slot), 1, 300);
    const auto unchanged = [&] {
        EXPECT_EQ(ClipText(), record);
        EXPECT_EQ(ReadAllBytes(work.filePath(q("InfoLeft.dat"))), leftFile);
        // Our own lists are whole too: the paste needs no file.
        const QString aside = files.filePath(q("aside"));
        // With the file out of the way, just the lists in memory can serve the paste.
        ASSERT_TRUE(QFile::rename(work.filePath(q("InfoLeft.dat")), aside));
        std::unique_ptr<BlockCarrBuffClass> l, r;
        const bool pasted = ClipboardPasteWave(l, r, 0, 22050, 16);
        // The file goes back before the result is judged, because a failed assertion leaves the
        // lambda and later rounds would then lack it.
        ASSERT_TRUE(QFile::rename(aside, work.filePath(q("InfoLeft.dat"))));
        ASSERT_TRUE(pasted);
        const Samples sl = ListSamples(*l), sr = ListSamples(*r);
        Samples got;
        for (size_t i = 0; i < sl.size(); ++i)
            got.insert(got.end(), {sl[i], sr[i]});
        EXPECT_EQ(got, want);
    };
    // Samples only in memory: the copy must write block files.
    auto l = ListOf(WaveBlockMod::Default(), Ramp(900), 100);
    auto r = ListOf(WaveBlockMod::Default(), Ramp(900, 5), 100);

    {
        SCOPED_TRACE("disk space declined");
        ServicesOverride noRoom(storage::Services());
        noRoom->diskFreeSpace = [] { return int64_t(0); };
        ScriptedResponder none;
        EXPECT_FALSE(ClipboardCopyWave(0, 16, 22050, l.get(), r.get()));
        // Room is reported again while the override is still in force, so the paste inside
        // unchanged() does not run with an empty disk.
        noRoom->diskFreeSpace = [] { return int64_t(1) << 50; };
        unchanged();
    }
    const QString workDir = AppTmpDir;
    const struct {
        const char* what;
        QString folder;
        const char* fault;
    } cases[] = {
        {"a comma in the work folder", work.filePath(q("a,b")), "holds a comma"},
        {"a work folder that is gone", work.filePath(q("gone")), "gone can not be used: No such file"},
        {"a work folder others may write to", work.filePath(q("open")), "open may be written by other users"},
    };
    QDir().mkpath(work.filePath(q("open")));
    // The mode is set separately because the one given to a new folder is cut down by the
    // process's umask.
    ASSERT_EQ(::chmod(QFile::encodeName(work.filePath(q("open"))).constData(), 0777), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder with the comma exists, so the comma is its only fault; the one called gone is
        // not created at all.
        QDir().mkpath(work.filePath(q("a,b")));
        AppTmpDir = c.folder;
        ScriptedResponder boxes;
        boxes.answer(vbOK);
        EXPECT_FALSE(ClipboardCopyWave(0, 16, 22050, l.get(), r.get()));
        // Restored before the checks, since unchanged() pastes and needs the folder the held clip
        // belongs to.
        AppTmpDir = workDir;
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].title, q("Error Copying"));
        EXPECT_TRUE(boxes.shown()[0].text.contains(QLatin1String(c.fault))) << boxes.shown()[0].text.toStdString();
        unchanged();
    }
    // A refused copy must not leave even a hidden or half-written file in the folder it turned
    // down.
    EXPECT_EQ(QDir(work.filePath(q("open"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

TEST_F(PrivateClipboardTest, TheReleaseEmptiesTheClipboardOnlyOfItsOwnRecord)
{
    const int32_t slot = openSynth(q("tone.wav"), 22050, 1, 16, 300);
    // The second text is a well-formed record with another id and folder, so a check of the prefix
    // alone would wrongly take it for ours.
    const QString others[] = {q("plain text"),
                              q("SonveraWaveEditorClip,1,300,16,22050,ClipPointer:99,/elsewhere")};
    for (const QString& text : others) {
        ASSERT_TRUE(CopyRange(slot, 1, 300, 1));
        SetClipText(text);
        ClipboardReleaseOwn();
        EXPECT_EQ(ClipText(), text);
        // The descriptor files go in any case; only the clipboard's text depends on whose record
        // it is.
        EXPECT_FALSE(QFile::exists(work.filePath(q("InfoLeft.dat"))));
    }
    ASSERT_TRUE(CopyRange(slot, 1, 300, 1));
    ClipboardReleaseOwn();
    EXPECT_EQ(ClipText(), QString());
    EXPECT_FALSE(QFile::exists(work.filePath(q("InfoLeft.dat"))));
    EXPECT_FALSE(QFile::exists(work.filePath(q("InfoRight.dat"))));
}

TEST_F(PrivateClipboardTest, TheClipHoldsNoMemoryAndAPasteCopiesNoSamples)
{
    WaveBlockMod& store = WaveBlockMod::Default();
    {
        // The source list ends with this block, so the clip alone keeps the samples afterwards and
        // any memory still used would be the clip's.
        auto samples = ListOf(store, Ramp(5000), 1000);
        ASSERT_TRUE(ClipboardCopyWave(1, 16, 22050, samples.get(), nullptr));
    }
    ForeignInstance other;
    for (const bool foreign : {false, true}) {
        SCOPED_TRACE(foreign ? "another instance's clip" : "our own clip");
        if (foreign)
            other.Place(Ramp(3000, -1000), {});
        std::unique_ptr<BlockCarrBuffClass> l, r;
        ASSERT_TRUE(ClipboardPasteWave(l, r, 1, 22050, 16)); // a foreign clip is read in here
        // Nothing in memory after a paste means the lists refer to blocks held in files. The
        // second paste checks the same for a foreign clip that has meanwhile been adopted.
        EXPECT_EQ(store.MemoryUsed(), 0);
        ASSERT_TRUE(ClipboardPasteWave(l, r, 1, 22050, 16));
        EXPECT_EQ(store.MemoryUsed(), 0);
        // The samples are read last, after the memory has been counted, so that the reading itself
        // can not affect the figure.
        EXPECT_EQ(ListSamples(*l), foreign ? Ramp(3000, -1000) : Ramp(5000));
    }
}

TEST_F(PrivateClipboardTest, TheProgramsEndReleasesItsOwnClip)
{
    const int32_t slot = openSynth(q("tone.wav"), 22050, 1, 16, 300);
    ASSERT_TRUE(CopyRange(slot, 1, 300, 1));
    // Without a record on the clipboard at this point the final check for empty text would prove
    // nothing.
    ASSERT_FALSE(ClipText().isEmpty());
    // The call that would end the process is replaced by one that does nothing, so the test lives
    // on to look at the clipboard.
    programServices->processEnd = [](int) {};
    EXPECT_TRUE(MotherFrmQueryUnload(*window));
    EXPECT_EQ(ClipText(), QString());
}

} // namespace
