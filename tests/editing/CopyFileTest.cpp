// Copy - Another file: the file dialog's settings, the note, and the clip of a
// WAV (read in place), an MP3 (decoded by lame) and a ".snd" (headerless samples),
// compared with what sox and lame make of the same files; refused files.

#include "ClipboardFixture.h"
#include "formats/FormatsServices.h"
#include "platform/ServicesOverride.h"

#include "editing/CopiedFrm.h"
#include "editing/PasteCommands.h"
#include "editing/PasteOperations.h"
#include "storage/BlockListDesc.h"

#include "../support/BlockLists.h"
#include "../support/CancelPresser.h"
#include "../support/ModalDialogs.h"
#include "../support/StalledDecoder.h"
#include "../support/WholeTitle.h"

#include <QLabel>
#include <QPushButton>

#include <sys/stat.h>

namespace {

// Takes files through the copy command and reads the resulting clip back in three ways: the record
// text, the descriptor file in the work folder and the pasted samples. The fixture puts in a host
// that answers the file dialog and an asker that supplies the raw format, so no test waits for a
// user. The note after a successful copy is modal, so ReadNote has to be called before the copy
// starts. The refusal and cancel tests place a small clip first and check that it survives.
const QString CR = q("\r\n");

// Answers the file dialog with a path and keeps the settings it was shown with.
struct ChoosingHost : EditingHost {
    // Left empty, it plays a cancelled dialog: ChooseFile then returns false.
    QString answer;
    std::vector<FileChoice> shown;
    // Passed on to the program's own host, so the file choice is the one thing faked here.
    int32_t NewDocument(int32_t rate, int32_t bits, int32_t channels, int32_t samples) override
    {
        return ProgramEditingHost::Instance().NewDocument(rate, bits, channels, samples);
    }
    bool ChooseFile(const FileChoice& choice, QString& path) override
    {
        shown.push_back(choice);
        path = answer;
        return !answer.isEmpty();
    }
};

// Accepts with whatever format the test stored beforehand, and counts the questions so a test can
// check that the format was asked for once.
struct FixedRaw : RawFormatAsker {
    RawFormat format;
    int asked = 0;
    bool AskRawFormat(RawFormat& f) override
    {
        ++asked;
        f = format;
        return true;
    }
};

// The two lines of the note, which is closed with its OK button.
struct NoteLines {
    QString line0, line1;
};
// The lines are filled in while the note is open, through a reference, so the NoteLines object
// must outlive the copy. Both texts are read before the click that closes the note.
void ReadNote(QObject* context, NoteLines& lines)
{
    OnModal<CopiedFrm>(context, [&lines](CopiedFrm* note) {
        EXPECT_EQ(note->windowTitle(), q(" Wave samples placed in private ClipBoard"));
        lines.line0 = note->SamplesLbl(0)->text();
        lines.line1 = note->SamplesLbl(1)->text();
        note->findChild<QPushButton*>(q("Command1"))->click();
    });
}

// The note's title is whole under a window manager: the window is wider than its
// 4800 twips when the title needs it, with its OK button still in the middle.
TEST(CopiedNote, WideEnoughForItsWholeTitle)
{
    CopiedFrm note;
    EXPECT_GE(note.width(), WidthForTitleAndButtons(note.windowTitle()));
    const QWidget* ok = note.findChild<QPushButton*>(q("Command1"));
    ASSERT_NE(ok, nullptr);
    EXPECT_NEAR(ok->geometry().center().x(), note.width() / 2, 10);
}

// The clip as pasted in its own format, channels interleaved.
Samples ClipSamples(int32_t layout)
{
    std::unique_ptr<BlockCarrBuffClass> l, r;
    EXPECT_TRUE(ClipboardPasteWave(l, r, 0, 0, 0));
    // EXPECT_TRUE lets the function go on after a failed paste, so the missing list has to be
    // caught before it is dereferenced.
    if (!l)
        return {};
    const Samples sl = ListSamples(*l), sr = ListSamples(*r);
    if (layout == 1)
        return sl;
    // Interleaved to match the order in which sox delivers stereo: left 1, 2 and right 3, 4 become
    // 1, 3, 2, 4. The loop runs over the left length, so both channels must be equally long.
    Samples v;
    for (size_t i = 0; i < sl.size(); ++i)
        v.insert(v.end(), {sl[i], sr[i]});
    return v;
}

// The file the first block of a descriptor file names.
QString FirstBlockFile(const QString& descriptorFile)
{
    const QByteArray bytes = ReadAllBytes(descriptorFile);
    std::vector<int32_t> words(size_t(bytes.size() / 4));
    // The step through uint8_t prevents sign extension: a byte of 0xFF held in a signed char would
    // otherwise widen to 0xFFFFFFFF and overwrite the other three bytes of the word.
    const auto byte = [&](size_t i) { return uint32_t(uint8_t(bytes[qsizetype(i)])); };
    // Words are put together with the low byte first whatever the host's byte order: bytes 01 02
    // 00 00 give 513.
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = int32_t(byte(4 * i) | byte(4 * i + 1) << 8 | byte(4 * i + 2) << 16 | byte(4 * i + 3) << 24);
    // The name starts at the third word; a file with two words or fewer yields an empty string.
    return words.size() > 2 ? LongArrayToString(std::vector<int32_t>(words.begin() + 2, words.end())) : QString();
}

class CopyFileTest : public ClipboardTest {
protected:
    void SetUp() override
    {
        ClipboardTest::SetUp();
        editingServices->host = &host;
        formatsServices->rawFormat = &raw;
        // Decoding runs the program named by this setting, which the cancel test later points at
        // its own stalled decoder.
        SettingWrite(q("Mp3"), q("ExeName"), q("/usr/bin/lame"));
    }
    void TearDown() override
    {
        ClipboardTest::TearDown();
    }
    ChoosingHost host;
    FixedRaw raw;
    // Declared after raw and therefore destroyed before it, so the pointer to raw held in the
    // services does not outlive the object.
    ServicesOverride<FormatsServices> formatsServices{formats::Services()};
};

TEST_F(CopyFileTest, AWavFileIsCopiedInItsOwnFormatAndReadInPlace)
{
    // The open document differs from the copied file in rate, channels and bits, so a record built
    // from the document's format would show up.
    openSynth(q("doc.wav"), 22050, 1, 8, 500);
    const QString wav = file(q("ten seconds.wav"));
    SoxSynth(wav, 44100, 2, 16, 441000);
    const QString lastDir = LastWaveDir;
    host.answer = wav;
    NoteLines note;
    ReadNote(window.get(), note);
    {
        // No answers are queued, because a successful copy shows its note and no message box.
        ScriptedResponder none;
        Edit_CopyFile_Mnu_Click();
    }
    ASSERT_EQ(host.shown.size(), 1u);
    const EditingHost::FileChoice& d = host.shown[0];
    EXPECT_EQ(d.title, q("Select a Wave file to Copy"));
    EXPECT_EQ(d.filter, q("Audio files (Wav, Mp3, Au, Raw, Snd)|*.wav;*.Mp3;*.au;*.raw;*.snd|Wave files (Wav)|*.Wav|"
                          "Mp3 files (Mp3)|*.Mp3|(Sun/Next) Sound Clip (Au)|*.au|Raw Sound file (Raw, Snd)|"
                          "*.raw;*.snd|All files (*.*)|*.*"));
    EXPECT_EQ(d.defaultExt, q("wav"));
    EXPECT_EQ(d.flags, 4100);
    EXPECT_EQ(d.initDir, lastDir);
    EXPECT_EQ(d.fileName, std::optional<QString>(q("doc.wav")));
    EXPECT_EQ(LastWaveDir, lastDir);

    EXPECT_EQ(note.line0, CopiedFileShownName(wav) + q(" is copied"));
    // 441000 frames at 44100 per second are exactly 10 seconds.
    EXPECT_EQ(note.line1, q("Duration: 10, Samples: 441000"));
    EXPECT_TRUE(ClipText().startsWith(q("SonveraWaveEditorClip,2,441000,16,44100,")));
    // Read in place: the descriptor names the file itself.
    EXPECT_EQ(FirstBlockFile(work.filePath(q("InfoLeft.dat"))), QFileInfo(wav).canonicalFilePath());
    EXPECT_EQ(ClipSamples(2), SoxSamples(wav));
}

TEST_F(CopyFileTest, WithoutADocumentTheDialogKeepsItsLastName)
{
    const QString wav = file(q("mono.wav"));
    SoxSynth(wav, 8000, 1, 8, 1234);
    host.answer = wav;
    NoteLines note;
    ReadNote(window.get(), note);
    ScriptedResponder none;
    Edit_CopyFile_Mnu_Click();
    ASSERT_EQ(host.shown.size(), 1u);
    // With no document open the dialog gets no name at all, which is different from an empty one.
    EXPECT_FALSE(host.shown[0].fileName);
    EXPECT_TRUE(ClipText().startsWith(q("SonveraWaveEditorClip,1,1234,8,8000,")));
    Samples want;
    // sox delivers 8-bit samples widened to 16 bits, while the clip keeps the 8-bit values: 4608
    // becomes 18.
    for (int16_t v : SoxSamples(wav))
        want.push_back(int16_t(v / 256));
    EXPECT_EQ(ClipSamples(1), want);
    // 1234 / 8000 is 0.15425 seconds, shown to two decimals.
    EXPECT_EQ(note.line1, q("Duration: 00.15, Samples: 1234"));
}

TEST_F(CopyFileTest, AnMp3IsDecodedByLameIntoTheWorkFolder)
{
    const QString wav = file(q("tone.wav"));
    SoxSynth(wav, 22050, 2, 16, 20000);
    const QString mp3 = file(q("tone.mp3"));
    ASSERT_TRUE(RunTool(q("lame"), {q("--quiet"), wav, mp3}));
    const QString decoded = file(q("decoded.wav"));
    // The reference is decoded by lame as well, since comparing with the source WAV would fail on
    // what the lossy encoding changed.
    ASSERT_TRUE(RunTool(q("lame"), {q("--quiet"), q("--decode"), mp3, decoded}));
    NoteLines note;
    ReadNote(window.get(), note);
    ScriptedResponder none;
    CopyFileToClipboard(mp3);
    EXPECT_EQ(ClipSamples(2), SoxSamples(decoded));
    const QString source = FirstBlockFile(work.filePath(q("InfoLeft.dat")));
    // Unlike a WAV, whose descriptor names the source itself, the clip here rests on a decoded
    // file inside the work folder.
    EXPECT_EQ(QFileInfo(source).path(), QFileInfo(work.path()).canonicalFilePath());
    EXPECT_TRUE(source.endsWith(q(".wav")));
}

TEST_F(CopyFileTest, ASndFileIsHeaderlessSamplesInTheRawFormat)
{
    // An AU file by its content: as ".snd" it is still read as plain samples.
    const QString au = file(q("tone.au"));
    SoxSynth(au, 8000, 1, 16, 3000);
    // sox picks the output format from the extension, so the file is made as ".au" and then copied
    // under the other name.
    const QString snd = file(q("tone.snd"));
    ASSERT_TRUE(QFile::copy(au, snd));
    raw.format = {8000, 1, 16, 0};
    NoteLines note;
    ReadNote(window.get(), note);
    ScriptedResponder none;
    CopyFileToClipboard(snd);
    EXPECT_EQ(raw.asked, 1);
    const QByteArray bytes = ReadAllBytes(snd);
    // The header bytes count as samples too: the expected values come from the whole file, so
    // there are more than the 3000 frames that sox wrote.
    EXPECT_EQ(ClipSamples(1), Int16sOf(bytes));
    EXPECT_TRUE(ClipText().startsWith(QStringLiteral("SonveraWaveEditorClip,1,%1,16,8000,").arg(bytes.size() / 2)));
}

TEST_F(CopyFileTest, RefusedFilesKeepThePreviousClip)
{
    auto clip = ListOf(WaveBlockMod::Default(), Ramp(10), 5);
    ASSERT_TRUE(ClipboardCopyWave(1, 16, 22050, clip.get(), nullptr));
    const QString record = ClipText();
    QDir(files.path()).mkdir(q("folder.wav"));
    // Opening a FIFO for reading normally blocks until a writer appears, so the refusal has to
    // come before such an open or the test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(file(q("fifo.wav"))).constData(), 0600), 0);
    // A link to a device that never reaches an end of file; reading it through would not finish.
    ASSERT_TRUE(QFile::link(q("/dev/zero"), file(q("zero.wav"))));
    ASSERT_TRUE(WriteAllBytes(file(q("bad.wav")), QByteArray(100, 'x')));
    // The content begins like a WAV, so the refusal must come from the extension.
    ASSERT_TRUE(WriteAllBytes(file(q("notes.txt")), QByteArray("RIFF")));
    const struct {
        const char* name;
        const char* first; // part of the first box
        // One box means the type was refused outright; with two or three, the reasons come first
        // and "Copying failed" comes last.
        size_t boxes;
    } cases[] = {
        {"notes.txt", "Can not open this file type", 1},
        {"folder.wav", "not an ordinary file (a folder)", 2},
        {"fifo.wav", "not an ordinary file (a FIFO)", 2},
        {"zero.wav", "not an ordinary file", 2},
        {"bad.wav", "This is not a Wave (wav) file", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedResponder boxes;
        // One OK is queued for each box the row expects.
        for (size_t i = 0; i < c.boxes; ++i)
            boxes.answer(vbOK);
        CopyFileToClipboard(file(QString::fromLatin1(c.name)));
        ASSERT_EQ(boxes.shown().size(), c.boxes);
        EXPECT_TRUE(boxes.shown()[0].text.contains(QLatin1String(c.first))) << boxes.shown()[0].text.toStdString();
        if (c.boxes >= 2) {
            EXPECT_EQ(boxes.shown().back().text, q("Copying failed"));
            EXPECT_EQ(boxes.shown().back().title, q(ProgramTitle));
        } else {
            EXPECT_EQ(boxes.shown()[0].text, q("Can not open this file type") + CR + CR
                                                 + q("If you know that audio data exists in this file,") + CR
                                                 + q("you can rename it to .raw type and try opening it."));
        }
        EXPECT_EQ(ClipText(), record);
    }
    // The record text alone would not prove that the blocks behind it still exist, so the old clip
    // is pasted as well.
    EXPECT_EQ(ClipSamples(1), Ramp(10));
}

// A decoding ended by its Cancel is no failure to tell of: no box, and the clip is
// the one before.
TEST_F(CopyFileTest, ACancelledDecodingSaysNothingAndKeepsThePreviousClip)
{
    auto clip = ListOf(WaveBlockMod::Default(), Ramp(10), 5);
    ASSERT_TRUE(ClipboardCopyWave(1, 16, 22050, clip.get(), nullptr));
    const QString record = ClipText();
    const QString mp3 = file(q("long.mp3"));
    // The content is irrelevant, as the stalled decoder takes lame's place.
    ASSERT_TRUE(WriteAllBytes(mp3, QByteArray(100000, '\0')));
    const StalledDecoder decoder(files.path());
    SettingWrite(q("Mp3"), q("ExeName"), decoder.path);
    CancelPresser view;
    storageServices->progress = &view;
    // Cancel is held back until the decoder has a process id, so that it meets a running process.
    view.ready = [&] { return decoder.Pid() > 0; };

    ScriptedResponder none;
    CopyFileToClipboard(mp3);
    EXPECT_TRUE(view.pressed);
    EXPECT_TRUE(StalledDecoder::Gone(decoder.Pid()));
    // Shows that the process ended through the cancel and not because its work was done.
    EXPECT_FALSE(decoder.Finished());
    EXPECT_EQ(none.texts(), QString());
    // Neither a partly decoded WAV nor a run folder may stay behind, hidden entries included.
    EXPECT_EQ(QDir(work.path()).entryList({q("tm*.wav"), q("run-*")}, QDir::AllEntries | QDir::Hidden), QStringList());
    EXPECT_EQ(ClipText(), record);
    EXPECT_EQ(ClipSamples(1), Ramp(10));
}

TEST(CopiedFileShownName, LongPathsShowTheirStartAndEnd)
{
    const QString p37 = QStringLiteral("/home/user/music/some-folder/abcd.wav");
    ASSERT_EQ(p37.size(), 37);
    EXPECT_EQ(CopiedFileShownName(p37), p37);
    const QString p38 = QStringLiteral("/home/user/music/some-folder/abcde.wav");
    // Beyond 37 characters the name becomes the first 3, " .. " and the last 30, again 37 in all;
    // here the five characters "me/us" drop out.
    EXPECT_EQ(CopiedFileShownName(p38), QStringLiteral("/ho .. er/music/some-folder/abcde.wav"));
}

} // namespace
