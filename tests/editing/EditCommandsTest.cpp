// Copy, Cut, Delete, Trim and the Undo commands through the main window's Edit
// menu and toolbar, on sox-made files read in place; what the documents save is
// compared with what sox makes of the same files.

#include "editing/EditCommands.h"
#include "editing/PrivateClipboard.h"
#include "editing/SelConfFrm.h"
#include "formats/OpenSaveClass.h"
#include "platform/ControlName.h"
#include "platform/Dialogs.h"
#include "platform/PlatformServices.h"
#include "platform/ServicesOverride.h"
#include "shell/MotherFrm.h"
#include "shell/PictureButton.h"
#include "storage/DiskSpace.h"
#include "storage/STD1.h"
#include "storage/StorageServices.h"
#include "storage/UndoUi.h"

#include "../editor_window/EditorFixture.h"
#include "../support/DocumentSamples.h"
#include "../support/RawFiles.h"
#include "../support/ScriptedResponder.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <memory>
#include <utility>
#include <vector>

namespace {

// Drives the editing commands as a user would: a sox-made file is opened into a document slot, a
// selection is written into the slot's record, and a menu entry or toolbar button is triggered.
// Results are checked as saved files against sox's own cuts, as samples in memory, and through the
// undo records and menu captions. Commands act on the document named by ActiveMonkNo, which Open
// sets, so Open comes before Select and Menu. The undo switch, the guide switch and the temporary
// folder are program-wide, so the fixture saves them and puts them back.
QString q(const char* s) { return QString::fromUtf8(s); }
QString S(int32_t v) { return QString::number(v); }

// The -D switch turns off sox's random dithering; without it two runs could differ in their lowest
// bits and byte comparisons would fail.
bool Sox(const QStringList& args) { return RunTool(q("sox"), QStringList{q("-D")} + args); }

// A file's samples in its own encoding, as sox decodes them.
QByteArray RawOf(const QString& path)
{
    QByteArray out;
    // Raw output to stdout has no header, so two files compare equal when their samples do,
    // whatever their other chunks hold.
    EXPECT_TRUE(RunTool(q("sox"), {q("-D"), path, q("-t"), q("raw"), q("-")}, &out)) << path.toStdString();
    return out;
}

// The switch in what selects the property: -b for bits per sample, -c for channels. The trim
// removes the newline that soxi prints.
QString SoxInfo(const QString& path, const char* what)
{
    QByteArray out;
    EXPECT_TRUE(RunTool(q("soxi"), {q(what), path}, &out));
    return QString::fromUtf8(out).trimmed();
}

// Records boxes in the order they show, answering with the default button.
class LoggingResponder : public DialogResponder {
public:
    explicit LoggingResponder(QStringList& log)
        : log_(log)
    {
        // Installed by the constructor, so a test puts the object in a block of its own around the
        // commands whose boxes it wants logged.
        services_->dialogs = this;
    }
    int msgBox(const QString& text, int style, const QString& title) override
    {
        log_ << title + q(": ") + text;
        return MsgBoxDefaultAnswer(style);
    }
    std::optional<QString> inputBox(const QString&, const QString&, const QString&) override { return std::nullopt; }

private:
    // A reference to the test's own list, which must outlive the responder. Sharing one list with
    // ClearAll is what shows the order of boxes and dialogs.
    QStringList& log_;
    ServicesOverride<PlatformServices> services_{platform::Services()};
};

// The undo-clearing dialog: notes the names offered and clears all.
class ClearAll : public UndoClearDialog {
public:
    explicit ClearAll(QStringList& log)
        : log_(log)
    {
        services_->undoClear = this;
    }
    int32_t Ask(const QList<UndoClearItem>& items, int32_t*) override
    {
        QStringList names;
        for (const UndoClearItem& i : items)
            names << i.name;
        // One entry per opening of the dialog, with the step names joined by commas, so both the
        // number of openings and their content can be checked.
        log_ << q("clear dialog: ") + names.join(q(","));
        return 3;
    }

private:
    QStringList& log_;
    ServicesOverride<StorageServices> services_{storage::Services()};
};

// Answers no to the question whether to go on when space is short, which makes a clipboard copy
// fail on demand.
struct Decline : DiskSpaceDialog {
    bool AskToContinue(int64_t, int64_t, int64_t, int64_t) override { return false; }
};

// The main window with the editing commands, documents read from sox-made files in
// blocks of 64 samples, each with its window.
class EditCommandsTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // The three globals are saved before the lines below change any of them; TearDown relies
        // on these values.
        savedUndo_ = UndoOptionON;
        savedGuide_ = ShowNewUserGuide;
        savedTmpDir_ = AppTmpDir;
        UndoOptionON = true;
        ShowNewUserGuide = false;
        // Reports 2^50 bytes free, so the outcome does not depend on the disk of the machine
        // running the tests.
        storageServices->diskFreeSpace = [] { return int64_t(1) << 50; };
        main = std::make_unique<MotherFrm>();
        main->Load();
        InstallEditingCommands(*main);
        main->show();
    }
    void TearDown() override
    {
        // A selection dialog that a test left behind is removed here, so it cannot carry over into
        // the next test.
        delete SelConfFrm::Existing();
        ClipboardReleaseOwn(); // its lists hold blocks of this test's store
        EditorTest::TearDown();
        AppTmpDir = savedTmpDir_;
        main.reset();
        UndoOptionON = savedUndo_;
        ShowNewUserGuide = savedGuide_;
    }

    QString file(const QString& name) const { return files.filePath(name); }

    // A sox-made tone: a different one in each channel, so a swapped channel shows.
    QString Tone(const QString& name, int bits, int channels, int frames = 3000)
    {
        // The "s" after the frame count makes sox measure the length in samples, not seconds, so
        // the file has exactly the frames asked for.
        const QString path = file(name);
        QStringList args{q("-r"), q("8000"), q("-c"), S(channels), q("-n"), q("-b"), S(bits), path, q("synth"),
                         S(frames) + q("s"), q("sine"), q("440")};
        if (channels == 2)
            args << q("sine") << q("1250");
        EXPECT_TRUE(Sox(args));
        return path;
    }

    // The file read into a new slot with its window, made active.
    int32_t Open(const QString& path)
    {
        const int32_t slot = NewDoc();
        OpenSaveClass reader(t.store);
        EXPECT_TRUE(reader.FileLoadWave(Doc(slot), path));
        OpenWindow(slot);
        ActiveMonkNo = slot;
        // Comes after the slot is made active, so the undo entries show this document's state and
        // not that of the one opened before.
        Doc(slot).UndoInfoUpdateMenu();
        return slot;
    }

    QString Save(int32_t slot, const QString& name)
    {
        const QString path = file(name);
        OpenSaveClass writer(t.store);
        EXPECT_TRUE(writer.FileWriteWave(Doc(slot), path));
        return path;
    }

    // Positions are 1-based and inclusive. A workChn of 0 selects both channels, and SelChan is
    // then set to 1; a value of 1 or 2 selects that channel alone.
    static void Select(int32_t slot, int32_t from, int32_t to, int32_t workChn = 0)
    {
        Rec(slot).SelFrom = from;
        Rec(slot).SelTo = to;
        Rec(slot).SelBothChan = workChn == 0;
        Rec(slot).SelChan = int16_t(workChn == 0 ? 1 : workChn);
    }

    // Takes the control's name; members of a control array carry their index in it, as in
    // "Undo_Mnu(1)".
    void Menu(const char* name) { main->MenuAction(q(name))->trigger(); }
    // The tests use index 0 for Undo, 11 for Delete and 12 for Trim.
    PictureButton* EditBtn(int i) { return main->Button(q("EditBtnPic"), i); }

    // What sox makes of in (N frames, channels) when the channels of workChn keep
    // only the pieces (1-based, inclusive) and a one-channel edit of a stereo file
    // pads that channel with silence at its end.
    QString Expected(const QString& in, int32_t n, int channels, int32_t workChn,
                     const std::vector<std::pair<int32_t, int32_t>>& pieces)
    {
        // Numbers the calls, so that one call's intermediate files do not overwrite those of
        // another in the same folder.
        static int made = 0;
        const QString tag = q("exp%1_").arg(++made);
        // Writes each kept piece to a file of its own, then lets sox join them in order and, when
        // padTo exceeds what was kept, append silence up to that length.
        const auto piecesOf = [&](const QStringList& remix, const QString& out, int32_t padTo) {
            QStringList parts;
            int32_t kept = 0;
            for (const auto& [a, b] : pieces) {
                parts << file(tag + q("p%1.wav").arg(parts.size()));
                // sox's trim counts from zero and "=" marks an absolute end position, so the piece
                // 101..1000 becomes "100s =1000s" and holds 900 samples.
                EXPECT_TRUE(Sox(QStringList{in, parts.back()} + remix
                                + QStringList{q("trim"), S(a - 1) + q("s"), q("=") + S(b) + q("s")}));
                kept += b - a + 1;
            }
            QStringList args = parts;
            args << out;
            // Deleting 300..700 from one channel of 3000 keeps 299 + 2300 = 2599 samples, so 401
            // samples of silence follow. A padTo of 0 never pads.
            if (padTo > kept)
                args << q("pad") << q("0") << S(padTo - kept) + q("s");
            EXPECT_TRUE(Sox(args));
        };
        const QString out = file(tag + q("all.wav"));
        // When all channels are cut alike the file simply gets shorter, and no silence is needed.
        if (channels == 1 || workChn == 0) {
            piecesOf({}, out, 0);
            return out;
        }
        // With -M sox lays its inputs side by side as channels instead of joining them end to end.
        // The loop adds channel 1 first, which keeps left and right in place.
        QStringList merge{q("-M")};
        for (int c = 1; c <= 2; ++c) {
            const QString ch = file(tag + q("ch%1.wav").arg(c));
            // The edited channel is cut and padded back to n samples, while the other is extracted
            // whole, so both go into the merge at equal length.
            if (c == workChn)
                piecesOf({q("remix"), S(c)}, ch, n);
            else
                EXPECT_TRUE(Sox({in, ch, q("remix"), S(c)}));
            merge << ch;
        }
        merge << out;
        EXPECT_TRUE(Sox(merge));
        return out;
    }

    QTemporaryDir files;
    ServicesOverride<StorageServices> storageServices{storage::Services()};
    std::unique_ptr<MotherFrm> main;

private:
    bool savedUndo_ = true;
    bool savedGuide_ = true;
    QString savedTmpDir_;
};

TEST_F(EditCommandsTest, DeleteAndTrimSaveWhatSoxCutsAndOneUndoBringsTheFileBack)
{
    constexpr int32_t N = 3000;
    // The ranges touch the first sample, the last sample and the 64-sample block borders: 65..128
    // is exactly the second block, while 300..700 starts and ends inside blocks.
    const struct {
        const char* command;
        const char* undoName;
        int bits;
        int channels;
        int32_t workChn;
        int32_t from, to;
    } cases[] = {
        {"Edit_Delete_Mnu", "Delete", 16, 1, 0, 101, 1000},
        {"Edit_Delete_Mnu", "Delete", 8, 1, 0, 1, 500},
        {"Edit_Delete_Mnu", "Delete", 16, 2, 0, 2001, 3000},
        {"Edit_Delete_Mnu", "Delete", 8, 2, 0, 65, 128},
        {"Edit_Delete_Mnu", "Delete", 16, 2, 2, 300, 700},
        {"Edit_Delete_Mnu", "Delete", 8, 2, 1, 1, 10},
        {"Edit_Trim_Mnu", "Trim", 16, 1, 0, 101, 1000},
        {"Edit_Trim_Mnu", "Trim", 8, 2, 0, 50, 2950},
        {"Edit_Trim_Mnu", "Trim", 16, 2, 2, 500, 600},
        {"Edit_Trim_Mnu", "Trim", 8, 2, 1, 129, 3000},
        {"Edit_Trim_Mnu", "Trim", 8, 1, 0, 1, 1500},
        {"Edit_Trim_Mnu", "Trim", 16, 2, 0, 1200, 3000},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " " << c.bits << "-bit " << c.channels << " ch, WorkChn "
                                        << c.workChn << ", " << c.from << ".." << c.to);
        const QString in = Tone(q("in%1.wav").arg(++k), c.bits, c.channels, N);
        const int32_t slot = Open(in);
        Select(slot, c.from, c.to, c.workChn);
        Menu(c.command);

        // Holds what must remain, not what is cut: a Delete of 101..1000 leaves 1..100 and
        // 1001..3000, and one that touches either end leaves a single piece.
        std::vector<std::pair<int32_t, int32_t>> pieces;
        if (QLatin1String(c.undoName) == QLatin1String("Trim")) {
            pieces.push_back({c.from, c.to});
        } else {
            if (c.from > 1)
                pieces.push_back({1, c.from - 1});
            if (c.to < N)
                pieces.push_back({c.to + 1, N});
        }
        const QString saved = Save(slot, q("out%1.wav").arg(k));
        const QString expected = Expected(in, N, c.channels, c.workChn, pieces);
        EXPECT_EQ(RawOf(saved), RawOf(expected));
        // Raw bytes do not say how they are encoded, so bit depth and channel count are compared
        // separately.
        EXPECT_EQ(SoxInfo(saved, "-b"), S(c.bits));
        EXPECT_EQ(SoxInfo(saved, "-c"), S(c.channels));
        EXPECT_EQ(main->MenuAction(q("Undo_Mnu(1)"))->text(), q("Undo [%1]").arg(q(c.undoName)));
        // The commands leave the selection as it was; the redraw then drops one that
        // reaches past the shortened document's end.
        const bool beyond = c.to > Doc(slot).WavWaveINos;
        // Trimming to 101..1000 leaves 900 samples, so the selection's end at 1000 is out of reach
        // and both ends become 0. A one-channel edit keeps the length at 3000, and with it the
        // selection.
        EXPECT_EQ(Rec(slot).SelFrom, beyond ? 0 : c.from);
        EXPECT_EQ(Rec(slot).SelTo, beyond ? 0 : c.to);
        EXPECT_TRUE(Doc(slot).DataChanged);

        // One Undo takes the whole command back, both cuts of a Trim included.
        UndoOperation(1);
        EXPECT_EQ(RawOf(Save(slot, q("undone%1.wav").arg(k))), RawOf(in));
        // A Trim that cuts both ends writes two undo records; if one Undo took back just one of
        // them, data would remain here.
        EXPECT_FALSE(Doc(slot).HasUndoData());
        EXPECT_EQ(main->MenuAction(q("Undo_Mnu(1)"))->text(), q("Undo [Nothing]"));
        EXPECT_EQ(Doc(slot).CheckConsistency(), "");
    }
}

TEST_F(EditCommandsTest, TrimCutsOnlyWhatLiesOutsideTheSelection)
{
    const int32_t slot = Open(Tone(q("t.wav"), 16, 2, 1000));
    FileMemoClass& d = Doc(slot);

    // The whole file is selected, so there is nothing outside to cut: no undo record is written
    // and the document does not count as changed.
    Select(slot, 1, 1000);
    Menu("Edit_Trim_Mnu");
    EXPECT_EQ(d.UndoCount(), 0);
    EXPECT_FALSE(d.DataChanged);

    // From the first sample: the tail alone, as the last record of its step.
    Select(slot, 1, 600);
    Menu("Edit_Trim_Mnu");
    ASSERT_EQ(d.UndoCount(), 1);
    EXPECT_TRUE(d.UndoRecs()[0].IsLastOperation);
    EXPECT_EQ(d.UndoRecs()[0].PosStart, 601);
    EXPECT_EQ(d.WavWaveINos, 600);

    // Both ends: the tail first, then the head, one step.
    Select(slot, 101, 500);
    Menu("Edit_Trim_Mnu");
    // One record from the earlier trim plus two from this one.
    ASSERT_EQ(d.UndoCount(), 3);
    // The tail 501..600 goes while its positions still hold; had the head 1..100 gone first, the
    // tail would begin at 401. What remains is 600 - 100 - 100 = 400 samples.
    EXPECT_EQ(d.UndoRecs()[1].PosStart, 501);
    // Within one step just the last record carries the flag, so the tail's record leaves it unset
    // and the head's record sets it.
    EXPECT_FALSE(d.UndoRecs()[1].IsLastOperation);
    EXPECT_EQ(d.UndoRecs()[2].PosStart, 1);
    EXPECT_TRUE(d.UndoRecs()[2].IsLastOperation);
    EXPECT_EQ(d.WavWaveINos, 400);
}

TEST_F(EditCommandsTest, UndoingEveryStepSavesTheFileAsBeforeTheEdits)
{
    const int32_t slot = Open(Tone(q("song.wav"), 16, 2, 4000));
    const QByteArray before = ReadAllBytes(Save(slot, q("before.wav")));
    // This view is set before the first edit and has to come back once the last remaining step is
    // undone.
    Rec(slot).ViewWholeFile = false;
    Rec(slot).ViewFrom = 101;
    Rec(slot).ViewLen = 500;

    // The four edits take the length from 4000 to 3299, leave it there for the one-channel delete,
    // trim it to 2936 and leave it again.
    Select(slot, 200, 900);
    Menu("Edit_Delete_Mnu");
    Select(slot, 10, 70, 2);
    Menu("Edit_Delete_Mnu");
    Select(slot, 65, 3000);
    QTest::mouseClick(EditBtn(12), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5)); // Trim
    Select(slot, 1, 100, 1);
    QTest::mouseClick(EditBtn(11), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5)); // Delete
    // Without this check, commands that did nothing at all would also pass the final comparison
    // with the file before the edits.
    ASSERT_NE(ReadAllBytes(Save(slot, q("edited.wav"))), before);
    // The view follows the whole document; the view an undo restores must stay.
    Rec(slot).ViewWholeFile = true;
    Rec(slot).EditorFrm->Refresh_Wave_View();

    int undos = 0;
    // The limit of 10 ends the loop should the button stay enabled when nothing is left to undo.
    while (EditBtn(0)->isEnabled() && undos < 10) {
        QTest::mouseClick(EditBtn(0), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        ++undos;
    }
    EXPECT_EQ(undos, 4);
    EXPECT_FALSE(Rec(slot).ViewWholeFile);
    EXPECT_EQ(Rec(slot).ViewFrom, 101);
    EXPECT_EQ(Rec(slot).ViewLen, 500);
    // The selection comes back as it was for the first Delete, the last step to be undone.
    EXPECT_EQ(Rec(slot).SelFrom, 200);
    EXPECT_EQ(Rec(slot).SelTo, 900);
    EXPECT_EQ(ReadAllBytes(Save(slot, q("after.wav"))), before);
}

TEST_F(EditCommandsTest, OneChannelDeleteLeavesTheOtherWholeAndPadsWithSilence)
{
    const int32_t slot = Open(Tone(q("st.wav"), 16, 2, 500));
    const Samples left = channel(Doc(slot), 1);
    Samples right = channel(Doc(slot), 2);
    Select(slot, 101, 200, 2);
    Menu("Edit_Delete_Mnu");
    // Samples 101..200 are the indexes 100 to 199; the end iterator is exclusive. Resizing then
    // appends 100 zeros, because both channels share one document length.
    right.erase(right.begin() + 100, right.begin() + 200);
    right.resize(500, 0);
    EXPECT_EQ(channel(Doc(slot), 1), left);
    EXPECT_EQ(channel(Doc(slot), 2), right);
    EXPECT_EQ(Doc(slot).WavWaveINos, 500);
}

TEST_F(EditCommandsTest, RangeCommandsMendTheSelectionOrStop)
{
    const int32_t slot = Open(Tone(q("m.wav"), 16, 1, 300));
    FileMemoClass& d = Doc(slot);
    const Samples before = channel(d, 1);

    // A point: the step asks; forced to a one-sample range, Delete takes that sample.
    Select(slot, 50, 50);
    // Queued before the menu is triggered, because the modal dialog keeps Menu from returning; the
    // timer fires inside the dialog's own event loop.
    QTimer::singleShot(0, &host_, [] {
        auto* dlg = qobject_cast<SelConfFrm*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), q(" Confirm Selection [Delete]"));
        dlg->findChild<QRadioButton*>(q("TwoOneOpn(3)"))->setChecked(true);
        dlg->findChild<QPushButton*>(q("OkBtn"))->click();
    });
    Menu("Edit_Delete_Mnu");
    Samples expected = before;
    // Sample 50 has index 49, and 299 samples remain.
    expected.erase(expected.begin() + 49);
    EXPECT_EQ(channel(d, 1), expected);

    // Cancel: nothing happens and no box shows.
    ScriptedResponder boxes;
    // An empty selection makes each of the four commands open the dialog, so the cancel has to be
    // queued anew before every one.
    Select(slot, 0, 0);
    for (const char* command : {"Edit_Delete_Mnu", "Edit_Trim_Mnu", "Edit_Cut_Mnu", "Edit_Copy_Mnu"}) {
        QTimer::singleShot(0, &host_, [] {
            auto* dlg = qobject_cast<SelConfFrm*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            dlg->findChild<QPushButton*>(q("CancelBtn"))->click();
        });
        Menu(command);
    }
    EXPECT_EQ(channel(d, 1), expected);
    // The count is still that of the first Delete, so none of the cancelled commands recorded a
    // step.
    EXPECT_EQ(d.UndoCount(), 1);
    EXPECT_TRUE(boxes.shown().empty());

    // A selection that kept its numbers past the shortened end: only what is there goes.
    Select(slot, 250, 300);
    Menu("Edit_Delete_Mnu");
    // Of the selected 250..300 only 250..299 exist, which leaves 249 samples.
    expected.resize(249);
    EXPECT_EQ(channel(d, 1), expected);

    // No active document: nothing at all.
    ActiveMonkNo = 0;
    Menu("Edit_Trim_Mnu");
    EXPECT_EQ(channel(d, 1), expected);
}

TEST_F(EditCommandsTest, CopyAndCutChangeNothingWhenTheClipboardRefuses)
{
    const int32_t slot = Open(Tone(q("c.wav"), 8, 2, 800));
    FileMemoClass& d = Doc(slot);
    const Samples left = channel(d, 1), right = channel(d, 2);
    // The clip's disk check is declined, so the copy fails.
    Decline decline;
    ServicesOverride services(storage::Services());
    services->diskSpaceDialog = &decline;
    // Takes the place of the fixture's generous answer: zero bytes free brings up the disk
    // question, which Decline answers with no.
    services->diskFreeSpace = [] { return int64_t(0); };

    QStringList log;
    {
        LoggingResponder boxes(log);
        Select(slot, 100, 400);
        Menu("Edit_Cut_Mnu");
        Menu("Edit_Copy_Mnu");
    }
    // Cut reports the failed copy in words of its own and stops before the delete. That order
    // protects the samples, which would otherwise be gone without being on the clipboard.
    EXPECT_EQ(log, (QStringList{q("Sonvera Wave Editor: Copying failed,\r\nDeleting not done."),
                                q("Sonvera Wave Editor: Copying failed")}));
    EXPECT_EQ(channel(d, 1), left);
    EXPECT_EQ(channel(d, 2), right);
    EXPECT_EQ(d.UndoCount(), 0);
    EXPECT_FALSE(d.DataChanged);
    EXPECT_EQ(main->MenuAction(q("Undo_Mnu(1)"))->text(), q("Undo [Nothing]"));
    EXPECT_EQ(d.CheckConsistency(), "");
}

TEST_F(EditCommandsTest, CutPutsTheRangeOnTheClipboardThenDeletesItAndCopyLeavesTheDocument)
{
    const int32_t slot = Open(Tone(q("c.wav"), 8, 2, 800));
    FileMemoClass& d = Doc(slot);
    AppTmpDir = t.dir.path();
    {
        // Copy and Cut are wholly testable once the private clipboard places clips.
        BlockCarrBuffClass one(t.store);
        one.ReDimSize(1);
        // A clip of one sample serves as a probe; where it cannot be placed the test is skipped
        // and not failed.
        if (!ClipboardCopyWave(1, 16, 8000, &one, nullptr))
            GTEST_SKIP() << "the private clipboard places no clip";
    }
    Samples left = channel(d, 1), right = channel(d, 2);
    QStringList notes;
    // Has to be called ahead of every command that ends in the note, since the note is modal and
    // nothing after Menu runs until it closes.
    const auto readNote = [this, &notes] {
        QTimer::singleShot(0, &host_, [&notes] {
            QWidget* note = QApplication::activeModalWidget();
            ASSERT_NE(note, nullptr);
            EXPECT_EQ(note->objectName(), q("CopiedFrm"));
            for (int i = 0; i < 2; ++i)
                notes << note->findChild<QLabel*>(ControlName("SamplesLbl", i))->text();
            note->close();
        });
    };

    Select(slot, 101, 400);
    readNote();
    Menu("Edit_Copy_Mnu");
    // Taken from the same functions that word the note, so this checks which range and rate are
    // passed; the wording itself is pinned by the CopiedNote test.
    EXPECT_EQ(notes, (QStringList{CopyNoteText(101, 400, 8000).samples, CopyNoteText(101, 400, 8000).duration}));
    EXPECT_EQ(channel(d, 1), left);
    EXPECT_FALSE(d.DataChanged);
    int32_t rate = 0, bits = 0, layout = 0, samples = 0;
    ASSERT_TRUE(ClipboardGetInfo(rate, bits, layout, samples));
    // 101..400 inclusive is 300 samples, in the document's own rate and bits with both channels.
    EXPECT_EQ(std::vector<int32_t>({rate, bits, layout, samples}), std::vector<int32_t>({8000, 8, 2, 300}));

    // Cut of the right channel only: the clip holds one channel, the document loses it there.
    notes.clear();
    Select(slot, 201, 250, 2);
    readNote();
    Menu("Edit_Cut_Mnu");
    EXPECT_EQ(notes, (QStringList{CutNoteText(201, 250, 8000).samples, CutNoteText(201, 250, 8000).duration}));
    ASSERT_TRUE(ClipboardGetInfo(rate, bits, layout, samples));
    EXPECT_EQ(std::vector<int32_t>({rate, bits, layout, samples}), std::vector<int32_t>({8000, 8, 1, 50}));
    right.erase(right.begin() + 200, right.begin() + 250);
    // The cut channel is filled up to the old 800 samples, as a one-channel Delete does it.
    right.resize(800, 0);
    EXPECT_EQ(channel(d, 1), left);
    EXPECT_EQ(channel(d, 2), right);
    EXPECT_EQ(main->MenuAction(q("Undo_Mnu(1)"))->text(), q("Undo [Cut]"));
}

TEST(CopiedNote, LinesNameTheRangeAndItsDuration)
{
    // Copy writes clock-style times with the range's start and end, Cut plain seconds with three
    // decimals: 3969000 samples at 44100 are "01:30" in one and "90.000" in the other. The start
    // time belongs to the samples before the range, so 44101 begins at 44100 / 44100 = 1 second.
    const struct {
        int32_t from, to, rate;
        const char *copy0, *copy1, *cut0, *cut1;
    } cases[] = {
        {1, 22050, 22050, "Samples: 22050 (From 1 to 22050)", "Duration: 01 (From 00 to 01)",
         "Samples: 22050 (1 to 22050)", "Duration: 1.000 Seconds"},
        {44101, 132300, 44100, "Samples: 88200 (From 44101 to 132300)", "Duration: 02 (From 01 to 03)",
         "Samples: 88200 (44101 to 132300)", "Duration: 2.000 Seconds"},
        {1, 3969000, 44100, "Samples: 3969000 (From 1 to 3969000)", "Duration: 01:30 (From 00 to 01:30)",
         "Samples: 3969000 (1 to 3969000)", "Duration: 90.000 Seconds"},
        {11026, 11026, 11025, "Samples: 1 (From 11026 to 11026)", "Duration: 00 (From 01 to 01)",
         "Samples: 1 (11026 to 11026)", "Duration: 0.000 Seconds"},
        {1, 1234, 8000, "Samples: 1234 (From 1 to 1234)", "Duration: 00.15 (From 00 to 00.15)",
         "Samples: 1234 (1 to 1234)", "Duration: 0.154 Seconds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to << " at " << c.rate);
        const CopiedNoteText copy = CopyNoteText(c.from, c.to, c.rate);
        const CopiedNoteText cut = CutNoteText(c.from, c.to, c.rate);
        EXPECT_EQ(copy.samples, q(c.copy0));
        EXPECT_EQ(copy.duration, q(c.copy1));
        EXPECT_EQ(cut.samples, q(c.cut0));
        EXPECT_EQ(cut.duration, q(c.cut1));
    }
}

TEST_F(EditCommandsTest, EditMenuAndToolbarAreLiveAndUndoFollowsTheStack)
{
    // Checked before a document is opened, so these entries do not depend on one.
    for (const char* name : {"Edit_Copy_Mnu", "Edit_Cut_Mnu", "Edit_Delete_Mnu", "Edit_Trim_Mnu", "Edit_CopyFile_Mnu",
                             "Edit_PasteNew_Mnu", "Edit_Paste_Mnu(1)", "Edit_Paste_Mnu(6)", "Edit_PasteMother_Mnu",
                             "Undo_Mnu(3)"})
        EXPECT_TRUE(main->MenuAction(q(name))->isEnabled()) << name;
    EXPECT_FALSE(main->MenuAction(q("Edit_Lap_Mnu"))->isEnabled());
    for (int i = 1; i <= 12; ++i)
        EXPECT_TRUE(EditBtn(i)->isEnabled()) << i;
    EXPECT_EQ(main->MenuAction(q("Undo_Mnu(1)"))->text(), q("Undo [Nothing]"));
    EXPECT_FALSE(EditBtn(0)->isEnabled());
    EXPECT_FALSE(main->MenuAction(q("Undo_Mnu(2)"))->isEnabled());

    const int32_t slot = Open(Tone(q("b.wav"), 16, 1, 400));
    Select(slot, 10, 20);
    QTest::mouseClick(EditBtn(11), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // 10..20 inclusive is 11 samples, which leaves 389 of 400.
    EXPECT_EQ(Doc(slot).WavWaveINos, 389);
    EXPECT_EQ(main->MenuAction(q("Undo_Mnu(1)"))->text(), q("Undo [Delete]"));
    EXPECT_TRUE(EditBtn(0)->isEnabled());
    EXPECT_TRUE(main->MenuAction(q("Undo_Mnu(2)"))->isEnabled());
    Menu("Undo_Mnu(1)");
    EXPECT_EQ(Doc(slot).WavWaveINos, 400);
    EXPECT_FALSE(EditBtn(0)->isEnabled());
}

TEST_F(EditCommandsTest, UndoOffEmptiesEveryHistoryAndOnStartsAfresh)
{
    const int32_t a = Open(Tone(q("a.wav"), 16, 1, 400));
    Select(a, 1, 10);
    Menu("Edit_Delete_Mnu");
    const int32_t b = Open(Tone(q("b.wav"), 8, 2, 400));
    Select(b, 1, 10);
    Menu("Edit_Delete_Mnu");
    Select(b, 5, 300);
    Menu("Edit_Trim_Mnu");
    ASSERT_TRUE(Doc(a).HasUndoData() && Doc(b).HasUndoData());

    Menu("Undo_Mnu(3)");
    EXPECT_FALSE(UndoOptionON);
    EXPECT_FALSE(main->MenuAction(q("Undo_Mnu(3)"))->isChecked());
    // Document a is not the active one, so this shows that switching off reaches the other
    // histories as well.
    EXPECT_FALSE(Doc(a).HasUndoData());
    EXPECT_FALSE(Doc(b).HasUndoData());
    EXPECT_EQ(main->MenuAction(q("Undo_Mnu(1)"))->text(), q("Undo [Off]"));
    EXPECT_FALSE(EditBtn(0)->isEnabled());

    // Edits while off record nothing.
    Select(b, 1, 10);
    Menu("Edit_Delete_Mnu");
    // b went from 400 to 390 by the Delete and to 296 by the Trim to 5..300; ten fewer make 286.
    EXPECT_EQ(Doc(b).WavWaveINos, 286);
    EXPECT_EQ(Doc(b).UndoCount(), 0);

    Menu("Undo_Mnu(3)");
    EXPECT_TRUE(UndoOptionON);
    EXPECT_TRUE(main->MenuAction(q("Undo_Mnu(3)"))->isChecked());
    EXPECT_EQ(main->MenuAction(q("Undo_Mnu(1)"))->text(), q("Undo [Nothing]"));
    // The captions describe the active document, so they are refreshed after the switch to show
    // that a starts with an empty history too.
    ActiveMonkNo = a;
    Doc(a).UndoInfoUpdateMenu();
    EXPECT_EQ(main->MenuAction(q("Undo_Mnu(1)"))->text(), q("Undo [Nothing]"));
    EXPECT_FALSE(Doc(a).HasUndoData());
}

TEST_F(EditCommandsTest, ClearGoesThroughEveryDocumentInSlotOrder)
{
    const int32_t a = Open(Tone(q("a.wav"), 16, 1, 400));
    const int32_t b = Open(Tone(q("b.wav"), 16, 1, 400));
    Select(b, 1, 10);
    Menu("Edit_Delete_Mnu");
    Select(b, 5, 300);
    Menu("Edit_Trim_Mnu");
    ASSERT_EQ(ActiveMonkNo, b);
    // The expected log order depends on a having the lower slot.
    ASSERT_LT(a, b);

    QStringList log;
    {
        LoggingResponder boxes(log);
        ClearAll dialog(log);
        Menu("Undo_Mnu(2)");
    }
    // Document a has nothing to clear and gives the message, then b's dialog opens. The Trim cut
    // both ends, yet it is offered under one name, since names stand for steps and not records.
    EXPECT_EQ(log, (QStringList{q("Sonvera Wave Editor: No undo data is left to clear."),
                                q("clear dialog: Delete,Trim")}));
    EXPECT_FALSE(Doc(b).HasUndoData());
    EXPECT_FALSE(main->MenuAction(q("Undo_Mnu(2)"))->isEnabled());
    // Clearing drops the history but keeps the edits: 390 samples trimmed to 5..300 are still 296.
    EXPECT_EQ(Doc(b).WavWaveINos, 296);
}

TEST_F(EditCommandsTest, NothingToClearWhenTheActiveDocumentHasNoUndoData)
{
    const int32_t a = Open(Tone(q("a.wav"), 16, 1, 400));
    Select(a, 1, 10);
    Menu("Edit_Delete_Mnu");
    const int32_t b = Open(Tone(q("b.wav"), 16, 1, 400));
    ASSERT_EQ(ActiveMonkNo, b);
    EXPECT_FALSE(main->MenuAction(q("Undo_Mnu(2)"))->isEnabled());

    QStringList log;
    {
        LoggingResponder boxes(log);
        ClearAll dialog(log);
        // Called directly, because triggering a disabled menu action does nothing in Qt.
        UndoOperation(2);
        // Operations 0 and 4 must leave no trace: the log below holds just the one message from
        // operation 2.
        UndoOperation(0);
        UndoOperation(4);
    }
    EXPECT_EQ(log, QStringList{q("Sonvera Wave Editor: Nothing to clear")});
    // The history of the inactive document is left alone.
    EXPECT_TRUE(Doc(a).HasUndoData());
}

} // namespace
