// What Save and Save As do to the user's own files: a document decoded on open is
// never written over its file as 16-bit PCM without a word, a read-only file is not
// replaced without asking and keeps its mode, and names up to the file system's
// limit save with their side files. Files are made by sox and read back by sox.

#include "SaveFixture.h"

#include "bookmarks/OpenSaveBookClass.h"
#include "document/BookmarkSideFile.h"

#include "../support/LongNames.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

bool Sox(const QStringList& args) { return RunTool(q("sox"), QStringList{q("-D"), q("-R"), q("-n")} + args); }

mode_t ModeOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

QString DecodedWarning(const QString& path)
{
    return path + q(" was decoded when it was opened.") + CR
        + q("It will be written as 16-bit PCM, and its original format will be lost.") + CR
        + q("Do you want to replace it?");
}

QString ReadOnlyWarning(const QString& path) { return path + q(" is read-only.") + CR + q("Do you want to replace it?"); }

class SaveSafetyTest : public SaveCommandsTest {
protected:
    int32_t open(const QString& name)
    {
        const int32_t slot = WindowNewFile(0);
        EXPECT_TRUE(WindowOpenFile(files.path(), name, slot));
        ActiveMonkNo = slot;
        return slot;
    }
    FileMemoClass& memo(int32_t slot) { return *Monks[size_t(slot)].FileMemo; }
};

// A WAV the editor decodes (its layout is not one it reads in place) holds more than
// the 16-bit PCM a save writes: Save asks for a name like a new document's, and
// writing over the file it came from asks first. Files read in place save as before.
TEST_F(SaveSafetyTest, DecodedDocumentsAskForANameAndBeforeReplacingTheirFile)
{
    const struct {
        const char* what;
        QStringList sox;
        bool decoded;
    } cases[] = {
        {"24-bit extensible, 96 kHz", {q("-b"), q("24"), q("-r"), q("96000"), q("-c"), q("2")}, true},
        {"32-bit float", {q("-e"), q("floating-point"), q("-b"), q("32"), q("-r"), q("44100"), q("-c"), q("2")}, true},
        {"32-bit integer", {q("-e"), q("signed-integer"), q("-b"), q("32"), q("-r"), q("48000"), q("-c"), q("1")}, true},
        {"u-law", {q("-e"), q("u-law"), q("-b"), q("8"), q("-r"), q("8000"), q("-c"), q("1")}, true},
        {"16-bit PCM, read in place", {q("-b"), q("16"), q("-r"), q("22050"), q("-c"), q("2")}, false},
        {"8-bit PCM, read in place", {q("-e"), q("unsigned-integer"), q("-b"), q("8"), q("-r"), q("11025"), q("-c"), q("1")},
         false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QString::number(++n) + q("-take.wav");
        const QString path = file(name);
        ASSERT_TRUE(Sox(c.sox + QStringList{path, q("synth"), q("0.2"), q("sine"), q("440")}));
        const QByteArray original = ReadAllBytes(path);
        const int32_t slot = open(name);
        Touch(slot, 100, 77); // within 8 bits
        asked.clear();
        ScriptedResponder boxes;

        if (!c.decoded) {
            window->MenuAction(q("Save_Mnu(0)"))->trigger();
            EXPECT_TRUE(asked.empty());
            EXPECT_TRUE(boxes.shown().empty());
            EXPECT_FALSE(memo(slot).DataChanged);
            // sox reads 8-bit samples scaled to 16 bits.
            Samples want = DocSamples(memo(slot));
            if (memo(slot).WavFmtBits == 8)
                for (int16_t& v : want)
                    v = int16_t(v * 256);
            EXPECT_EQ(SoxRead(path), want);
            continue;
        }

        // Save asks for a name, proposing the file's own; Cancel writes nothing.
        window->MenuAction(q("Save_Mnu(0)"))->trigger();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].FileName, name);
        EXPECT_TRUE(boxes.shown().empty());

        // Its own file: asked, saying what it becomes. No shows the dialog again.
        answers = {{path, 1}, {path, 1}};
        boxes.answer(vbNo);
        boxes.answer(vbCancel);
        int32_t savInd = 0;
        EXPECT_FALSE(SaveLocal(savInd, slot));
        EXPECT_EQ(savInd, -1);
        EXPECT_EQ(asked.size(), 3u);
        ASSERT_EQ(boxes.shown().size(), 2u);
        EXPECT_EQ(boxes.shown()[0].text, DecodedWarning(path));
        EXPECT_EQ(boxes.shown()[0].style & 7, vbYesNoCancel);
        EXPECT_EQ(ReadAllBytes(path), original);
        EXPECT_TRUE(memo(slot).DataChanged);

        // Save As onto its own path asks the same.
        answers = {{path, 1}};
        boxes.answer(vbCancel);
        savInd = 1;
        EXPECT_FALSE(SaveLocal(savInd, slot));
        ASSERT_EQ(boxes.shown().size(), 3u);
        EXPECT_EQ(boxes.shown()[2].text, DecodedWarning(path));
        EXPECT_EQ(ReadAllBytes(path), original);

        // Another name takes no question; the original stays as it was.
        const QString copy = file(QString::number(n) + q("-copy.wav"));
        answers = {{copy, 1}};
        savInd = 0;
        ASSERT_TRUE(SaveLocal(savInd, slot));
        EXPECT_EQ(boxes.shown().size(), 3u);
        EXPECT_EQ(ReadAllBytes(path), original);
        EXPECT_EQ(SoxRead(copy), DocSamples(memo(slot)));
        EXPECT_EQ(SoxInfo(copy, "-b"), q("16"));

        // The file it now has is one it wrote: saved in place without a word.
        Touch(slot, 200, -99);
        const size_t dialogs = asked.size();
        window->MenuAction(q("Save_Mnu(0)"))->trigger();
        EXPECT_EQ(asked.size(), dialogs);
        EXPECT_EQ(boxes.shown().size(), 3u);
        EXPECT_EQ(SoxRead(copy), DocSamples(memo(slot)));

        // Going on over the original writes 16-bit PCM there.
        const int32_t again = open(name);
        Touch(again, 50, 777);
        answers = {{path, 1}};
        boxes.answer(vbYes);
        savInd = 0;
        ASSERT_TRUE(SaveLocal(savInd, again));
        ASSERT_EQ(boxes.shown().size(), 4u);
        EXPECT_EQ(boxes.shown()[3].text, DecodedWarning(path));
        EXPECT_EQ(SoxInfo(path, "-b"), q("16"));
        EXPECT_EQ(SoxInfo(path, "-e"), q("Signed Integer PCM"));
        EXPECT_EQ(SoxRead(path), DocSamples(memo(again)));
        EXPECT_FALSE(memo(again).DataChanged);
    }
}

// A file whose mode denies this user writing is not replaced without asking, by Save
// or by Save As, however the process could write it (tests may run as root); going
// on keeps the mode the user gave it.
TEST_F(SaveSafetyTest, ReadOnlyFilesAreReplacedOnlyWhenTheUserSaysSo)
{
    const QString path = file(q("tone.wav"));
    ASSERT_TRUE(SoxTone(path, 22050, 2, 3000));
    // Before it is opened: a mode changed later moves the change time, told as a change on disk.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    const int32_t slot = open(q("tone.wav"));
    const QByteArray original = ReadAllBytes(path);
    Touch(slot, 10, 4321);
    ScriptedResponder boxes;

    // Save: No writes nothing and leaves the document changed.
    boxes.answer(vbNo);
    int32_t savInd = 0;
    EXPECT_FALSE(SaveLocal(savInd, slot));
    EXPECT_EQ(savInd, -1);
    EXPECT_TRUE(asked.empty());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, ReadOnlyWarning(path));
    EXPECT_EQ(boxes.shown()[0].style & 7, vbYesNo);
    EXPECT_EQ(ReadAllBytes(path), original);
    EXPECT_TRUE(memo(slot).DataChanged);
    EXPECT_EQ(Entries(files.path()), QStringList{q("tone.wav")});

    // Save As onto it asks the same, with No going back to the dialog.
    answers = {{path, 1}};
    boxes.answer(vbCancel);
    savInd = 1;
    EXPECT_FALSE(SaveLocal(savInd, slot));
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[1].text, ReadOnlyWarning(path));
    EXPECT_EQ(boxes.shown()[1].style & 7, vbYesNoCancel);
    EXPECT_EQ(ReadAllBytes(path), original);

    // Yes writes it and the mode stays.
    boxes.answer(vbYes);
    savInd = 0;
    ASSERT_TRUE(SaveLocal(savInd, slot));
    EXPECT_EQ(boxes.shown().size(), 3u);
    EXPECT_EQ(SoxRead(path), DocSamples(memo(slot)));
    EXPECT_EQ(ModeOf(path), 0444u);
    EXPECT_FALSE(memo(slot).DataChanged);

    // Save As onto another read-only file asks that, not the general question.
    ASSERT_TRUE(SoxTone(file(q("other.wav")), 8000, 1, 100));
    ASSERT_EQ(::chmod(QFile::encodeName(file(q("other.wav"))).constData(), 0400), 0);
    answers = {{file(q("other.wav")), 1}};
    boxes.answer(vbYes);
    savInd = 1;
    ASSERT_TRUE(SaveLocal(savInd, slot));
    ASSERT_EQ(boxes.shown().size(), 4u);
    EXPECT_EQ(boxes.shown()[3].text, ReadOnlyWarning(file(q("other.wav"))));
    EXPECT_EQ(SoxRead(file(q("other.wav"))), DocSamples(memo(slot)));
    EXPECT_EQ(ModeOf(file(q("other.wav"))), 0400u);

    // The bit that counts is the one for this user: owner, group or others.
    if (::geteuid() == 0) {
        const QString theirs = file(q("theirs.wav"));
        for (const mode_t mode : {mode_t(0644), mode_t(0646)}) {
            ASSERT_TRUE(SoxTone(theirs, 8000, 1, 100));
            ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(theirs).constData(), mode), 0);
            boxes.answer(mode == 0644 ? vbCancel : vbYes);
            answers = {{theirs, 1}};
            savInd = 1;
            boxes.clear();
            const bool saved = SaveLocal(savInd, slot);
            if (mode == 0644) {
                EXPECT_FALSE(saved);
                ASSERT_EQ(boxes.shown().size(), 1u);
                EXPECT_EQ(boxes.shown()[0].text, ReadOnlyWarning(theirs));
            } else {
                EXPECT_TRUE(saved);
                ASSERT_EQ(boxes.shown().size(), 1u);
                EXPECT_EQ(boxes.shown()[0].text,
                          theirs + q(" already exists.") + CR + q("Do you want to replace it?"));
            }
            QFile::remove(theirs);
        }
    }
}

// A decoded file that is read-only as well: one question says both.
TEST_F(SaveSafetyTest, ADecodedReadOnlyFileIsAskedAboutOnce)
{
    const QString path = file(q("rec.wav"));
    ASSERT_TRUE(Sox({q("-b"), q("24"), q("-r"), q("96000"), q("-c"), q("2"), path, q("synth"), q("0.1"), q("sine"),
                     q("440")}));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    const int32_t slot = open(q("rec.wav"));
    Touch(slot, 10, 5);
    ScriptedResponder boxes;
    boxes.answer(vbYes);
    answers = {{path, 1}};
    int32_t savInd = 0;
    ASSERT_TRUE(SaveLocal(savInd, slot));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, path + q(" is read-only.") + CR + q("It was decoded when it was opened.") + CR
                                         + q("It will be written as 16-bit PCM, and its original format will be lost.")
                                         + CR + q("Do you want to replace it?"));
    EXPECT_EQ(SoxInfo(path, "-b"), q("16"));
    EXPECT_EQ(ModeOf(path), 0444u);
}

// Every name the file system takes saves, the audio and its bookmark side file, and
// opening it again finds the bookmarks.
TEST_F(SaveSafetyTest, NamesUpToTheLengthLimitSaveWithTheirSideFiles)
{
    programServices->saveTimeLine = &OpenSaveBookClass::SaveTimeLine;
    const int32_t slot = openTone(q("tone.wav"));
    BookmarkRec mark;
    mark.Name = q("chorus");
    mark.MarkFrom = 100;
    mark.MarkTo = 900;
    mark.MarkType = 2;
    Monks[size_t(slot)].Bookmarks.Append(mark);
    for (const LongName& c : LongWavNames()) {
        SCOPED_TRACE(c.what);
        const QString path = file(c.name);
        Touch(slot, 20, 321);
        ScriptedResponder boxes;
        answers = {{path, 1}};
        int32_t savInd = 1;
        ASSERT_TRUE(SaveLocal(savInd, slot)) << boxes.texts().toStdString();
        EXPECT_TRUE(boxes.shown().empty()) << boxes.texts().toStdString();
        EXPECT_EQ(Monks[size_t(slot)].FilePath, path);
        EXPECT_EQ(SoxRead(path), DocSamples(memo(slot)));
        const QString side = BookmarkSideFileName(path);
        EXPECT_TRUE(QFileInfo::exists(side));
        EXPECT_EQ(QFileInfo(side).path(), files.path());
        EXPECT_FALSE(Monks[size_t(slot)].Bookmarks.Changed);

        const int32_t again = open(c.name);
        ASSERT_EQ(Monks[size_t(again)].Bookmarks.Count, 1);
        EXPECT_EQ(Monks[size_t(again)].Bookmarks.Item(1).Name, q("chorus"));
        DocumentWindowClose(again);
    }
    // Nothing else was left in the folder: no new file of a save.
    QStringList want{q("tone.wav")};
    for (const LongName& c : LongWavNames())
        want << c.name << QFileInfo(BookmarkSideFileName(file(c.name))).fileName();
    want.sort();
    EXPECT_EQ(Entries(files.path()), want);
}

} // namespace
