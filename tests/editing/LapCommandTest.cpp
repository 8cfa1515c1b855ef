// Edit > Lap on sox-made 8- and 16-bit mono and stereo documents, against a python
// reference of its formulas: the three selection types with their bounds, both
// transition styles, the clamps, one channel of two, one Undo; the dialog's [Lap]
// settings; and a store that fails on the insert.

#include "ClipboardFixture.h"
#include "../support/RunLog.h"
#include "platform/ServicesOverride.h"
#include "storage/StorageServices.h"

#include "editing/LapCommand.h"
#include "editing/LapFrm.h"
#include "storage/Progress.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>
#include <optional>

namespace {

QString S(int64_t v) { return QString::number(v); }

// Runs action on the Lap dialog once it is up (it shows modally).
void OnLapDialog(std::function<void(LapFrm&)> action)
{
    // The function object holds a shared pointer to itself, which keeps it alive between timer
    // shots after this call has returned. That cycle has to be broken by hand once the action has
    // run.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [poll, action] {
        // Another modal widget, or none yet, fails the cast and the poll tries again 5 ms later.
        // The poll has no time limit, so a call with no Lap dialog after it stays armed and would
        // act on the next one that opens.
        if (auto* d = qobject_cast<LapFrm*>(QApplication::activeModalWidget())) {
            action(*d);
            *poll = nullptr; // breaks the cycle
            return;
        }
        QTimer::singleShot(5, qApp, [poll] {
            if (*poll)
                (*poll)();
        });
    };
    // The first look is queued, not made at once: the caller must go on to open the dialog, whose
    // own event loop then runs the timer.
    QTimer::singleShot(0, qApp, *poll);
}

// Chooses the options and clicks OK.
void ChooseAndOk(int type, int style)
{
    // The values are captured by copy because the action runs after this function has returned.
    // They index the button arrays unchecked, so type must be 0 (both parts), 1 (first) or 2
    // (second), and style 0 (smooth) or 1 (simple).
    OnLapDialog([type, style](LapFrm& d) {
        d.SelcOpn[type]->setChecked(true);
        d.TransOpn[style]->setChecked(true);
        d.OkBtn->click();
    });
}

// The default is a word that no expected value equals, so a key that was never written fails the
// comparison.
QString LapSetting(const char* key) { return SettingRead(q("Lap"), q(key), q("missing")); }

class LapCommandTest : public ClipboardTest {
protected:
    void SetUp() override
    {
        ClipboardTest::SetUp();
        InstallLapCommand(*window);
    }
};

// The tests compare the whole text of the box, so the line breaks and spacing here count as much
// as the words.
const QString FirstPartMessage = q("If the current selection is the first part:\r\n"
                                   "Available duration after the selection is smaller than this selection\r\n"
                                   "(not sufficient to lap on this selection).\r\n"
                                   "Make smaller selection or add silence at the end and try again.");
const QString SecondPartMessage = q("If the current selection is the second part:\r\n"
                                    "Available duration before the selection is smaller than this selection\r\n"
                                    "(not sufficient to lap this selection).\r\n"
                                    "Make smaller selection or add silence at the starting and try again.");
const QString TooSmallMessage = q("Current selection is too small to lap.");

// The python reference gets the same samples and selection as the command and either writes the
// wanted result or prints a refusal word. The command must then match sample for sample and be
// undone by one Undo, or show the matching box and leave the document as it was.
TEST_F(LapCommandTest, LapEqualsThePythonReferenceOrRefusesWithItsMessage)
{
    // The bounds are tried on both sides. As first part of 1000 samples, 601 to 800 needs 801 to
    // 1000 after it and just fits, while 602 to 801 would need sample 1001. As second part, 201 to
    // 400 needs 1 to 200 before it, while 200 to 399 would need sample 0.
    const struct {
        const char* what;
        // S and E are 1-based and inclusive. workChn is 0 for both channels of a stereo document,
        // 1 for the left or the sole channel and 2 for the right.
        int bits, channels, frames, type, style, S, E, workChn;
        const char* volume;
    } cases[] = {
        {"both parts, odd length: the last sample stays", 16, 1, 1000, 0, 0, 101, 105, 1, "0.9"},
        {"both parts, smooth, stereo", 16, 2, 3000, 0, 0, 200, 2199, 0, "0.9"},
        {"both parts of two or three samples are too small", 16, 1, 1000, 0, 0, 10, 12, 1, "0.9"},
        {"first part ending the second on the last sample", 16, 1, 1000, 1, 0, 601, 800, 1, "0.9"},
        {"first part whose second runs one past the end", 16, 1, 1000, 1, 0, 602, 801, 1, "0.9"},
        {"second part starting the first at sample 1", 16, 2, 1000, 2, 1, 201, 400, 0, "0.5"},
        {"second part whose first would start at 0", 16, 2, 1000, 2, 1, 200, 399, 0, "0.5"},
        {"simple, 16-bit full scale clamps", 16, 2, 2000, 0, 1, 1, 2000, 0, "1.0"},
        {"simple, 8-bit clamps", 8, 1, 2000, 1, 1, 300, 1100, 1, "1.0"},
        {"smooth, 8-bit stereo", 8, 2, 1500, 2, 0, 700, 1299, 0, "0.9"},
        {"the right channel of two, padded", 16, 2, 2000, 0, 0, 500, 1499, 2, "0.9"},
        {"the left channel of two, simple", 8, 2, 2000, 1, 1, 100, 899, 1, "1.0"},
        {"parts longer than one progress step", 16, 1, 320000, 0, 0, 3, 300002, 1, "0.9"},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString n = QString::number(++k);
        const QString docName = q("doc") + n + q(".wav");
        const int32_t slot = openSynth(docName, 11025, c.channels, c.bits, c.frames, c.volume);
        Select(slot, c.S, c.E, c.workChn);

        // The reference works in the document's units: sox gives 8-bit samples times 256.
        QByteArray bytes;
        for (int16_t v : SoxSamples(file(docName))) {
            // The division is exact because 8-bit samples arrive as multiples of 256. The value is
            // then written low byte first: -300 is 0xFED4 and becomes D4 FE.
            const int16_t u = c.bits == 8 ? int16_t(v / 256) : v;
            bytes.append(char(u & 0xff)).append(char((u >> 8) & 0xff));
        }
        const QString raw = file(q("doc") + n + q(".raw"));
        ASSERT_TRUE(WriteAllBytes(raw, bytes));
        const QString out = file(q("want") + n + q(".raw"));
        QByteArray refused;
        ASSERT_TRUE(RunTool(q(SV_PYTHON),
                            {q(SV_LAP_REFERENCE), S(c.type), S(c.style), S(c.bits), S(c.S), S(c.E), S(c.workChn), raw,
                             S(c.channels), out},
                            &refused));
        // Empty output means the reference lapped and its result is in the out file; otherwise the
        // trimmed word names the reason for refusing.
        const QString refusal = QString::fromLatin1(refused).trimmed();

        const Samples before = DocSamples(Doc(slot));
        // Both sides must start from equal samples, or a later difference would say nothing about
        // the lap itself.
        ASSERT_EQ(before, Int16sOf(bytes));
        ScriptedResponder boxes;
        if (!refusal.isEmpty())
            boxes.answer(vbOK);
        // The choice has to be armed before the command is called, since the command does not
        // return until its modal dialog has closed.
        ChooseAndOk(c.type, c.style);
        Edit_Lap_Mnu_Click();
        EXPECT_FALSE(progress::Visible());
        EXPECT_EQ(Doc(slot).CheckConsistency(), "");
        // The selection keeps its numbers (the redraw drops one that now ends past the end).
        if (c.E <= Doc(slot).WavWaveINos) {
            // With 1 to 2000 of 2000 samples lapped as both parts, 1000 remain, so the old end
            // lies outside the document and this check is skipped.
            EXPECT_EQ(Monks[size_t(slot)].SelFrom, c.S);
            EXPECT_EQ(Monks[size_t(slot)].SelTo, c.E);
        }

        if (!refusal.isEmpty()) {
            // A word other than first or second is taken as too small, so unexpected output from
            // the reference shows up as a wrong message below.
            const QString want = refusal == q("first")    ? FirstPartMessage
                                 : refusal == q("second") ? SecondPartMessage
                                                          : TooSmallMessage;
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.shown()[0].text, want);
            EXPECT_EQ(boxes.shown()[0].title, q(" Lap failed"));
            EXPECT_EQ(DocSamples(Doc(slot)), before);
            EXPECT_EQ(Doc(slot).UndoCount(), 0);
            EXPECT_FALSE(Doc(slot).DataChanged);
            // A refusal leaves no result to compare and no undo record to take back, so the rest
            // of the loop does not apply.
            continue;
        }
        EXPECT_TRUE(boxes.shown().empty());
        const Samples want = Int16sOf(ReadAllBytes(out));
        const Samples got = DocSamples(Doc(slot));
        // This must stop the test on a mismatch, because the loop below indexes both lists by the
        // length of one.
        ASSERT_EQ(got.size(), want.size());
        // Differences are counted, so a failure prints one number instead of up to hundreds of
        // thousands of samples.
        size_t differ = 0;
        for (size_t i = 0; i < got.size(); ++i)
            differ += got[i] != want[i];
        EXPECT_EQ(differ, 0u) << "samples differ";
        EXPECT_EQ(Doc(slot).UndoNameNewest(), LapUndoName(c.style));
        EXPECT_TRUE(Doc(slot).DataChanged);

        Doc(slot).Undo();
        EXPECT_EQ(DocSamples(Doc(slot)), before);
        // Nothing may be left after a single Undo, which shows that a lap of two channels is also
        // one undo step.
        EXPECT_FALSE(Doc(slot).HasUndoData());
    }
}

// Raw text is put in the settings, the dialog is opened and closed without OK, and the settings
// are read back. What it shows is the leading number rounded to an option, or option 0 when there
// is no number or it is out of range: "1 and more" gives 1, "abc" and "3" give 0.
TEST_F(LapCommandTest, TheDialogReadsItsSettingsAsNumbersAndWritesThemOnEveryClose)
{
    const int32_t slot = openSynth(q("doc.wav"), 11025, 1, 16, 1000);
    Select(slot, 100, 299, 1);
    const Samples before = DocSamples(Doc(slot));
    enum Way { CancelButton, Escape, CloseBox };
    const struct {
        const char* selOpn;
        const char* transOpn;
        int shownType, shownStyle;
        Way way;
        // A choice made before cancelling is still stored: the row with "abc" shows 0, picks 1,
        // cancels, and must leave "1" in the settings.
        int chooseType; // -1: leave as shown
    } cases[] = {
        {"2", "1", 2, 1, CancelButton, -1},
        {"abc", "", 0, 0, CancelButton, 1},
        {"1.5", "0.5", 2, 0, Escape, -1},   // halves to even
        {"2.5", "1.4", 2, 1, CloseBox, 0},
        {"3", "2", 0, 0, CloseBox, -1},
        {"-1", "-0.4", 0, 0, Escape, 2},
        {"1 and more", "1x", 1, 1, CancelButton, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.selOpn) + " / " + c.transOpn);
        SettingWrite(q("Lap"), q("SelOpn"), q(c.selOpn));
        SettingWrite(q("Lap"), q("TransOpn"), q(c.transOpn));
        // No option has the number -1, so an action that never ran fails the comparisons below.
        int shownType = -1, shownStyle = -1;
        QString caption;
        // Capturing by reference is sound here because the dialog is closed, and the action over,
        // before the command returns to this scope.
        OnLapDialog([&](LapFrm& d) {
            shownType = d.SelectionType();
            shownStyle = d.TransitionStyle();
            caption = d.windowTitle();
            if (c.chooseType >= 0)
                d.SelcOpn[c.chooseType]->setChecked(true);
            if (c.way == CancelButton)
                d.CancelBtn->click();
            else if (c.way == Escape)
                QTest::keyClick(&d, Qt::Key_Escape);
            else
                d.close();
        });
        ScriptedResponder none;
        Edit_Lap_Mnu_Click();
        EXPECT_EQ(caption, q(" Lap (Cut and overlap)"));
        EXPECT_EQ(shownType, c.shownType);
        EXPECT_EQ(shownStyle, c.shownStyle);
        // The stored text is the option's number, not the text read: "1.4" for the style comes
        // back as "1".
        EXPECT_EQ(LapSetting("SelOpn"), S(c.chooseType >= 0 ? c.chooseType : c.shownType));
        EXPECT_EQ(LapSetting("TransOpn"), S(c.shownStyle));
        EXPECT_EQ(DocSamples(Doc(slot)), before);
        EXPECT_EQ(Doc(slot).UndoCount(), 0);
    }
}

TEST_F(LapCommandTest, TheDialogsOptionsAndDefaultButton)
{
    // The dialog is built but never shown, as the texts and the default button are set by its
    // construction. The array indexes matter: they are the numbers kept in the settings.
    LapFrm d;
    EXPECT_TRUE(d.OkBtn->isDefault());
    EXPECT_EQ(d.SelcOpn[1]->text(), q("Current selection is the first part (cut at the end of it)"));
    EXPECT_EQ(d.SelcOpn[2]->text(), q("Current selection is second part  (cut at the start)"));
    EXPECT_EQ(d.SelcOpn[0]->text(), q("Current selection is both (cut in the middle)"));
    EXPECT_EQ(d.TransOpn[0]->text(), q("Smooth transition (fade out and fade in)"));
    EXPECT_EQ(d.TransOpn[1]->text(), q("Simple overlap"));
    EXPECT_EQ(d.Frame1->title(), q("Current Selection type:"));
    EXPECT_EQ(d.Frame2->title(), q("Transition style"));
}

// Makes the store unable to hold or write blocks once the sample loops are done.
class StoreFailsAfterLoops : public ProgressView {
public:
    StoreFailsAfterLoops(WaveBlockMod& store, QString gone)
        : store_(store)
        , gone_(std::move(gone))
        , dir_(store.WorkDir())
        , budget_(store.MemorySizeToUse())
    {
        // Standing in as the progress view gives this object a call at the moment the loops report
        // completion, between computing the result and inserting it.
        services_->progress = this;
    }
    ~StoreFailsAfterLoops() override
    {
        // The store is shared by the whole process, so its folder and budget must be put back even
        // when a test leaves early.
        Restore();
    }
    void Restore()
    {
        store_.SetWorkDir(dir_);
        store_.SetMemorySizeToUse(budget_);
    }
    void ShowProgress(uint32_t) override {}
    void SetProgress(float v) override
    {
        // A repeated report of 1 does no harm, since the values to restore were saved in the
        // constructor and not here.
        if (v >= 1.0f) {
            // With a folder that the test never creates and a budget of one byte, the store can
            // neither move a block to disk nor keep it in memory.
            store_.SetWorkDir(gone_);
            store_.SetMemorySizeToUse(1);
        }
    }
    void HideProgress() override {}

private:
    WaveBlockMod& store_;
    QString gone_;
    QString dir_;
    int64_t budget_;
    // Declared last, this is initialized before the constructor body uses it and destroyed before
    // the other members.
    ServicesOverride<StorageServices> services_{storage::Services()};
};

// The write stores nothing: the document takes the result's blocks as they are, so
// a store that can no longer hold or write blocks once the loops are done does not
// stop it; the document is the one a healthy store gives, and Undo brings it back.
TEST_F(LapCommandTest, TheWriteNeedsNoRoomInTheStore)
{
    // The healthy run comes first and its result is the measure for the failing one. Both channels
    // and the right one alone are tried.
    for (int32_t workChn : {0, 2}) {
        SCOPED_TRACE(workChn);
        Samples results[2];
        for (bool failing : {false, true}) {
            const QString name = q("doc") + S(workChn) + (failing ? q("f") : q("")) + q(".wav");
            const int32_t slot = openSynth(name, 11025, 2, 16, 5000);
            // This earlier edit leaves an undo record under the lap's, so the end of the loop can
            // show that Undo took back the lap and nothing more.
            Doc(slot).WaveDataDelete(4990, 0, 5, q("Earlier"), true);
            Doc(slot).DataChanged = false;
            Select(slot, 1, 4000, workChn); // enough result blocks for the store to move some out
            const Samples before = DocSamples(Doc(slot));
            ScriptedResponder none;
            {
                // The inner scope ends before the checks, so the store is whole again when samples
                // are read and Undo runs.
                std::optional<StoreFailsAfterLoops> store;
                if (failing)
                    store.emplace(WaveBlockMod::Default(), file(q("gone")));
                ChooseAndOk(0, 0);
                Edit_Lap_Mnu_Click();
            }
            EXPECT_EQ(Doc(slot).UndoNameNewest(), LapUndoName(0));
            EXPECT_NE(DocSamples(Doc(slot)), before);
            EXPECT_EQ(Doc(slot).CheckConsistency(), "");
            EXPECT_FALSE(progress::Visible());
            results[failing ? 1 : 0] = DocSamples(Doc(slot));
            Doc(slot).Undo();
            EXPECT_EQ(DocSamples(Doc(slot)), before);
            EXPECT_EQ(Doc(slot).UndoNameNewest(), q("Earlier"));
        }
        EXPECT_EQ(results[1], results[0]);
    }
}

TEST_F(LapCommandTest, ARefusedDiskCheckEndsQuietlyWithNothingChanged)
{
    struct Decline : DiskSpaceDialog {
        // It stays -1 if the question is never asked, which the comparison with the expected bytes
        // then catches.
        int64_t operation = -1;
        bool AskToContinue(int64_t, int64_t op, int64_t, int64_t) override
        {
            operation = op;
            return false;
        }
    };
    const struct {
        int channels, workChn;
        // Lapping 1 to 2000 as both parts joins 1000 samples of 2 bytes on each channel worked on:
        // 4000 bytes for both channels of a stereo document, 2000 for one.
        int64_t bytes;
    } cases[] = {{2, 0, 4 * 1000}, {2, 2, 2 * 1000}, {1, 1, 2 * 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.workChn);
        const int32_t slot = openSynth(q("doc") + S(c.channels) + S(c.workChn) + q(".wav"), 11025, c.channels, 16, 3000);
        Select(slot, 1, 2000, c.workChn);
        const Samples before = DocSamples(Doc(slot));
        Decline disk;
        ServicesOverride services(storage::Services());
        services->diskSpaceDialog = &disk;
        // No free space at all forces the question, which Decline answers with no.
        services->diskFreeSpace = [] { return int64_t(0); };
        ScriptedResponder none;
        ChooseAndOk(0, 0);
        Edit_Lap_Mnu_Click();
        EXPECT_EQ(disk.operation, c.bytes);
        EXPECT_TRUE(none.shown().empty());
        EXPECT_EQ(DocSamples(Doc(slot)), before);
        EXPECT_EQ(Doc(slot).UndoCount(), 0);
        EXPECT_FALSE(progress::Visible());
    }
}

TEST_F(LapCommandTest, TheRangeIsReadBeforeTheDiskQuestionAndTheBar)
{
    const int32_t slot = openSynth(q("doc.wav"), 11025, 2, 16, 3000);
    Select(slot, 1, 2000, 0);
    std::vector<std::string> events;
    {
        RunLog log;
        ChooseAndOk(0, 0);
        Edit_Lap_Mnu_Click();
        // The events are copied out because the log ends with this scope.
        events = log.events;
    }
    // Both 1000-sample parts read as one range, 2 bytes per joined sample on each channel.
    EXPECT_EQ(events, (std::vector<std::string>{"show read", "hide", "disk 4000", "show", "hide"}));
    // The 2000 selected samples become 1000, so 3000 shrink to 2000.
    EXPECT_EQ(Doc(slot).WavWaveINos, 2000);
}

TEST_F(LapCommandTest, TheMenuItemRunsTheCommand)
{
    const int32_t slot = openSynth(q("doc.wav"), 11025, 1, 16, 1000);
    Select(slot, 1, 400, 1);
    QAction* item = window->MenuAction(q("Edit_Lap_Mnu"));
    ASSERT_TRUE(item->isEnabled());
    ChooseAndOk(0, 1);
    item->trigger();
    // The 400 selected samples are two parts of 200 laid over each other, so 200 of the 1000 go.
    EXPECT_EQ(Doc(slot).WavWaveINos, 800);
    EXPECT_EQ(Doc(slot).UndoNameNewest(), q("Lap - Simple"));
}

} // namespace
