#include "storage/BlockCarrBuffClass.h"

#include "../support/RawFiles.h"
#include "../support/BlockLists.h"
#include "../support/ScriptedResponder.h"
#include "../support/TempStore.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>

namespace {

std::vector<int16_t> readList(BlockCarrBuffClass& l)
{
    std::vector<int16_t> v(size_t(l.WaveINos), int16_t(0x7777));
    l.QuickBuffGet(1, v);
    return v;
}

TEST(BlockList, GrowsWithSilenceBlocksOfBlockSize)
{
    TempStore t(8);
    BlockCarrBuffClass l(t.store);
    l.ReDimSize(20); // 2.5 blocks
    ASSERT_EQ(l.BlockCountInList(), 3);
    const auto blocks = l.BuffBlocksGet();
    const int32_t wantPos[] = {1, 9, 17};
    const int32_t wantLen[] = {8, 8, 4};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t.store.Block(blocks[size_t(i)]).Type, BlkSilence);
        EXPECT_EQ(t.store.Block(blocks[size_t(i)]).WavPos, wantPos[i]);
        EXPECT_EQ(t.store.Block(blocks[size_t(i)]).Len, wantLen[i]);
    }
    EXPECT_EQ(t.store.MemoryUsed(), 0);
    EXPECT_EQ(l.WaveLR(10), 0);
    EXPECT_EQ(t.store.Block(blocks[1]).Type, BlkSilence) << "reading silence loads nothing";
    l.SetWaveLR(10, 77);
    EXPECT_EQ(t.store.Block(blocks[1]).Type, BlkMem);
    std::vector<int16_t> want(20, 0);
    want[9] = 77;
    EXPECT_EQ(readList(l), want);
    EXPECT_EQ(l.CheckTiling(), std::string());
}

TEST(BlockList, ZeroSizeIsRefused)
{
    TempStore t(8);
    BlockCarrBuffClass l(t.store);
    l.ReDimSize(5);
    ScriptedResponder r;
    r.answer(vbOK);
    l.ReDimSize(0);
    EXPECT_EQ(r.texts(), QStringLiteral("Error:\nCan not create buffer with zero size"));
    EXPECT_EQ(l.WaveINos, 5);
}

TEST(BlockList, ShrinkSplitsOnlyWhenTheCutIsInsideABlock)
{
    TempStore t(8);
    WaveBlockMod& s = t.store;
    auto l = ListOf(s, Ramp(24), 8);
    // Exactly at a block end: no split.
    l->ReDimSize(16);
    EXPECT_EQ(l->BlockCountInList(), 2);
    EXPECT_EQ(readList(*l), Ramp(16));
    // Into the middle of a temporary-file block: a part sharing the same file.
    for (int32_t b : l->BuffBlocksGet()) {
        s.BlockWriteToFile(b);
        s.BlockMoveToFile(b);
    }
    const int32_t fileNo = s.Block(l->BuffBlocksGet()[1]).FileNo;
    l->ReDimSize(11);
    ASSERT_EQ(l->BlockCountInList(), 2);
    EXPECT_EQ(s.Block(l->BuffBlocksGet()[1]).Type, BlkTmp);
    EXPECT_EQ(s.Block(l->BuffBlocksGet()[1]).FileNo, fileNo);
    EXPECT_EQ(s.Block(l->BuffBlocksGet()[1]).Len, 3);
    EXPECT_EQ(readList(*l), Ramp(11));
    // Into a silence block: a memory-only block.
    l->ReDimSize(30);
    l->ReDimSize(14);
    EXPECT_EQ(s.Block(l->BuffBlocksGet().back()).Type, BlkMem);
    std::vector<int16_t> want = Ramp(11);
    want.resize(14, 0);
    EXPECT_EQ(readList(*l), want);
    EXPECT_EQ(l->CheckTiling(), std::string());
    EXPECT_EQ(s.CheckConsistency(true), std::string());
}

TEST(BlockList, QuickBuffGetLeavesUncoveredPositionsAndLoadsNothing)
{
    TempStore t(4);
    WaveBlockMod& s = t.store;
    auto l = ListOf(s, Ramp(10), 4);
    for (int32_t b : l->BuffBlocksGet()) {
        s.BlockWriteToFile(b);
        s.BlockMoveToFile(b);
    }
    std::vector<int16_t> buf(8, -1);
    l->QuickBuffGet(6, buf);
    EXPECT_EQ(buf, (std::vector<int16_t>{6, 7, 8, 9, 10, -1, -1, -1}));
    EXPECT_EQ(s.MemoryUsed(), 0);
    for (int32_t b : l->BuffBlocksGet())
        EXPECT_EQ(s.Block(b).Type, BlkTmp);
    EXPECT_EQ(l->WaveLR(6), 6);
    EXPECT_EQ(s.Block(l->BuffBlocksGet()[1]).Type, BlkMemFile) << "single-sample reads load";
}

TEST(BlockList, ChangingASampleNeverAltersSharingBlocks)
{
    TempStore t(4);
    WaveBlockMod& s = t.store;
    auto a = ListOf(s, Ramp(8), 4);
    for (int32_t b : a->BuffBlocksGet())
        s.BlockWriteToFile(b);
    BlockCarrBuffClass copy(s);
    copy.BuffBlocksPutFresh(a->BuffBlocksGetCopy());
    copy.SetWaveLR(2, -9);
    copy.SetWaveLR(99, 5); // outside: ignored
    EXPECT_EQ(readList(*a), Ramp(8));
    auto want = Ramp(8);
    want[1] = -9;
    EXPECT_EQ(readList(copy), want);
    EXPECT_EQ(s.CheckConsistency(true), std::string());
}

TEST(BlockList, EndingAListCleansItsFiles)
{
    TempStore t(4);
    WaveBlockMod& s = t.store;
    {
        auto a = ListOf(s, Ramp(8), 4);
        for (int32_t b : a->BuffBlocksGet())
            s.BlockWriteToFile(b);
        EXPECT_EQ(t.files().size(), 2);
    }
    EXPECT_TRUE(t.files().isEmpty());
    EXPECT_EQ(s.CheckConsistency(), std::string());
}

TEST(BlockList, PutFreshReportsAnEmptySet)
{
    TempStore t(4);
    auto a = ListOf(t.store, Ramp(8), 4);
    EXPECT_FALSE(a->BuffBlocksPutFresh({}));
    EXPECT_EQ(a->WaveINos, 0);
    EXPECT_EQ(t.store.MemoryUsed(), 0);
}

// A WAV made by sox, read in place, edited, then released by name and overwritten:
// the lists still hold the original samples.
TEST(BlockList, InPlaceWavSurvivesReleaseAndOverwrite)
{
    TempStore t(1000);
    QTemporaryDir user;
    const QString wav = user.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(RunTool(QStringLiteral("sox"), {QStringLiteral("-D"), QStringLiteral("-n"), QStringLiteral("-r"),
                                                 QStringLiteral("8000"), QStringLiteral("-b"), QStringLiteral("16"),
                                                 QStringLiteral("-c"), QStringLiteral("2"), wav, QStringLiteral("synth"),
                                                 QStringLiteral("0.5"), QStringLiteral("sine"), QStringLiteral("440"),
                                                 QStringLiteral("sine"), QStringLiteral("660")}));
    QByteArray raw;
    ASSERT_TRUE(RunTool(QStringLiteral("sox"), {wav, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-")}, &raw));
    const std::vector<int16_t> inter = Int16sOf(raw);
    std::vector<int16_t> left, right;
    for (size_t i = 0; i + 1 < inter.size(); i += 2) {
        left.push_back(inter[i]);
        right.push_back(inter[i + 1]);
    }
    const auto [dataAt, dataSize] = WavDataChunk(ReadAllBytes(wav));
    ASSERT_GT(dataAt, 0);
    const int frames = int(dataSize / 4);
    ASSERT_EQ(frames, int(left.size()));

    WaveBlockMod& s = t.store;
    const int32_t e = s.OrgFileRegister(wav, 2, 16);
    std::vector<int32_t> lb, rb;
    for (int pos = 0; pos < frames; pos += 1000) {
        const int len = std::min(1000, frames - pos);
        const int32_t l = s.BlockCreate(len, BlkSilence);
        s.BlockPlaceInFile(l, BlkOrg, e, dataAt + 1 + int64_t(pos) * 4);
        s.BlockMutable(l).WavPos = pos + 1;
        const int32_t r = s.BlockCreate(len, BlkSilence);
        s.BlockPlaceInFile(r, BlkOrg, e, dataAt + 3 + int64_t(pos) * 4);
        s.BlockMutable(r).WavPos = pos + 1;
        s.OrgFilePairAdd(l, r);
        lb.push_back(l);
        rb.push_back(r);
    }
    BlockCarrBuffClass L(s), R(s);
    L.BuffBlocksPutFresh(lb);
    R.BuffBlocksPutFresh(rb);
    EXPECT_EQ(readList(L), left);
    EXPECT_EQ(readList(R), right);
    L.SetWaveLR(1500, 1234); // an edit: that block pair loads
    left[1499] = 1234;
    L.ReDimSize(frames - 7);
    left.resize(size_t(frames - 7));
    s.OrgFileReleaseByName(wav);
    std::mt19937 rng(1);
    QByteArray junk(int(QFileInfo(wav).size()), 0);
    for (char& c : junk)
        c = char(rng());
    ASSERT_TRUE(WriteAllBytes(wav, junk));
    EXPECT_EQ(readList(L), left);
    EXPECT_EQ(readList(R), right);
    EXPECT_EQ(s.CheckConsistency(true), std::string());
}

// Thousands of random block operations against a plain vector per list, with a tiny
// block size and a budget of a few blocks, so every path crosses block boundaries and
// eviction runs all the time.
class StoreModel {
public:
    StoreModel(uint32_t seed, int32_t blockSize, int budgetBlocks)
        : t(blockSize, int64_t(2) * blockSize * budgetBlocks)
        , rng(seed)
        , blockSize(blockSize)
    {
        user = std::make_unique<QTemporaryDir>();
    }

    TempStore t;
    std::unique_ptr<QTemporaryDir> user;
    std::mt19937 rng;
    int32_t blockSize;
    std::vector<std::unique_ptr<BlockCarrBuffClass>> lists;
    std::vector<std::vector<int16_t>> model;
    int sourceFiles = 0;

    int rnd(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    int16_t sample() { return int16_t(rnd(-32768, 32767)); }

    void add(std::unique_ptr<BlockCarrBuffClass> l, std::vector<int16_t> m)
    {
        lists.push_back(std::move(l));
        model.push_back(std::move(m));
    }

    void newMemoryList()
    {
        std::vector<int16_t> m(size_t(rnd(1, blockSize * 4)));
        for (auto& v : m)
            v = sample();
        add(ListOf(t.store, m, rnd(1, blockSize)), m);
    }

    void newSourceList()
    {
        const int channels = rnd(1, 2);
        const int bits = rnd(0, 1) ? 16 : 8;
        const int frames = rnd(1, blockSize * 3);
        QByteArray data;
        std::vector<int16_t> ch[2];
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c) {
                const int16_t v = sample();
                if (bits == 16) {
                    data.append(char(v & 0xFF));
                    data.append(char((uint16_t(v) >> 8) & 0xFF));
                    ch[c].push_back(v);
                } else {
                    const uint8_t u = uint8_t(rnd(0, 255));
                    data.append(char(u));
                    ch[c].push_back(int16_t(int(u) - 128));
                }
            }
        const QString path = user->filePath(QStringLiteral("src%1.raw").arg(++sourceFiles));
        ASSERT_TRUE(WriteAllBytes(path, data));
        WaveBlockMod& s = t.store;
        const int32_t e = s.OrgFileRegister(path, channels, bits);
        ASSERT_GT(e, 0);
        const int bpf = s.OrgBytesPerFrame(e);
        std::vector<int32_t> blocks[2];
        for (int pos = 0; pos < frames;) {
            const int len = std::min(rnd(1, blockSize), frames - pos);
            int32_t made[2] = {0, 0};
            for (int c = 0; c < channels; ++c) {
                made[c] = s.BlockCreate(len, BlkSilence);
                s.BlockPlaceInFile(made[c], BlkOrg, e, 1 + int64_t(pos) * bpf + c * (bits / 8));
                s.BlockMutable(made[c]).WavPos = pos + 1;
                blocks[c].push_back(made[c]);
            }
            if (channels == 2 && rnd(0, 3))
                s.OrgFilePairAdd(made[0], made[1]);
            pos += len;
        }
        for (int c = 0; c < channels; ++c) {
            auto l = std::make_unique<BlockCarrBuffClass>(s);
            l->BuffBlocksPutFresh(blocks[c]);
            add(std::move(l), ch[c]);
        }
        // Sometimes the file is released at once, as before an overwrite.
        if (rnd(0, 4) == 0)
            s.OrgFileReleaseByName(path);
    }

    size_t pick() { return size_t(rnd(0, int(lists.size()) - 1)); }

    void copyList()
    {
        const size_t i = pick();
        auto l = std::make_unique<BlockCarrBuffClass>(t.store);
        l->BuffBlocksPutFresh(lists[i]->BuffBlocksGetCopy());
        add(std::move(l), model[i]);
    }

    void copyRange()
    {
        const size_t i = pick();
        const int n = lists[i]->WaveINos;
        const int from = rnd(1, n);
        const int to = rnd(from, n);
        std::vector<int32_t> parts;
        for (int32_t b : lists[i]->BuffBlocksGet()) {
            const int32_t p = t.store.BlockCopyPart(b, from, to);
            if (p)
                parts.push_back(p);
        }
        auto l = std::make_unique<BlockCarrBuffClass>(t.store);
        l->BuffBlocksPutFresh(parts);
        add(std::move(l), std::vector<int16_t>(model[i].begin() + (from - 1), model[i].begin() + to));
    }

    void breakBlock()
    {
        const size_t i = pick();
        auto blocks = lists[i]->BuffBlocksGet();
        const size_t k = size_t(rnd(0, int(blocks.size()) - 1));
        const BlockRecord& r = t.store.Block(blocks[k]);
        if (r.Len < 2)
            return;
        const int32_t pos = rnd(r.WavPos + 1, r.WavPos + r.Len - 1);
        const auto [a, b] = t.store.BlockBreak(blocks[k], pos);
        std::vector<int32_t> next;
        for (size_t j = 0; j < blocks.size(); ++j) {
            if (j == k) {
                next.push_back(a);
                next.push_back(b);
            } else {
                next.push_back(t.store.BlockCopy(blocks[j]));
            }
        }
        lists[i]->BuffBlocksPutFresh(next);
    }

    void release()
    {
        if (lists.size() < 2)
            return;
        const size_t i = pick();
        lists.erase(lists.begin() + long(i));
        model.erase(model.begin() + long(i));
    }

    void readSamples()
    {
        const size_t i = pick();
        for (int k = 0; k < 5; ++k) {
            const int pos = rnd(1, lists[i]->WaveINos);
            ASSERT_EQ(lists[i]->WaveLR(pos), model[i][size_t(pos - 1)]);
        }
        EXPECT_EQ(lists[i]->WaveLR(lists[i]->WaveINos + 1), 0);
    }

    void writeSamples()
    {
        const size_t i = pick();
        for (int k = 0; k < 5; ++k) {
            const int pos = rnd(1, lists[i]->WaveINos);
            const int16_t v = sample();
            lists[i]->SetWaveLR(pos, v);
            model[i][size_t(pos - 1)] = v;
        }
    }

    void writeToFile()
    {
        const size_t i = pick();
        for (int32_t b : lists[i]->BuffBlocksGet())
            if (rnd(0, 1))
                t.store.BlockWriteToFile(b);
    }

    void load()
    {
        const size_t i = pick();
        auto blocks = lists[i]->BuffBlocksGet();
        t.store.BlockMoveToBuff(blocks[size_t(rnd(0, int(blocks.size()) - 1))]);
    }

    void resize()
    {
        const size_t i = pick();
        const int n = rnd(1, blockSize * 5);
        lists[i]->ReDimSize(n);
        model[i].resize(size_t(n), 0);
    }

    void quickRead()
    {
        const size_t i = pick();
        const int n = lists[i]->WaveINos;
        const int from = rnd(1, n);
        const int len = rnd(1, n + 3);
        std::vector<int16_t> buf(size_t(len), 4242);
        lists[i]->QuickBuffGet(from, buf);
        for (int k = 0; k < len; ++k) {
            const int pos = from + k;
            const int16_t want = pos <= n ? model[i][size_t(pos - 1)] : int16_t(4242);
            ASSERT_EQ(buf[size_t(k)], want) << "list " << i << " pos " << pos;
        }
    }

    std::array<int64_t, 6> kindsSeen{};

    void check(int step)
    {
        for (const auto& l : lists)
            for (int32_t b : l->BuffBlocksGet())
                ++kindsSeen[size_t(t.store.Block(b).Type)];
        ASSERT_EQ(t.store.CheckConsistency(true), std::string()) << "step " << step;
        for (size_t i = 0; i < lists.size(); ++i) {
            ASSERT_EQ(lists[i]->CheckTiling(), std::string()) << "step " << step << " list " << i;
            ASSERT_EQ(lists[i]->WaveINos, int(model[i].size()));
            ASSERT_EQ(readList(*lists[i]), model[i]) << "step " << step << " list " << i;
        }
        ASSERT_LE(t.store.MemoryUsed(), std::max<int64_t>(t.store.MemorySizeToUse(), 2 * 4 * 5 * int64_t(blockSize)))
            << "the budget holds but for the four blocks that are never evicted";
    }

    // Every temporary file left in the work folder belongs to an entry still in use.
    void checkNoOrphans()
    {
        t.store.FilesCleanUnused();
        QSet<QString> live;
        for (int32_t e = 1; e <= t.store.TmpFileCount(); ++e)
            if (t.store.TmpFile(e).RefCount > 0)
                live.insert(QFileInfo(t.store.TmpFile(e).Name).fileName());
        for (const QString& f : t.files())
            ASSERT_TRUE(live.contains(f)) << f.toStdString() << " survived without a reference";
    }
};

TEST(BlockStoreRandomized, MatchesAVectorModel)
{
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        StoreModel m(seed, int32_t(3 + seed % 15), int(5 + seed % 4));
        m.newMemoryList();
        for (int step = 0; step < 700; ++step) {
            switch (m.rnd(0, 13)) {
            case 0: m.newMemoryList(); break;
            case 1: m.newSourceList(); break;
            case 2: m.copyList(); break;
            case 3: m.copyRange(); break;
            case 4: m.breakBlock(); break;
            case 5: m.release(); break;
            case 6: m.readSamples(); break;
            case 7: m.writeSamples(); break;
            case 8: m.writeToFile(); break;
            case 9: m.load(); break;
            case 10: m.resize(); break;
            case 11: m.quickRead(); break;
            case 12: m.checkNoOrphans(); break;
            default: m.t.store.MemoryLimitCheck(); break;
            }
            if (::testing::Test::HasFatalFailure())
                return;
            if (m.lists.size() > 12)
                m.release();
            m.check(step);
            if (::testing::Test::HasFatalFailure()) {
                ADD_FAILURE() << "seed " << seed;
                return;
            }
        }
        m.checkNoOrphans();
        // The run must have exercised every way a block can hold its samples.
        for (int kind = BlkMemFile; kind <= BlkSilence; ++kind)
            EXPECT_GT(m.kindsSeen[size_t(kind)], 0) << "seed " << seed << " never saw kind " << kind;
        m.lists.clear();
        m.t.store.TmpFilesDeleteAll();
        EXPECT_TRUE(m.t.files().isEmpty()) << "seed " << seed;
    }
}

} // namespace
