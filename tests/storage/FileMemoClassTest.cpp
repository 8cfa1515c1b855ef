/*
 * Runs edits, undo, bookmark moves and block storage on small documents and compares the outcome
 * with plain vectors of samples, first in worked cases and then with seeded random commands. Doc
 * ties a temporary store, a slot with selection, view and bookmarks, and the document together;
 * content is loaded with undo switched off, and the edits under test follow. Positions count from
 * 1, and an edit's channel argument is 0 for both channels, 1 for left and 2 for right. An edit
 * whose last argument is false leaves its undo group open for the next one; true closes it. The
 * fakes for menu and dialog hook into the storage services through an override they own.
 * UndoOptionON is global, so tests that clear it set it again before they end.
 */
#include "platform/ServicesOverride.h"
#include "storage/FileMemoClass.h"
#include "storage/StorageServices.h"

#include "storage/BlockListReader.h"
#include "storage/Progress.h"
#include "storage/UndoGroup.h"
#include "storage/UndoUi.h"

#include "../support/BlockLists.h"
#include "../support/DocumentSamples.h"
#include "../support/RawFiles.h"
#include "../support/ReadBytes.h"
#include "../support/ScriptedResponder.h"
#include "../support/TempStore.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <unistd.h>

namespace {

using Samples = std::vector<int16_t>;

// Records what the engine asks of the Undo menu.
struct FakeMenu : UndoMenuTarget {
    // Equals the ThisMonkNo that Doc gives its document, so the document counts as the active one
    // until a test changes this.
    int32_t active = 1;
    QString caption;
    bool enabled = false;
    int calls = 0;
    int formats = 0;
    // Members are built before the constructor body runs, so services exists here although it is
    // declared last. Being last, it is also destroyed first, while the fields of the fake are
    // still there.
    FakeMenu() { services->undoMenu = this; }
    int32_t ActiveDocument() const override { return active; }
    void SetUndoMenu(const QString& c, bool e) override
    {
        caption = c;
        enabled = e;
        ++calls;
    }
    void FormatRestored(int32_t) override { ++formats; }
    ServicesOverride<StorageServices> services{storage::Services()};
};

// Member order matters: d is built on t.store and is given a pointer to slot, so both are declared
// before it and outlive it.
struct Doc {
    TempStore t;
    DocumentMarks slot;
    FileMemoClass d;
    // The default budget of 2^30 bytes is far above what these few samples take, so memory
    // pressure arises only where a test sets a tighter limit.
    explicit Doc(int channels = 1, int32_t blockSize = 8, int64_t budget = int64_t(1) << 30)
        : t(blockSize, budget)
        , d(t.store)
    {
        d.WavFmtChannel = channels;
        d.ThisMonkNo = 1;
        d.AttachSlot(&slot);
    }
    // Initial content as a reader loads it: no undo step.
    void load(const Samples& left, const Samples& right = {})
    {
        // Undo is off just for the insert. Left on, the load would become a first undo group and
        // shift the counts the tests check.
        d.SwitchUndoOff = true;
        // Pieces of 8 are asked for whatever block size the store has, so Ramp(24) starts blocks
        // at 1, 9 and 17 even in a store with blocks of 16. Several tests count blocks on that
        // basis.
        auto l = ListOf(t.store, left, 8);
        auto r = right.empty() ? nullptr : ListOf(t.store, right, 8);
        d.WaveDataInsert(1, right.empty() ? 1 : 0, l.get(), r.get(), QString(), true);
        d.SwitchUndoOff = false;
        // The insert marks the document as changed even with undo off, so the flag is cleared to
        // let a test see the effect of its own edit.
        d.DataChanged = false;
    }
};

// Checks the document's own structure and then the store beneath it. As a macro it reports a
// failure at the line of the test that used it, and the do-while makes it a single statement.
#define EXPECT_DOC_OK(doc)                                                  \
    do {                                                                    \
        EXPECT_EQ((doc).d.CheckConsistency(), std::string());               \
        EXPECT_EQ((doc).t.store.CheckConsistency(true), std::string());     \
    } while (0)

TEST(DocumentEdits, InsertSplitsAtMostOneBlockAndMovesTheRest)
{
    Doc doc;
    doc.load(Ramp(24)); // blocks at 1, 9, 17
    auto ins = ListOf(doc.t.store, Ramp(5, 100), 3); // two blocks
    // Position 25 is one past the 24 samples, which is how an append is written. The three blocks
    // stay whole and two are added, giving five.
    doc.d.WaveDataInsert(25, 1, ins.get(), nullptr, QStringLiteral("Paste"), true);
    EXPECT_EQ(doc.d.BlocksL().size(), 5u) << "appending splits nothing";
    // Position 12 lies inside the block 9..16, which becomes 9..11 and 12..16. Five blocks plus
    // one from the split plus two inserted make eight.
    doc.d.WaveDataInsert(12, 1, ins.get(), nullptr, QStringLiteral("Paste"), true);
    EXPECT_EQ(doc.d.BlocksL().size(), 8u) << "one split plus two inserted blocks";
    doc.d.WaveDataInsert(1, 1, ins.get(), nullptr, QStringLiteral("Paste"), true);
    Samples want = Ramp(24);
    const Samples five = Ramp(5, 100);
    // The model repeats the three inserts in the same order, since each one shifts what follows
    // it. Position 12 turns into offset 11 because the vector counts from 0.
    want.insert(want.end(), five.begin(), five.end());
    want.insert(want.begin() + 11, five.begin(), five.end());
    want.insert(want.begin(), five.begin(), five.end());
    EXPECT_EQ(channel(doc.d, 1), want);
    EXPECT_EQ(ins->WaveINos, 5) << "the caller keeps its list";
    EXPECT_TRUE(doc.d.DataChanged);
    EXPECT_DOC_OK(doc);
}

TEST(DocumentEdits, DeleteInsideOneBlockKeepsTheMiddleAsTheOnlySavedBlock)
{
    Doc doc(1, 16);
    doc.load(Ramp(16)); // blocks of 8
    // Removes 3..6 from the block 1..8. Its ends 1..2 and 7..8 stay in the document beside the
    // untouched second block, hence three blocks below.
    doc.d.WaveDataDelete(3, 1, 4, QStringLiteral("Delete"), true);
    ASSERT_EQ(doc.d.UndoCount(), 1);
    const UndoRecord& rec = doc.d.UndoRecs()[0];
    ASSERT_EQ(rec.SavedL.size(), 1u);
    // A saved block is numbered from 1 and not from its old place, so the read of 1..4 on the next
    // line returns the samples that stood at 3..6.
    EXPECT_EQ(doc.t.store.Block(rec.SavedL[0]).WavPos, 1);
    EXPECT_EQ(doc.t.store.BlockReadForQuickBuff(rec.SavedL[0], 1, 4), Ramp(4, 3));
    EXPECT_EQ(doc.d.BlocksL().size(), 3u);
    // On block boundaries nothing splits.
    Doc b(1, 16);
    b.load(Ramp(24));
    // Deletes 9..16, exactly the second of three blocks, so that block moves to the undo record
    // whole and the other two remain.
    b.d.WaveDataDelete(9, 1, 8, QStringLiteral("Delete"), true);
    EXPECT_EQ(b.d.BlocksL().size(), 2u);
    EXPECT_EQ(b.d.UndoRecs()[0].SavedL.size(), 1u);
    EXPECT_DOC_OK(doc);
    EXPECT_DOC_OK(b);
}

TEST(DocumentEdits, OneChannelEditIsPaddedAndUndoneInOneStep)
{
    Doc doc(2);
    FakeMenu menu;
    doc.load(Ramp(20), Ramp(20, 500));
    // Selection and view are set before the edit because the undo group keeps them as they were at
    // that moment.
    doc.slot.SelFrom = 3;
    doc.slot.SelTo = 7;
    doc.slot.ViewFrom = 1;
    doc.slot.ViewLen = 20;
    auto ins = ListOf(doc.t.store, Ramp(10, 900), 4);
    // Ten samples go into the left channel alone, making it 30 long against 20. As this edit
    // closes the group, the right channel gets ten zeros at its end, and that padding has an undo
    // record of its own.
    doc.d.WaveDataInsert(5, 1, ins.get(), nullptr, QStringLiteral("Paste"), true);
    EXPECT_EQ(doc.d.LenL(), 30);
    EXPECT_EQ(doc.d.LenR(), 30) << "the right channel is padded";
    EXPECT_EQ(doc.d.UndoCount(), 2);
    EXPECT_EQ(doc.d.UndoRecs()[1].Kind, UndoPad);
    // The padding is the newest record, yet the menu shows the name of the command the user gave.
    EXPECT_EQ(menu.caption, QStringLiteral("Undo [Paste]"));
    Samples right = Ramp(20, 500);
    right.resize(30, 0);
    EXPECT_EQ(channel(doc.d, 2), right);
    // The slot is changed so that the values checked after Undo can come from nowhere but the undo
    // group.
    doc.slot.SelFrom = doc.slot.SelTo = 0;
    doc.slot.ViewFrom = 11;
    // One call takes back the padding and the paste together. Were they undone separately, the
    // channels would be left with different lengths in between.
    doc.d.Undo();
    EXPECT_EQ(channel(doc.d, 1), Ramp(20));
    EXPECT_EQ(channel(doc.d, 2), Ramp(20, 500));
    EXPECT_EQ(doc.slot.SelFrom, 3);
    EXPECT_EQ(doc.slot.SelTo, 7);
    EXPECT_EQ(doc.slot.ViewFrom, 1);
    EXPECT_EQ(menu.caption, QStringLiteral("Undo [Nothing]"));
    EXPECT_FALSE(menu.enabled);

    // Deleting the right channel only pads it back from the left's length.
    doc.d.WaveDataDelete(2, 2, 5, QStringLiteral("Delete"), true);
    EXPECT_EQ(doc.d.LenR(), 20);
    Samples r2 = Ramp(20, 500);
    // Five samples from position 2 are offsets 1 to 5. The channel drops to 15 samples and is
    // filled with zeros back to 20, the length of the left.
    r2.erase(r2.begin() + 1, r2.begin() + 6);
    r2.resize(20, 0);
    EXPECT_EQ(channel(doc.d, 2), r2);
    EXPECT_DOC_OK(doc);
}

TEST(DocumentEdits, ReplaceLongerThanTheRestGrowsAndKeepsBookmarks)
{
    Doc doc;
    doc.load(Ramp(20));
    BookmarkRec b;
    b.MarkFloating = 1;
    // By the rules tested in BookmarkShift, a plain delete of 16..20 would remove this bookmark. A
    // replace puts new audio in the same place, so it has to survive.
    b.MarkFrom = 18;
    b.MarkTo = 19;
    doc.slot.Bookmarks.Append(b);
    auto rep = ListOf(doc.t.store, Ramp(10, 700), 4);
    // Only five samples, 16..20, are left to replace, while the list holds ten. The five go out,
    // ten come in, and the channel ends at 15 + 10 = 25.
    doc.d.WaveDataReplace(16, 1, rep.get(), nullptr, QStringLiteral("Paste"), true);
    Samples want = Ramp(15);
    const Samples ten = Ramp(10, 700);
    want.insert(want.end(), ten.begin(), ten.end());
    EXPECT_EQ(channel(doc.d, 1), want);
    EXPECT_EQ(doc.slot.Bookmarks.Item(1).MarkFrom, 18);
    // The name sits on the newest record, the one that closes the group, and a single Undo then
    // brings back the whole old ending.
    EXPECT_EQ(doc.d.UndoRecs().back().UndoName, QStringLiteral("Paste"));
    EXPECT_EQ(doc.d.UndoRecs().front().UndoName, QString()) << "the deletions carry no name";
    doc.d.Undo();
    EXPECT_EQ(channel(doc.d, 1), Ramp(20));
    EXPECT_DOC_OK(doc);
}

TEST(DocumentEdits, SwitchUndoOffRecordsNothingButStillChanges)
{
    Doc doc;
    doc.load(Ramp(20));
    BookmarkRec b;
    b.MarkFloating = 1;
    b.MarkFrom = b.MarkTo = 15;
    doc.slot.Bookmarks.Append(b);
    // This switch differs from UndoOptionON = false, under which edits still move bookmarks. Here
    // the delete of 1..8 would otherwise bring the bookmark from 15 to 7.
    doc.d.SwitchUndoOff = true;
    doc.d.WaveDataDelete(1, 1, 8, QStringLiteral("x"), true);
    doc.d.SwitchUndoOff = false;
    EXPECT_EQ(doc.d.UndoCount(), 0);
    EXPECT_TRUE(doc.d.DataChanged);
    EXPECT_EQ(doc.slot.Bookmarks.Item(1).MarkFrom, 15) << "bookmarks stay";
    // 12 of the 20 samples remain at two bytes each, 24 in all. With undo recorded, the eight
    // deleted ones would still be held by the group.
    EXPECT_EQ(doc.t.store.MemoryUsed(), 2 * 12) << "the cut-out blocks are released at once";
    EXPECT_DOC_OK(doc);
}

TEST(DocumentEdits, FormatChangeIsRecordedAndUndoneWithTheAudio)
{
    Doc doc;
    FakeMenu menu;
    doc.load(Ramp(16));
    // The bits go from 16 to 8, while the zero passed for the rate leaves it at 22050. No closing
    // flag is given, so the group stays open for the audio edit that follows.
    doc.d.WaveDataChangeFmt(0, 8, 0, QStringLiteral("Convert"));
    EXPECT_EQ(doc.d.WavFmtBits, 8);
    EXPECT_EQ(doc.d.WavFmtFreq, 22050);
    EXPECT_FALSE(doc.d.DataChanged) << "relabelling alone does not mark a change";
    auto rep = ListOf(doc.t.store, Samples(16, 3), 8);
    // Closes the group that the format change opened, so one Undo brings back both the 16 bits and
    // the samples.
    doc.d.WaveDataReplace(1, 1, rep.get(), nullptr, QStringLiteral("Convert"), true);
    EXPECT_EQ(menu.caption, QStringLiteral("Undo [Convert]"));
    doc.d.Undo();
    EXPECT_EQ(doc.d.WavFmtBits, 16);
    EXPECT_EQ(channel(doc.d, 1), Ramp(16));
    // The menu target is told once that the format came back, so that what it displays can follow.
    EXPECT_EQ(menu.formats, 1);
    EXPECT_DOC_OK(doc);
}

struct ShiftCase {
    // Also serves as the generated test's name, so it has to be unique and made of letters, digits
    // and underscores.
    const char* name;
    bool insert;
    int32_t p, n;          // position and length of the edit
    int32_t from, to;      // bookmark before
    // A value of 1 follows the audio; the cases with 0 and -1 stay where they are.
    int32_t floating;
    int32_t wantFrom, wantTo; // 0, 0 = removed
};

class BookmarkShift : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(BookmarkShift, FollowsTheAudio)
{
    const ShiftCase& c = GetParam();
    // Bookmarks have to move in the same way whether or not undo is recorded, so each case runs in
    // both modes on a fresh document.
    for (bool undoOn : {true, false}) {
        Doc doc;
        doc.load(Ramp(100));
        // Set after the load. The option is a global and keeps its value for later tests, which is
        // why the loop body ends by setting it to true.
        UndoOptionON = undoOn;
        BookmarkRec b;
        b.Name = QStringLiteral("b");
        b.MarkFloating = c.floating;
        b.MarkFrom = c.from;
        b.MarkTo = c.to;
        doc.slot.Bookmarks.Append(b);
        if (c.insert) {
            auto ins = ListOf(doc.t.store, Samples(size_t(c.n), 1), 50);
            doc.d.WaveDataInsert(c.p, 1, ins.get(), nullptr, QStringLiteral("Paste"), true);
        } else {
            doc.d.WaveDataDelete(c.p, 1, c.n, QStringLiteral("Delete"), true);
        }
        // Positions start at 1, so a wanted 0 can stand for a bookmark that the edit removed.
        if (c.wantFrom == 0) {
            EXPECT_EQ(doc.slot.Bookmarks.Count, 0) << c.name;
        } else {
            ASSERT_EQ(doc.slot.Bookmarks.Count, 1) << c.name;
            EXPECT_EQ(doc.slot.Bookmarks.Item(1).MarkFrom, c.wantFrom) << c.name;
            EXPECT_EQ(doc.slot.Bookmarks.Item(1).MarkTo, c.wantTo) << c.name;
        }
        // Undo has to bring the bookmark back to its old ends, including one that the delete had
        // removed.
        if (undoOn) {
            doc.d.Undo();
            ASSERT_EQ(doc.slot.Bookmarks.Count, 1) << c.name << ": undo brings it back";
            EXPECT_EQ(doc.slot.Bookmarks.Item(1).MarkFrom, c.from) << c.name;
            EXPECT_EQ(doc.slot.Bookmarks.Item(1).MarkTo, c.to) << c.name;
        }
        UndoOptionON = true;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, BookmarkShift,
    ::testing::Values(ShiftCase{"point_at_insert_moves", true, 50, 10, 50, 50, 1, 60, 60},
                      ShiftCase{"after_insert_moves", true, 40, 1000, 50, 55, 1, 1050, 1055},
                      ShiftCase{"spanning_insert_grows", true, 50, 10, 40, 60, 1, 40, 70},
                      ShiftCase{"before_insert_stays", true, 50, 10, 10, 49, 1, 10, 49},
                      ShiftCase{"fixed_never_moves", true, 10, 10, 50, 60, 0, 50, 60},
                      ShiftCase{"minus_one_is_fixed", true, 10, 10, 50, 60, -1, 50, 60},
                      ShiftCase{"after_delete_moves_back", false, 10, 5, 50, 60, 1, 45, 55},
                      ShiftCase{"point_at_delete_start_removed", false, 50, 5, 50, 50, 1, 0, 0},
                      ShiftCase{"end_inside_delete_removed", false, 50, 5, 40, 52, 1, 0, 0},
                      ShiftCase{"start_inside_delete_removed", false, 50, 5, 54, 70, 1, 0, 0},
                      ShiftCase{"spanning_delete_shrinks", false, 50, 5, 40, 60, 1, 40, 55},
                      ShiftCase{"before_delete_stays", false, 50, 5, 10, 49, 1, 10, 49}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Bookmarks, ZeroPositionsAreDroppedByTheNextEdit)
{
    Doc doc;
    doc.load(Ramp(30));
    BookmarkRec fixedZero;
    // Being fixed, this bookmark would not be moved by the delete below. It goes because its
    // positions, left at their defaults, name no sample.
    fixedZero.MarkFloating = 0;
    doc.slot.Bookmarks.Append(fixedZero);
    BookmarkRec keep;
    keep.MarkFrom = keep.MarkTo = 3;
    doc.slot.Bookmarks.Append(keep);
    // Deletes 20..21, well past the bookmark at 3, so a count of one can only mean that the other
    // was dropped. Item counts from 1 and now finds the kept one first.
    doc.d.WaveDataDelete(20, 1, 2, QStringLiteral("Delete"), true);
    ASSERT_EQ(doc.slot.Bookmarks.Count, 1);
    EXPECT_EQ(doc.slot.Bookmarks.Item(1).MarkFrom, 3);
}

TEST(Bookmarks, OneChannelOfTwoLeavesThemAlone)
{
    Doc doc(2);
    doc.load(Ramp(30), Ramp(30));
    BookmarkRec b;
    b.MarkFloating = 1;
    b.MarkFrom = b.MarkTo = 25;
    doc.slot.Bookmarks.Append(b);
    // The left channel keeps its samples and the right is padded back to length, so positions in
    // the document as a whole still mean the same moments.
    doc.d.WaveDataDelete(2, 2, 5, QStringLiteral("Delete"), true);
    EXPECT_EQ(doc.slot.Bookmarks.Item(1).MarkFrom, 25);
    // Now both channels lose 2..6, and the bookmark goes back by five, from 25 to 20.
    doc.d.WaveDataDelete(2, 0, 5, QStringLiteral("Delete"), true);
    EXPECT_EQ(doc.slot.Bookmarks.Item(1).MarkFrom, 20);
}

TEST(Collect, ListsShareStorageButNotChanges)
{
    Doc doc(2, 8);
    doc.load(Ramp(40), Ramp(40, 300));
    std::unique_ptr<BlockCarrBuffClass> l, r;
    // Both ends are included, so 5..30 gives 26 samples. The range starts and ends inside blocks
    // of 8, so the lists must hold parts of blocks as well as whole ones.
    doc.d.WaveCollectData(5, 30, 0, l, r);
    EXPECT_EQ(l->WaveINos, 26);
    EXPECT_EQ(r->WaveINos, 26);
    // Writes through the list must not show in the document, although both began on the same
    // storage. Positions here are the list's own, from 1 to 26.
    EXPECT_EQ(l->CheckTiling(), std::string());
    for (int i = 1; i <= 26; ++i)
        l->SetWaveLR(i, int16_t(-i));
    EXPECT_EQ(channel(doc.d, 1), Ramp(40)) << "changing the list leaves the document";
    std::unique_ptr<BlockCarrBuffClass> l2, r2;
    // Asks for the left channel alone; the right list is still created, but empty.
    doc.d.WaveCollectData(5, 30, 1, l2, r2);
    auto flat = ListOf(doc.t.store, Samples(40, 9), 40);
    // The same list serves as source for both channels, which works because an insert or replace
    // leaves the caller's list as it was.
    doc.d.WaveDataReplace(1, 0, flat.get(), flat.get(), QStringLiteral("x"), true);
    Samples got(26);
    l2->QuickBuffGet(1, got);
    EXPECT_EQ(got, Ramp(26, 5)) << "changing the document leaves the list";
    EXPECT_EQ(r2->WaveINos, 0);
    EXPECT_DOC_OK(doc);
}

TEST(Collect, EdgeCases)
{
    Doc empty;
    std::unique_ptr<BlockCarrBuffClass> l, r;
    // Even an empty document gives two lists rather than null pointers, so callers can use them
    // without a test. The progress display must not be left open either.
    empty.d.WaveCollectData(1, 10, 1, l, r);
    ASSERT_TRUE(l && r);
    EXPECT_EQ(l->WaveINos, 0);
    EXPECT_FALSE(progress::Visible());

    Doc mono;
    mono.load(Ramp(20));
    // The range 15..40 is cut at sample 20, leaving six. A mono document returns an empty right
    // list for channel 0.
    mono.d.WaveCollectData(15, 40, 0, l, r);
    EXPECT_EQ(l->WaveINos, 6) << "cut at the channel's end";
    EXPECT_EQ(r->WaveINos, 0);
    // Reads outside the channel give zero instead of failing: 0 and 21 lie just beyond the ends 1
    // and 20, and a mono document has no right channel to read.
    EXPECT_EQ(mono.d.WaveL(0), 0);
    EXPECT_EQ(mono.d.WaveL(21), 0);
    EXPECT_EQ(mono.d.WaveR(3), 0);
    EXPECT_EQ(mono.d.WaveL(20), 20);
    Samples ql, qr;
    // The second argument is a count here, not an end position. Samples 18 to 20 exist, the other
    // two are zeros, and the buffer of the channel not asked for is filled with zeros to the same
    // length.
    mono.d.QuickBuffGet(18, 5, 1, ql, qr);
    EXPECT_EQ(ql, (Samples{18, 19, 20, 0, 0}));
    EXPECT_EQ(qr, Samples(5, 0));

    Doc st(2);
    st.load(Ramp(20), Ramp(20, 100));
    st.d.WaveCollectData(3, 4, 2, l, r);
    EXPECT_EQ(l->WaveINos, 0);
    EXPECT_EQ(r->WaveLR(1), 102);
    Samples bl, br;
    // Takes an end position, as WaveCollectData does, but fills up with zeros where that one cuts:
    // 19..22 gives four samples, two of them real.
    st.d.WaveCollectBuff(19, 22, 0, bl, br);
    EXPECT_EQ(bl, (Samples{19, 20, 0, 0}));
    EXPECT_EQ(br, (Samples{118, 119, 0, 0}));
    // Both were declared before mono and st, so without this they would be destroyed after the
    // store whose blocks they now hold.
    l.reset(); // lists go before their store
    r.reset();
}

// Both channels at once read a stereo file's interleaved frames in one pass; the
// result must equal reading each channel alone, also where the channels' blocks no
// longer line up after edits.
TEST(Collect, BothChannelsReadTogetherMatchEachAlone)
{
    for (int bits : {8, 16}) {
        Doc doc(2, 16);
        QTemporaryDir user;
        const QString path = user.filePath(QStringLiteral("s.raw"));
        QByteArray data;
        for (int i = 0; i < 100; ++i)
            for (int c = 0; c < 2; ++c) {
                // The values lie between -100 and 99, so adding 128 gives 28 to 227, which fits
                // the unsigned byte of an 8-bit file. Both depths can thus share one pattern.
                const int v = (i * 37 + c * 11) % 200 - 100;
                if (bits == 16) {
                    data.append(char(v & 0xFF));
                    data.append(char((v >> 8) & 0xFF));
                } else {
                    data.append(char(v + 128));
                }
            }
        ASSERT_TRUE(WriteAllBytes(path, data));
        WaveBlockMod& s = doc.t.store;
        const int32_t e = s.OrgFileRegister(path, 2, bits);
        const int bps = bits / 8;
        std::vector<int32_t> l, r;
        for (int pos = 0; pos < 100; pos += 16) {
            const int len = std::min(16, 100 - pos);
            for (int c = 0; c < 2; ++c) {
                // A block is made as silence, which needs no samples, and is then pointed at its
                // place in the file.
                const int32_t b = s.BlockCreate(len, BlkSilence);
                // File offsets count from 1, and the right channel starts one sample after the
                // left. With 16 bits, frame 16 of the right channel is at 1 + 16 * 4 + 2 = 67.
                s.BlockPlaceInFile(b, BlkOrg, e, 1 + int64_t(pos) * 2 * bps + c * bps);
                s.BlockMutable(b).WavPos = pos + 1;
                (c ? r : l).push_back(b);
            }
            // Ties the two channels' blocks over the same frames together, as for a stereo file
            // whose samples lie interleaved.
            s.OrgFilePairAdd(l.back(), r.back());
        }
        BlockCarrBuffClass L(s), R(s);
        L.BuffBlocksPutFresh(l);
        R.BuffBlocksPutFresh(r);
        doc.d.SwitchUndoOff = true;
        doc.d.WaveDataInsert(1, 0, &L, &R, QString(), true);
        doc.d.SwitchUndoOff = false;
        auto check = [&](const char* when) {
            Samples bothL, bothR, aloneL, aloneR, unused;
            // Blocks begin at 1, 17, 33 and so on. The starts cover the first sample of a block,
            // its last, and its middle, and 90 runs past the end at 100 so that the zero filling
            // is compared too.
            for (int from : {1, 5, 16, 17, 40, 90}) {
                doc.d.QuickBuffGet(from, 30, 0, bothL, bothR);
                doc.d.QuickBuffGet(from, 30, 1, aloneL, unused);
                doc.d.QuickBuffGet(from, 30, 2, unused, aloneR);
                ASSERT_EQ(bothL, aloneL) << when << " from " << from;
                ASSERT_EQ(bothR, aloneR) << when << " from " << from;
            }
        };
        check("in place");
        auto ins = ListOf(s, Ramp(7, 900), 3);
        // Seven samples enter the right channel at 20 and the left gets seven zeros at its end.
        // From there on the two channels' blocks cover different frames at the same position.
        doc.d.WaveDataInsert(20, 2, nullptr, ins.get(), QStringLiteral("Paste"), true); // right only
        check("right channel shifted");
        doc.d.WaveDataDelete(50, 1, 9, QStringLiteral("Delete"), true); // left only
        check("left channel shifted");
        EXPECT_DOC_OK(doc);
    }
}

TEST(Collect, ForPlayGivesEveryBlockAFileButSilenceNone)
{
    Doc doc(1, 8);
    doc.load(Ramp(16));
    auto silence = std::make_unique<BlockCarrBuffClass>(doc.t.store);
    // Sizing an empty list gives silence, which has a length but no stored samples.
    silence->ReDimSize(16);
    doc.d.WaveDataInsert(17, 1, silence.get(), nullptr, QStringLiteral("Silence"), true);
    std::unique_ptr<BlockCarrBuffClass> l, r;
    // The range covers exactly the 16 silent samples, so playback needs no file at all.
    doc.d.WaveCollectData_ForPlay(17, 32, 1, l, r);
    EXPECT_TRUE(doc.t.files().isEmpty()) << "silence writes nothing";
    // Now 4..16 is audio held in memory and 17..20 is silence. A plain memory block in the result
    // would fail the check below, since audio for playback has to have a file behind it.
    doc.d.WaveCollectData_ForPlay(4, 20, 1, l, r);
    for (int32_t b : l->BuffBlocksGet()) {
        const int32_t k = doc.t.store.Block(b).Type;
        EXPECT_TRUE(k == BlkMemFile || k == BlkTmp || k == BlkOrg || k == BlkSilence) << k;
    }
    EXPECT_FALSE(doc.t.files().isEmpty());
    EXPECT_DOC_OK(doc);
}

// ---------------------------------------------------------------- in place

// A raw stereo or mono 16-bit file of frames, each channel a different pattern.
struct RawSource {
    QString path;
    Samples ch[2];
    // Kept so that a test can damage the file on disk and later write the same content back.
    QByteArray bytes;
};

RawSource makeRawSource(const QString& path, int frames, int channels)
{
    RawSource f;
    f.path = path;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            // The remainder is between 0 and 65535, so subtracting 32768 spans the full 16-bit
            // range. The offset for c gives the two channels different values in the same frame,
            // so a mix-up would show.
            const auto v = int16_t((i * 977 + c * 12345) % 65536 - 32768);
            f.bytes.append(char(uint16_t(v) & 0xFF)).append(char(uint16_t(v) >> 8));
            f.ch[c].push_back(v);
        }
    EXPECT_TRUE(WriteAllBytes(path, f.bytes));
    return f;
}

QByteArray hashOf(const QString& path)
{
    // Taken before and after edits, the hash shows a change to the source file even where the
    // document would still read correctly.
    return QCryptographicHash::hash(ReadAllBytes(path), QCryptographicHash::Sha256);
}

// The file read in place as the WAV reader leaves it: blocks of cut frames on the
// source file, the document's left and right blocks paired, no undo step.
void loadInPlace(Doc& doc, const RawSource& f, int channels, int cut)
{
    WaveBlockMod& s = doc.t.store;
    const int32_t e = s.OrgFileRegister(f.path, channels, 16);
    ASSERT_GT(e, 0);
    const int frames = int(f.ch[0].size());
    std::vector<int32_t> blocks[2];
    for (int pos = 0; pos < frames; pos += cut)
        for (int c = 0; c < channels; ++c) {
            // The last block takes what is left: 64 frames in steps of 40 would give 40 and 24.
            const int32_t b = s.BlockCreate(std::min(cut, frames - pos), BlkSilence);
            // Offsets count from 1, and a frame holds two bytes per channel. In a stereo file with
            // blocks of 40, the second right block starts at 1 + 40 * 4 + 2 = 163.
            s.BlockPlaceInFile(b, BlkOrg, e, 1 + int64_t(pos) * 2 * channels + 2 * c);
            s.BlockMutable(b).WavPos = pos + 1;
            blocks[c].push_back(b);
        }
    BlockCarrBuffClass L(s), R(s);
    L.BuffBlocksPutFresh(blocks[0]);
    R.BuffBlocksPutFresh(blocks[1]);
    doc.d.WavFmtChannel = channels;
    doc.d.SwitchUndoOff = true;
    doc.d.WaveDataInsert(1, channels == 2 ? 0 : 1, &L, channels == 2 ? &R : nullptr, QString(), true);
    doc.d.SwitchUndoOff = false;
    doc.d.DataChanged = false;
    // Tells the document which registered file its blocks lie on.
    doc.d.OrgRoFileInUse = e;
    // The pairs are made from the block numbers the document holds after the insert, not from
    // those in L and R. Index i matches in both channels because they were cut at the same frames.
    if (channels == 2)
        for (size_t i = 0; i < doc.d.BlocksL().size(); ++i)
            s.OrgFilePairAdd(doc.d.BlocksL()[i], doc.d.BlocksR()[i]);
}

// Takes positions from 1 with both ends included: slice(v, 3, 5) returns offsets 2, 3 and 4.
Samples slice(const Samples& v, int from, int to) { return Samples(v.begin() + (from - 1), v.begin() + to); }

// Cuts, pastes of the document itself, replaces and undo on a document read in place
// load nothing and never touch the source file.
TEST(InPlace, EditsHoldNoMemoryAndLeaveTheSourceAlone)
{
    Doc doc(2, 16);
    QTemporaryDir user;
    const RawSource src = makeRawSource(user.filePath(QStringLiteral("take.raw")), 400, 2);
    const QByteArray hash = hashOf(src.path);
    // Blocks on the source are 40 frames long here although the store's block size is 16, so the
    // edits below fall inside long blocks and must split them without loading them.
    loadInPlace(doc, src, 2, 40);
    Samples m[2] = {src.ch[0], src.ch[1]};
    std::vector<std::array<Samples, 2>> before; // the model before each group, for undo
    auto check = [&](const char* after) {
        SCOPED_TRACE(after);
        // The counts are taken before this check reads the channels. If reading had loaded
        // anything, the next check would find it.
        EXPECT_EQ(doc.t.store.MemoryUsed(), 0);
        EXPECT_EQ(doc.t.store.ResidentCount(), 0);
        EXPECT_EQ(channel(doc.d, 1), m[0]);
        EXPECT_EQ(channel(doc.d, 2), m[1]);
        EXPECT_EQ(hashOf(src.path), hash);
        EXPECT_DOC_OK(doc);
    };
    auto pasteOfItself = [&](int from, int to, int at, bool replace) {
        // Pushed before the edit, because undo has to lead back to exactly this state.
        before.push_back({m[0], m[1]});
        std::unique_ptr<BlockCarrBuffClass> l, r;
        // The lists are taken before the document changes and still refer to the source file,
        // which is why pasting them holds no samples in memory.
        doc.d.WaveCollectData(from, to, 0, l, r);
        if (replace)
            doc.d.WaveDataReplace(at, 0, l.get(), r.get(), QStringLiteral("Paste"), true);
        else
            doc.d.WaveDataInsert(at, 0, l.get(), r.get(), QStringLiteral("Paste"), true);
        for (Samples& c : m) {
            // Copied first, since the erase and insert below shift the samples that from and to
            // point at.
            const Samples piece = slice(c, from, to);
            // A replace takes out as many samples as it puts in, or fewer where the channel ends
            // sooner; min keeps the erase within the vector.
            if (replace)
                c.erase(c.begin() + (at - 1), c.begin() + std::min<int>(int(c.size()), at - 1 + int(piece.size())));
            c.insert(c.begin() + (at - 1), piece.begin(), piece.end());
        }
    };

    before.push_back({m[0], m[1]});
    doc.d.WaveDataDelete(50, 0, 37, QStringLiteral("Cut"), true);
    // Cutting 37 samples from position 50 removes 50..86, which is offsets 49 up to but not
    // including 86.
    for (Samples& c : m)
        c.erase(c.begin() + 49, c.begin() + 86);
    check("a cut");
    pasteOfItself(120, 180, 300, false);
    check("a paste of a piece of itself");
    pasteOfItself(200, 260, 10, true);
    check("a replace by another piece");
    before.push_back({m[0], m[1]});
    doc.d.WaveDataDelete(90, 1, 5, QStringLiteral("Cut"), true); // the right channel is padded with silence
    m[0].erase(m[0].begin() + 89, m[0].begin() + 94);
    // The left channel has lost five samples and gets five zeros at its end. This silence takes no
    // memory either, as the check confirms.
    m[0].resize(m[1].size(), 0);
    check("a cut of one channel");
    // Takes back the one-channel cut and then the replace. The first of these covers a delete and
    // its padding, yet needs a single Undo.
    for (int i = 0; i < 2; ++i) {
        doc.d.Undo();
        m[0] = before.back()[0];
        m[1] = before.back()[1];
        before.pop_back();
        check("undo");
    }
    // One past the last sample makes this an append, and the piece 1..25 comes from the document's
    // own start.
    pasteOfItself(1, 25, int(m[0].size()) + 1, false);
    check("an append of the start");
    doc.d.Undo();
    m[0] = before.back()[0];
    m[1] = before.back()[1];
    check("undo of the append");
}

// A write into a part of a split block loads that part (and its partner of the other
// channel) alone: the part after the cut, the undo group's saved part and the source
// file keep their samples, and undo brings the cut back around the write.
TEST(InPlace, AWriteIntoOnePartChangesNothingElse)
{
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        Doc doc(channels, 16);
        QTemporaryDir user;
        const RawSource src = makeRawSource(user.filePath(QStringLiteral("take.raw")), 64, channels);
        const QByteArray hash = hashOf(src.path);
        loadInPlace(doc, src, channels, 16);
        doc.d.WaveDataDelete(20, channels == 2 ? 0 : 1, 5, QStringLiteral("Cut"), true);
        WaveBlockMod& s = doc.t.store;
        const std::vector<int32_t>& left = doc.d.BlocksL();
        ASSERT_EQ(left.size(), 5u); // 1..16, 17..19, 20..27, 28..43, 44..59
        const int32_t written = left[1];
        const int32_t after = left[2];
        ASSERT_EQ(doc.d.UndoRecs()[0].SavedL.size(), 1u);
        const int32_t saved = doc.d.UndoRecs()[0].SavedL[0];
        // The cut has split the block without loading it: the part before, the part after and the
        // saved part all still lie on the source file.
        for (int32_t b : {written, after, saved})
            ASSERT_EQ(s.Block(b).Type, BlkOrg);
        EXPECT_EQ(s.Block(written).Len, 3);

        // Has to come before the change of Samples, since a block on a file has no samples of its
        // own to write to.
        s.BlockMakeWritable(written);
        // The block starts at 17, so index 1 is position 18.
        s.BlockMutable(written).Samples[1] = 4321; // position 18
        EXPECT_EQ(s.Block(after).Type, BlkOrg);
        // Positions 20..27 of the shortened document hold what was 25..32 in the source, because
        // five samples were cut before them.
        EXPECT_EQ(s.BlockReadForQuickBuff(after, 20, 27), slice(src.ch[0], 25, 32));
        EXPECT_EQ(s.Block(saved).Type, BlkOrg);
        EXPECT_EQ(s.BlockReadForQuickBuff(saved, 1, 5), slice(src.ch[0], 20, 24));
        // Three samples of two bytes: 6 bytes for mono, and 12 for stereo, where the partner part
        // of the other channel is loaded too.
        EXPECT_EQ(s.MemoryUsed(), 2 * 3 * channels);
        EXPECT_EQ(hashOf(src.path), hash);
        if (channels == 2) {
            // The right part was loaded along with the left one, so its content is compared to
            // show that loading changed nothing in it.
            Samples right = src.ch[1];
            right.erase(right.begin() + 19, right.begin() + 24);
            EXPECT_EQ(channel(doc.d, 2), right);
        }
        EXPECT_DOC_OK(doc);

        doc.d.Undo();
        Samples want = src.ch[0];
        // Position 18 lies before the cut, so undo does not move it. Undo puts back the saved
        // samples 20..24 and leaves the written value alone.
        want[17] = 4321;
        EXPECT_EQ(channel(doc.d, 1), want);
        if (channels == 2) {
            EXPECT_EQ(channel(doc.d, 2), src.ch[1]);
        }
        EXPECT_EQ(hashOf(src.path), hash);
        EXPECT_DOC_OK(doc);
    }
}

// After cuts in both channels the parts of the two channels still lie interleaved:
// reading both reads each frame of the file once.
TEST(InPlace, BothChannelsOfSplitPartsAreReadWithOneRead)
{
    // The byte count comes from the system and may be missing; a negative value means there is
    // nothing to measure.
    if (BytesReadSoFar() < 0)
        GTEST_SKIP() << "no /proc/self/io";
    Doc doc(2, 1000);
    QTemporaryDir user;
    const RawSource src = makeRawSource(user.filePath(QStringLiteral("take.raw")), 30000, 2);
    loadInPlace(doc, src, 2, 700);
    Samples m[2] = {src.ch[0], src.ch[1]};
    // The cuts fall inside blocks of 700 and have odd lengths, so the parts left over start at
    // uneven places. Together they remove 2834 frames and leave 27166.
    for (const auto& [at, n] : {std::pair{5000, 333}, std::pair{12000, 1}, std::pair{20001, 2500}}) {
        doc.d.WaveDataDelete(at, 0, n, QStringLiteral("Cut"), true);
        for (Samples& c : m)
            c.erase(c.begin() + (at - 1), c.begin() + (at - 1 + n));
    }
    const int frames = doc.d.WavWaveINos;
    ASSERT_EQ(frames, int(m[0].size()));
    Samples gotL(static_cast<size_t>(frames)), gotR(gotL.size()), l, r;
    auto inChunks = [&](int workChn) {
        const int64_t before = BytesReadSoFar();
        for (int pos = 1; pos <= frames; pos += 1000) {
            const int n = std::min(1000, frames - pos + 1);
            doc.d.QuickBuffGet(pos, n, workChn, l, r);
            // Copies just the channels that were asked for. The other buffer is zeros and would
            // overwrite the samples gathered in an earlier run.
            if (workChn != 2)
                std::copy(l.begin(), l.end(), gotL.begin() + (pos - 1));
            if (workChn != 1)
                std::copy(r.begin(), r.end(), gotR.begin() + (pos - 1));
        }
        return BytesReadSoFar() - before;
    };
    const int64_t both = inChunks(0);
    EXPECT_EQ(gotL, m[0]);
    EXPECT_EQ(gotR, m[1]);
    const int64_t alone = inChunks(1) + inChunks(2);
    EXPECT_EQ(gotL, m[0]);
    EXPECT_EQ(gotR, m[1]);
    // Four bytes per frame: two channels of 16 bits.
    const int64_t data = int64_t(frames) * 4;
    // Reading one channel passes over nearly all the bytes of both, so two separate runs cost
    // about twice the data. The limits of 1.8 and 1.1 leave room for small extra reads and still
    // tell the two ways apart.
    EXPECT_GE(alone, data * 18 / 10) << "one channel alone spans the other's samples too";
    EXPECT_LE(both, data * 11 / 10);
    EXPECT_EQ(doc.t.store.MemoryUsed(), 0);
    EXPECT_DOC_OK(doc);
}

// A source file cut short under a split part fails the command that reads it with the
// store's read error; its undo group takes the edits back, and the document is as it
// was (its samples whole again once the file is).
TEST(InPlace, ASourceCutShortUnderAPartFailsTheCommandAndKeepsTheDocument)
{
    Doc doc(1, 16);
    QTemporaryDir user;
    const RawSource src = makeRawSource(user.filePath(QStringLiteral("take.raw")), 64, 1);
    loadInPlace(doc, src, 1, 16);
    std::vector<std::pair<int32_t, int32_t>> layout; // (WavPos, Len) of each block
    for (int32_t b : doc.d.BlocksL())
        layout.push_back({doc.t.store.Block(b).WavPos, doc.t.store.Block(b).Len});
    auto command = [&] {
        // Without the Commit at the end, leaving the scope takes back the edits made inside it.
        // The exception below relies on that.
        UndoGroup group(doc.d);
        doc.d.WaveDataDelete(20, 1, 10, QStringLiteral("Cut"), true);
        // Keeps 30 samples of two bytes. The delete leaves source samples 30..32 as a part of
        // their own, so that part now runs past the end of the file.
        ASSERT_EQ(::truncate(QFile::encodeName(src.path).constData(), 2 * 30), 0);
        BlockListReader reader(doc.t.store, doc.d.BlocksL());
        Samples all(size_t(reader.Length()));
        // This throws, so Commit is not reached and the group rolls back while the exception
        // passes through it.
        reader.Read(1, reader.Length(), all.data());
        group.Commit();
    };
    EXPECT_THROW(command(), StorageError);
    EXPECT_EQ(doc.d.UndoCount(), 0);
    EXPECT_EQ(doc.d.LenL(), 64);
    EXPECT_FALSE(doc.d.DataChanged);
    std::vector<std::pair<int32_t, int32_t>> now;
    for (int32_t b : doc.d.BlocksL())
        now.push_back({doc.t.store.Block(b).WavPos, doc.t.store.Block(b).Len});
    // Compares the blocks at both ends, 1..16 and 49..64. The block that was cut may come back in
    // several parts, so its layout is left out.
    EXPECT_EQ(now.front(), layout.front());
    EXPECT_EQ(now.back(), layout.back());
    EXPECT_DOC_OK(doc);
    // A command that loads what it reads fails the same way and changes nothing.
    Samples l, r;
    // The range 10..40 crosses sample 30, where the file now ends.
    EXPECT_THROW(doc.d.WaveCollectBuff(10, 40, 1, l, r), StorageError);
    EXPECT_DOC_OK(doc);
    // The blocks kept their places in the file, so once the bytes are back the document reads as
    // before without being loaded again.
    ASSERT_TRUE(WriteAllBytes(src.path, src.bytes));
    EXPECT_EQ(channel(doc.d, 1), src.ch[0]);
}

TEST(Undo, NothingToUndoFails)
{
    Doc doc;
    doc.load(Ramp(5));
    doc.slot.SelFrom = doc.slot.SelTo = 2;
    ScriptedResponder r;
    // The reply is queued first because Undo shows its message and waits for an answer within the
    // call.
    r.answer(vbOK);
    doc.d.Undo();
    EXPECT_EQ(r.texts(), QStringLiteral("Undo Failed"));
    // The selection is cleared even though there was nothing to undo.
    EXPECT_EQ(doc.slot.SelFrom, 0);
}

TEST(Undo, MenuFollowsTheActiveDocumentOnly)
{
    Doc doc;
    FakeMenu menu;
    doc.load(Ramp(10));
    doc.d.WaveDataDelete(1, 1, 2, QStringLiteral("Cut"), true);
    EXPECT_EQ(menu.caption, QStringLiteral("Undo [Cut]"));
    EXPECT_TRUE(menu.enabled);
    // The document is number 1, so with 2 active its edits must leave the menu alone, or the
    // caption would describe the wrong document.
    menu.active = 2;
    const int calls = menu.calls;
    doc.d.WaveDataDelete(1, 1, 2, QStringLiteral("Delete"), true);
    EXPECT_EQ(menu.calls, calls);
    menu.active = 1;
    // Switching the option off does not touch the menu; the reset below drops the records and then
    // shows the new state.
    UndoOptionON = false;
    doc.d.UndoInfoReset();
    EXPECT_EQ(menu.caption, QStringLiteral("Undo [Off]"));
    doc.d.WaveDataDelete(1, 1, 2, QStringLiteral("Delete"), true);
    EXPECT_EQ(doc.d.UndoCount(), 0);
    UndoOptionON = true;
}

// Plays back prepared answers and records the names offered at each question, so a test can check
// both what was asked and what it led to.
struct ScriptedClear : UndoClearDialog {
    std::vector<std::pair<int32_t, int32_t>> answers; // button, selected index
    std::vector<QStringList> shown;
    ScriptedClear() { services->undoClear = this; }
    int32_t Ask(const QList<UndoClearItem>& items, int32_t* selected) override
    {
        QStringList names;
        for (const auto& i : items)
            names << i.name;
        shown.push_back(names);
        // With no answers left it returns 0, which ends the questions, and leaves the selected
        // index as it was.
        if (answers.empty())
            return 0;
        const auto a = answers.front();
        answers.erase(answers.begin());
        *selected = a.second;
        return a.first;
    }
    ServicesOverride<StorageServices> services{storage::Services()};
};

TEST(Undo, ClearingReleasesTheOldestGroups)
{
    Doc doc(2);
    FakeMenu menu;
    doc.load(Ramp(30), Ramp(30));
    auto ins = ListOf(doc.t.store, Ramp(4), 4);
    // Four samples in the left channel alone make the right one be padded, so A takes two records,
    // and B follows as a separate group.
    doc.d.WaveDataInsert(3, 1, ins.get(), nullptr, QStringLiteral("A"), true); // with a pad record
    doc.d.WaveDataDelete(3, 0, 4, QStringLiteral("B"), true);
    {
        ScriptedClear dlg;
        // Button 1 with no selection releases the oldest group. The dialog then asks again with
        // what remains, which is why two lists were shown.
        dlg.answers = {{1, -1}};
        doc.d.UndoClearFiles_UserAssisted();
        ASSERT_EQ(dlg.shown.size(), 2u);
        EXPECT_EQ(dlg.shown[0], (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        EXPECT_EQ(dlg.shown[1], QStringList{QStringLiteral("B")});
    }
    // UndoStart counts the released records at the front. The two of A include its padding, which
    // would be of no use without the paste it belongs to.
    EXPECT_EQ(doc.d.UndoStart(), 2) << "the pad record after A goes with it";
    doc.d.Undo();
    EXPECT_EQ(menu.caption, QStringLiteral("Undo [Nothing]"));
    ScriptedResponder r;
    r.answer(vbOK);
    // A has been released, so after B is undone there is nothing to go back to, even though the
    // paste of A is still in the document.
    doc.d.Undo();
    EXPECT_EQ(r.texts(), QStringLiteral("Undo Failed"));
    r.clear();
    r.answer(vbOK);
    doc.d.UndoClearFiles_UserAssisted();
    EXPECT_EQ(r.texts(), QStringLiteral("No undo data is left to clear."));

    doc.d.WaveDataDelete(1, 0, 1, QStringLiteral("C"), true);
    doc.d.WaveDataDelete(1, 0, 1, QStringLiteral("D"), true);
    ScriptedClear dlg;
    // Button 2 releases everything up to the selected entry. Index 1 is D, the second of C and D,
    // so both groups go.
    dlg.answers = {{2, 1}};
    doc.d.UndoClearFiles_UserAssisted();
    EXPECT_EQ(doc.d.UndoCount(), 0);
    EXPECT_EQ(menu.caption, QStringLiteral("Undo [Nothing]"));
    EXPECT_DOC_OK(doc);
}

TEST(Undo, AnErrorWhileUndoingResetsTheStack)
{
    Doc doc(1, 8);
    doc.load(Ramp(40)); // five resident blocks
    // Removes exactly the first block. It moves to the undo record and stays in memory, so five
    // blocks are still resident.
    doc.d.WaveDataDelete(1, 1, 8, QStringLiteral("Cut"), true);
    ASSERT_EQ(doc.t.store.ResidentCount(), 5);
    doc.t.store.SetMemorySizeToUse(doc.t.store.MemoryUsed()); // the budget is full
    // Names a folder that is not there, so a block cannot be written out to make room.
    doc.t.store.SetWorkDir(doc.t.path(QStringLiteral("gone")));
    ScriptedResponder r;
    r.answer(vbOK);
    doc.d.Undo(); // the copy of the saved block goes over budget and cannot be evicted
    ASSERT_EQ(r.shown().size(), 1u);
    EXPECT_EQ(r.shown()[0].title, QStringLiteral("Undo Error"));
    EXPECT_EQ(doc.d.UndoCount(), 0);
    // Undo switches recording off while it works. After an error it must be on again, or later
    // edits would have no undo.
    EXPECT_FALSE(doc.d.SwitchUndoOff);
    EXPECT_EQ(doc.d.CheckConsistency(), std::string());
}

TEST(Undo, StorageResetEmptiesButKeepsTheFormat)
{
    Doc doc(2);
    // Set to something other than the default of 22050, so the check at the end shows that the
    // value was kept and not set afresh.
    doc.d.WavFmtFreq = 44100;
    doc.load(Ramp(10), Ramp(10));
    doc.d.WaveDataDelete(1, 0, 3, QStringLiteral("Cut"), true);
    doc.d.StorageReset();
    EXPECT_EQ(doc.d.WavWaveINos, 0);
    EXPECT_FALSE(doc.d.DataChanged);
    EXPECT_EQ(doc.d.UndoCount(), 0);
    EXPECT_EQ(doc.d.WavFmtFreq, 44100);
    EXPECT_EQ(doc.t.store.MemoryUsed(), 0);
    EXPECT_TRUE(doc.t.files().isEmpty());
}

// ---------------------------------------------------------------- randomized

using Ids = std::vector<uint64_t>;

// The state before a command: what one Undo has to bring back.
struct Snapshot {
    Samples l, r;
    Ids idL, idR; // which sample each one is: a write changes it wherever it still is
    int32_t bits, freq;
    int32_t selFrom, selTo, viewFrom, viewLen;
    std::vector<std::pair<int32_t, int32_t>> bookmarks; // sorted (from, to)
};

// How the document's first content is held.
enum class Start { Memory, InPlace16, InPlace8 };

// Random commands, writes and undo on a document with tiny blocks and budget, against
// a vector per channel. Every sample has an id: a copy gets new ones, and a write into
// the document changes the sample in every snapshot that still holds it, since undo
// brings back the blocks that were cut, not the values they once had.
class DocModel {
public:
    // Seed 1 gives blocks of 4 samples and a budget of 2 * 4 * 6 = 48 bytes, room for six full
    // blocks. Over all seeds it is five to eight, so blocks keep being moved out of memory while
    // the commands run.
    DocModel(uint32_t seed, int channels, Start start)
        : doc(channels, int32_t(3 + seed % 15), 2 * int64_t(3 + seed % 15) * (5 + seed % 4))
        , rng(seed)
    {
        const int frames = rnd(1, 60);
        if (start == Start::Memory) {
            model[0] = randomSamples(frames);
            if (channels == 2)
                model[1] = randomSamples(frames);
            doc.load(model[0], model[1]);
        } else {
            loadInPlace(frames, channels, start == Start::InPlace16 ? 16 : 8);
        }
        // Done after the loading, when both models have their final length. For mono the second
        // stays empty.
        for (int c = 0; c < 2; ++c)
            ids[c] = freshIds(model[c].size());
        for (int i = 0; i < 4; ++i) {
            BookmarkRec b;
            // About two in three bookmarks follow the audio and the rest are fixed, so undo is
            // tested on both sorts.
            b.MarkFloating = rnd(0, 2) ? 1 : 0;
            b.MarkFrom = rnd(1, frames);
            b.MarkTo = rnd(b.MarkFrom, frames);
            doc.slot.Bookmarks.Append(b);
        }
    }

    // Declared before doc and so destroyed after it: the source file stays on disk as long as
    // blocks may refer to it.
    QTemporaryDir user; // the source file's folder, outside the work folder
    Doc doc;
    std::mt19937 rng;
    Samples model[2];
    Ids ids[2];
    uint64_t nextId = 1;
    QString source;
    QByteArray sourceBytes;
    std::vector<Snapshot> snaps; // one per live undo group, oldest first
    std::map<std::string, int64_t> seen; // kinds of blocks split and written into

    // Both limits can be drawn. All random choices come from this one generator, so a seed repeats
    // the same run.
    int rnd(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    int16_t sample() { return int16_t(rnd(-32768, 32767)); }
    Samples randomSamples(int n)
    {
        Samples v(static_cast<size_t>(n));
        for (auto& x : v)
            x = sample();
        return v;
    }
    Ids freshIds(size_t n)
    {
        Ids v(n);
        for (auto& x : v)
            x = nextId++;
        return v;
    }
    bool stereo() const { return doc.d.WavFmtChannel == 2; }
    WaveBlockMod& store() { return doc.t.store; }

    // As the WAV reader leaves a file read in place: blocks on the source file, the
    // document's blocks of the two channels paired.
    void loadInPlace(int frames, int channels, int bits)
    {
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c) {
                const int16_t v = sample();
                if (bits == 16) {
                    sourceBytes.append(char(uint16_t(v) & 0xFF)).append(char(uint16_t(v) >> 8));
                    model[c].push_back(v);
                } else {
                    sourceBytes.append(char(uint8_t(v)));
                    // An 8-bit file stores unsigned bytes, and the document reads them with 128
                    // taken off: byte 0 is -128 and byte 255 is 127.
                    model[c].push_back(int16_t(int(uint8_t(v)) - 128));
                }
            }
        source = user.filePath(QStringLiteral("source.raw"));
        ASSERT_TRUE(WriteAllBytes(source, sourceBytes));
        WaveBlockMod& s = store();
        const int32_t e = s.OrgFileRegister(source, channels, bits);
        ASSERT_GT(e, 0);
        const int bpf = s.OrgBytesPerFrame(e);
        std::vector<int32_t> blocks[2];
        for (int pos = 0; pos < frames;) {
            // Block lengths vary from one sample to the full block size, but both channels share
            // the cuts, so their blocks can be paired below.
            const int len = std::min(rnd(1, s.BlockSize()), frames - pos);
            for (int c = 0; c < channels; ++c) {
                const int32_t b = s.BlockCreate(len, BlkSilence);
                s.BlockPlaceInFile(b, BlkOrg, e, 1 + int64_t(pos) * bpf + c * bits / 8);
                s.BlockMutable(b).WavPos = pos + 1;
                blocks[c].push_back(b);
            }
            pos += len;
        }
        BlockCarrBuffClass L(s), R(s);
        L.BuffBlocksPutFresh(blocks[0]);
        R.BuffBlocksPutFresh(blocks[1]);
        doc.d.SwitchUndoOff = true;
        doc.d.WaveDataInsert(1, channels == 2 ? 0 : 1, &L, channels == 2 ? &R : nullptr, QString(), true);
        doc.d.SwitchUndoOff = false;
        doc.d.DataChanged = false;
        doc.d.OrgRoFileInUse = e;
        if (channels == 2)
            for (size_t i = 0; i < doc.d.BlocksL().size(); ++i)
                s.OrgFilePairAdd(doc.d.BlocksL()[i], doc.d.BlocksR()[i]);
    }

    Snapshot snapshot() const
    {
        Snapshot s{model[0], model[1], ids[0], ids[1], doc.d.WavFmtBits, doc.d.WavFmtFreq, doc.slot.SelFrom,
                   doc.slot.SelTo, doc.slot.ViewFrom, doc.slot.ViewLen, {}};
        for (const auto& b : doc.slot.Bookmarks.Items)
            s.bookmarks.push_back({b.MarkFrom, b.MarkTo});
        // Undo may put removed bookmarks back in another order, so they are compared by position
        // and not by index.
        std::sort(s.bookmarks.begin(), s.bookmarks.end());
        return s;
    }

    // Turns a channel argument into model indexes: 0 gives both, 1 gives index 0 and 2 gives index
    // 1. A mono document has just index 0.
    std::vector<int> chosen(int workChn) const
    {
        if (!stereo())
            return {0};
        if (workChn == 0)
            return {0, 1};
        return {workChn - 1};
    }

    void insertAt(int c, int32_t pos, const Samples& v)
    {
        model[c].insert(model[c].begin() + (pos - 1), v.begin(), v.end());
        // Even samples copied from the document get new ids, since a later write to the copy must
        // leave the original as it is.
        const Ids fresh = freshIds(v.size());
        ids[c].insert(ids[c].begin() + (pos - 1), fresh.begin(), fresh.end());
    }
    void eraseAt(int c, int32_t pos, int32_t n)
    {
        model[c].erase(model[c].begin() + (pos - 1), model[c].begin() + (pos - 1 + n));
        ids[c].erase(ids[c].begin() + (pos - 1), ids[c].begin() + (pos - 1 + n));
    }

    // Tallies the kind of the block an edit at pos will split in channel c.
    void noteSplit(int c, int32_t pos)
    {
        for (int32_t b : c == 0 ? doc.d.BlocksL() : doc.d.BlocksR()) {
            const BlockRecord& r = store().Block(b);
            // A position at a block's first sample or just past its last splits nothing. For the
            // block 9..16, position 12 counts but 9 and 17 do not. It has to run before the edit,
            // while the block is still whole.
            if (r.WavPos < pos && pos < r.WavPos + r.Len)
                ++seen["split " + BlockKindName(store(), b)];
        }
    }

    // One command: one to three edits, the last closing the group.
    void command(int step)
    {
        // Nothing is pushed while undo is off, which keeps one snapshot for one group. The random
        // selection and view give Undo something to restore.
        if (UndoOptionON) {
            doc.slot.SelFrom = rnd(0, 50);
            doc.slot.SelTo = doc.slot.SelFrom + rnd(0, 5);
            doc.slot.ViewFrom = rnd(1, 50);
            doc.slot.ViewLen = rnd(1, 500);
            snaps.push_back(snapshot());
        }
        const int edits = rnd(1, 3);
        for (int e = 0; e < edits; ++e) {
            const bool last = e == edits - 1;
            const int workChn = stereo() ? rnd(0, 2) : 1;
            const std::vector<int> ch = chosen(workChn);
            int32_t minLen = INT32_MAX;
            // Earlier edits of the same group may have left the channels with different lengths,
            // so positions are drawn to suit the shorter of those being edited.
            for (int c : ch)
                minLen = std::min<int32_t>(minLen, int32_t(model[c].size()));
            const QString name = QStringLiteral("cmd%1").arg(step);
            // 0 inserts, 1 deletes, 2 replaces, and 3 changes the format and then inserts.
            int kind = rnd(0, 3);
            if (kind == 1 && minLen < 1)
                kind = 0;
            if (kind == 3) {
                doc.d.WaveDataChangeFmt(0, rnd(0, 1) ? 8 : 16, rnd(1000, 48000), name);
                kind = 0; // a format change never ends a group: an edit follows
            }
            if (kind == 0) {
                const int32_t pos = rnd(1, minLen + 1);
                for (int c : ch)
                    noteSplit(c, pos);
                Samples a = randomSamples(rnd(1, 30));
                // In one case out of four the right piece is drawn anew and may differ in length,
                // which leaves the channels uneven until the group closes.
                Samples b = rnd(0, 3) ? a : randomSamples(rnd(1, 30));
                const int how = rnd(0, 5);
                // Within a group the channels may differ in length; a piece of the
                // document is copied from both, so it lies within the shorter.
                int32_t docLen = int32_t(model[0].size());
                if (stereo())
                    docLen = std::min<int32_t>(docLen, int32_t(model[1].size()));
                if (how <= 1 && docLen > 0) {
                    // Paste a piece of the document itself.
                    const int from = rnd(1, docLen);
                    const int to = rnd(from, docLen);
                    std::unique_ptr<BlockCarrBuffClass> l, r;
                    // Collected before the insert, while from and to still name the samples that
                    // the model copies below.
                    doc.d.WaveCollectData(from, to, stereo() ? 0 : 1, l, r);
                    a.assign(model[0].begin() + (from - 1), model[0].begin() + to);
                    if (stereo())
                        b.assign(model[1].begin() + (from - 1), model[1].begin() + to);
                    insertLists(pos, workChn, a, b, name, last, l.get(), r.get());
                } else if (how == 2) {
                    // Silence, as a generator inserts it.
                    std::fill(a.begin(), a.end(), int16_t(0));
                    std::fill(b.begin(), b.end(), int16_t(0));
                    auto l = std::make_unique<BlockCarrBuffClass>(store());
                    auto r = std::make_unique<BlockCarrBuffClass>(store());
                    l->ReDimSize(int32_t(a.size()));
                    r->ReDimSize(int32_t(b.size()));
                    insertLists(pos, workChn, a, b, name, last, l.get(), r.get());
                } else {
                    insertLists(pos, workChn, a, b, name, last, nullptr, nullptr);
                }
            } else if (kind == 1) {
                const int32_t pos = rnd(1, minLen);
                const int32_t n = rnd(1, minLen - pos + 1);
                for (int c : ch) {
                    noteSplit(c, pos);
                    // A delete can split at both ends: at its first sample and at the one just
                    // after its last.
                    noteSplit(c, pos + n);
                }
                doc.d.WaveDataDelete(pos, workChn, n, name, last);
                for (int c : ch)
                    eraseAt(c, pos, n);
            } else {
                // Position minLen + 1 is allowed. Nothing is taken out there in the shorter
                // channel, and the replace acts as an append.
                const int32_t pos = rnd(1, minLen + 1);
                Samples a = randomSamples(rnd(1, 30));
                Samples b = randomSamples(int(a.size()));
                for (int c : ch) {
                    noteSplit(c, pos);
                    noteSplit(c, pos + int32_t(a.size()));
                }
                auto la = ListOf(store(), a, rnd(1, 9));
                auto lb = ListOf(store(), b, rnd(1, 9));
                doc.d.WaveDataReplace(pos, workChn, la.get(), lb.get(), name, last);
                for (int c : ch) {
                    const Samples& src = c == 0 ? a : b;
                    // At most what is left of the channel is taken out: with 20 samples, position
                    // 16 and a piece of 10, n is 5.
                    const int32_t n = std::min<int32_t>(int32_t(src.size()), int32_t(model[c].size()) - pos + 1);
                    eraseAt(c, pos, n);
                    insertAt(c, pos, src);
                }
            }
            // Closing the group pads the shorter channel with zeros at its end. For the longer one
            // the count is 0 and nothing is inserted.
            if (last && stereo()) {
                const size_t n = std::max(model[0].size(), model[1].size());
                for (int c : {0, 1})
                    insertAt(c, int32_t(model[c].size()) + 1, Samples(n - model[c].size(), 0));
            }
        }
    }

    void insertLists(int32_t pos, int workChn, const Samples& a, const Samples& b, const QString& name, bool last,
                     BlockCarrBuffClass* givenL, BlockCarrBuffClass* givenR)
    {
        // These own the lists built here until the insert is done. Lists handed in remain the
        // caller's.
        std::unique_ptr<BlockCarrBuffClass> la, lb;
        if (!givenL) {
            la = ListOf(store(), a, rnd(1, 9));
            lb = ListOf(store(), b, rnd(1, 9));
            givenL = la.get();
            givenR = lb.get();
        }
        doc.d.WaveDataInsert(pos, workChn, givenL, givenR, name, last);
        for (int c : chosen(workChn))
            insertAt(c, pos, c == 0 ? a : b);
    }

    // A write into one of the document's own blocks, as a drawing tool makes it: the
    // block is made writable first, which loads it alone and detaches it from every
    // region it shares with other blocks and with the undo groups.
    void write()
    {
        const int c = stereo() ? rnd(0, 1) : 0;
        if (model[c].empty())
            return;
        const int32_t pos = rnd(1, int(model[c].size()));
        int32_t b = 0;
        for (int32_t x : c == 0 ? doc.d.BlocksL() : doc.d.BlocksR())
            if (store().Block(x).WavPos <= pos && pos < store().Block(x).WavPos + store().Block(x).Len)
                b = x;
        // The blocks cover the channel without gaps, so a position within it must have been found
        // in one of them.
        ASSERT_NE(b, 0);
        ++seen["write into " + BlockKindName(store(), b)];
        store().BlockMakeWritable(b);
        ASSERT_EQ(store().Block(b).Type, BlkMem);
        const int16_t v = sample();
        store().BlockMutable(b).Samples[size_t(pos - store().Block(b).WavPos)] = v;
        model[c][size_t(pos - 1)] = v;
        // The sample may stand elsewhere in an older snapshot, so it is found by id and not by
        // position. Ids do not repeat within a channel, so the first match is enough.
        const uint64_t id = ids[c][size_t(pos - 1)];
        for (Snapshot& s : snaps) {
            const Ids& sid = c == 0 ? s.idL : s.idR;
            const auto at = std::find(sid.begin(), sid.end(), id);
            if (at != sid.end())
                (c == 0 ? s.l : s.r)[size_t(at - sid.begin())] = v;
        }
    }

    // Samples copied out as an effect reads them: the blocks read are loaded.
    void collectBuff()
    {
        // Outside a command both channels have the same length, so the left one speaks for both.
        if (model[0].empty())
            return;
        const int n = int(model[0].size());
        const int from = rnd(1, n);
        const int to = rnd(from, std::min(n, from + 3 * store().BlockSize()));
        const int workChn = stereo() ? rnd(0, 2) : 1;
        Samples got[2];
        doc.d.WaveCollectBuff(from, to, workChn, got[0], got[1]);
        for (int c : chosen(workChn))
            ASSERT_EQ(got[c], Samples(model[c].begin() + (from - 1), model[c].begin() + to));
    }

    void undo(int groups)
    {
        // Stops when no snapshot is left, since a further Undo would report a failure instead of
        // restoring anything.
        for (int g = 0; g < groups && !snaps.empty(); ++g) {
            doc.d.Undo();
            const Snapshot s = snaps.back();
            snaps.pop_back();
            model[0] = s.l;
            model[1] = s.r;
            ids[0] = s.idL;
            ids[1] = s.idR;
            ASSERT_EQ(doc.d.WavFmtBits, s.bits);
            ASSERT_EQ(doc.d.WavFmtFreq, s.freq);
            ASSERT_EQ(doc.slot.SelFrom, s.selFrom);
            ASSERT_EQ(doc.slot.SelTo, s.selTo);
            ASSERT_EQ(doc.slot.ViewFrom, s.viewFrom);
            ASSERT_EQ(doc.slot.ViewLen, s.viewLen);
            ASSERT_EQ(snapshot().bookmarks, s.bookmarks) << "undo restores the bookmarks";
        }
    }

    void check(int step)
    {
        ASSERT_EQ(doc.d.CheckConsistency(), std::string()) << "step " << step;
        ASSERT_EQ(store().CheckConsistency(true), std::string()) << "step " << step;
        ASSERT_EQ(channel(doc.d, 1), model[0]) << "step " << step;
        if (stereo()) {
            ASSERT_EQ(channel(doc.d, 2), model[1]) << "step " << step;
            ASSERT_EQ(doc.d.LenL(), doc.d.LenR()) << "step " << step;
        }
        if (!model[0].empty()) {
            const int p = rnd(1, int(model[0].size()));
            ASSERT_EQ(doc.d.WaveL(p), model[0][size_t(p - 1)]);
        }
        ASSERT_EQ(OrphanFiles(doc.t), QStringList()) << "step " << step;
        // Documents started in memory have no source file to compare.
        if (!source.isEmpty()) {
            ASSERT_EQ(ReadAllBytes(source), sourceBytes) << "step " << step << ": a write reached the source file";
        }
    }
};

TEST(DocumentRandomized, EditsWritesAndUndoMatchTheModel)
{
    std::map<std::string, int64_t> seen;
    for (uint32_t seed = 1; seed <= 18; ++seed) {
        SCOPED_TRACE(seed);
        // Odd seeds are stereo, and seed % 3 picks the way of loading. The six combinations come
        // round three times in 18 seeds.
        DocModel m(seed, seed % 2 ? 2 : 1, Start(seed % 3));
        // A failed ASSERT leaves just the function it stands in, so the constructor would carry on
        // after a failed load. This stops the test before it uses such a document.
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        const Snapshot start = m.snapshot();
        // Set once undoing everything can no longer lead back to the start: after a release of
        // groups, after undo was off, or after a write.
        bool undoWasOff = false;
        for (int step = 0; step < 250; ++step) {
            // Of 22 values, 13 run a command and 4 undo; the rest release groups, switch undo off,
            // write or read. A 17 drawn while there are no groups ends up as a write.
            const int what = m.rnd(0, 21);
            if (what < 13) {
                m.command(step);
            } else if (what < 17) {
                m.undo(m.rnd(1, 3));
            } else if (what == 17 && !m.snaps.empty()) {
                // Release the oldest groups: they can no longer be undone.
                const int keep = m.rnd(0, int(m.snaps.size()) - 1);
                // Collects the numbers of the records that close a command. Padding is left out
                // because it comes after the record that carries the command's name, so one entry
                // remains for each snapshot.
                std::vector<int32_t> ends;
                for (int32_t i = m.doc.d.UndoStart() + 1; i <= m.doc.d.UndoCount(); ++i) {
                    const UndoRecord& r = m.doc.d.UndoRecs()[size_t(i - 1)];
                    if (r.IsLastOperation && r.Kind != UndoPad)
                        ends.push_back(i);
                }
                ASSERT_EQ(ends.size(), m.snaps.size());
                // At least one group goes. With five snapshots and two to keep, release is 3:
                // records up to ends[2] are dropped, and with them the three oldest snapshots.
                const size_t release = m.snaps.size() - size_t(keep);
                m.doc.d.UndoInfoReleaseUpto(ends[release - 1]);
                m.snaps.erase(m.snaps.begin(), m.snaps.begin() + long(release));
                undoWasOff = true;
            } else if (what == 18) {
                // Undo switched off and on again, as from the menu.
                UndoOptionON = false;
                m.doc.d.UndoInfoReset();
                m.snaps.clear();
                // Runs while undo is off, so it changes the document without leaving a group or a
                // snapshot.
                m.command(step);
                UndoOptionON = true;
                undoWasOff = true;
            } else if (what < 21) {
                m.write();
                undoWasOff = true; // a write stays when the groups before it are undone
            } else {
                m.collectBuff();
            }
            if (::testing::Test::HasFatalFailure())
                return;
            m.check(step);
            if (::testing::Test::HasFatalFailure()) {
                ADD_FAILURE() << "seed " << seed;
                return;
            }
        }
        // Takes back the groups still held. Where none were lost and nothing was written, this has
        // to give the samples and bookmarks of the start.
        m.undo(int(m.snaps.size()));
        if (!undoWasOff) {
            EXPECT_EQ(m.model[0], start.l) << "undoing everything restores the start, seed " << seed;
            EXPECT_EQ(m.snapshot().bookmarks, start.bookmarks);
        }
        m.check(-1);
        for (const auto& [what, n] : m.seen)
            seen[what] += n;
        // With undo groups and blocks gone, neither files nor memory may be left over from the
        // run.
        m.doc.d.StorageReset();
        EXPECT_TRUE(m.doc.t.files().isEmpty()) << "seed " << seed;
        EXPECT_EQ(m.store().MemoryUsed(), 0);
    }
    // Every kind of block was split and written into.
    for (const char* kind : {"memory", "memory with file", "temporary file", "silence", "source 8-bit mono",
                             "source 16-bit mono", "source 8-bit stereo", "source 16-bit stereo"}) {
        // A kind that was not met has no entry, and the lookup then gives 0, so the check fails
        // and shows that the random runs no longer reach it.
        EXPECT_GT(seen[std::string("split ") + kind], 0) << kind;
        EXPECT_GT(seen[std::string("write into ") + kind], 0) << kind;
    }
}

} // namespace

TEST(Bookmarks, RescaleKeepsMomentsAndHeldEditsLeaveThemForOneUndo)
{
    Doc doc;
    doc.d.WavFmtFreq = 44100;
    doc.load(Ramp(30));
    struct Case {
        int32_t from, to, floating;
        int32_t wantFrom, wantTo; // at 30 -> 15 samples (x 1/2)
    };
    // Positions are multiplied by 15 / 30, with halves going to the even neighbour, and then kept
    // within 1..15. An end that would come before its start is raised to it. Fixed bookmarks are
    // scaled like floating ones, as the moment they mark has a new number too.
    const Case cases[] = {
        {1, 1, 1, 1, 1},      // 0.5 rounds to 0, kept at the first sample
        {3, 3, 0, 2, 2},      // 1.5 -> 2
        {5, 9, 1, 2, 4},      // 2.5 -> 2, 4.5 -> 4
        {29, 30, 1, 14, 15},  // 14.5 -> 14
        {0, 0, 0, 1, 1},      // not valid before: now within the document
        {20, 40, 1, 10, 15},  // past the end: the new last sample
        {12, 6, 0, 6, 6},     // ends swapped: MarkTo not before MarkFrom
    };
    for (const Case& c : cases) {
        BookmarkRec b;
        b.MarkFrom = c.from;
        b.MarkTo = c.to;
        b.MarkFloating = c.floating;
        doc.slot.Bookmarks.Append(b);
    }
    const std::vector<BookmarkRec> before = doc.slot.Bookmarks.Items;
    auto half = ListOf(doc.t.store, Ramp(15), 8);
    // Called while the document still has its 30 samples, so the new length of 15 is passed in. It
    // opens the undo group that the edits below continue.
    doc.d.WaveDataMarksRescale(44100, 22050, 15, QStringLiteral("22050 Hz"));
    // Without this, deleting 1..30 would remove the floating bookmarks just scaled, and the insert
    // at 1 could move others.
    doc.d.HoldBookmarks = true;
    // The whole channel out and back, as the rate change does: nothing may move.
    doc.d.WaveDataDelete(1, 1, 30, QStringLiteral("22050 Hz"), false);
    doc.d.WaveDataChangeFmt(0, 0, 22050, QStringLiteral("22050 Hz"));
    // Closes the group, so the scaled bookmarks, the delete, the new rate and the insert are one
    // step for Undo.
    doc.d.WaveDataInsert(1, 1, half.get(), nullptr, QStringLiteral("22050 Hz"), true);
    doc.d.HoldBookmarks = false;
    ASSERT_EQ(doc.slot.Bookmarks.Count, int32_t(std::size(cases)));
    // Compared index by index, so this also shows that rescaling kept the order of the bookmarks.
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(doc.slot.Bookmarks.Items[i].MarkFrom, cases[i].wantFrom) << i;
        EXPECT_EQ(doc.slot.Bookmarks.Items[i].MarkTo, cases[i].wantTo) << i;
    }

    // Brings back even positions that were not valid, such as 0 and 20..40, since undo restores
    // the bookmarks as they were and does not scale them back.
    doc.d.Undo();
    EXPECT_EQ(doc.d.UndoCount(), 0);
    EXPECT_EQ(doc.d.WavFmtFreq, 44100);
    ASSERT_EQ(doc.slot.Bookmarks.Count, int32_t(before.size()));
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(doc.slot.Bookmarks.Items[i].MarkFrom, before[i].MarkFrom) << i;
        EXPECT_EQ(doc.slot.Bookmarks.Items[i].MarkTo, before[i].MarkTo) << i;
    }
    EXPECT_DOC_OK(doc);
}
