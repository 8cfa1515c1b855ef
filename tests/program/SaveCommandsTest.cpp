// Saving whole documents, parts and bookmarked parts, the WMA export and the
// Display menu switches, against the real main window, document windows and
// writers; what was written is read back by sox, lame and ffprobe.

#include "SaveFixture.h"
#include "platform/PlatformServices.h"
#include "program/FileCommands.h"
#include "program/ProgramServices.h"

#include "bookmarks/BokMrkEdtFrm.h"
#include "bookmarks/BookmarkCommands.h"

#include "storage/SourceFileWatch.h"

#include "../support/OtherUser.h"

#include <gtest/gtest.h>

namespace {

// --- names chosen through the filters ---

TEST(SaveNames, SaveAsAdjustsTheNameByTheFilterChosen)
{
    // A recognised sound ending gives way to the filter's own: clip.snd under filter 6 becomes
    // clip.raw. An unknown ending counts as part of the name and stays, so take1.txt gains .wav.
    // Filters 1 and 7 leave a recognised ending alone, case included (clip.Mp3), and add .wav when
    // there is none. The last row guards the search for the dot: the one in the folder name d.x
    // must not be taken for the file's ending.
    const struct {
        const char* typed;
        int32_t filter;
        const char* saved;
    } cases[] = {
        {"/d/take1", 3, "/d/take1.mp3"},       {"/d/take1.wav", 3, "/d/take1.mp3"},
        {"/d/take1.txt", 1, "/d/take1.txt.wav"}, {"/d/take1.txt", 2, "/d/take1.txt.wav"},
        {"/d/song.mp3", 2, "/d/song.wav"},     {"/d/song", 2, "/d/song.wav"},
        {"/d/clip.AU", 4, "/d/clip.au"},       {"/d/clip", 5, "/d/clip.snd"},
        {"/d/clip.snd", 6, "/d/clip.raw"},     {"/d/clip.Mp3", 1, "/d/clip.Mp3"},
        {"/d/clip.Mp3", 7, "/d/clip.Mp3"},     {"/d/clip", 7, "/d/clip.wav"},
        {"/d.x/clip", 1, "/d.x/clip.wav"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaveAsNameByFilter(q(c.typed), c.filter), q(c.saved)) << c.typed << " filter " << c.filter;
}

// Part names follow another rule than Save As: an ending that does not fit the filter is kept and
// a new one is added behind it, so report.mp3 under filter 2 becomes report.mp3.wav, where Save As
// turns song.mp3 into song.wav.
TEST(SaveNames, PartNamesAreCompletedAndKeepAnotherExtension)
{
    // Filters 5 and 6 each accept the other's ending: part.RAW passes under 5 and take1.snd under
    // 6. Under filter 6 a foreign ending gets .wav, not .raw, as take1.txt shows. Only the last
    // ending counts, so x.au.txt under filter 4 still gains .au.
    const struct {
        const char* typed;
        int32_t filter;
        const char* saved;
    } cases[] = {
        {"clip.au", 4, "clip.au"},         {"clip", 4, "clip.au"},          {"song", 3, "song.mp3"},
        {"part", 5, "part.snd"},           {"part.RAW", 5, "part.RAW"},     {"report.mp3", 2, "report.mp3.wav"},
        {"take1.txt", 6, "take1.txt.wav"}, {"take1.snd", 6, "take1.snd"},   {"x.wav", 1, "x.wav"},
        {"x.au.txt", 4, "x.au.txt.au"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BokMrkSavFrm::NameForFilter(q(c.typed), c.filter), q(c.saved)) << c.typed << " filter " << c.filter;
}

TEST(SaveNames, BookmarkNamesBecomeOnePathComponent)
{
    // Slashes, control characters and DEL each become one underscore, and a pair of dots loses its
    // first dot. Traced for ../../up: the pairs give "_." twice and the slashes "_" twice, which
    // joins up as _.__._up. A lone dot is harmless in a name, so v1.2 is unchanged.
    const struct {
        const char* name;
        const char* component;
    } cases[] = {
        {"Intro", "Intro"}, {"a/b", "a_b"}, {"..", "_."}, {"../../up", "_.__._up"}, {"tab\there", "tab_here"},
        {"\x01x\x7f", "_x_"}, {"v1.2", "v1.2"},
    };
    for (const auto& c : cases) {
        const QString out = BookmarkNameForPath(q(c.name));
        EXPECT_EQ(out, q(c.component)) << c.name;
        // This states the property itself, apart from the table: whatever row is added later, the
        // result may hold neither a separator nor a parent-folder step, since it is joined to a
        // path.
        EXPECT_FALSE(out.contains(QLatin1Char('/')) || out.contains(q("..")));
    }
}

// --- Save and Save As ---

TEST_F(SaveCommandsTest, SaveAsWritesEachFormatWithTheDocumentsSamples)
{
    const int32_t slot = openTone(q("tone.wav"));
    // The edit makes the document differ from the file it was opened from, so a writer that merely
    // copied the source file would fail the comparisons below.
    Touch(slot, 100, 12345);
    FileMemoClass& memo = *Monks[size_t(slot)].FileMemo;
    const Samples want = DocSamples(memo);
    // The samples are interleaved: 3000 per channel in two channels. The count also rules out the
    // case where two empty lists compare equal.
    ASSERT_EQ(want.size(), 6000u);

    // The rows build on each other, because each save gives the document a new path and name. The
    // raw flag marks the files without a header, for which sox has to be told the rate and the
    // channel count.
    const struct {
        const char* typed;
        int32_t filter;
        const char* saved;
        bool raw;
    } cases[] = {
        {"out", 2, "out.wav", false},
        {"out.wav", 4, "out.au", false},
        {"out.mp3", 6, "out.raw", true},
        {"out", 5, "out.snd", true},
    };
    ScriptedResponder boxes;
    boxes.answer(vbNo); // 16-bit AU stays linear
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        // The save before cleared this flag, so it is set again in each round; otherwise the check
        // that saving clears it would prove nothing.
        memo.DataChanged = true;
        answers.push_back({file(q(c.typed)), c.filter});
        // The argument goes in as the kind of save and comes back as the outcome: 1 asks for a
        // name (Save As), 0 is a plain Save, and -1 on return means that nothing was saved, by
        // cancel or by failure.
        int32_t savInd = 1;
        ASSERT_TRUE(SaveLocal(savInd, slot));
        EXPECT_EQ(savInd, 1);
        const QString path = file(q(c.saved));
        EXPECT_EQ(c.raw ? SoxRead(path, 22050, 2) : SoxRead(path), want);
        const MonkRecord& r = Monks[size_t(slot)];
        EXPECT_EQ(r.FilePath, path);
        EXPECT_EQ(r.FileName, q(c.saved));
        EXPECT_EQ(r.EditorFrm->windowTitle(), q(c.saved));
        EXPECT_FALSE(memo.DataChanged);
        EXPECT_EQ(LastWaveDir, files.path());
        EXPECT_EQ(LastFilesEntries().first(), path);
    }
    // Only the AU row may ask anything. The four targets are new files, so a second box would mean
    // a replace question for a file that does not exist.
    EXPECT_EQ(boxes.shown().size(), 1u);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0].DialogTitle, q("Choose wave file name to save"));
    // The first request is checked because later ones come after the document was renamed: it must
    // offer the name the document had when it was opened.
    EXPECT_EQ(asked[0].FileName, q("tone.wav"));
    EXPECT_EQ(asked[0].QtFilters().size(), 7);
    // The dialog must not ask about replacing, because the typed name is not yet the final one:
    // out.wav under filter 4 is saved as out.au. The program asks by itself once the name is
    // settled.
    EXPECT_FALSE(asked[0].Flags & OverwritePromptFlag);
}

TEST_F(SaveCommandsTest, SaveAsMp3DecodesToTheDocumentsSound)
{
    // Half a second of stereo at 44100 Hz: 22050 samples per channel, 44100 interleaved values.
    const int32_t slot = openTone(q("tone.wav"), 44100, 2, 22050);
    FileMemoClass& memo = *Monks[size_t(slot)].FileMemo;
    const Samples want = DocSamples(memo);
    answers.push_back({file(q("take1")), 3});
    int32_t savInd = 1;
    ASSERT_TRUE(SaveLocal(savInd, slot));
    const QString mp3Path = file(q("take1.mp3"));
    EXPECT_EQ(Monks[size_t(slot)].FilePath, mp3Path);
    EXPECT_EQ(mp3.calls, 1);
    EXPECT_TRUE(Monks[size_t(slot)].Mp3ParamsChosen);

    const QString decoded = file(q("decoded.wav"));
    ASSERT_TRUE(RunTool(q("lame"), {q("--quiet"), q("--decode"), mp3Path, decoded}));
    EXPECT_EQ(SoxInfo(decoded, "-c"), q("2"));
    EXPECT_EQ(SoxInfo(decoded, "-r"), q("44100"));
    const Samples got = SoxRead(decoded);
    // Lossy: the best alignment within the encoder's delay must leave a small error.
    double best = 1e300, power = 0;
    // The summed squares of the original are the yardstick for the error, so the limit below does
    // not depend on how loud the tone is.
    for (size_t i = 0; i < want.size(); ++i)
        power += double(want[i]) * want[i];
    // The step of 2 keeps left compared with left and right with right, as the values are
    // interleaved. The range of 2400 values either way is 1200 samples per channel.
    for (long shift = -2400; shift <= 2400; shift += 2) {
        double err = 0;
        // The first and last 4000 values are left out, which keeps the edges of the encoded sound
        // from deciding the result. Of the 44100 values 36100 are compared, and the shifted index
        // stays at 1600 or above.
        for (size_t i = 4000; i + 4000 < want.size(); ++i) {
            const long j = long(i) + shift;
            // A position past the end of the decoded sound counts as silence, so a decode that was
            // cut short raises the error instead of being read out of bounds.
            const double g = j >= 0 && size_t(j) < got.size() ? got[size_t(j)] : 0;
            err += (g - want[i]) * (g - want[i]);
        }
        best = std::min(best, err);
    }
    // One hundredth of the power means an error at least 20 dB below the sound. A wrong rate,
    // swapped channels or a damaged stream would not come near that at any shift.
    EXPECT_LT(best, 0.01 * power);

    // A plain Save now reuses the confirmed parameters.
    memo.DataChanged = true;
    // With 0 the save goes to the path that Save As just gave the document. Both counters must
    // stay at 1: no second file dialog and no second round of MP3 parameters.
    savInd = 0;
    ASSERT_TRUE(SaveLocal(savInd, slot));
    EXPECT_EQ(mp3.calls, 1);
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(SaveCommandsTest, SaveOverTheFileBeingEditedKeepsTheEditedSamples)
{
    const int32_t slot = openTone(q("tone.wav"));
    Touch(slot, 2000, -7);
    FileMemoClass& memo = *Monks[size_t(slot)].FileMemo;
    const Samples want = DocSamples(memo);
    // A folder that cannot be the result is set first, so the check below shows that a plain Save
    // sets it to the folder of the saved file.
    LastWaveDir = q("/elsewhere");

    int32_t savInd = 0;
    ASSERT_TRUE(SaveLocal(savInd, slot));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(SoxRead(file(q("tone.wav"))), want);
    // The document is read again after the save because its samples may still come from the very
    // file that was replaced. Writing over that file before all of it was read, or leaving the
    // document tied to the old contents, would show here.
    EXPECT_EQ(DocSamples(memo), want);
    EXPECT_FALSE(memo.DataChanged);
    EXPECT_EQ(LastWaveDir, files.path());

    // Save As onto its own path asks no replace question.
    answers.push_back({file(q("tone.wav")), 1});
    savInd = 1;
    ASSERT_TRUE(SaveLocal(savInd, slot));
    EXPECT_EQ(SoxRead(file(q("tone.wav"))), want);
}

TEST_F(SaveCommandsTest, ReplaceQuestionAsksAgainOnNoAndCancelsOnCancel)
{
    const int32_t slot = openTone(q("tone.wav"));
    // The other file differs in rate, channels and length from the document, so even a partial
    // overwrite changes its bytes.
    ASSERT_TRUE(SoxTone(file(q("other.wav")), 8000, 1, 100));
    const QByteArray other = ReadAllBytes(file(q("other.wav")));
    Monks[size_t(slot)].FileMemo->DataChanged = true;

    // The answers are used in order. The first dialog names other.wav and No brings the dialog
    // back. The second gives "other", which filter 2 completes to the same other.wav, so the
    // question must come again for the completed name, and Cancel ends the save.
    ScriptedResponder boxes;
    boxes.answer(vbNo);
    boxes.answer(vbCancel);
    answers.push_back({file(q("other.wav")), 1});
    answers.push_back({file(q("other")), 2});
    int32_t savInd = 1;
    EXPECT_FALSE(SaveLocal(savInd, slot));
    EXPECT_EQ(savInd, -1);
    EXPECT_EQ(asked.size(), 2u);
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].text, file(q("other.wav")) + q(" already exists.") + CR + q("Do you want to replace it?"));
    // The low three bits of a message box style hold the set of buttons; the mask drops icon and
    // default-button flags, which this check leaves open.
    EXPECT_EQ(boxes.shown()[0].style & 7, vbYesNoCancel);
    EXPECT_EQ(ReadAllBytes(file(q("other.wav"))), other);
    EXPECT_TRUE(Monks[size_t(slot)].FileMemo->DataChanged);
    EXPECT_EQ(Monks[size_t(slot)].FilePath, file(q("tone.wav")));

    // The hook a closing window calls: a cancelled save keeps it open.
    answers.push_back({file(q("other.wav")), 1});
    boxes.answer(vbCancel);
    // Returning false is what tells the closing window to stay. Were a cancelled save reported as
    // true, the changes would be lost with the window.
    EXPECT_FALSE(EditorHost().SaveOnClose(slot));
}

// Save As onto the file another document window has open is refused as opening it
// would be: that window's work would be replaced by the next save in either.
TEST_F(SaveCommandsTest, SaveAsOntoAFileOpenInAnotherWindowSavesNothing)
{
    // The two documents differ in format and length, so the bytes of first.wav would change if the
    // second were written over it.
    const int32_t first = openTone(q("first.wav"));
    const int32_t second = openTone(q("second.wav"), 8000, 1, 500);
    const QByteArray before = ReadAllBytes(file(q("first.wav")));
    Monks[size_t(second)].FileMemo->DataChanged = true;
    ScriptedResponder boxes;
    boxes.answer(vbOK);
    answers.push_back({file(q("first.wav")), 1});
    int32_t savInd = 1;
    EXPECT_FALSE(SaveLocal(savInd, second));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, FileCommands::AlreadyOpenText(file(q("first.wav"))));
    // One dialog only: this refusal ends the save, unlike a No to the replace question, which
    // brings the dialog back.
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(ReadAllBytes(file(q("first.wav"))), before);
    EXPECT_EQ(Monks[size_t(second)].FilePath, file(q("second.wav")));
    EXPECT_EQ(Monks[size_t(first)].FilePath, file(q("first.wav")));
    EXPECT_TRUE(Monks[size_t(second)].FileMemo->DataChanged);
}

// A name that is this user's link asks about the file it leads to, which is the one
// replaced; another user's link is refused with a box, and the dialog comes again.
TEST_F(SaveCommandsTest, TheReplaceQuestionNamesTheLinksTargetAndAnotherUsersLinkIsRefused)
{
    const int32_t slot = openTone(q("tone.wav"));
    QDir().mkpath(file(q("elsewhere")));
    ASSERT_TRUE(SoxTone(file(q("elsewhere/real.wav")), 8000, 1, 100));
    // The link's target is relative, so it is resolved from the folder the link lies in, not from
    // the current folder of the process.
    ASSERT_EQ(::symlink("elsewhere/real.wav", QFile::encodeName(file(q("link.wav"))).constData()), 0);
    ScriptedResponder boxes;
    boxes.answer(vbYes);
    answers.push_back({file(q("link.wav")), 1});
    int32_t savInd = 1;
    ASSERT_TRUE(SaveLocal(savInd, slot));
    ASSERT_EQ(boxes.shown().size(), 1u);
    // The canonical path is taken because the temporary folder may itself be reached through a
    // link, and the question shows the path with the links resolved.
    const QString real = QFileInfo(file(q("elsewhere/real.wav"))).canonicalFilePath();
    EXPECT_EQ(boxes.shown()[0].text, real + q(" already exists.") + CR + q("Do you want to replace it?"));
    // The link must survive as a link. A save that puts a finished file in place under the typed
    // name would replace the link and leave real.wav with its old contents.
    EXPECT_TRUE(QFileInfo(file(q("link.wav"))).isSymLink());
    EXPECT_EQ(SoxRead(real), DocSamples(*Monks[size_t(slot)].FileMemo));

    // A link of ours at a folder on the way: the question names the file it leads to.
    ASSERT_EQ(::symlink("elsewhere", QFile::encodeName(file(q("folder"))).constData()), 0);
    ASSERT_TRUE(SoxTone(file(q("elsewhere/other.wav")), 8000, 1, 100));
    const QString other = QFileInfo(file(q("elsewhere/other.wav"))).canonicalFilePath();
    boxes.answer(vbYes);
    answers.push_back({file(q("folder/other.wav")), 1});
    savInd = 1;
    ASSERT_TRUE(SaveLocal(savInd, slot));
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[1].text, other + q(" already exists.") + CR + q("Do you want to replace it?"));
    EXPECT_EQ(SoxRead(other), DocSamples(*Monks[size_t(slot)].FileMemo));
    boxes.clear();

    const QString missing = OtherUserMissing();
    // The remaining steps need a second user account to act as. Where that is not to be had they
    // are skipped; the checks on the user's own links above have run by then.
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    SharedFolder shared;
    ASSERT_TRUE(shared.isValid());
    ASSERT_EQ(AsOtherUser(shared.path(), q("import os; os.close(os.open('theirs', os.O_CREAT | os.O_WRONLY, 0o600)); "
                                           "os.symlink('theirs', 'out.wav')")),
              0);
    boxes.answer(vbOK);
    answers.push_back({shared.filePath(q("out.wav")), 1});
    // The list is emptied so that the count of two covers this save alone: the dialog that got the
    // refused name, and the one that follows the box.
    asked.clear();
    savInd = 1;
    EXPECT_FALSE(SaveLocal(savInd, slot)); // the dialog again, cancelled
    EXPECT_EQ(asked.size(), 2u);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, shared.filePath(q("out.wav")) + q(" is a symbolic link of another user (nobody).") + CR
                                         + q("It is not followed, and nothing was written. Please choose another name."));
    EXPECT_EQ(ReadAllBytes(shared.filePath(q("theirs"))), QByteArray());

    // Their link at a folder on the way to a file of ours: refused the same way,
    // the file it leads to untouched.
    ASSERT_EQ(AsOtherUser(shared.path(), q("import os, sys; os.symlink(sys.argv[1], 'd')").replace(q("sys.argv[1]"), QLatin1Char('\'') + file(q("elsewhere")) + QLatin1Char('\''))), 0);
    const QByteArray realBytes = ReadAllBytes(real);
    boxes.answer(vbOK);
    answers.push_back({shared.filePath(q("d/real.wav")), 1});
    savInd = 1;
    EXPECT_FALSE(SaveLocal(savInd, slot));
    ASSERT_EQ(boxes.shown().size(), 2u);
    // The box names the link on the way, d, and not the whole typed path, so the user can see
    // which part of the path was refused.
    EXPECT_EQ(boxes.shown()[1].text, shared.filePath(q("d")) + q(" is a symbolic link of another user (nobody).") + CR
                                         + q("It is not followed, and nothing was written. Please choose another name."));
    EXPECT_EQ(ReadAllBytes(real), realBytes);
    // The side file belongs beside the saved file, so a refused save must not have left one in the
    // folder behind the link either.
    EXPECT_FALSE(QFileInfo::exists(file(q("elsewhere/real.SvBok"))));
    // The path is still the one from the second save, in the form in which it was chosen: the
    // document keeps folder/other.wav, although the question showed the resolved path.
    EXPECT_EQ(Monks[size_t(slot)].FilePath, file(q("folder/other.wav")));
}

TEST_F(SaveCommandsTest, NewDocumentAsksForANameEvenWhenItsDefaultFileExists)
{
    // A file already stands at the path a new document is given. A plain Save that trusted this
    // path would destroy a file the document never came from.
    ASSERT_TRUE(SoxTone(file(q("New.wav")), 8000, 1, 100));
    const QByteArray existing = ReadAllBytes(file(q("New.wav")));
    const int32_t slot = WindowNewFile(0);
    // The menu command further down works on the active document, so the new slot has to be made
    // active by hand.
    ActiveMonkNo = slot;
    ASSERT_EQ(Monks[size_t(slot)].FilePath, file(q("New.wav")));

    // Cancel in the dialog.
    int32_t savInd = 0;
    EXPECT_FALSE(SaveLocal(savInd, slot));
    EXPECT_EQ(savInd, -1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].FileName, q("New.wav"));

    // Accepting the proposed name still asks before replacing the file it never wrote.
    ScriptedResponder boxes;
    boxes.answer(vbCancel);
    answers.push_back({file(q("New.wav")), 1});
    savInd = 0;
    EXPECT_FALSE(SaveLocal(savInd, slot));
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(ReadAllBytes(file(q("New.wav"))), existing);

    // The menu's Save goes the same way, and a fresh name is written.
    answers.push_back({file(q("first")), 1});
    // The name "first" under filter 1 is completed to first.wav. It is a new file, so no question
    // is due and the queued name is enough.
    window->MenuAction(q("Save_Mnu(0)"))->trigger();
    EXPECT_EQ(Monks[size_t(slot)].FilePath, file(q("first.wav")));
    EXPECT_EQ(SoxRead(file(q("first.wav"))), DocSamples(*Monks[size_t(slot)].FileMemo));
    EXPECT_EQ(ReadAllBytes(file(q("New.wav"))), existing);
}

TEST_F(SaveCommandsTest, AnOpenedFileNamedNewWavSavesInPlaceWithoutAsking)
{
    // The name alone does not make a document new: this one came from its file.
    const int32_t slot = openTone(q("New.wav"));
    Touch(slot, 5, 1234);
    int32_t savInd = 0;
    EXPECT_TRUE(SaveLocal(savInd, slot));
    EXPECT_TRUE(asked.empty()) << "no file dialog";
    EXPECT_EQ(SoxRead(file(q("New.wav"))), DocSamples(*Monks[size_t(slot)].FileMemo));
}

TEST_F(SaveCommandsTest, SaveOfADeletedFileAsksForAName)
{
    const int32_t slot = openTone(q("tone.wav"));
    // The document still has its path, but the file behind it is gone. A plain Save must not
    // quietly create it again; it asks for a name, and with no answer queued that dialog is
    // cancelled.
    ASSERT_TRUE(QFile::remove(file(q("tone.wav"))));
    ScriptedResponder boxes;
    boxes.answer(vbOK); // the file is gone from its folder: said once
    int32_t savInd = 0;
    EXPECT_FALSE(SaveLocal(savInd, slot));
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(savInd, -1);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].title, SourceFileWatch::ChangeTitle());
}

// Runs SaveLocal (Save As to target) in a child process under a file-size limit;
// the child's exit code carries the checks (0 all held).
int SaveInChildUnderSizeLimit(int32_t slot, const QString& target, rlim_t limit)
{
    // The child has its own copy of the documents, windows and services. The size limit and the
    // replaced dialogs therefore end with it, and the parent's document stays as it was for the
    // later checks.
    const pid_t pid = fork();
    if (pid == 0) {
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with an error, which is the path to be tested.
        signal(SIGXFSZ, SIG_IGN);
        rlimit rl{limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
        // The parent's scripted boxes are not used here: this one answers OK to any number of
        // boxes and just counts them, as the child can report back only through its exit code.
        struct Boxes : DialogResponder {
            int count = 0;
            int msgBox(const QString&, int, const QString&) override { return ++count, vbOK; }
            std::optional<QString> inputBox(const QString&, const QString&, const QString&) override { return {}; }
        } boxes;
        // The services now point to objects on this stack frame. That holds because the child ends
        // in _exit below and never leaves the block.
        platform::Services().dialogs = &boxes;
        program::Services().answerDialog = [target](CommonDialog& d) {
            d.FileName = target;
            d.FilterIndex = 1;
            return true;
        };
        const QString before = Monks[size_t(slot)].FilePath;
        int32_t savInd = 1;
        // One bit for each broken promise: 1 the save claimed success, 2 the outcome was not -1, 4
        // no box was shown, 8 the change flag was lost, 16 the path changed, 32 the target was
        // left behind. An exit code of 36 therefore means 4 and 32: a partial file and no message.
        int fails = 0;
        fails |= SaveLocal(savInd, slot) ? 1 : 0;
        fails |= savInd == -1 ? 0 : 2;
        fails |= boxes.count >= 1 ? 0 : 4;
        fails |= Monks[size_t(slot)].FileMemo->DataChanged ? 0 : 8;
        fails |= Monks[size_t(slot)].FilePath == before ? 0 : 16;
        fails |= QFileInfo::exists(target) ? 32 : 0;
        // _exit runs no destructors and no exit handlers. An ordinary return or exit would let the
        // child remove the temporary folder and tidy up objects that the parent still uses.
        _exit(fails);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The bits add up to 63 at most, so 128 tells a child that was killed by a signal from one
    // that failed a check.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

TEST_F(SaveCommandsTest, FailedWriteLeavesTheDocumentChangedNamedAndPathedAsBefore)
{
    // 40000 samples in two channels come to 160000 bytes at 16 bits, far beyond the limit of 4096,
    // so the write breaks off in the middle of the data and not at the header.
    const int32_t slot = openTone(q("tone.wav"), 22050, 2, 40000);
    Touch(slot, 10, 99);
    const QByteArray original = ReadAllBytes(file(q("tone.wav")));

    EXPECT_EQ(SaveInChildUnderSizeLimit(slot, file(q("big.wav")), 4096), 0);
    EXPECT_FALSE(QFileInfo::exists(file(q("big.wav"))));
    // The whole folder is compared, so a temporary file left under another name is noticed as well
    // as the target.
    EXPECT_EQ(Entries(files.path()), QStringList{q("tone.wav")});

    // A folder nobody may create files in (not even root).
    const QStringList recent = LastFilesEntries();
    ScriptedResponder boxes;
    boxes.answer(vbOK);
    answers.push_back({q("/proc/sv-save-test.wav"), 1});
    int32_t savInd = 1;
    EXPECT_FALSE(SaveLocal(savInd, slot));
    EXPECT_EQ(savInd, -1);
    EXPECT_EQ(boxes.shown().size(), 1u);
    // After a failure the document must look as if the save had never been tried: still changed,
    // with its old name, path and title, and with the refused path absent from the recent files.
    const MonkRecord& r = Monks[size_t(slot)];
    EXPECT_TRUE(r.FileMemo->DataChanged);
    EXPECT_EQ(r.FilePath, file(q("tone.wav")));
    EXPECT_EQ(r.FileName, q("tone.wav"));
    EXPECT_EQ(r.EditorFrm->windowTitle(), q("tone.wav"));
    EXPECT_EQ(LastFilesEntries(), recent);
    EXPECT_EQ(ReadAllBytes(file(q("tone.wav"))), original);

    // Closing treats the failure as a cancel.
    boxes.answer(vbOK);
    answers.push_back({q("/proc/sv-save-test.wav"), 1});
    EXPECT_FALSE(EditorHost().SaveOnClose(slot));
}

TEST_F(SaveCommandsTest, SideFileWriterGetsTheSideFileNameOfTheSavedPath)
{
    const int32_t slot = openTone(q("tone.wav"));
    std::vector<QString> sideFiles;
    // The hook stands in for the writer of the side file and notes each name it is given, so the
    // test can tell both the name and whether it was called at all.
    programServices->saveTimeLine = [&](const QString& side, int32_t s) {
        EXPECT_EQ(s, slot);
        sideFiles.push_back(side);
        return true;
    };
    // Marked as changed so that the check after the save means something: once the hook reports
    // success, the flag has to be cleared.
    Monks[size_t(slot)].Bookmarks.Changed = true;
    ScriptedResponder boxes;
    boxes.answer(vbNo);
    answers.push_back({file(q("clip.au")), 1});
    int32_t savInd = 1;
    ASSERT_TRUE(SaveLocal(savInd, slot));
    // The side file takes the saved name with its ending exchanged, so clip.au gives clip.SvBok.
    // It follows the new name and not tone.wav, from which the document was opened.
    EXPECT_EQ(sideFiles, std::vector<QString>{file(q("clip.SvBok"))});
    EXPECT_FALSE(Monks[size_t(slot)].Bookmarks.Changed);

    // A failed writer writes no side file.
    boxes.answer(vbOK);
    answers.push_back({q("/proc/sv-save-test.wav"), 1});
    savInd = 1;
    EXPECT_FALSE(SaveLocal(savInd, slot));
    // The count stays at one: the side file is written after the sound has been saved, so a failed
    // save must not reach the hook.
    EXPECT_EQ(sideFiles.size(), 1u);
}

// --- Save Selected Part ---

TEST_F(SaveCommandsTest, SaveSelectedWritesExactlyTheSelectionAndAsksBeforeReplacing)
{
    const int32_t slot = openTone(q("tone.wav"));
    MonkRecord& r = Monks[size_t(slot)];
    FileMemoClass& memo = *r.FileMemo;
    // Positions count from 1 and both ends belong to the selection, so 101 to 600 is 500 samples
    // per channel.
    r.SelFrom = 101;
    r.SelTo = 600;

    // In workChn 0 stands for both channels, and 1 or 2 for that channel alone. The first row sets
    // a channel too, which must be ignored while both are selected. The number also goes into the
    // file name, so no row meets an existing file.
    const struct {
        bool both;
        int16_t chan;
        int channels;
        int32_t workChn;
    } cases[] = {{true, 1, 2, 0}, {false, 2, 1, 2}, {false, 1, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.workChn);
        r.SelBothChan = c.both;
        r.SelChan = c.chan;
        const QString name = q("part%1").arg(c.workChn);
        answers.push_back({file(name), 2});
        window->MenuAction(q("Save_Selected_Mnu"))->trigger();
        const QString path = file(name + q(".wav"));
        EXPECT_EQ(SoxInfo(path, "-c"), QString::number(c.channels));
        EXPECT_EQ(SoxRead(path), DocSamples(memo, 101, 600, c.workChn));
    }
    EXPECT_EQ(asked.back().DialogTitle, q("Select file name to to save selected"));
    EXPECT_EQ(asked.back().QtFilters().size(), 6);
    EXPECT_EQ(LastSaveDir, files.path());
    // Saving a part is not saving the document: neither its change flag nor its path may move,
    // whichever part was written.
    EXPECT_FALSE(memo.DataChanged);
    EXPECT_EQ(r.FilePath, file(q("tone.wav")));

    // An existing target: No asks again, Cancel leaves it; Yes replaces it.
    r.SelBothChan = true;
    const QByteArray before = ReadAllBytes(file(q("part0.wav")));
    r.SelFrom = 1;
    r.SelTo = 50;
    ScriptedResponder boxes;
    boxes.answer(vbNo);
    boxes.answer(vbCancel);
    answers.push_back({file(q("part0.wav")), 1});
    answers.push_back({file(q("part0")), 1});
    const size_t dialogs = asked.size();
    Save_Selected_Mnu_Click();
    // Two more dialogs and two boxes: No led back to the dialog, where part0 was completed to the
    // same existing file, and Cancel ended it.
    EXPECT_EQ(asked.size(), dialogs + 2);
    EXPECT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(ReadAllBytes(file(q("part0.wav"))), before);

    boxes.answer(vbYes);
    answers.push_back({file(q("part0.wav")), 1});
    Save_Selected_Mnu_Click();
    EXPECT_EQ(SoxRead(file(q("part0.wav"))), DocSamples(memo, 1, 50, 0));
}

TEST_F(SaveCommandsTest, SaveSelectedTakesTheRangeTheSelectionStepGives)
{
    const int32_t slot = openTone(q("tone.wav"));
    MonkRecord& r = Monks[size_t(slot)];
    r.SelBothChan = true;
    // Equal ends mark a position and not a range, so the command goes through the confirmation
    // step before it asks for a file name.
    r.SelFrom = r.SelTo = 7;
    QString caption;
    // The handler is set up before the command, because the command does not return until the
    // modal window is closed.
    OnModal<SelConfFrm>(window.get(), [&](SelConfFrm* d) {
        caption = d->windowTitle();
        d->findChild<QRadioButton*>(q("TwoOneOpn(3)"))->setChecked(true);
        d->findChild<QPushButton*>(q("OkBtn"))->click();
    });
    answers.push_back({file(q("clip")), 4});
    ScriptedResponder boxes;
    boxes.answer(vbNo);
    Save_Selected_Mnu_Click();
    EXPECT_EQ(caption, q(" Confirm Selection [Save Selected]"));
    // The choice made in the step decides what is written: with the third option the range 7 to 7
    // is saved, one sample from each channel.
    EXPECT_EQ(SoxRead(file(q("clip.au"))), DocSamples(*Monks[size_t(slot)].FileMemo, 7, 7, 0));

    // Cancel in the step: no file dialog.
    r.SelFrom = r.SelTo = 0;
    OnModal<SelConfFrm>(window.get(), [](SelConfFrm* d) { d->findChild<QPushButton*>(q("CancelBtn"))->click(); });
    const size_t dialogs = asked.size();
    Save_Selected_Mnu_Click();
    EXPECT_EQ(asked.size(), dialogs);
}

// --- Save Bookmarked Parts ---

class BookmarkPartsTest : public SaveCommandsTest {
protected:
    // Answers the bookmark dialog once it is shown: does what the test asks of it,
    // then presses the button named.
    void answerDialog(std::function<void(BokMrkSavFrm&)> act, const char* button = "OkBtn")
    {
        // Call this before the command that opens the dialog. The timer fires in the dialog's own
        // event loop, when the command is already waiting in it. The action and the button name
        // are captured by value, since this function has returned by then.
        QTimer::singleShot(0, [this, act, button] {
            auto* form = qobject_cast<BokMrkSavFrm*>(QApplication::activeModalWidget());
            if (!form) {
                ADD_FAILURE() << "the bookmark dialog is not shown";
                return;
            }
            // The prefix is read before the test's action runs, so it holds what the dialog
            // offered and not what the test typed.
            seenPrefix = form->findChild<QLineEdit*>(q("PrefixTxt"))->text();
            act(*form);
            form->findChild<QPushButton*>(q(button))->click();
        });
    }
    void addBookmark(int32_t slot, const char* name, int32_t from, int32_t to)
    {
        BookmarkRec b;
        b.Name = q(name);
        b.MarkFrom = from;
        b.MarkTo = to;
        // Equal ends are stored as a single mark (1), different ends as a range (2); the parts
        // test below uses both kinds.
        b.MarkType = from == to ? 1 : 2;
        Monks[size_t(slot)].Bookmarks.Append(b);
    }
    QString seenPrefix;
};

TEST_F(BookmarkPartsTest, EachBookmarkGoesToOneFileInsideTheChosenFolder)
{
    const int32_t slot = openTone(q("Talk.WAV"));
    FileMemoClass& memo = *Monks[size_t(slot)].FileMemo;
    // Each file name is the document's name without its ending, the bookmark's name as one path
    // component, then .wav. Traced for "..": Talk, then "_.", then .wav gives Talk_..wav. The row
    // from 301 to 301 is a single mark and yields one sample per channel.
    const struct {
        const char* name;
        int32_t from, to;
        const char* file;
    } marks[] = {
        {"Intro", 1, 100, "TalkIntro.wav"},
        {"../../escape", 200, 300, "Talk_.__._escape.wav"},
        {"a/b", 301, 301, "Talka_b.wav"},
        {"..", 400, 450, "Talk_..wav"},
        {"tab\tnl\n", 500, 520, "Talktab_nl_.wav"},
    };
    for (const auto& m : marks)
        addBookmark(slot, m.name, m.from, m.to);
    // A folder within reach and a listing of the folder above show where files would land if a
    // slash or a parent step in a bookmark name still worked as part of a path.
    QDir(files.path()).mkdir(q("sub"));
    const QStringList above = Entries(QFileInfo(files.path()).path());

    ScriptedResponder boxes;
    boxes.answer(vbOK);
    answerDialog([](BokMrkSavFrm&) {});
    window->MenuAction(q("Save_Bookmark_Mnu"))->trigger();

    EXPECT_EQ(seenPrefix, file(q("Talk.WAV")));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, q("5 part files are saved"));
    QStringList want{q("Talk.WAV"), q("sub")};
    for (const auto& m : marks)
        want << q(m.file);
    want.sort();
    // Comparing the full listing proves more than looking for the five files: a stray or temporary
    // file would fail it too.
    EXPECT_EQ(Entries(files.path()), want);
    EXPECT_TRUE(Entries(file(q("sub"))).isEmpty());
    EXPECT_EQ(Entries(QFileInfo(files.path()).path()), above);
    for (const auto& m : marks)
        EXPECT_EQ(SoxRead(file(q(m.file))), DocSamples(memo, m.from, m.to, 0)) << m.file;
    EXPECT_FALSE(memo.DataChanged);
    EXPECT_EQ(Monks[size_t(slot)].FilePath, file(q("Talk.WAV")));
}

TEST_F(BookmarkPartsTest, ReportCountsOnlyTheFilesWrittenAndNamesTheOthers)
{
    // One channel of 3000 samples, so the bookmark from 2900 to 3100 runs past the end, while its
    // start is still inside.
    const int32_t slot = openTone(q("talk.wav"), 22050, 1);
    addBookmark(slot, "good", 1, 10);
    addBookmark(slot, "past end", 2900, 3100);
    addBookmark(slot, "unchecked", 1, 5);
    // 300 characters are more than the 255 bytes that common Linux file systems allow for one
    // name, so this part fails when its file is created and not in the range check.
    addBookmark(slot, std::string(300, 'n').c_str(), 1, 5);

    ScriptedResponder boxes;
    boxes.answer(vbOK); // the writer's range message
    boxes.answer(vbOK); // the writer's message for the over-long name
    boxes.answer(vbOK); // the report
    answerDialog([](BokMrkSavFrm& f) {
        auto* list = f.findChild<QWidget*>(q("BokMrkLst"));
        ASSERT_TRUE(list);
        ASSERT_TRUE(f.RowChecked(2));
        // Rows count from 0, so row 2 is the third bookmark. It is found checked first, because
        // the dialog starts with its rows ticked.
        static_cast<QListWidget*>(list)->item(2)->setCheckState(Qt::Unchecked);
    });
    Save_Bookmark_Mnu_Click();
    ASSERT_EQ(boxes.shown().size(), 3u);
    const QString report = boxes.shown().back().text;
    EXPECT_TRUE(report.startsWith(q("One file saved"))) << report.toStdString();
    EXPECT_TRUE(report.contains(file(q("talkpast end.wav"))));
    EXPECT_TRUE(report.contains(q("nnnnn")));
    EXPECT_FALSE(report.contains(q("good")));
    // A bookmark the user unticked was not tried, so it counts neither as saved nor as failed and
    // must not be named in the report.
    EXPECT_FALSE(report.contains(q("unchecked")));
    EXPECT_TRUE(QFileInfo::exists(file(q("talkgood.wav"))));
    EXPECT_FALSE(QFileInfo::exists(file(q("talkunchecked.wav"))));
}

// Bookmark > Add - Enter Value on a view of the whole file, taken as offered, saves
// as a part holding the whole file.
TEST_F(BookmarkPartsTest, AnEnterValueBookmarkOfTheWholeViewSavesTheWholeFile)
{
    const int32_t slot = openTone(q("talk.wav"), 22050, 1);
    InstallBookmarkCommands(*window);
    MonkRecord& rec = Monks[size_t(slot)];
    FileMemoClass& memo = *rec.FileMemo;
    // The view covers samples 1 to 3000. The offered end must be 3000, the last sample: start plus
    // length would give 3001, one past the end, and the writer would refuse the part.
    rec.ViewFrom = 1;
    rec.ViewLen = memo.WavWaveINos;
    QObject context;
    OnModal<BokMrkEdtFrm>(&context, [](BokMrkEdtFrm* d) { d->findChild<QPushButton*>(q("OkBtn"))->click(); });
    window->MenuAction(q("Bookmark_Add_Mnu(3)"))->trigger();
    ASSERT_EQ(rec.Bookmarks.Count, 1);

    ScriptedResponder boxes;
    boxes.answer(vbOK);
    answerDialog([](BokMrkSavFrm&) {});
    window->MenuAction(q("Save_Bookmark_Mnu"))->trigger();
    EXPECT_EQ(boxes.texts(), q("One file saved"));
    EXPECT_EQ(SoxRead(file(q("talkNew-1.wav"))), DocSamples(memo, 1, memo.WavWaveINos, 0));
}

TEST_F(BookmarkPartsTest, APrefixWithoutAFolderGoesBesideTheDocument)
{
    const int32_t slot = openTone(q("talk.wav"), 22050, 1);
    addBookmark(slot, "One", 1, 10);
    addBookmark(slot, "Two", 11, 30);
    QTemporaryDir elsewhere;
    const QString cwd = QDir::currentPath();
    // The current folder is moved away from the document's, so a prefix without a folder that was
    // resolved against it would leave its files in the wrong place, where the listing below finds
    // them.
    QDir::setCurrent(elsewhere.path());

    ScriptedResponder boxes;
    boxes.answer(vbOK);
    // The blanks around the prefix are dropped, and .Mp3 is recognised whatever its case: it
    // selects the format, and the parts end in .mp3.
    answerDialog([](BokMrkSavFrm& f) { f.findChild<QLineEdit*>(q("PrefixTxt"))->setText(q("  take.Mp3  ")); });
    mp3.calls = 0;
    Save_Bookmark_Mnu_Click();
    // Restored before the checks, so that a failure does not leave later tests in a folder that is
    // deleted when this test ends.
    QDir::setCurrent(cwd);

    EXPECT_EQ(boxes.texts(), q("2 part files are saved"));
    EXPECT_TRUE(Entries(elsewhere.path()).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(file(q("takeOne.mp3"))));
    EXPECT_TRUE(QFileInfo::exists(file(q("takeTwo.mp3"))));
    EXPECT_EQ(mp3.calls, 2);
}

TEST_F(BookmarkPartsTest, NothingCheckedCancelOrNoBookmarksWriteNothing)
{
    const int32_t slot = openTone(q("talk.wav"), 22050, 1);
    {
        ScriptedResponder boxes;
        boxes.answer(vbOK);
        // With no bookmarks the command stops at a message and opens no dialog, so no dialog
        // answer is prepared here.
        Save_Bookmark_Mnu_Click();
        EXPECT_EQ(boxes.texts(), q("No bookmark found") + CR + q("Please add few bookmarks before using this command"));
    }
    addBookmark(slot, "A", 1, 10);
    addBookmark(slot, "B", 1, 10);
    addBookmark(slot, "C", 1, 10);
    {
        ScriptedResponder boxes;
        boxes.answer(vbOK);
        answerDialog([](BokMrkSavFrm& f) {
            EXPECT_TRUE(f.RowChecked(0) && f.RowChecked(1) && f.RowChecked(2));
            // This button unticks the rows. OK with nothing ticked still ends in a report, unlike
            // Cancel in the next block, which must show no box at all.
            f.findChild<QPushButton*>(q("SelectBtn(1)"))->click();
        });
        Save_Bookmark_Mnu_Click();
        EXPECT_EQ(boxes.texts(), q("No file is saved"));
    }
    {
        ScriptedResponder boxes;
        answerDialog([](BokMrkSavFrm&) {}, "CancelBtn");
        Save_Bookmark_Mnu_Click();
        EXPECT_TRUE(boxes.shown().empty());
    }
    EXPECT_EQ(Entries(files.path()), QStringList{q("talk.wav")});
}

TEST_F(BookmarkPartsTest, BrowseSetsThePrefixThroughTheMainWindowsDialog)
{
    const int32_t slot = openTone(q("talk.wav"), 22050, 1);
    addBookmark(slot, "A", 1, 10);
    BokMrkSavFrm form(window.get());
    form.UpdateForm();
    // The same form is used for all rows, so the prefix carries over: the row without an answer
    // expects what the row before it left. The last row shows the rule for part names at work,
    // where a foreign ending is kept and .wav is added.
    const struct {
        std::optional<Answer> answer;
        const char* prefix;
    } cases[] = {
        {Answer{q("/x/song"), 3}, "/x/song.mp3"},
        {Answer{q("/x/song.au"), 4}, "/x/song.au"},
        {std::nullopt, "/x/song.au"}, // Cancel keeps the prefix
        {Answer{q("/x/take1.txt"), 6}, "/x/take1.txt.wav"},
    };
    for (const auto& c : cases) {
        if (c.answer)
            answers.push_back(*c.answer);
        form.findChild<QPushButton*>(q("BrowseBtn"))->click();
        EXPECT_EQ(form.PrefixText(), q(c.prefix));
    }
    EXPECT_EQ(asked.front().DialogTitle, q("Select a wave file name as a prefix name to save"));
    // The first request is the one to check, since it was made before any row had changed the
    // prefix: it offers the document's full path.
    EXPECT_EQ(asked.front().FileName, file(q("talk.wav")));
    EXPECT_EQ(asked.front().InitDir, LastWaveDir);
}

// --- Export to Wma ---

TEST_F(SaveCommandsTest, ExportToWmaWritesWmav2AndLeavesTheDocumentAlone)
{
    // The dot inside the name matters: the proposed export name may exchange only the last ending,
    // giving take.1.wma and not take.wma.
    const int32_t slot = openTone(q("take.1.wav"), 44100, 2, 44100);
    Touch(slot, 5, 1);
    const QString before = LastWaveDir;
    const QStringList recent = LastFilesEntries();
    // A name with another ending is completed and not changed, so the export goes to song.mp3.wma.
    answers.push_back({file(q("song.mp3")), 1});
    window->MenuAction(q("ExportWma_Mnu"))->trigger();

    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].FileName, file(q("take.1.wma")));
    EXPECT_TRUE(asked[0].Flags & OverwritePromptFlag);
    EXPECT_EQ(asked[0].DialogTitle, q("Choose a Windows media file name to export to"));
    const QString out = file(q("song.mp3.wma"));
    QByteArray probe;
    // The file: prefix keeps ffprobe from taking a colon in the path for the end of a protocol
    // name, and nw=1 leaves out the section marks, so that plain key=value lines remain to be
    // searched.
    ASSERT_TRUE(RunTool(q("ffprobe"), {q("-v"), q("error"), q("-show_entries"), q("stream=codec_name,channels"),
                                       q("-of"), q("default=nw=1"), q("file:") + out},
                        &probe));
    EXPECT_TRUE(probe.contains("codec_name=wmav2")) << probe.constData();
    EXPECT_TRUE(probe.contains("channels=2"));
    const MonkRecord& r = Monks[size_t(slot)];
    // An export is a copy and not a save. The document must still count as changed, or closing it
    // would drop the edit without a question.
    EXPECT_TRUE(r.FileMemo->DataChanged);
    EXPECT_EQ(r.FilePath, file(q("take.1.wav")));
    EXPECT_EQ(LastWaveDir, before);
    EXPECT_EQ(LastFilesEntries(), recent);
}

TEST_F(SaveCommandsTest, ExportToWmaRefusesFormatsTheEncoderLacks)
{
    // The rate limits depend on the channels: 48000 Hz is refused in mono and 11025 Hz in stereo,
    // while each passes the other way round; 12000 Hz is not on the list. The 8-bit row shows that
    // the sample size is no reason to refuse.
    const struct {
        int32_t channels, rate, bits;
        bool refused;
    } cases[] = {
        {1, 48000, 16, true}, {2, 11025, 16, true}, {2, 12000, 16, true},
        {2, 48000, 16, false}, {1, 11025, 16, false}, {1, 22050, 8, false},
    };
    const int32_t slot = WindowNewFile(0);
    ActiveMonkNo = slot;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        FileMemoClass& m = *Monks[size_t(slot)].FileMemo;
        m.WavFmtChannel = c.channels;
        m.WavFmtFreq = c.rate;
        m.WavFmtBits = c.bits;
        ScriptedResponder boxes;
        if (c.refused)
            boxes.answer(vbOK);
        asked.clear();
        ExportWma_Mnu_Click(); // an accepted format reaches the dialog, cancelled here
        // A refused format must be turned away before the file dialog, so that the user does not
        // choose a name in vain.
        EXPECT_EQ(asked.size(), c.refused ? 0u : 1u);
        if (c.refused)
            EXPECT_EQ(boxes.texts(), q("Only these formats are supported for exporting to Wma with wmaenc, which uses ffmpeg") + CR
                                         + q("44100Hz, 32000Hz, 22050Hz, 16000Hz, 8000Hz,") + CR
                                         + q("48000Hz (stereo only) and 11025Hz (mono only)") + CR
                                         + q("Please change the format to one of these and try again."));
        else
            EXPECT_TRUE(asked[0].FileName.isEmpty()); // never written: no name proposed
    }
}

// --- Display menu ---

class DisplayCommandsTest : public SaveCommandsTest {
protected:
    // A slot shown by a counting window (owned here, not by the document area).
    int32_t addCountingSlot(int32_t rate = 44100)
    {
        const int32_t n = MonkAppend();
        MonkRecord& r = Monks[size_t(n)];
        r.SlotFree = false;
        r.FileMemo = std::make_shared<FileMemoClass>();
        r.FileMemo->WavFmtFreq = rate;
        // The window is held by pointer, so its address stays the same when the list grows and the
        // raw pointer kept in the record remains good.
        windows.push_back(std::make_unique<CountingWindow>());
        windows.back()->ThisMonkNo = n;
        r.EditorFrm = windows.back().get();
        return n;
    }
    void TearDown() override
    {
        // The records hold raw pointers to these windows, so the slots are freed and the pointers
        // cleared before the windows are destroyed. The base class tears down last and then finds
        // no slot that leads to a dead window.
        for (int32_t n : MonksInUse()) {
            Monks[size_t(n)].SlotFree = true;
            Monks[size_t(n)].EditorFrm = nullptr;
        }
        windows.clear();
        SaveCommandsTest::TearDown();
    }
    QAction* action(const char* name) { return window->MenuAction(q(name)); }
    std::vector<std::unique_ptr<CountingWindow>> windows;
};

TEST_F(DisplayCommandsTest, TimeOrSamplesIsStoredAndEveryWindowRewritesItsLabels)
{
    const int32_t a = addCountingSlot();
    addCountingSlot();
    const int32_t c = addCountingSlot();
    Monks[size_t(a)].SlotFree = true; // a free slot is left alone
    for (int index : {1, 0}) {
        SCOPED_TRACE(index);
        action(index ? "DisplayToggleMnu(1)" : "DisplayToggleMnu(0)")->trigger();
        EXPECT_EQ(ShowHhmmss, index == 1);
        // The default "x" matches neither value, so a setting that was never stored fails the
        // check instead of passing by chance.
        EXPECT_EQ(SettingRead(q("General"), q("ShowHhmmss"), q("x")), QString::number(index));
        EXPECT_EQ(action("DisplayToggleMnu(1)")->isChecked(), index == 1);
        EXPECT_EQ(action("DisplayToggleMnu(0)")->isChecked(), index == 0);
    }
    // One refresh for each of the two switches in the windows in use, and none in the window whose
    // slot was marked free.
    EXPECT_EQ(windows[0]->refreshes, 0);
    EXPECT_EQ(windows[1]->refreshes, 2);
    EXPECT_EQ(windows[2]->refreshes, 2);
    // Put back in use so that the tear-down finds this slot as well and clears its window pointer.
    Monks[size_t(a)].SlotFree = false;
    (void)c;
}

TEST_F(DisplayCommandsTest, HeightDisplayAndTheDbReference)
{
    // The leading number is read, rounded and held between 20 and 100. "abc" reads as 0 and ends
    // at 20. Halves go to the even neighbour: 45.5 gives 46, 44.5 gives 44. Cancel and an empty
    // answer keep the value from the row before, so the order of the rows matters.
    const struct {
        const char* answer; // nullptr: Cancel
        int32_t stored;
    } cases[] = {{"150", 100}, {"5", 20}, {"abc", 20}, {"45.5", 46}, {"44.5", 44}, {" 60dB", 60}, {nullptr, 60},
                 {"", 60},     {"1e99", 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer ? c.answer : "cancel");
        DisplayYHeightOption = 0;
        ScriptedResponder boxes;
        if (c.answer)
            boxes.answerInput(q(c.answer));
        else
            boxes.cancelInput();
        const int32_t before = DisplayYHeightDbVal;
        action("HeightDisplayToggleMnu(2)")->trigger();
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, q("Please enter maximum DB value as a reference") + CR
                                             + q("Normally you can use 100"));
        EXPECT_EQ(boxes.shown()[0].defaultText, QString::number(before));
        // The display mode changes even when the question is cancelled; only the reference value
        // is left as it was.
        EXPECT_EQ(DisplayYHeightOption, 2);
        EXPECT_EQ(SettingRead(q("General"), q("DisplayYHeightOption"), q("x")), q("2"));
        EXPECT_EQ(DisplayYHeightDbVal, c.stored);
        // Dividing by ln 10 once lets a natural logarithm be scaled with a single multiplication.
        // For a reference of 100 the factor is about 43.43, and 43.43 times ln 10 gives 100 again.
        EXPECT_DOUBLE_EQ(DbValPerLn10, c.stored / std::log(10.0));
        EXPECT_EQ(SettingRead(q("General"), q("DisplayYHeightDbVal"), q("x")), QString::number(c.stored));
    }
    ScriptedResponder none;
    action("HeightDisplayToggleMnu(1)")->trigger();
    EXPECT_EQ(DisplayYHeightOption, 1);
    EXPECT_EQ(SettingRead(q("General"), q("DisplayYHeightOption"), q("x")), q("1"));
}

TEST_F(DisplayCommandsTest, RightClickOnAPositionLabelOpensTheHeightMenu)
{
    QMenu* menu = window->SubMenu(q("HeightDisplayToggleMotherMnu"));
    DisplayYHeightOption = 1;
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        auto* label = window->findChild<QLabel*>(q("DisplayPosLbl(%1)").arg(i));
        ASSERT_TRUE(label);
        // The left button comes first, with the menu closed, and must leave it closed. The menu is
        // hidden after each press so that the next check does not see one still open.
        for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)), button,
                              button, Qt::NoModifier);
            QApplication::sendEvent(label, &press);
            EXPECT_EQ(menu->isVisible(), button == Qt::RightButton);
            menu->hide();
        }
        EXPECT_TRUE(action("HeightDisplayToggleMnu(1)")->isChecked());
        EXPECT_FALSE(action("HeightDisplayToggleMnu(0)")->isChecked());
        EXPECT_FALSE(action("HeightDisplayToggleMnu(2)")->isChecked());
    }
}

TEST_F(DisplayCommandsTest, EnterValueGoesToTheActiveWindowForTheLabelRightClicked)
{
    addCountingSlot();
    ActiveMonkNo = addCountingSlot();
    // The label numbers split into two groups of three: 0 to 2 arrive as S with 0 to 2, and 3 to 5
    // as V with 0 to 2, so 4 becomes V 1. The values 6 and -1 lie outside and must reach no
    // window.
    for (int32_t clicked : {0, 1, 2, 3, 4, 5, 6, -1}) {
        DisplayLblClicked = clicked;
        action("DisplayEnterValMnu")->trigger();
    }
    EXPECT_TRUE(windows[0]->entered.empty());
    EXPECT_EQ(windows[1]->entered, (std::vector<std::pair<char, int32_t>>{
                                       {'S', 0}, {'S', 1}, {'S', 2}, {'V', 0}, {'V', 1}, {'V', 2}}));
}

TEST_F(DisplayCommandsTest, DrawNeedsAtMostOneSecondInViewAndDrawDoneAlwaysSelects)
{
    ActiveMonkNo = addCountingSlot(44100);
    MonkRecord& r = Monks[size_t(ActiveMonkNo)];
    // A temporary mode is set beforehand to tell the two outcomes apart: a refused Draw leaves it
    // at 8, an accepted one clears it to 0.
    r.MouseModeTemp = 8;
    {
        ScriptedResponder boxes;
        boxes.answer(vbOK);
        // One sample more than a second at 44100 Hz. The view of exactly 44100 further down is
        // accepted, so the two values pin the limit from both sides.
        r.ViewLen = 44101;
        action("Draw_Mnu(1)")->trigger();
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].title, q("Draw with mouse failed"));
        EXPECT_EQ(boxes.shown()[0].text, q("Zoom in (+) to draw with mouse.") + CR + q("View less than one second duration")
                                             + CR + q("on screen and try again to draw") + CR + CR
                                             + q("It is better to draw viewing 1:1"));
        EXPECT_EQ(r.MouseMode, 0);
        EXPECT_EQ(r.MouseModeTemp, 8);
    }
    r.ViewLen = 44100;
    action("Draw_Mnu(1)")->trigger();
    EXPECT_EQ(r.MouseMode, 7);
    EXPECT_EQ(r.MouseModeTemp, 0);
    // The two menu items take turns: while drawing is on, only Draw Done can be chosen, and the
    // window's timer runs for as long as the mode lasts.
    EXPECT_FALSE(action("Draw_Mnu(1)")->isEnabled());
    EXPECT_TRUE(action("Draw_Mnu(2)")->isEnabled());
    EXPECT_TRUE(windows[0]->DrawBtnEnblTimer()->isActive());

    action("Draw_Mnu(2)")->trigger();
    EXPECT_EQ(r.MouseMode, 0);
    EXPECT_FALSE(windows[0]->DrawBtnEnblTimer()->isActive());
    EXPECT_TRUE(action("Draw_Mnu(1)")->isEnabled());
    EXPECT_FALSE(action("Draw_Mnu(2)")->isEnabled());

    // Draw Done without draw mode, and Pan.
    r.MouseMode = 3;
    // Draw Done is disabled outside draw mode, and triggering a disabled action does nothing. The
    // handler is therefore called directly, to show that it resets any mouse mode, here 3, and not
    // just the drawing one.
    DisplayCommands* commands = window->findChild<DisplayCommands*>();
    ASSERT_TRUE(commands);
    commands->Draw_Mnu_Click(2);
    EXPECT_EQ(r.MouseMode, 0);
    action("Pan_Mnu")->trigger();
    EXPECT_EQ(r.MouseModeTemp, 8);
}

} // namespace
