/*
 * Runs a scripted command against a small stereo document and compares the document before and
 * after. Each pass builds a fresh document, takes a Snapshot, lets CommandScope run a lambda that
 * makes several edits, and takes the checks once the scope has been destroyed. A failed command
 * has to leave the snapshot and the block files equal, while a successful one has to undo in a
 * single step. The document table, the active slot, the undo option and the progress display are
 * global, so TearDown puts back what a pass changed.
 */
#include "editor_window/CommandScope.h"

#include "document/Monks.h"
#include "storage/FileMemoClass.h"
#include "storage/Progress.h"
#include "storage/WaveBlockMod.h"

#include "../support/BlockLists.h"
#include "../support/DocumentSamples.h"
#include "../support/ScriptedResponder.h"
#include "../support/TempStore.h"

#include <gtest/gtest.h>

namespace {

using Samples = std::vector<int16_t>;

// The document state that a command may touch, copied by value so that later edits cannot alter
// it. A field left out here would escape the rollback checks.
struct Snapshot {
    Samples left, right;
    int32_t undoCount;
    QString undoName;
    int32_t selFrom, selTo, viewFrom, viewLen;
    std::vector<int32_t> bookmarkFrom;
    bool changed;

    static Snapshot Of(MonkRecord& rec)
    {
        FileMemoClass& d = *rec.FileMemo;
        std::vector<int32_t> marks;
        for (const BookmarkRec& b : rec.Bookmarks.Items)
            marks.push_back(b.MarkFrom);
        // Aggregate initialisation follows the declaration order of the members. Swapping two of
        // the int32_t values would still compile and would compare the wrong things.
        return {channel(d, 1), channel(d, 2), d.UndoCount(), d.UndoNameNewest(), rec.SelFrom, rec.SelTo,
                rec.ViewFrom, rec.ViewLen, marks, d.DataChanged};
    }
    bool operator==(const Snapshot&) const = default;
};

// A stereo document of 40 samples in the active slot, cut into blocks of 8, with a
// floating bookmark at 30 and one earlier edit on its undo stack (when undo is on).
class CommandScopeTest : public ::testing::Test {
protected:
    // Also called by hand at the top of each loop pass, after the framework's own call, so it has
    // to start from an emptied table rather than assume one.
    void SetUp() override
    {
        MonksReset();
        slot = MonkAppend();
        MonkRecord& rec = Monks[size_t(slot)];
        rec.SlotFree = false;
        rec.FileMemo = std::make_shared<FileMemoClass>(t.store);
        rec.FileMemo->WavFmtChannel = 2;
        rec.FileMemo->ThisMonkNo = slot;
        rec.FileMemo->AttachSlot(&rec);
        ActiveMonkNo = slot;
        FileMemoClass& d = *rec.FileMemo;
        // Undo is off while the samples go in, so filling the document leaves no record and the
        // undo count starts at 0.
        d.SwitchUndoOff = true;
        auto l = ListOf(t.store, Ramp(40), 8);
        // The right channel starts from another value than the left, so mixed-up channels show in
        // a comparison.
        auto r = ListOf(t.store, Ramp(40, 500), 8);
        d.WaveDataInsert(1, 0, l.get(), r.get(), QString(), true);
        d.SwitchUndoOff = false;
        BookmarkRec b;
        b.MarkFrom = b.MarkTo = 30;
        b.MarkFloating = 1;
        rec.Bookmarks.Append(b);
        // The selection 5 to 12 covers the same 8 samples that Edit cuts, and they straddle the
        // first two blocks, 1 to 8 and 9 to 16.
        rec.SelFrom = 5;
        rec.SelTo = 12;
        rec.ViewFrom = 1;
        rec.ViewLen = 40;
    }
    void TearDown() override
    {
        UndoOptionON = true;
        progress::Hide();
        MonksReset();
    }

    MonkRecord& Rec() { return Monks[size_t(slot)]; }
    FileMemoClass& Doc() { return *Rec().FileMemo; }

    // Three edits of one command: a cut before the bookmark, a paste and a replace.
    void Edit(CommandScope& cmd)
    {
        // Left showing on purpose: the tests expect it to be hidden once the scope is gone.
        progress::Show(ProgressColorProcess);
        FileMemoClass& d = cmd.Memo();
        // The first two edits pass an empty name and false; the last one passes "Cut" and true,
        // which closes the step. Lengths go 40, 32, 35, 35, and the bookmark goes from 30 to 22
        // with the cut and to 25 with the paste.
        d.WaveDataDelete(5, 0, 8, QString(), false);
        auto l = ListOf(t.store, Ramp(3, 900), 2);
        auto r = ListOf(t.store, Ramp(3, 950), 2);
        d.WaveDataInsert(20, 0, l.get(), r.get(), QString(), false);
        d.WaveDataReplace(1, 1, l.get(), nullptr, QStringLiteral("Cut"), true);
    }

    TempStore t{8};
    int32_t slot = 0;
};

TEST_F(CommandScopeTest, AFailedCommandLeavesEverythingAsItWasAndShowsItsBoxOnce)
{
    enum End { Throws, SaysNo };
    const struct {
        const char* name;
        bool undoOn;
        End end;
    } cases[] = {
        {"undo on, throws", true, Throws},
        {"undo on, returns false", true, SaysNo},
        {"undo off, throws", false, Throws},
        {"undo off, returns false", false, SaysNo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        UndoOptionON = c.undoOn;
        if (c.undoOn) {
            // Removes the last sample, so the earlier undo record must survive the rollback
            // together with the 39 samples that remain. The bookmark at 30 lies before it and
            // stays.
            Doc().WaveDataDelete(40, 0, 1, QStringLiteral("Earlier"), true);
            // Cleared so that the rollback has to bring back false; otherwise the flag would be
            // true before and after and prove nothing.
            Doc().DataChanged = false;
        }
        const Snapshot before = Snapshot::Of(Rec());
        const QStringList filesBefore = t.files();
        ScriptedResponder boxes;
        // An answer is scripted only for the throwing case, since returning false is a silent
        // refusal that shows no box.
        if (c.end == Throws)
            boxes.answer(vbOK);
        // Starts as the opposite of the expected result, so the check fails if Run's value never
        // arrives.
        bool ran = true;
        {
            CommandScope cmd(QStringLiteral("Cut Error"), CommandScope::EditsSamples);
            ASSERT_TRUE(cmd.HasDocument());
            ran = cmd.Run([&] {
                Edit(cmd);
                if (c.end == Throws)
                    throw StorageError("The disk is full");
                return false;
            });
        }
        EXPECT_FALSE(ran);
        // Compared after the inner block, when both Run and the scope's destructor have finished.
        EXPECT_EQ(Snapshot::Of(Rec()), before);
        EXPECT_FALSE(progress::Visible());
        if (c.end == Throws) {
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.shown()[0].title, QStringLiteral("Cut Error"));
            EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("The disk is full"));
        } else {
            EXPECT_TRUE(boxes.shown().empty());
        }
        EXPECT_EQ(Doc().CheckConsistency(), std::string());
        EXPECT_EQ(t.store.CheckConsistency(true), std::string());
        EXPECT_EQ(t.files(), filesBefore) << "no block file is left behind";
        TearDown();
    }
}

TEST_F(CommandScopeTest, ASucceededCommandIsOneUndoStepOrNoneWhenUndoIsOff)
{
    for (bool undoOn : {true, false}) {
        SCOPED_TRACE(undoOn ? "undo on" : "undo off");
        SetUp();
        UndoOptionON = undoOn;
        const Snapshot before = Snapshot::Of(Rec());
        bool ran = false;
        {
            CommandScope cmd(QStringLiteral("Cut Error"), CommandScope::EditsSamples);
            // The comma operator runs the edits first and then yields true, which reports success.
            ran = cmd.Run([&] { return Edit(cmd), true; });
        }
        EXPECT_TRUE(ran);
        EXPECT_FALSE(progress::Visible());
        const Snapshot after = Snapshot::Of(Rec());
        // 40 samples less the 8 cut plus the 3 pasted; the replace keeps the length.
        EXPECT_EQ(after.left.size(), 35u);
        EXPECT_EQ(after.bookmarkFrom, (std::vector<int32_t>{25})) << "the bookmark moved with the cut and the paste";
        EXPECT_TRUE(after.changed);
        if (undoOn) {
            EXPECT_EQ(Doc().UndoNameNewest(), QStringLiteral("Cut"));
            Doc().Undo();
            Snapshot undone = Snapshot::Of(Rec());
            undone.changed = before.changed; // undo marks the document changed
            EXPECT_EQ(undone, before) << "one undo takes the whole command back";
        } else {
            EXPECT_EQ(Doc().UndoCount(), 0) << "records kept for the command are dropped";
        }
        EXPECT_EQ(t.store.CheckConsistency(true), std::string());
        TearDown();
    }
}

TEST_F(CommandScopeTest, NoActiveDocumentMeansNothingToRun)
{
    // Slot 0 stands for no document, although the table still holds the one from SetUp.
    ActiveMonkNo = 0;
    CommandScope cmd(QStringLiteral("Cut Error"), CommandScope::EditsSamples);
    EXPECT_FALSE(cmd.HasDocument());
    EXPECT_EQ(ActiveDocument().slot, 0);
    // The slot keeps its FileMemo, so the free flag alone has to rule it out.
    Monks[size_t(slot)].SlotFree = true;
    ActiveMonkNo = slot;
    EXPECT_EQ(ActiveDocument().slot, 0) << "a free slot is no document";
}

} // namespace
