// Long per-sample maps split into stretches that run at once: for every split the
// joined list holds the samples one pass makes, tiles without gaps, and leaves the
// store consistent; a failing stretch leaves no block behind.

#include "processing/FormatConvert.h"
#include "processing/SampleMap.h"
#include "processing/Stretches.h"
#include "processing/TransformEngines.h"
#include "processing/VolumeEngines.h"
#include "storage/BlockListReader.h"
#include "storage/Progress.h"
#include "storage/StorageServices.h"

#include "../support/BlockLists.h"
#include "../support/TempStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Samples = std::vector<int16_t>;

Samples Noise(int32_t n, unsigned seed)
{
    std::mt19937 g(seed);
    std::uniform_int_distribution<int> d(-32768, 32767);
    Samples v(static_cast<size_t>(n));
    for (int16_t& s : v)
        s = int16_t(d(g));
    if (n > 1) {
        v[0] = -32768;
        v[1] = 32767;
    }
    return v;
}

Samples Read(const BlockCarrBuffClass& list)
{
    Samples v(static_cast<size_t>(list.WaveINos));
    if (!v.empty())
        BlockListReader(list).Read(1, list.WaveINos, v.data());
    return v;
}

int32_t LiveBlocks(const WaveBlockMod& s)
{
    int32_t n = 0;
    for (int32_t b = 1; b <= s.BlockCount(); ++b)
        n += s.Block(b).Type != BlkFree ? 1 : 0;
    return n;
}

class Stretches : public ::testing::Test {
protected:
    // Small blocks under a budget well below the data: stretches spill as they go.
    TempStore t{700, 60000};
};

// Every engine that runs in stretches, with a stretch minimum that splits short
// lists, against the same engine in one pass.
TEST_F(Stretches, EachMapGivesTheOnePassSamplesForEverySplit)
{
    struct Engine {
        const char* name;
        std::function<std::unique_ptr<BlockCarrBuffClass>(const BlockCarrBuffClass&, int32_t minimum)> run;
    };
    const Engine engines[] = {
        {"volume ramp", [](const BlockCarrBuffClass& s, int32_t minimum) {
             return processing::SampleMap(s, 1.0f,
                                          [](int64_t first, int16_t* x, int32_t n) {
                                              processing::VolumeRampChunk(1.7, -3.1e-5, -32768, 32767, first, x, n);
                                          },
                                          minimum);
         }},
        {"reverse", [](const BlockCarrBuffClass& s, int32_t minimum) {
             return processing::ReverseSamples(s, 1.0f, minimum);
         }},
        {"16 to 8 bit", [](const BlockCarrBuffClass& s, int32_t minimum) {
             std::unique_ptr<BlockCarrBuffClass> out;
             int32_t to = 8;
             BitsConvert(s, 16, out, to, 1.0f, minimum);
             return out;
         }},
    };
    for (int32_t n : {1, 2, 3, 699, 700, 701, 5000, 65536 * 2 + 7, 300001}) {
        const Samples x = Noise(n, unsigned(n));
        const auto source = ListOf(t.store, x, 333);
        for (const Engine& e : engines) {
            const int32_t blocks = LiveBlocks(t.store);
            const auto whole = e.run(*source, n + 1); // one stretch
            const Samples want = Read(*whole);
            ASSERT_EQ(want.size(), size_t(n));
            for (int32_t minimum : {1, 2, n / 3 + 1, n / 2 + 1}) {
                SCOPED_TRACE(std::string(e.name) + ", " + std::to_string(n) + " samples, stretches of "
                             + std::to_string(minimum));
                const auto split = e.run(*source, minimum);
                EXPECT_EQ(Read(*split), want);
                EXPECT_EQ(split->CheckTiling(), "");
                EXPECT_EQ(t.store.CheckConsistency(), "");
            }
            EXPECT_EQ(LiveBlocks(t.store), blocks + int32_t(whole->BlockCountInList()));
        }
        EXPECT_EQ(Read(*source), x);
    }
}

TEST_F(Stretches, TheCountFollowsTheLengthTheMachineAndTheBudget)
{
    TempStore roomy(1 << 16, int64_t(1) << 30);
    EXPECT_EQ(processing::StretchCount(roomy.store, 0), 1);
    EXPECT_EQ(processing::StretchCount(roomy.store, processing::StretchMinimum - 1), 1);
    for (int64_t m : {int64_t(1) << 22, int64_t(1) << 26, int64_t(1) << 30}) {
        const int32_t c = processing::StretchCount(roomy.store, m);
        EXPECT_GE(c, 1);
        EXPECT_LE(c, 4);
        EXPECT_LE(int64_t(c) * processing::StretchMinimum, std::max<int64_t>(m, processing::StretchMinimum));
    }
    // A budget of 12 blocks: both channels' threads, each with two blocks in hand, fit
    // three stretches a channel at most; of 7 blocks, one.
    TempStore twelve(1 << 16, 12 * 2 * (1 << 16));
    EXPECT_LE(processing::StretchCount(twelve.store, int64_t(1) << 30, 1 << 16), 3);
    TempStore seven(1 << 16, 7 * 2 * (1 << 16));
    EXPECT_EQ(processing::StretchCount(seven.store, int64_t(1) << 30, 1 << 16), 1);
}

// One stretch failing half-way (the store, or the work itself): the others are
// stopped or finish, every block any of them made is let go, and the failure is
// the one thrown.
TEST_F(Stretches, AFailingStretchLeavesNoBlockBehind)
{
    const int32_t n = 200000;
    const auto source = ListOf(t.store, Noise(n, 7), 500);
    const int32_t blocks = LiveBlocks(t.store);
    for (int32_t parts : {2, 3, 4})
        for (int32_t failing = 0; failing < parts; ++failing) {
            SCOPED_TRACE(std::to_string(parts) + " parts, part " + std::to_string(failing) + " fails");
            std::atomic<int> started = 0;
            const auto make = [&](int32_t from, int32_t to, float part) {
                ++started;
                const bool fails = from == int32_t(int64_t(n) * failing / parts) + 1;
                return processing::SampleMap(
                    *source, part,
                    [fails, from, to](int64_t first, int16_t* x, int32_t c) {
                        if (fails && first + c >= (from + to) / 2)
                            throw std::runtime_error("stretch failed");
                        processing::InvertChunk(32767, x, c);
                    },
                    n + 1);
            };
            try {
                progress::Scope bar(ProgressColorProcess);
                processing::InStretches(t.store, n, parts, 1.0f, make);
                ADD_FAILURE() << "no failure reached the caller";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), "stretch failed");
            }
            EXPECT_EQ(started, parts);
            EXPECT_EQ(LiveBlocks(t.store), blocks);
            EXPECT_EQ(t.store.CheckConsistency(), "");
            EXPECT_TRUE(OrphanFiles(t).isEmpty());
        }
}

// Drawn from the calling thread, the bar only moves forward and ends at the share's end.
TEST_F(Stretches, TheBarSumsTheStretchesAndEndsFull)
{
    struct Log : ProgressView {
        std::vector<float> sets;
        void ShowProgress(uint32_t) override {}
        void SetProgress(float v) override { sets.push_back(v); }
        void HideProgress() override {}
    } log;
    ProgressView* old = std::exchange(storage::Services().progress, &log);
    {
        const auto source = ListOf(t.store, Noise(400000, 3), 900);
        progress::Scope bar(ProgressColorProcess);
        progress::Set(0.25f);
        const auto out = processing::SampleMap(
            *source, 0.5f, [](int64_t, int16_t* x, int32_t c) { processing::InvertChunk(32767, x, c); }, 100000);
        EXPECT_EQ(out->WaveINos, 400000);
    }
    storage::Services().progress = old;
    ASSERT_GE(log.sets.size(), 2u);
    EXPECT_FLOAT_EQ(log.sets.back(), 0.75f);
    EXPECT_TRUE(std::is_sorted(log.sets.begin() + 1, log.sets.end()));
}

} // namespace
