#include "storage/BlockListWriter.h"

#include "storage/BlockListReader.h"

#include "../support/BlockLists.h"
#include "../support/StoreModel.h"
#include "../support/TempStore.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <vector>

namespace {

using Samples = std::vector<int16_t>;

int blocksInUse(const WaveBlockMod& s)
{
    int n = 0;
    for (int32_t b = 1; b <= s.BlockCount(); ++b)
        n += s.Block(b).Type != BlkFree;
    return n;
}

// New lists written among the model's random operations, from random samples or as
// a negating pass over a model list read chunk by chunk: the list holds what was
// appended in blocks of BlockSize (the last shorter), and after every append the
// memory in use (the store's and the writer's own) stays within the budget plus two
// blocks, while the lists already there keep their samples.
TEST(BlockListWriterRandomized, BuildsTheModelsListWithinTheBudget)
{
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        StoreModel m(seed, int32_t(3 + seed % 15), int(5 + seed % 4));
        WaveBlockMod& s = m.t.store;
        const int64_t limit = s.MemorySizeToUse() + 2 * (2 * int64_t(m.blockSize));
        m.newMemoryList();
        m.newSourceList();
        int written = 0;
        for (int step = 0; step < 300; ++step) {
            m.randomStep();
            if (m.lists.size() > 12)
                m.release();
            ASSERT_FALSE(::testing::Test::HasFatalFailure()) << "seed " << seed;
            if (m.rnd(0, 2) != 0) {
                m.check(step);
                continue;
            }

            Samples want;
            std::unique_ptr<BlockListReader> source;
            if (m.rnd(0, 1)) {
                const size_t i = m.pick();
                source = std::make_unique<BlockListReader>(*m.lists[i]);
                for (int16_t v : m.model[i])
                    want.push_back(int16_t(v == -32768 ? 32767 : -v));
            } else {
                want.resize(size_t(m.rnd(0, m.blockSize * 8)));
                for (int16_t& v : want)
                    v = m.sample();
            }
            BlockListWriter w(s);
            Samples chunk;
            for (int pos = 0; pos < int(want.size());) {
                const int k = std::min(m.rnd(1, m.blockSize * 3), int(want.size()) - pos);
                chunk.resize(size_t(k));
                if (source) {
                    source->Read(pos + 1, pos + k, chunk.data());
                    for (int16_t& v : chunk)
                        v = int16_t(v == -32768 ? 32767 : -v);
                } else {
                    std::copy_n(want.begin() + pos, k, chunk.begin());
                }
                w.Append(chunk.data(), k);
                pos += k;
                ASSERT_EQ(w.Length(), pos);
                ASSERT_LE(s.MemoryUsed() + w.BytesHeld(), limit) << "seed " << seed << " step " << step;
            }
            auto list = w.Finish();
            ASSERT_EQ(list->WaveINos, int(want.size()));
            ASSERT_EQ(list->CheckTiling(), std::string());
            const auto blocks = list->BuffBlocksGet();
            for (size_t k = 0; k < blocks.size(); ++k) {
                const int32_t len = s.Block(blocks[k]).Len;
                if (k + 1 < blocks.size())
                    ASSERT_EQ(len, m.blockSize);
                else
                    ASSERT_TRUE(len >= 1 && len <= m.blockSize) << len;
            }
            ASSERT_EQ(ListSamples(*list), want) << "seed " << seed << " step " << step;
            if (!want.empty()) {
                m.add(std::move(list), want);
                ++written;
            }
            m.check(step);
            ASSERT_FALSE(::testing::Test::HasFatalFailure()) << "seed " << seed;
        }
        EXPECT_GT(written, 30) << "seed " << seed;
        m.checkNoOrphans();
    }
}

// A writer ended midway, or after an append failed because no block file could be
// made, releases every block it made, and its block files go with them.
TEST(BlockListWriter, AbandonedWriterLeavesNothingBehind)
{
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "after a failed append" : "midway");
        StoreModel m(7, 5, 5);
        WaveBlockMod& s = m.t.store;
        m.newMemoryList();
        m.newSourceList();
        for (int step = 0; step < 30; ++step)
            m.randomStep();
        m.checkNoOrphans();
        const int blocksBefore = blocksInUse(s);
        const qsizetype filesBefore = m.t.files().size();
        {
            BlockListWriter w(s);
            Samples chunk(7);
            for (int k = 0; k < 12; ++k) {
                for (int16_t& v : chunk)
                    v = m.sample();
                w.Append(chunk.data(), int32_t(chunk.size()));
            }
            ASSERT_GT(m.t.files().size(), filesBefore) << "blocks went to files while writing";
            if (failing) {
                s.SetWorkDir(m.t.path(QStringLiteral("gone")));
                bool threw = false;
                try {
                    for (int k = 0; k < 40; ++k)
                        w.Append(chunk.data(), int32_t(chunk.size()));
                } catch (const StorageError&) {
                    threw = true;
                }
                s.SetWorkDir(m.t.dir.path());
                ASSERT_TRUE(threw);
                EXPECT_THROW(w.Append(chunk.data(), 1), std::logic_error);
            }
        }
        EXPECT_EQ(s.CheckConsistency(true), std::string());
        EXPECT_EQ(blocksInUse(s), blocksBefore);
        m.checkNoOrphans();
        m.check(0);
    }
}

// Blocks the caller makes go between the samples: the samples gathered before one
// become a short block, positions run on through it, and a writer ended without
// finishing releases it too. A block refused (past the longest list, or after the
// finish) is released.
TEST(BlockListWriter, BlocksOfTheCallerGoBetweenTheSamples)
{
    TempStore t(4);
    WaveBlockMod& s = t.store;
    const Samples a = Ramp(6, 1), b = Ramp(3, 100);
    {
        BlockListWriter w(s);
        w.Append(a.data(), int32_t(a.size()));
        w.AppendBlock(s.BlockCreate(5, BlkSilence));
        w.AppendBlock(s.BlockCreate(2, BlkSilence));
        w.Append(b.data(), int32_t(b.size()));
        EXPECT_EQ(w.Length(), 16);
        const std::vector<int32_t> blocks = w.FinishBlocks();
        EXPECT_THROW(w.AppendBlock(s.BlockCreate(1, BlkSilence)), std::logic_error);
        std::vector<std::vector<int32_t>> got; // type, WavPos, Len
        for (const int32_t n : blocks)
            got.push_back({s.Block(n).Type, s.Block(n).WavPos, s.Block(n).Len});
        const std::vector<std::vector<int32_t>> want{
            {BlkMem, 1, 4}, {BlkMem, 5, 2}, {BlkSilence, 7, 5}, {BlkSilence, 12, 2}, {BlkMem, 14, 3}};
        EXPECT_EQ(got, want);
        BlockCarrBuffClass list(s);
        list.BuffBlocksPutFresh(blocks);
        Samples all = a;
        all.insert(all.end(), 7, 0);
        all.insert(all.end(), b.begin(), b.end());
        EXPECT_EQ(ListSamples(list), all);
    }
    {
        BlockListWriter w(s);
        w.Append(a.data(), 2);
        w.AppendBlock(s.BlockCreate(5, BlkSilence));
        w.Append(a.data(), 1);
        EXPECT_THROW(w.AppendBlock(s.BlockCreate(INT32_MAX - 7, BlkSilence)), std::length_error);
        w.AppendBlock(s.BlockCreate(1, BlkSilence));
        EXPECT_EQ(w.Length(), 9);
    }
    EXPECT_EQ(blocksInUse(s), 0);
    EXPECT_EQ(s.CheckConsistency(true), std::string());
}

// The block being filled is the store's from its first sample: the budget counts it
// whole at once and moves older blocks to files for it, so what the store holds and
// what the writer holds beside it together stay within the budget, for blocks filled
// by chunks smaller, equal and larger than a block, and cut short by a block of the
// caller's. The list read back is what went in.
TEST(BlockListWriter, TheBlockBeingFilledCountsInTheBudget)
{
    constexpr int32_t Block = 100;
    constexpr int64_t Budget = 2 * Block * 6 + 1;
    for (const int chunk : {1, 37, Block, 3 * Block + 7}) {
        SCOPED_TRACE(chunk);
        TempStore t(Block, Budget);
        WaveBlockMod& s = t.store;
        Samples want;
        BlockListWriter w(s);
        w.Append(nullptr, 0);
        EXPECT_EQ(s.MemoryUsed(), 0) << "nothing appended, no block made";
        int16_t v = 0;
        for (int k = 0; want.size() < size_t(Block) * 20; ++k) {
            Samples c(static_cast<size_t>(chunk));
            for (int16_t& x : c)
                x = v += 7;
            w.Append(c.data(), chunk);
            want.insert(want.end(), c.begin(), c.end());
            if (k == 0) {
                EXPECT_EQ(s.MemoryUsed(), 2 * int64_t(Block) * ((chunk + Block - 1) / Block))
                    << "a block is counted whole from its first sample";
            }
            ASSERT_LE(s.MemoryUsed() + w.BytesHeld(), Budget) << "after " << want.size();
            if (k == 7) {
                w.AppendBlock(s.BlockCreate(9, BlkSilence));
                want.insert(want.end(), 9, 0);
                ASSERT_LE(s.MemoryUsed() + w.BytesHeld(), Budget);
            }
        }
        auto list = w.Finish();
        EXPECT_EQ(list->CheckTiling(), std::string());
        EXPECT_EQ(ListSamples(*list), want);
        EXPECT_EQ(s.CheckConsistency(true), std::string());
        EXPECT_LE(s.MemoryUsed(), Budget);
    }
}

} // namespace
