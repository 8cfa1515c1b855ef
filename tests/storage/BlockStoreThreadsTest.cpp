// The block store under two threads, as two channel engines of a whole-file command
// use it: each reads shared lists through BlockListReader and makes new lists
// through BlockListWriter at the same time, with tiny blocks and budgets so spills
// to temporary files, shared source blocks and file clean-ups happen constantly.

#include "storage/BlockListReader.h"
#include "storage/BlockListWriter.h"

#include "platform/FileSizeSignal.h"

#include "../support/BlockLists.h"
#include "../support/RawFiles.h"
#include "../support/StoreModel.h"
#include "../support/TempStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

using Samples = std::vector<int16_t>;

int16_t negated(int16_t v) { return int16_t(v == -32768 ? 32767 : -v); }

int blocksInUse(const WaveBlockMod& s)
{
    int n = 0;
    for (int32_t b = 1; b <= s.BlockCount(); ++b)
        n += s.Block(b).Type != BlkFree;
    return n;
}

// Runs the two functions on two threads at once and waits for both.
void OnTwoThreads(const std::function<void()>& a, const std::function<void()>& b)
{
    std::thread other(b);
    a();
    other.join();
}

// Writes over the file-size limit fail with EFBIG for the life of a scope.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit rl = old_;
        rl.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &rl);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    FileSizeSignalIgnored ignored_;
    rlimit old_{};
};

// One engine thread's share of a round of the randomized test. The shared lists and
// their model are only read while the threads run.
struct Engine {
    Engine(uint32_t seed, const StoreModel& model)
        : rng(seed)
        , m(model)
    {
    }
    std::mt19937 rng;
    const StoreModel& m;
    std::set<size_t> avoid;  // lists this thread must not read
    size_t mustRead = SIZE_MAX; // a list read first, whose reading must fail
    bool faultsAllowed = false;
    std::vector<std::pair<std::unique_ptr<BlockCarrBuffClass>, Samples>> made;
    std::string wrong;       // a difference from the model, or an error no fault explains
    std::string storageError; // what ended the thread's work
    int reads = 0;
    int writes = 0;

    int rnd(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    size_t pickList()
    {
        std::vector<size_t> ok;
        for (size_t i = 0; i < m.lists.size(); ++i)
            if (!avoid.count(i))
                ok.push_back(i);
        return ok.empty() ? SIZE_MAX : ok[size_t(rnd(0, int(ok.size()) - 1))];
    }

    void readRanges(size_t i)
    {
        BlockListReader r(*m.lists[i]);
        const Samples& want = m.model[i];
        for (int k = 0; k < 3; ++k) {
            const int from = rnd(1, int(want.size()));
            const int to = rnd(from - 1, int(want.size()));
            Samples got(size_t(to - from + 1), int16_t(0x5555));
            for (int pos = from; pos <= to;) {
                const int end = std::min(to, pos + rnd(1, m.blockSize * 3) - 1);
                r.Read(pos, end, got.data() + (pos - from));
                pos = end + 1;
            }
            if (!std::equal(got.begin(), got.end(), want.begin() + (from - 1)))
                wrong = "list " + std::to_string(i) + " read " + std::to_string(from) + ".." + std::to_string(to)
                      + " differs from the model";
        }
        ++reads;
    }

    void readPair(size_t i, size_t j)
    {
        BlockListReader r(*m.lists[i], *m.lists[j]);
        const int n = int(std::min(m.model[i].size(), m.model[j].size()));
        const int from = rnd(1, n);
        const int to = rnd(from, n);
        Samples l(size_t(to - from + 1)), rr(l.size());
        r.Read(from, to, l.data(), rr.data());
        if (!std::equal(l.begin(), l.end(), m.model[i].begin() + (from - 1))
            || !std::equal(rr.begin(), rr.end(), m.model[j].begin() + (from - 1)))
            wrong = "pair " + std::to_string(i) + "/" + std::to_string(j) + " differs from the model";
        ++reads;
    }

    // A new list: a negating pass over a shared list, or random samples, with the
    // odd silence block between.
    void write(WaveBlockMod& s)
    {
        const size_t i = pickList();
        Samples want;
        std::unique_ptr<BlockListReader> source;
        if (i != SIZE_MAX && rnd(0, 1)) {
            source = std::make_unique<BlockListReader>(*m.lists[i]);
            want.resize(m.model[i].size());
        } else {
            want.resize(size_t(rnd(1, m.blockSize * 8)));
            for (int16_t& v : want)
                v = int16_t(rnd(-32768, 32767));
        }
        BlockListWriter w(s);
        Samples chunk;
        for (int pos = 0; pos < int(want.size());) {
            if (rnd(0, 9) == 0) {
                const int len = rnd(1, m.blockSize);
                w.AppendBlock(s.BlockCreate(len, BlkSilence));
                want.insert(want.begin() + pos, size_t(len), int16_t(0));
                pos += len;
                continue;
            }
            const int k = std::min(rnd(1, m.blockSize * 3), int(want.size()) - pos);
            chunk.resize(size_t(k));
            if (source) {
                const int from = pos + 1 - (int(want.size()) - int(m.model[i].size()));
                source->Read(from, from + k - 1, chunk.data());
                for (int16_t& v : chunk)
                    v = negated(v);
                std::copy(chunk.begin(), chunk.end(), want.begin() + pos);
            } else {
                std::copy_n(want.begin() + pos, k, chunk.begin());
            }
            w.Append(chunk.data(), k);
            pos += k;
        }
        // Checked against want once the threads are done: a list's own accessors
        // are for a store no other thread uses.
        made.emplace_back(w.Finish(), std::move(want));
        ++writes;
    }

    void run(WaveBlockMod& s)
    {
        try {
            if (mustRead != SIZE_MAX) {
                BlockListReader r(*m.lists[mustRead]);
                Samples all(m.model[mustRead].size());
                r.Read(1, int32_t(all.size()), all.data());
                wrong = "reading a source cut short did not fail";
                return;
            }
            for (int op = rnd(1, 3); op > 0 && wrong.empty(); --op) {
                const size_t i = pickList();
                const size_t j = pickList();
                switch (i == SIZE_MAX ? 3 : rnd(0, 3)) {
                case 0: readRanges(i); break;
                case 1: readPair(i, j); break;
                default: write(s); break;
                }
            }
        } catch (const StorageError& e) {
            storageError = e.what();
            if (!faultsAllowed && mustRead == SIZE_MAX)
                wrong = std::string("unexpected: ") + e.what();
        }
    }
};

// Lists of the model reading a source file entry in place.
std::set<size_t> listsReading(const StoreModel& m, int32_t entry)
{
    std::set<size_t> out;
    for (size_t i = 0; i < m.lists.size(); ++i)
        for (int32_t b : m.lists[i]->BuffBlocksGet())
            if (m.t.store.Block(b).Type == BlkOrg && m.t.store.Block(b).FileNo == entry)
                out.insert(i);
    return out;
}

void dropLists(StoreModel& m, const std::set<size_t>& which)
{
    for (auto it = which.rbegin(); it != which.rend(); ++it) {
        m.lists.erase(m.lists.begin() + long(*it));
        m.model.erase(m.model.begin() + long(*it));
        m.stereoOf.erase(m.stereoOf.begin() + long(*it));
    }
}

// Rounds of two engine threads over the model's lists, single-threaded model steps
// between them. Some rounds cut a source file short under one thread's first read;
// some put a file-size limit on block files so spills fail on whichever thread runs
// them. After every round: the store's invariants, every list against the model, no
// orphan file, and the blocks in use back to their count once the round's lists are
// released.
TEST(BlockStoreThreadsRandomized, TwoEnginesKeepTheStoreConsistent)
{
    std::atomic<int> shortCalls{0};
    int cutFailures = 0;
    int limitFailures = 0;
    int spilledMade = 0;
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        StoreModel m(seed, int32_t(3 + seed % 6), int(5 + seed % 3));
        WaveBlockMod& s = m.t.store;
        s.SetShortSourceListener([&](int32_t) { ++shortCalls; });
        m.newMemoryList();
        for (int k = 0; k < 3; ++k)
            m.newSourceList();
        for (int round = 0; round < 120; ++round) {
            for (int k = m.rnd(0, 2); k > 0; --k)
                m.randomStep();
            if (m.lists.size() > 12)
                m.release();
            if (m.lists.empty() || m.rnd(0, 6) == 0)
                m.newSourceList();
            ASSERT_FALSE(::testing::Test::HasFatalFailure()) << "seed " << seed;
            m.check(round);
            ASSERT_FALSE(::testing::Test::HasFatalFailure()) << "seed " << seed;

            Engine e[2] = {{seed * 1000 + uint32_t(round) * 2, m}, {seed * 1000 + uint32_t(round) * 2 + 1, m}};
            const int fault = m.rnd(0, 7); // 0: a source cut short, 1: a file-size limit
            const int victim = m.rnd(0, 1);
            std::set<size_t> cut;
            if (fault == 0) {
                // A source file some list still reads in place, cut to half.
                for (size_t k = 0; k < m.sources.size() && cut.empty(); ++k) {
                    int32_t entry = 0;
                    for (int32_t x = 1; x <= s.OrgFileCount(); ++x)
                        if (s.OrgFile(x).RefCount > 0 && s.OrgFile(x).Name == QFileInfo(m.sources[k].first).canonicalFilePath())
                            entry = x;
                    if (entry == 0)
                        continue;
                    cut = listsReading(m, entry);
                    QByteArray& bytes = m.sources[k].second;
                    bytes.truncate(0);
                    ASSERT_TRUE(WriteAllBytes(m.sources[k].first, bytes));
                }
                if (!cut.empty()) {
                    e[victim].mustRead = *cut.begin();
                    e[1 - victim].avoid = cut;
                }
            }
            e[0].faultsAllowed = e[1].faultsAllowed = fault == 1;
            const int before = blocksInUse(s);
            {
                std::unique_ptr<FileSizeLimit> limit;
                if (fault == 1)
                    limit = std::make_unique<FileSizeLimit>(rlim_t(2 * m.blockSize - 1));
                OnTwoThreads([&] { e[0].run(s); }, [&] { e[1].run(s); });
            }
            for (const Engine& x : e)
                ASSERT_EQ(x.wrong, std::string()) << "seed " << seed << " round " << round;
            if (e[victim].mustRead != SIZE_MAX) {
                EXPECT_NE(e[victim].storageError.find("ends before the audio"), std::string::npos)
                    << e[victim].storageError;
                EXPECT_EQ(e[1 - victim].storageError, std::string());
                ++cutFailures;
            }
            if (fault == 1)
                limitFailures += !e[0].storageError.empty() + !e[1].storageError.empty();
            ASSERT_EQ(s.CheckConsistency(true), std::string()) << "seed " << seed << " round " << round;
            // The lists made leave nothing behind once released.
            std::vector<std::pair<std::unique_ptr<BlockCarrBuffClass>, Samples>> made;
            for (Engine& x : e)
                for (auto& p : x.made)
                    made.push_back(std::move(p));
            for (auto& [list, want] : made) {
                ASSERT_EQ(list->CheckTiling(), std::string());
                ASSERT_EQ(ListSamples(*list), want) << "seed " << seed << " round " << round;
                for (int32_t b : list->BuffBlocksGet())
                    spilledMade += s.Block(b).Type == BlkTmp;
            }
            const int withMade = blocksInUse(s);
            for (size_t k = 0; k < made.size(); k += 2)
                made[k].first.reset();
            int keptBlocks = 0;
            for (auto& [list, want] : made)
                if (list)
                    keptBlocks += list->BlockCountInList();
            EXPECT_EQ(blocksInUse(s), before + keptBlocks) << "seed " << seed << " round " << round << " of " << withMade;
            // The others join the model, for the next rounds to read.
            for (auto& [list, want] : made)
                if (list)
                    m.add(std::move(list), std::move(want));
            dropLists(m, cut);
            s.MemoryLimitCheck();
            m.check(round);
            m.checkNoOrphans();
            ASSERT_FALSE(::testing::Test::HasFatalFailure()) << "seed " << seed << " round " << round;
        }
        s.SetShortSourceListener({});
        m.lists.clear();
        m.model.clear();
        m.stereoOf.clear();
        EXPECT_EQ(blocksInUse(s), 0);
        EXPECT_EQ(s.MemoryUsed(), 0);
        m.checkNoOrphans();
    }
    // Every kind of fault happened, and lists made under two threads went to files.
    EXPECT_GT(cutFailures, 5);
    EXPECT_GT(limitFailures, 5);
    EXPECT_GT(spilledMade, 50);
    EXPECT_EQ(shortCalls.load(), cutFailures) << "one call per source cut short";
}

// ---------------------------------------------------------------- a stereo document

// A stereo document whose channels read a 16-bit stereo source in place, in paired
// blocks of varying lengths, with some blocks edited into memory and some of those
// in temporary files; then nothing resident, so the store's state before a command
// is exactly comparable with the state after.
struct StereoDoc {
    static constexpr int Frames = 3000;
    TempStore t{64, 2 * 64 * 6};
    QTemporaryDir user;
    Samples ch[2];
    std::unique_ptr<BlockCarrBuffClass> list[2];
    int32_t entry = 0;
    QString path;

    StereoDoc()
    {
        std::mt19937 rng(5);
        QByteArray data;
        for (int i = 0; i < Frames; ++i)
            for (Samples& c : ch) {
                const int16_t v = int16_t(std::uniform_int_distribution<int>(-32768, 32767)(rng));
                c.push_back(v);
                data.append(char(v & 0xFF));
                data.append(char((uint16_t(v) >> 8) & 0xFF));
            }
        path = user.filePath(QStringLiteral("stereo.raw"));
        EXPECT_TRUE(WriteAllBytes(path, data));
        WaveBlockMod& s = t.store;
        entry = s.OrgFileRegister(path, 2, 16);
        std::vector<int32_t> blocks[2];
        for (int pos = 0, k = 0; pos < Frames; ++k) {
            const int len = std::min(40 + (k * 37) % 90, Frames - pos);
            int32_t made[2];
            for (int c = 0; c < 2; ++c) {
                made[c] = s.BlockCreate(len, BlkSilence);
                s.BlockPlaceInFile(made[c], BlkOrg, entry, 1 + int64_t(pos) * 4 + 2 * c);
                s.BlockMutable(made[c]).WavPos = pos + 1;
                blocks[c].push_back(made[c]);
            }
            s.OrgFilePairAdd(made[0], made[1]);
            pos += len;
        }
        for (int c = 0; c < 2; ++c) {
            list[c] = std::make_unique<BlockCarrBuffClass>(s);
            list[c]->BuffBlocksPutFresh(blocks[c]);
        }
        for (int pos = 7; pos < Frames; pos += 311)
            for (int c = 0; c < 2; ++c) {
                const int16_t v = int16_t(pos * (c ? -3 : 5));
                list[c]->SetWaveLR(pos, v);
                ch[c][size_t(pos - 1)] = v;
            }
        for (int32_t b = 1; b <= s.BlockCount(); ++b)
            s.BlockMoveToFile(b);
        EXPECT_EQ(s.MemoryUsed(), 0);
        EXPECT_EQ(s.CheckConsistency(true), std::string());
    }
};

int16_t engineSample(int16_t v) { return int16_t(std::clamp(v * 3 / 4 + 1000, -32768, 32767)); }

// A per-sample engine over one channel, read and written in chunks that never line
// up with the blocks: chunk k takes chunkSize(k) samples (at least 1), and
// afterChunk runs after each.
std::unique_ptr<BlockCarrBuffClass> RunEngine(
    WaveBlockMod& s, const BlockCarrBuffClass& in, const std::function<int(int)>& chunkSize = [](int k) {
        return 17 + (k * 29) % 150;
    },
    const std::function<void()>& afterChunk = [] {})
{
    BlockListReader r(in);
    BlockListWriter w(s);
    Samples chunk;
    for (int pos = 1, k = 0; pos <= r.Length(); ++k) {
        const int n = std::min(chunkSize(k), r.Length() - pos + 1);
        chunk.resize(size_t(n));
        r.Read(pos, pos + n - 1, chunk.data());
        for (int16_t& v : chunk)
            v = engineSample(v);
        w.Append(chunk.data(), n);
        pos += n;
        afterChunk();
    }
    return w.Finish();
}

// What a command may leave changed of the store once its results are released: nothing.
struct StoreState {
    int blocks = 0;
    int64_t memoryUsed = 0;
    int residents = 0;
    std::vector<std::pair<int32_t, int32_t>> tmpRefs; // entries in use
    QStringList files;
    bool operator==(const StoreState&) const = default;

    explicit StoreState(TempStore& t)
        : blocks(blocksInUse(t.store))
        , memoryUsed(t.store.MemoryUsed())
        , residents(t.store.ResidentCount())
    {
        t.store.FilesCleanUnused();
        for (int32_t e = 1; e <= t.store.TmpFileCount(); ++e)
            if (t.store.TmpFile(e).RefCount > 0)
                tmpRefs.push_back({e, t.store.TmpFile(e).RefCount});
        files = t.files();
    }
};

std::vector<int32_t> BlockLengths(const WaveBlockMod& s, const BlockCarrBuffClass& l)
{
    std::vector<int32_t> out;
    for (int32_t b : l.BuffBlocksGet())
        out.push_back(s.Block(b).Len);
    return out;
}

// The two channels' engines on two threads at once make the same blocks with the
// same samples as one after the other on one thread, and releasing either result
// leaves the store as it was.
TEST(BlockStoreThreads, StereoEngineOnTwoThreadsMatchesOneThread)
{
    StereoDoc d;
    WaveBlockMod& s = d.t.store;
    const StoreState before(d.t);
    for (int repeat = 0; repeat < 3; ++repeat) {
        std::unique_ptr<BlockCarrBuffClass> one[2], two[2];
        one[0] = RunEngine(s, *d.list[0]);
        one[1] = RunEngine(s, *d.list[1]);
        OnTwoThreads([&] { two[0] = RunEngine(s, *d.list[0]); }, [&] { two[1] = RunEngine(s, *d.list[1]); });
        ASSERT_EQ(s.CheckConsistency(true), std::string());
        for (int c = 0; c < 2; ++c) {
            SCOPED_TRACE(c);
            Samples want(d.ch[c].size());
            std::transform(d.ch[c].begin(), d.ch[c].end(), want.begin(), engineSample);
            EXPECT_EQ(BlockLengths(s, *two[c]), BlockLengths(s, *one[c]));
            EXPECT_EQ(ListSamples(*two[c]), ListSamples(*one[c]));
            EXPECT_EQ(ListSamples(*two[c]), want);
            EXPECT_EQ(ListSamples(*d.list[c]), d.ch[c]);
        }
        for (auto* set : {one, two})
            for (int c = 0; c < 2; ++c)
                set[c].reset();
        s.MemoryLimitCheck();
        // The document's own blocks may have been loaded and spilled meanwhile.
        for (int32_t b = 1; b <= s.BlockCount(); ++b)
            s.BlockMoveToFile(b);
        EXPECT_EQ(StoreState(d.t), before);
        EXPECT_EQ(OrphanFiles(d.t), QStringList());
    }
}

// Engines on several threads at once, as the two channels of a command and the
// stretches each splits into run: each block being filled gets its room and is
// counted before its memory comes in, and the samples of a block moved to a file
// are freed before its room is given to another, so what the store holds (resident
// blocks, blocks being made, samples not yet freed) never passes the budget
// while there are blocks to move out, however many threads make blocks at once.
TEST(BlockStoreThreads, EnginesAtOnceStayWithinTheBudget)
{
    for (const int engines : {2, 4, 8}) {
        SCOPED_TRACE(std::to_string(engines) + " engines");
        StereoDoc d;
        WaveBlockMod& s = d.t.store;
        const int64_t block = 2 * int64_t(s.BlockSize());
        // Room for each engine's block being filled and the few the budget always keeps.
        const int64_t budget = (engines + 4) * block;
        s.SetMemorySizeToUse(budget);
        for (int repeat = 0; repeat < 10; ++repeat) {
            s.MemoryHeldPeakReset();
            std::atomic<int64_t> sampled{0};
            std::vector<std::unique_ptr<BlockCarrBuffClass>> out(static_cast<size_t>(engines));
            auto engine = [&](int e) {
                out[size_t(e)] = RunEngine(
                    s, *d.list[e % 2], [e](int k) { return 1 + (k * 53 + e * 11) % 140; },
                    [&] {
                        const int64_t held = s.MemoryHeld();
                        for (int64_t p = sampled.load(); held > p && !sampled.compare_exchange_weak(p, held);) {
                        }
                    });
            };
            std::vector<std::thread> threads;
            for (int e = 0; e < engines; ++e)
                threads.emplace_back(engine, e);
            for (std::thread& t : threads)
                t.join();
            EXPECT_LE(sampled.load(), budget);
            EXPECT_LE(s.MemoryHeldPeak(), budget);
            EXPECT_LE(s.MemoryHeld(), budget);
            ASSERT_EQ(s.CheckConsistency(true), std::string());
            for (int e = 0; e < engines; ++e) {
                const int c = e % 2;
                Samples want(d.ch[c].size());
                std::transform(d.ch[c].begin(), d.ch[c].end(), want.begin(), engineSample);
                EXPECT_EQ(ListSamples(*out[size_t(e)]), want) << e;
            }
        }
        EXPECT_EQ(OrphanFiles(d.t), QStringList());
    }
}

// A source cut short under one channel's engine: that thread ends with the read's
// error, the other channel's result is whole, the entry is marked short once, and
// releasing both leaves the store as it was.
TEST(BlockStoreThreads, ASourceCutShortFailsOnlyTheThreadThatReadsIt)
{
    for (const int failing : {0, 1}) {
        SCOPED_TRACE(failing);
        StereoDoc d;
        WaveBlockMod& s = d.t.store;
        // The failing channel reads a mono copy of its samples, which is then cut short.
        QByteArray mono;
        for (int16_t v : d.ch[failing]) {
            mono.append(char(v & 0xFF));
            mono.append(char((uint16_t(v) >> 8) & 0xFF));
        }
        const QString monoPath = d.user.filePath(QStringLiteral("mono.raw"));
        ASSERT_TRUE(WriteAllBytes(monoPath, mono));
        const int32_t monoEntry = s.OrgFileRegister(monoPath, 1, 16);
        std::vector<int32_t> blocks;
        for (int pos = 0; pos < StereoDoc::Frames; pos += 100) {
            const int32_t b = s.BlockCreate(std::min(100, StereoDoc::Frames - pos), BlkSilence);
            s.BlockPlaceInFile(b, BlkOrg, monoEntry, 1 + int64_t(pos) * 2);
            s.BlockSetWavPos(b, pos + 1);
            blocks.push_back(b);
        }
        d.list[failing]->BuffBlocksPutFresh(blocks);
        std::atomic<int> shortCalls{0};
        s.SetShortSourceListener([&](int32_t e) { shortCalls += e == monoEntry ? 1 : 100; });
        const StoreState before(d.t);
        mono.truncate(mono.size() / 2);
        ASSERT_TRUE(WriteAllBytes(monoPath, mono));

        std::unique_ptr<BlockCarrBuffClass> out[2];
        std::string error[2];
        auto engine = [&](int c) {
            try {
                out[c] = RunEngine(s, *d.list[c]);
            } catch (const StorageError& e) {
                error[c] = e.what();
            }
        };
        OnTwoThreads([&] { engine(0); }, [&] { engine(1); });
        EXPECT_NE(error[failing].find("ends before the audio"), std::string::npos) << error[failing];
        EXPECT_EQ(out[failing], nullptr);
        EXPECT_EQ(error[1 - failing], std::string());
        ASSERT_NE(out[1 - failing], nullptr);
        Samples want(d.ch[1 - failing].size());
        std::transform(d.ch[1 - failing].begin(), d.ch[1 - failing].end(), want.begin(), engineSample);
        EXPECT_EQ(ListSamples(*out[1 - failing]), want);
        EXPECT_TRUE(s.OrgFile(monoEntry).Short);
        EXPECT_FALSE(s.OrgFile(d.entry).Short);
        EXPECT_EQ(shortCalls.load(), 1);
        EXPECT_EQ(s.CheckConsistency(false), std::string());
        out[1 - failing].reset();
        s.MemoryLimitCheck();
        for (int32_t b = 1; b <= s.BlockCount(); ++b)
            s.BlockMoveToFile(b);
        EXPECT_EQ(StoreState(d.t), before);
        EXPECT_EQ(OrphanFiles(d.t), QStringList());
        s.SetShortSourceListener({});
    }
}

// Block files that cannot be written while both engines run: each thread either
// finishes with the right samples or ends with the write's error, and releasing
// whatever was made leaves the store as it was.
TEST(BlockStoreThreads, BlockFilesThatCannotBeWrittenLeaveTheStoreAsItWas)
{
    StereoDoc d;
    WaveBlockMod& s = d.t.store;
    const StoreState before(d.t);
    std::unique_ptr<BlockCarrBuffClass> out[2];
    std::string error[2];
    auto engine = [&](int c) {
        try {
            out[c] = RunEngine(s, *d.list[c]);
        } catch (const StorageError& e) {
            error[c] = e.what();
        }
    };
    {
        const FileSizeLimit limit(64); // below one full block's 128 bytes
        OnTwoThreads([&] { engine(0); }, [&] { engine(1); });
    }
    EXPECT_FALSE(error[0].empty() && error[1].empty()) << "no spill failed";
    for (int c = 0; c < 2; ++c) {
        if (!error[c].empty()) {
            EXPECT_NE(error[c].find("block file"), std::string::npos) << error[c];
            EXPECT_EQ(out[c], nullptr);
            continue;
        }
        Samples want(d.ch[c].size());
        std::transform(d.ch[c].begin(), d.ch[c].end(), want.begin(), engineSample);
        EXPECT_EQ(ListSamples(*out[c]), want);
    }
    EXPECT_EQ(s.CheckConsistency(true), std::string());
    for (auto& o : out)
        o.reset();
    s.MemoryLimitCheck();
    for (int32_t b = 1; b <= s.BlockCount(); ++b)
        s.BlockMoveToFile(b);
    EXPECT_EQ(StoreState(d.t), before);
    EXPECT_EQ(OrphanFiles(d.t), QStringList());
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(ListSamples(*d.list[c]), d.ch[c]);
}

} // namespace
