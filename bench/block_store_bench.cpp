// Block store benchmarks. Run by hand, never from ctest:
//
//   ./build/bin/block_store_bench                       # everything (about a minute)
//   ./build/bin/block_store_bench --benchmark_filter=Search
//
// The source-file figures need about 1 GiB free under $TMPDIR (else /tmp): a
// 16-bit stereo WAV is written there once per run and deleted at exit, with the
// block files. "cold" figures drop the file's pages from the page cache
// (posix_fadvise DONTNEED) before every iteration; the disk's own cache stays.

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using bench::WavHeaderBytes;
using bench::dropFromCache;
using bench::editorBudget;

constexpr int64_t WavFrames = int64_t(1) << 28; // 1 GiB of 16-bit stereo
constexpr int64_t WavBytes = WavHeaderBytes + 4 * WavFrames;
constexpr int32_t ReadSamples = 1 << 20;
constexpr int64_t ReadSpanBytes = 4 * int64_t(ReadSamples); // the stereo frames behind 1M samples

QString wavPath;

// Made on first use: listing the benchmarks makes no folder.
QString scratchPath(const QString& name)
{
    if (!bench::haveScratch())
        bench::makeScratch("block_store_bench", {"work", "src"});
    return bench::scratchPath(name);
}

// Kept apart from the source file: the store deletes unreferenced files inside it.
QString workDir() { return scratchPath(QStringLiteral("work")); }

inline int16_t patternSample(int64_t frame, int channel)
{
    return int16_t(channel == 0 ? frame * 7 : ~(frame * 13));
}

const QString& bigWav()
{
    if (!wavPath.isEmpty())
        return wavPath;
    const QString path = scratchPath(QStringLiteral("src/big.wav"));
    bench::writeWav16Stereo(path, WavFrames, 44100, patternSample, true);
    wavPath = path;
    return wavPath;
}

// 1-based first position of a 1M read at pct percent of the way through the file.
int32_t readStart(int64_t pct) { return int32_t(1 + (WavFrames - ReadSamples) * pct / 100); }

// The big WAV read in place as a left and a right list.
struct InPlaceDoc {
    WaveBlockMod store;
    std::unique_ptr<BlockCarrBuffClass> left, right;
    int32_t blockSize;

    explicit InPlaceDoc(int32_t blockSizeArg)
    {
        store.SetWorkDir(workDir());
        store.SetMemorySizeToUse(editorBudget());
        // The WAV reader's blocks under the editor's budget, unless a test size is asked for.
        blockSize = blockSizeArg > 0 ? blockSizeArg : bench::readerPairFrames(editorBudget());
        store.SetBlockSizeOverride(blockSizeArg);
        const bench::InPlaceBlocks blocks = bench::placeWavInPlace(store, bigWav(), WavFrames, blockSize);
        left = std::make_unique<BlockCarrBuffClass>(store);
        right = std::make_unique<BlockCarrBuffClass>(store);
        left->BuffBlocksPutFresh(blocks.left);
        right->BuffBlocksPutFresh(blocks.right);
    }
    ~InPlaceDoc()
    {
        left.reset();
        right.reset();
        store.TmpFilesDeleteAll();
    }
};

bool samplesMatch(const std::vector<int16_t>& got, int32_t from, int channel)
{
    for (size_t i = 0; i < got.size(); i += 997)
        if (got[i] != patternSample(from - 1 + int64_t(i), channel))
            return false;
    return true;
}

// args: block size (0 = the reader's under the editor's budget), position in percent, cold, channels.
void BM_QuickBuffGet1M(benchmark::State& state)
{
    try {
        InPlaceDoc doc(int32_t(state.range(0)));
        const int32_t from = readStart(state.range(1));
        const bool cold = state.range(2) != 0;
        const bool stereo = state.range(3) == 2;
        std::vector<int16_t> l(ReadSamples), r(ReadSamples);
        for (auto _ : state) {
            if (cold) {
                state.PauseTiming();
                dropFromCache(bigWav());
                state.ResumeTiming();
            }
            doc.left->QuickBuffGet(from, l);
            if (stereo)
                doc.right->QuickBuffGet(from, r);
            benchmark::DoNotOptimize(l.data());
            benchmark::DoNotOptimize(r.data());
        }
        if (!samplesMatch(l, from, 0) || (stereo && !samplesMatch(r, from, 1)))
            state.SkipWithError("samples read differ from the file");
        if (doc.store.MemoryUsed() != 0)
            state.SkipWithError("QuickBuffGet loaded a block");
        state.SetBytesProcessed(int64_t(state.iterations()) * ReadSpanBytes * (stereo ? 2 : 1));
        state.SetLabel("block " + std::to_string(doc.blockSize) + " samples");
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// The same 4 MiB of frames with one plain pread.
void BM_PlainRead4MiB(benchmark::State& state)
{
    try {
        const int fd = ::open(QFile::encodeName(bigWav()).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw std::runtime_error("cannot open the WAV");
        const off_t at = off_t(WavHeaderBytes + 4 * int64_t(readStart(state.range(0)) - 1));
        const bool cold = state.range(1) != 0;
        std::vector<char> buf(static_cast<size_t>(ReadSpanBytes));
        for (auto _ : state) {
            if (cold) {
                state.PauseTiming();
                dropFromCache(bigWav());
                state.ResumeTiming();
            }
            if (::pread(fd, buf.data(), buf.size(), at) != ssize_t(buf.size()))
                state.SkipWithError("short read");
            benchmark::DoNotOptimize(buf.data());
        }
        ::close(fd);
        state.SetBytesProcessed(int64_t(state.iterations()) * ReadSpanBytes);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// `cat FILE > /dev/null` over the whole 1 GiB file; divide by 256 for 4 MiB.
void BM_CatWholeFile(benchmark::State& state)
{
    try {
        const std::string cmd = "cat '" + bigWav().toStdString() + "' > /dev/null";
        const bool cold = state.range(0) != 0;
        if (!cold && std::system(cmd.c_str()) != 0) // warm it
            state.SkipWithError("cat failed");
        for (auto _ : state) {
            if (cold) {
                state.PauseTiming();
                dropFromCache(bigWav());
                state.ResumeTiming();
            }
            if (std::system(cmd.c_str()) != 0)
                state.SkipWithError("cat failed");
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * WavBytes);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// ---------------------------------------------------------------- search after edits

constexpr int32_t EditedLength = int32_t(WavFrames);
constexpr int EditCount = 10000;

// A list cut at EditCount random places. Blocks lie in a temporary file, so
// breaking them reads nothing; that file stays empty as nothing is loaded.
struct EditedDoc {
    WaveBlockMod store;
    std::unique_ptr<BlockCarrBuffClass> list;   // temporary-file blocks
    std::unique_ptr<BlockCarrBuffClass> silent; // same lengths, silence
    std::vector<int32_t> probes;

    EditedDoc()
    {
        store.SetWorkDir(workDir());
        store.SetMemorySizeToUse(int64_t(1) << 30);
        const int32_t entry = store.TmpFileNew();
        const int32_t first = store.BlockCreate(EditedLength, BlkSilence);
        store.BlockPlaceInFile(first, BlkTmp, entry, 1);
        store.BlockMutable(first).WavPos = 1;

        std::mt19937 rng(12345);
        std::uniform_int_distribution<int32_t> pos(2, EditedLength);
        std::vector<int32_t> blocks{first};
        std::vector<int32_t> starts{1};
        for (int edits = 0; edits < EditCount;) {
            const int32_t p = pos(rng);
            const size_t i = size_t(std::upper_bound(starts.begin(), starts.end(), p) - starts.begin()) - 1;
            if (starts[i] == p)
                continue;
            const auto [a, b] = store.BlockBreak(blocks[i], p);
            store.BlockRelease(blocks[i]);
            blocks[i] = a;
            blocks.insert(blocks.begin() + std::ptrdiff_t(i) + 1, b);
            starts.insert(starts.begin() + std::ptrdiff_t(i) + 1, p);
            ++edits;
        }
        list = std::make_unique<BlockCarrBuffClass>(store);
        list->BuffBlocksPutFresh(blocks);

        std::vector<int32_t> quiet;
        for (int32_t b : blocks) {
            const int32_t q = store.BlockCreate(store.Block(b).Len, BlkSilence);
            store.BlockMutable(q).WavPos = store.Block(b).WavPos;
            quiet.push_back(q);
        }
        silent = std::make_unique<BlockCarrBuffClass>(store);
        silent->BuffBlocksPutFresh(quiet);

        std::uniform_int_distribution<int32_t> any(1, EditedLength);
        probes.resize(4096);
        for (int32_t& p : probes)
            p = any(rng);
    }
    ~EditedDoc()
    {
        list.reset();
        silent.reset();
        store.TmpFilesDeleteAll();
    }
    bool ok() const
    {
        return list->CheckTiling().empty() && silent->CheckTiling().empty()
            && list->BlockCountInList() == EditCount + 1;
    }
};

void BM_SearchBisection(benchmark::State& state)
{
    EditedDoc doc;
    if (!doc.ok())
        state.SkipWithError("edited list does not tile");
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(doc.list->IndexOfPosition(doc.probes[k]));
        k = (k + 1) & (doc.probes.size() - 1);
    }
    state.counters["blocks"] = doc.list->BlockCountInList();
}

// What a search over the blocks one by one costs on the same list.
void BM_SearchLinearScan(benchmark::State& state)
{
    EditedDoc doc;
    if (!doc.ok())
        state.SkipWithError("edited list does not tile");
    const std::vector<int32_t> blocks = doc.list->BuffBlocksGet();
    const WaveBlockMod& store = doc.store;
    size_t k = 0;
    for (auto _ : state) {
        const int32_t p = doc.probes[k];
        int32_t found = -1;
        for (size_t i = 0; i < blocks.size(); ++i) {
            const BlockRecord& r = store.Block(blocks[i]);
            if (r.WavPos <= p && p < r.WavPos + r.Len) {
                found = int32_t(i);
                break;
            }
        }
        benchmark::DoNotOptimize(found);
        k = (k + 1) & (doc.probes.size() - 1);
    }
    if (doc.list->IndexOfPosition(doc.probes[0]) < 0)
        state.SkipWithError("probe outside the list");
    state.counters["blocks"] = doc.list->BlockCountInList();
}

// Random positions: each one leaves the current block, so it is a search plus a stamp.
void BM_WaveLRSilenceRandom(benchmark::State& state)
{
    EditedDoc doc;
    if (!doc.ok())
        state.SkipWithError("edited list does not tile");
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(doc.silent->WaveLR(doc.probes[k]));
        k = (k + 1) & (doc.probes.size() - 1);
    }
    if (doc.store.MemoryUsed() != 0)
        state.SkipWithError("WaveLR over silence loaded a block");
    state.counters["blocks"] = doc.silent->BlockCountInList();
}

// Consecutive positions: mostly inside the current block.
void BM_WaveLRSilenceSequential(benchmark::State& state)
{
    EditedDoc doc;
    if (!doc.ok())
        state.SkipWithError("edited list does not tile");
    int32_t p = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(doc.silent->WaveLR(p));
        p = p < EditedLength ? p + 1 : 1;
    }
    state.counters["blocks"] = doc.silent->BlockCountInList();
}

// ---------------------------------------------------------------- memory budget

constexpr int ResidentBlocks = 100000;
constexpr int32_t SmallBlockLen = 16;

struct ResidentDoc {
    WaveBlockMod store;
    std::vector<int32_t> blocks;

    ResidentDoc()
    {
        store.SetWorkDir(workDir());
        store.SetMemorySizeToUse(int64_t(1) << 30);
        blocks.reserve(ResidentBlocks);
        for (int i = 0; i < ResidentBlocks; ++i)
            blocks.push_back(store.BlockCreate(SmallBlockLen, BlkMem));
    }
    ~ResidentDoc()
    {
        for (int32_t b : blocks)
            store.BlockRelease(b);
        store.TmpFilesDeleteAll();
    }
};

// One block over budget: the least recent block goes to a new temporary file. Between
// iterations (untimed) that block is made memory-only again, so every check meets
// 100,000 resident blocks and a free file entry whose old file it deletes. The mean
// includes the full recount the store makes on every 100th check over budget; the
// median shows a check without it.
void BM_MemoryLimitCheckEvictOne(benchmark::State& state)
{
    try {
        ResidentDoc doc;
        WaveBlockMod& s = doc.store;
        // A restored block becomes the most recent, so victims go round in creation order.
        size_t next = 0;
        int32_t victim = 0;
        std::vector<double> each; // microseconds, for the median next to the mean
        for (auto _ : state) {
            state.PauseTiming();
            if (victim) {
                s.SetMemorySizeToUse(int64_t(1) << 30);
                s.BlockMakeWritable(victim);
            }
            s.SetMemorySizeToUse(s.MemoryUsed() - 1);
            state.ResumeTiming();

            const auto t0 = std::chrono::steady_clock::now();
            s.MemoryLimitCheck();
            const auto t1 = std::chrono::steady_clock::now();

            state.PauseTiming();
            each.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            victim = doc.blocks[next];
            next = (next + 1) % doc.blocks.size();
            if (s.Block(victim).Type != BlkTmp || s.ResidentCount() != ResidentBlocks - 1) {
                state.SkipWithError("the check did not evict exactly the least recent block");
                break;
            }
            state.ResumeTiming();
        }
        state.counters["resident"] = ResidentBlocks;
        if (!each.empty()) {
            std::sort(each.begin(), each.end());
            state.counters["p50_us"] = each[each.size() / 2];
            state.counters["p99_us"] = each[each.size() * 99 / 100];
            state.counters["max_us"] = each.back();
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void BM_MemoryLimitCheckWithinBudget(benchmark::State& state)
{
    ResidentDoc doc;
    doc.store.SetMemorySizeToUse(doc.store.MemoryUsed());
    for (auto _ : state) {
        doc.store.MemoryLimitCheck();
        benchmark::ClobberMemory();
    }
    if (doc.store.ResidentCount() != ResidentBlocks)
        state.SkipWithError("a check within budget evicted a block");
    state.counters["resident"] = ResidentBlocks;
}

void readArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"block", "at_pct", "cold", "channels"});
    for (int64_t block : {int64_t(0), int64_t(BlockSizeFloor)})
        for (int64_t cold : {0, 1})
            for (int64_t pct : {0, 25, 50, 75, 100})
                b->Args({block, pct, cold, 1});
    for (int64_t cold : {0, 1})
        b->Args({0, 50, cold, 2});
}

} // namespace

BENCHMARK(BM_QuickBuffGet1M)->Apply(readArgs)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead4MiB)
    ->ArgNames({"at_pct", "cold"})
    ->ArgsProduct({{0, 25, 50, 75, 100}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatWholeFile)->ArgName("cold")->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchBisection);
BENCHMARK(BM_SearchLinearScan);
BENCHMARK(BM_WaveLRSilenceRandom);
BENCHMARK(BM_WaveLRSilenceSequential);
BENCHMARK(BM_MemoryLimitCheckEvictOne)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemoryLimitCheckWithinBudget);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    int rc = 0;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "block_store_bench: %s\n", e.what());
        rc = 1;
    }
    benchmark::Shutdown();
    bench::removeScratch(); // the WAV, the work folder and anything left in it
    return rc;
}
