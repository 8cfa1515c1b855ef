#include "storage/FileMemoClass.h"

#include "storage/Progress.h"
#include "storage/UndoUi.h"

#include "../support/BlockLists.h"
#include "../support/DocumentSamples.h"
#include "../support/RawFiles.h"
#include "../support/ScriptedResponder.h"
#include "../support/TempStore.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace {

using Samples = std::vector<int16_t>;

// Records what the engine asks of the Undo menu.
struct FakeMenu : UndoMenuTarget {
    int32_t active = 1;
    QString caption;
    bool enabled = false;
    int calls = 0;
    int formats = 0;
    FakeMenu() { previous = SetUndoMenuTarget(this); }
    ~FakeMenu() override { SetUndoMenuTarget(previous); }
    int32_t ActiveDocument() const override { return active; }
    void SetUndoMenu(const QString& c, bool e) override
    {
        caption = c;
        enabled = e;
        ++calls;
    }
    void FormatRestored(int32_t) override { ++formats; }
    UndoMenuTarget* previous;
};

struct Doc {
    TempStore t;
    DocumentMarks slot;
    FileMemoClass d;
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
        d.SwitchUndoOff = true;
        auto l = ListOf(t.store, left, 8);
        auto r = right.empty() ? nullptr : ListOf(t.store, right, 8);
        d.WaveDataInsert(1, right.empty() ? 1 : 0, l.get(), r.get(), QString(), true);
        d.SwitchUndoOff = false;
        d.DataChanged = false;
    }
};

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
    doc.d.WaveDataInsert(25, 1, ins.get(), nullptr, QStringLiteral("Paste"), true);
    EXPECT_EQ(doc.d.BlocksL().size(), 5u) << "appending splits nothing";
    doc.d.WaveDataInsert(12, 1, ins.get(), nullptr, QStringLiteral("Paste"), true);
    EXPECT_EQ(doc.d.BlocksL().size(), 8u) << "one split plus two inserted blocks";
    doc.d.WaveDataInsert(1, 1, ins.get(), nullptr, QStringLiteral("Paste"), true);
    Samples want = Ramp(24);
    const Samples five = Ramp(5, 100);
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
    doc.d.WaveDataDelete(3, 1, 4, QStringLiteral("Delete"), true);
    ASSERT_EQ(doc.d.UndoCount(), 1);
    const UndoRecord& rec = doc.d.UndoRecs()[0];
    ASSERT_EQ(rec.SavedL.size(), 1u);
    EXPECT_EQ(doc.t.store.Block(rec.SavedL[0]).WavPos, 1);
    EXPECT_EQ(doc.t.store.BlockReadForQuickBuff(rec.SavedL[0], 1, 4), Ramp(4, 3));
    EXPECT_EQ(doc.d.BlocksL().size(), 3u);
    // On block boundaries nothing splits.
    Doc b(1, 16);
    b.load(Ramp(24));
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
    doc.slot.SelFrom = 3;
    doc.slot.SelTo = 7;
    doc.slot.ViewFrom = 1;
    doc.slot.ViewLen = 20;
    auto ins = ListOf(doc.t.store, Ramp(10, 900), 4);
    doc.d.WaveDataInsert(5, 1, ins.get(), nullptr, QStringLiteral("Paste"), true);
    EXPECT_EQ(doc.d.LenL(), 30);
    EXPECT_EQ(doc.d.LenR(), 30) << "the right channel is padded";
    EXPECT_EQ(doc.d.UndoCount(), 2);
    EXPECT_EQ(doc.d.UndoRecs()[1].Kind, UndoPad);
    EXPECT_EQ(menu.caption, QStringLiteral("Undo [Paste]"));
    Samples right = Ramp(20, 500);
    right.resize(30, 0);
    EXPECT_EQ(channel(doc.d, 2), right);
    doc.slot.SelFrom = doc.slot.SelTo = 0;
    doc.slot.ViewFrom = 11;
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
    b.MarkFrom = 18;
    b.MarkTo = 19;
    doc.slot.Bookmarks.Append(b);
    auto rep = ListOf(doc.t.store, Ramp(10, 700), 4);
    doc.d.WaveDataReplace(16, 1, rep.get(), nullptr, QStringLiteral("Paste"), true);
    Samples want = Ramp(15);
    const Samples ten = Ramp(10, 700);
    want.insert(want.end(), ten.begin(), ten.end());
    EXPECT_EQ(channel(doc.d, 1), want);
    EXPECT_EQ(doc.slot.Bookmarks.Item(1).MarkFrom, 18);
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
    doc.d.SwitchUndoOff = true;
    doc.d.WaveDataDelete(1, 1, 8, QStringLiteral("x"), true);
    doc.d.SwitchUndoOff = false;
    EXPECT_EQ(doc.d.UndoCount(), 0);
    EXPECT_TRUE(doc.d.DataChanged);
    EXPECT_EQ(doc.slot.Bookmarks.Item(1).MarkFrom, 15) << "bookmarks stay";
    EXPECT_EQ(doc.t.store.MemoryUsed(), 2 * 12) << "the cut-out blocks are released at once";
    EXPECT_DOC_OK(doc);
}

TEST(DocumentEdits, FormatChangeIsRecordedAndUndoneWithTheAudio)
{
    Doc doc;
    FakeMenu menu;
    doc.load(Ramp(16));
    doc.d.WaveDataChangeFmt(0, 8, 0, QStringLiteral("Convert"));
    EXPECT_EQ(doc.d.WavFmtBits, 8);
    EXPECT_EQ(doc.d.WavFmtFreq, 22050);
    EXPECT_FALSE(doc.d.DataChanged) << "relabelling alone does not mark a change";
    auto rep = ListOf(doc.t.store, Samples(16, 3), 8);
    doc.d.WaveDataReplace(1, 1, rep.get(), nullptr, QStringLiteral("Convert"), true);
    EXPECT_EQ(menu.caption, QStringLiteral("Undo [Convert]"));
    doc.d.Undo();
    EXPECT_EQ(doc.d.WavFmtBits, 16);
    EXPECT_EQ(channel(doc.d, 1), Ramp(16));
    EXPECT_EQ(menu.formats, 1);
    EXPECT_DOC_OK(doc);
}

struct ShiftCase {
    const char* name;
    bool insert;
    int32_t p, n;          // position and length of the edit
    int32_t from, to;      // bookmark before
    int32_t floating;
    int32_t wantFrom, wantTo; // 0, 0 = removed
};

class BookmarkShift : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(BookmarkShift, FollowsTheAudio)
{
    const ShiftCase& c = GetParam();
    for (bool undoOn : {true, false}) {
        Doc doc;
        doc.load(Ramp(100));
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
        if (c.wantFrom == 0) {
            EXPECT_EQ(doc.slot.Bookmarks.Count, 0) << c.name;
        } else {
            ASSERT_EQ(doc.slot.Bookmarks.Count, 1) << c.name;
            EXPECT_EQ(doc.slot.Bookmarks.Item(1).MarkFrom, c.wantFrom) << c.name;
            EXPECT_EQ(doc.slot.Bookmarks.Item(1).MarkTo, c.wantTo) << c.name;
        }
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
    fixedZero.MarkFloating = 0;
    doc.slot.Bookmarks.Append(fixedZero);
    BookmarkRec keep;
    keep.MarkFrom = keep.MarkTo = 3;
    doc.slot.Bookmarks.Append(keep);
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
    doc.d.WaveDataDelete(2, 2, 5, QStringLiteral("Delete"), true);
    EXPECT_EQ(doc.slot.Bookmarks.Item(1).MarkFrom, 25);
    doc.d.WaveDataDelete(2, 0, 5, QStringLiteral("Delete"), true);
    EXPECT_EQ(doc.slot.Bookmarks.Item(1).MarkFrom, 20);
}

TEST(Collect, ListsShareStorageButNotChanges)
{
    Doc doc(2, 8);
    doc.load(Ramp(40), Ramp(40, 300));
    std::unique_ptr<BlockCarrBuffClass> l, r;
    doc.d.WaveCollectData(5, 30, 0, l, r);
    EXPECT_EQ(l->WaveINos, 26);
    EXPECT_EQ(r->WaveINos, 26);
    EXPECT_EQ(l->CheckTiling(), std::string());
    for (int i = 1; i <= 26; ++i)
        l->SetWaveLR(i, int16_t(-i));
    EXPECT_EQ(channel(doc.d, 1), Ramp(40)) << "changing the list leaves the document";
    std::unique_ptr<BlockCarrBuffClass> l2, r2;
    doc.d.WaveCollectData(5, 30, 1, l2, r2);
    auto flat = ListOf(doc.t.store, Samples(40, 9), 40);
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
    empty.d.WaveCollectData(1, 10, 1, l, r);
    ASSERT_TRUE(l && r);
    EXPECT_EQ(l->WaveINos, 0);
    EXPECT_FALSE(progress::Visible());

    Doc mono;
    mono.load(Ramp(20));
    mono.d.WaveCollectData(15, 40, 0, l, r);
    EXPECT_EQ(l->WaveINos, 6) << "cut at the channel's end";
    EXPECT_EQ(r->WaveINos, 0);
    EXPECT_EQ(mono.d.WaveL(0), 0);
    EXPECT_EQ(mono.d.WaveL(21), 0);
    EXPECT_EQ(mono.d.WaveR(3), 0);
    EXPECT_EQ(mono.d.WaveL(20), 20);
    Samples ql, qr;
    mono.d.QuickBuffGet(18, 5, 1, ql, qr);
    EXPECT_EQ(ql, (Samples{18, 19, 20, 0, 0}));
    EXPECT_EQ(qr, Samples(5, 0));

    Doc st(2);
    st.load(Ramp(20), Ramp(20, 100));
    st.d.WaveCollectData(3, 4, 2, l, r);
    EXPECT_EQ(l->WaveINos, 0);
    EXPECT_EQ(r->WaveLR(1), 102);
    Samples bl, br;
    st.d.WaveCollectBuff(19, 22, 0, bl, br);
    EXPECT_EQ(bl, (Samples{19, 20, 0, 0}));
    EXPECT_EQ(br, (Samples{118, 119, 0, 0}));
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
                const int32_t b = s.BlockCreate(len, BlkSilence);
                s.BlockPlaceInFile(b, BlkOrg, e, 1 + int64_t(pos) * 2 * bps + c * bps);
                s.BlockMutable(b).WavPos = pos + 1;
                (c ? r : l).push_back(b);
            }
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
    silence->ReDimSize(16);
    doc.d.WaveDataInsert(17, 1, silence.get(), nullptr, QStringLiteral("Silence"), true);
    std::unique_ptr<BlockCarrBuffClass> l, r;
    doc.d.WaveCollectData_ForPlay(17, 32, 1, l, r);
    EXPECT_TRUE(doc.t.files().isEmpty()) << "silence writes nothing";
    doc.d.WaveCollectData_ForPlay(4, 20, 1, l, r);
    for (int32_t b : l->BuffBlocksGet()) {
        const int32_t k = doc.t.store.Block(b).Type;
        EXPECT_TRUE(k == BlkMemFile || k == BlkTmp || k == BlkOrg || k == BlkSilence) << k;
    }
    EXPECT_FALSE(doc.t.files().isEmpty());
    EXPECT_DOC_OK(doc);
}

TEST(Undo, NothingToUndoFails)
{
    Doc doc;
    doc.load(Ramp(5));
    doc.slot.SelFrom = doc.slot.SelTo = 2;
    ScriptedResponder r;
    r.answer(vbOK);
    doc.d.Undo();
    EXPECT_EQ(r.texts(), QStringLiteral("Undo Failed"));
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
    menu.active = 2;
    const int calls = menu.calls;
    doc.d.WaveDataDelete(1, 1, 2, QStringLiteral("Delete"), true);
    EXPECT_EQ(menu.calls, calls);
    menu.active = 1;
    UndoOptionON = false;
    doc.d.UndoInfoReset();
    EXPECT_EQ(menu.caption, QStringLiteral("Undo [Off]"));
    doc.d.WaveDataDelete(1, 1, 2, QStringLiteral("Delete"), true);
    EXPECT_EQ(doc.d.UndoCount(), 0);
    UndoOptionON = true;
}

struct ScriptedClear : UndoClearDialog {
    std::vector<std::pair<int32_t, int32_t>> answers; // button, selected index
    std::vector<QStringList> shown;
    ScriptedClear() { previous = SetUndoClearDialog(this); }
    ~ScriptedClear() override { SetUndoClearDialog(previous); }
    int32_t Ask(const QList<UndoClearItem>& items, int32_t* selected) override
    {
        QStringList names;
        for (const auto& i : items)
            names << i.name;
        shown.push_back(names);
        if (answers.empty())
            return 0;
        const auto a = answers.front();
        answers.erase(answers.begin());
        *selected = a.second;
        return a.first;
    }
    UndoClearDialog* previous;
};

TEST(Undo, ClearingReleasesTheOldestGroups)
{
    Doc doc(2);
    FakeMenu menu;
    doc.load(Ramp(30), Ramp(30));
    auto ins = ListOf(doc.t.store, Ramp(4), 4);
    doc.d.WaveDataInsert(3, 1, ins.get(), nullptr, QStringLiteral("A"), true); // with a pad record
    doc.d.WaveDataDelete(3, 0, 4, QStringLiteral("B"), true);
    {
        ScriptedClear dlg;
        dlg.answers = {{1, -1}};
        doc.d.UndoClearFiles_UserAssisted();
        ASSERT_EQ(dlg.shown.size(), 2u);
        EXPECT_EQ(dlg.shown[0], (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        EXPECT_EQ(dlg.shown[1], QStringList{QStringLiteral("B")});
    }
    EXPECT_EQ(doc.d.UndoStart(), 2) << "the pad record after A goes with it";
    doc.d.Undo();
    EXPECT_EQ(menu.caption, QStringLiteral("Undo [Nothing]"));
    ScriptedResponder r;
    r.answer(vbOK);
    doc.d.Undo();
    EXPECT_EQ(r.texts(), QStringLiteral("Undo Failed"));
    r.clear();
    r.answer(vbOK);
    doc.d.UndoClearFiles_UserAssisted();
    EXPECT_EQ(r.texts(), QStringLiteral("No undo data is left to clear."));

    doc.d.WaveDataDelete(1, 0, 1, QStringLiteral("C"), true);
    doc.d.WaveDataDelete(1, 0, 1, QStringLiteral("D"), true);
    ScriptedClear dlg;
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
    doc.d.WaveDataDelete(1, 1, 8, QStringLiteral("Cut"), true);
    ASSERT_EQ(doc.t.store.ResidentCount(), 5);
    doc.t.store.SetMemorySizeToUse(doc.t.store.MemoryUsed()); // the budget is full
    doc.t.store.SetWorkDir(doc.t.path(QStringLiteral("gone")));
    ScriptedResponder r;
    r.answer(vbOK);
    doc.d.Undo(); // the copy of the saved block goes over budget and cannot be evicted
    ASSERT_EQ(r.shown().size(), 1u);
    EXPECT_EQ(r.shown()[0].title, QStringLiteral("Undo Error"));
    EXPECT_EQ(doc.d.UndoCount(), 0);
    EXPECT_FALSE(doc.d.SwitchUndoOff);
    EXPECT_EQ(doc.d.CheckConsistency(), std::string());
}

TEST(Undo, StorageResetEmptiesButKeepsTheFormat)
{
    Doc doc(2);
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

struct Snapshot {
    Samples l, r;
    int32_t bits, freq;
    int32_t selFrom, selTo, viewFrom, viewLen;
    std::vector<std::pair<int32_t, int32_t>> bookmarks; // sorted (from, to)
};

class DocModel {
public:
    DocModel(uint32_t seed, int channels)
        : doc(channels, int32_t(3 + seed % 15), 2 * int64_t(3 + seed % 15) * (5 + seed % 4))
        , rng(seed)
    {
        Samples l = randomSamples(rnd(1, 60));
        Samples r = channels == 2 ? l : Samples();
        if (channels == 2)
            for (auto& v : r)
                v = sample();
        doc.load(l, r);
        model[0] = l;
        model[1] = r;
        for (int i = 0; i < 4; ++i) {
            BookmarkRec b;
            b.MarkFloating = rnd(0, 2) ? 1 : 0;
            b.MarkFrom = rnd(1, int(l.size()));
            b.MarkTo = rnd(b.MarkFrom, int(l.size()));
            doc.slot.Bookmarks.Append(b);
        }
    }

    Doc doc;
    std::mt19937 rng;
    Samples model[2];
    std::vector<Snapshot> snaps; // one per live undo group, oldest first

    int rnd(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    int16_t sample() { return int16_t(rnd(-32768, 32767)); }
    Samples randomSamples(int n)
    {
        Samples v(static_cast<size_t>(n));
        for (auto& x : v)
            x = sample();
        return v;
    }
    bool stereo() const { return doc.d.WavFmtChannel == 2; }

    Snapshot snapshot() const
    {
        Snapshot s{model[0], model[1], doc.d.WavFmtBits, doc.d.WavFmtFreq, doc.slot.SelFrom, doc.slot.SelTo,
                   doc.slot.ViewFrom, doc.slot.ViewLen, {}};
        for (const auto& b : doc.slot.Bookmarks.Items)
            s.bookmarks.push_back({b.MarkFrom, b.MarkTo});
        std::sort(s.bookmarks.begin(), s.bookmarks.end());
        return s;
    }

    std::vector<int> chosen(int workChn) const
    {
        if (!stereo())
            return {0};
        if (workChn == 0)
            return {0, 1};
        return {workChn - 1};
    }

    // One command: one to three edits, the last closing the group.
    void command(int step)
    {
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
            for (int c : ch)
                minLen = std::min<int32_t>(minLen, int32_t(model[c].size()));
            const QString name = QStringLiteral("cmd%1").arg(step);
            int kind = rnd(0, 3);
            if (kind == 1 && minLen < 1)
                kind = 0;
            if (kind == 3) {
                doc.d.WaveDataChangeFmt(0, rnd(0, 1) ? 8 : 16, rnd(1000, 48000), name);
                kind = 0; // a format change never ends a group: an edit follows
            }
            if (kind == 0) {
                const int32_t pos = rnd(1, minLen + 1);
                Samples a = randomSamples(rnd(1, 30));
                Samples b = rnd(0, 3) ? a : randomSamples(rnd(1, 30));
                if (rnd(0, 2) == 0 && minLen > 0) {
                    // Paste a piece of the document itself.
                    const int from = rnd(1, minLen);
                    const int to = rnd(from, minLen);
                    std::unique_ptr<BlockCarrBuffClass> l, r;
                    doc.d.WaveCollectData(from, to, stereo() ? 0 : 1, l, r);
                    a.assign(model[0].begin() + (from - 1), model[0].begin() + to);
                    if (stereo())
                        b.assign(model[1].begin() + (from - 1), model[1].begin() + to);
                    insertLists(pos, workChn, a, b, name, last, l.get(), r.get());
                } else {
                    insertLists(pos, workChn, a, b, name, last, nullptr, nullptr);
                }
            } else if (kind == 1) {
                const int32_t pos = rnd(1, minLen);
                const int32_t n = rnd(1, minLen - pos + 1);
                doc.d.WaveDataDelete(pos, workChn, n, name, last);
                for (int c : ch)
                    model[c].erase(model[c].begin() + (pos - 1), model[c].begin() + (pos - 1 + n));
            } else {
                const int32_t pos = rnd(1, minLen + 1);
                Samples a = randomSamples(rnd(1, 30));
                Samples b = randomSamples(int(a.size()));
                auto la = ListOf(doc.t.store, a, rnd(1, 9));
                auto lb = ListOf(doc.t.store, b, rnd(1, 9));
                doc.d.WaveDataReplace(pos, workChn, la.get(), lb.get(), name, last);
                for (int c : ch) {
                    const Samples& src = c == 0 ? a : b;
                    const int32_t n = std::min<int32_t>(int32_t(src.size()), int32_t(model[c].size()) - pos + 1);
                    model[c].erase(model[c].begin() + (pos - 1), model[c].begin() + (pos - 1 + n));
                    model[c].insert(model[c].begin() + (pos - 1), src.begin(), src.end());
                }
            }
            if (last && stereo()) {
                const size_t n = std::max(model[0].size(), model[1].size());
                model[0].resize(n, 0);
                model[1].resize(n, 0);
            }
        }
    }

    void insertLists(int32_t pos, int workChn, const Samples& a, const Samples& b, const QString& name, bool last,
                     BlockCarrBuffClass* givenL, BlockCarrBuffClass* givenR)
    {
        std::unique_ptr<BlockCarrBuffClass> la, lb;
        if (!givenL) {
            la = ListOf(doc.t.store, a, rnd(1, 9));
            lb = ListOf(doc.t.store, b, rnd(1, 9));
            givenL = la.get();
            givenR = lb.get();
        }
        doc.d.WaveDataInsert(pos, workChn, givenL, givenR, name, last);
        for (int c : chosen(workChn)) {
            const Samples& src = c == 0 ? a : b;
            model[c].insert(model[c].begin() + (pos - 1), src.begin(), src.end());
        }
    }

    void undo(int groups)
    {
        for (int g = 0; g < groups && !snaps.empty(); ++g) {
            doc.d.Undo();
            const Snapshot s = snaps.back();
            snaps.pop_back();
            model[0] = s.l;
            model[1] = s.r;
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
        ASSERT_EQ(doc.t.store.CheckConsistency(true), std::string()) << "step " << step;
        ASSERT_EQ(channel(doc.d, 1), model[0]) << "step " << step;
        if (stereo()) {
            ASSERT_EQ(channel(doc.d, 2), model[1]) << "step " << step;
            ASSERT_EQ(doc.d.LenL(), doc.d.LenR()) << "step " << step;
        }
        if (!model[0].empty()) {
            const int p = rnd(1, int(model[0].size()));
            ASSERT_EQ(doc.d.WaveL(p), model[0][size_t(p - 1)]);
        }
    }
};

TEST(DocumentRandomized, EditsAndUndoMatchTheModel)
{
    for (uint32_t seed = 1; seed <= 16; ++seed) {
        DocModel m(seed, seed % 2 ? 2 : 1);
        const Snapshot start = m.snapshot();
        bool undoWasOff = false;
        for (int step = 0; step < 250; ++step) {
            const int what = m.rnd(0, 19);
            if (what < 13) {
                m.command(step);
            } else if (what < 17) {
                m.undo(m.rnd(1, 3));
            } else if (what == 17 && !m.snaps.empty()) {
                // Release the oldest groups: they can no longer be undone.
                const int keep = m.rnd(0, int(m.snaps.size()) - 1);
                std::vector<int32_t> ends;
                for (int32_t i = m.doc.d.UndoStart() + 1; i <= m.doc.d.UndoCount(); ++i) {
                    const UndoRecord& r = m.doc.d.UndoRecs()[size_t(i - 1)];
                    if (r.IsLastOperation && r.Kind != UndoPad)
                        ends.push_back(i);
                }
                ASSERT_EQ(ends.size(), m.snaps.size());
                const size_t release = m.snaps.size() - size_t(keep);
                m.doc.d.UndoInfoReleaseUpto(ends[release - 1]);
                m.snaps.erase(m.snaps.begin(), m.snaps.begin() + long(release));
                undoWasOff = true;
            } else if (what == 18) {
                // Undo switched off and on again, as from the menu.
                UndoOptionON = false;
                m.doc.d.UndoInfoReset();
                m.snaps.clear();
                m.command(step);
                UndoOptionON = true;
                undoWasOff = true;
            }
            if (::testing::Test::HasFatalFailure())
                return;
            m.check(step);
            if (::testing::Test::HasFatalFailure()) {
                ADD_FAILURE() << "seed " << seed;
                return;
            }
        }
        m.undo(int(m.snaps.size()));
        if (!undoWasOff) {
            EXPECT_EQ(m.model[0], start.l) << "undoing everything restores the start, seed " << seed;
            EXPECT_EQ(m.snapshot().bookmarks, start.bookmarks);
        }
        m.check(-1);
        m.doc.d.StorageReset();
        EXPECT_TRUE(m.doc.t.files().isEmpty()) << "seed " << seed;
    }
}

} // namespace
