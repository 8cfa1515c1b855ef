// Document edit benchmark: a 1 GiB (101-minute) 16-bit stereo 44.1 kHz WAV opened in
// place by the WAV reader, edited through the document store with undo on, beside sox
// making the same edits. Run by hand, never from ctest:
//
//   ./build/bin/document_edit_bench                  # the editor's budget, source warm
//   ./build/bin/document_edit_bench --cold           # its pages dropped before every step
//   ./build/bin/document_edit_bench --budget=2GiB    # another memory budget
//   ./build/bin/document_edit_bench --runs 5         # rounds (default 3)
//
// The store has the editor's own budget for this machine (its start-up rule) unless
// --budget names another, and the reader cuts the blocks as it does in the editor.
// Each round opens the file, deletes 30 minutes from the middle, collects 30 minutes,
// inserts them at the start, undoes both, and then runs sox making the same two
// edits: the rounds interleave the two, and every figure is a median over them.
// "--cold" drops the WAV's pages with posix_fadvise(POSIX_FADV_DONTNEED) before each
// step, which is enough for one file (no need to drop every cache); the disk's own
// cache stays.
//
// Needs about 3 GiB free under $TMPDIR (else /tmp) for the WAV and sox's two outputs;
// all are deleted at exit. Without sox on PATH its rows are skipped. I/O figures come
// from /proc/self/io, which also counts reaped children (sox).

#include "BenchSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using bench::IoCounters;
using bench::WavHeaderBytes;
using bench::dropFromCache;
using bench::runProgram;
using bench::scratchPath;

constexpr int64_t Rate = 44100;
constexpr int64_t WavFrames = int64_t(1) << 28; // 1 GiB of 16-bit stereo
constexpr int64_t WavBytes = WavHeaderBytes + 4 * WavFrames;
constexpr int32_t EditLen = int32_t(30 * 60 * Rate);
constexpr int SampledPositions = 300;

bool cold = false;
int runs = 3;
int64_t budget = 0; // 0: the editor's

// Kept apart from the source file: the store deletes unreferenced files inside it.
QString workDir() { return scratchPath(QStringLiteral("work")); }

int16_t patternSample(int64_t frame, int channel) { return int16_t(channel == 0 ? frame * 7 : ~(frame * 13)); }

uint32_t getLe32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

QString makeBigWav()
{
    const QString path = scratchPath(QStringLiteral("src/big.wav"));
    bench::writeWav16Stereo(path, WavFrames, Rate, patternSample, true);
    return path;
}

// Byte offset of a 16-bit stereo WAV's data chunk and its frame count.
std::pair<int64_t, int64_t> wavDataChunk(int fd)
{
    unsigned char h[12];
    if (::pread(fd, h, 12, 0) != 12 || std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0)
        throw std::runtime_error("not a RIFF WAVE file");
    int64_t at = 12;
    for (;;) {
        unsigned char c[8];
        if (::pread(fd, c, 8, off_t(at)) != 8)
            throw std::runtime_error("no data chunk");
        const int64_t size = getLe32(c + 4);
        if (std::memcmp(c, "data", 4) == 0)
            return {at + 8, size / 4};
        at += 8 + size + (size & 1);
    }
}

// ---------------------------------------------------------------- measuring

struct StoreState {
    int32_t docBlocks = 0;   // left + right lists of the document
    int32_t storeBlocks = 0; // records in use, undo data included
    int64_t memoryUsed = 0;
    int64_t workBytes = 0;   // temporary files in the work folder
};

struct Sample {
    double ms = 0;
    IoCounters io;
    std::optional<StoreState> before, after;
};

// Every round's figures of each step, the steps in the order first met.
std::vector<std::pair<std::string, std::vector<Sample>>> steps;

Sample& timed(const std::string& name, const std::function<void()>& step)
{
    const bench::Timed t = bench::timedWithIo(step);
    auto it = std::find_if(steps.begin(), steps.end(), [&](const auto& s) { return s.first == name; });
    if (it == steps.end()) {
        steps.push_back({name, {}});
        it = steps.end() - 1;
    }
    it->second.push_back({1000 * t.seconds, t.io, {}, {}});
    return it->second.back();
}

StoreState stateOf(const FileMemoClass& doc, const WaveBlockMod& store)
{
    StoreState s;
    s.docBlocks = int32_t(doc.BlocksL().size() + doc.BlocksR().size());
    for (int32_t n = 1; n <= store.BlockCount(); ++n)
        if (store.Block(n).Type != BlkFree)
            ++s.storeBlocks;
    s.memoryUsed = store.MemoryUsed();
    for (const QFileInfo& f : QDir(workDir()).entryInfoList(QDir::Files))
        s.workBytes += f.size();
    return s;
}

// A step of the document, with the store's state on both sides.
void docStep(const std::string& name, const FileMemoClass& doc, const WaveBlockMod& store,
             const std::function<void()>& step)
{
    const StoreState before = stateOf(doc, store);
    Sample& s = timed(name, step);
    s.before = before;
    s.after = stateOf(doc, store);
}

// ---------------------------------------------------------------- expected content

// The document as runs of source-file frames, edited alongside it.
struct Model {
    struct Run {
        int64_t frame, len;
    };
    std::vector<Run> runs{{0, WavFrames}};

    int64_t length() const
    {
        int64_t n = 0;
        for (const Run& r : runs)
            n += r.len;
        return n;
    }
    // Runs covering 1-based from..from+len-1.
    std::vector<Run> slice(int64_t from, int64_t len) const
    {
        std::vector<Run> out;
        int64_t at = 1;
        for (const Run& r : runs) {
            const int64_t s = std::max(at, from), e = std::min(at + r.len, from + len);
            if (s < e)
                out.push_back({r.frame + (s - at), e - s});
            at += r.len;
        }
        return out;
    }
    void erase(int64_t from, int64_t len)
    {
        std::vector<Run> head = slice(1, from - 1), tail = slice(from + len, length() - (from + len) + 1);
        head.insert(head.end(), tail.begin(), tail.end());
        runs = head;
    }
    void insert(int64_t at, const std::vector<Run>& piece)
    {
        std::vector<Run> head = slice(1, at - 1), tail = slice(at, length() - at + 1);
        head.insert(head.end(), piece.begin(), piece.end());
        head.insert(head.end(), tail.begin(), tail.end());
        runs = head;
    }
    int64_t frameAt(int64_t pos) const
    {
        int64_t at = 1;
        for (const Run& r : runs) {
            if (pos < at + r.len)
                return r.frame + (pos - at);
            at += r.len;
        }
        throw std::logic_error("position past the end");
    }
    // Random positions plus both sides of every run edge.
    std::vector<int64_t> probes(unsigned seed) const
    {
        const int64_t n = length();
        std::vector<int64_t> p{1, n};
        int64_t at = 1;
        for (const Run& r : runs) {
            for (int64_t q : {at - 1, at, at + r.len - 1, at + r.len})
                if (q >= 1 && q <= n)
                    p.push_back(q);
            at += r.len;
        }
        std::mt19937_64 rng(seed);
        std::uniform_int_distribution<int64_t> any(1, n);
        for (int i = 0; i < SampledPositions; ++i)
            p.push_back(any(rng));
        return p;
    }
};

// A frame of a 16-bit stereo file, both channels.
std::pair<int16_t, int16_t> frameOf(int fd, int64_t dataAt, int64_t frame)
{
    unsigned char b[4];
    if (::pread(fd, b, 4, off_t(dataAt + 4 * frame)) != 4)
        throw std::runtime_error("short read of a frame");
    return {int16_t(uint16_t(b[0] | b[1] << 8)), int16_t(uint16_t(b[2] | b[3] << 8))};
}

void verifyDoc(FileMemoClass& doc, WaveBlockMod& store, const Model& model, int srcFd, const std::string& when)
{
    auto fail = [&](const std::string& what) { throw std::runtime_error("after " + when + ": " + what); };
    const int64_t n = model.length();
    if (doc.LenL() != n || doc.LenR() != n || doc.WavWaveINos != n)
        fail("length " + std::to_string(doc.LenL()) + "/" + std::to_string(doc.LenR()) + ", expected "
             + std::to_string(n));
    for (int64_t p : model.probes(unsigned(n))) {
        const auto [l, r] = frameOf(srcFd, WavHeaderBytes, model.frameAt(p));
        if (doc.WaveL(int32_t(p)) != l || doc.WaveR(int32_t(p)) != r)
            fail("sample at " + std::to_string(p) + " differs from the file");
    }
    if (const std::string e = doc.CheckConsistency(); !e.empty())
        fail("document: " + e);
    if (const std::string e = store.CheckConsistency(); !e.empty())
        fail("store: " + e);
}

// ---------------------------------------------------------------- child processes

// sox's output against the model: length by soxi, content at sampled positions.
void verifySoxOutput(const QString& path, const Model& model, int srcFd, const std::string& when)
{
    auto fail = [&](const std::string& what) { throw std::runtime_error("sox " + when + ": " + what); };
    std::string soxi;
    if (runProgram({"soxi", "-s", QFile::encodeName(path).toStdString()}, &soxi) != 0)
        fail("soxi failed");
    const int64_t n = model.length();
    if (std::strtoll(soxi.c_str(), nullptr, 10) != n)
        fail("soxi -s says " + soxi.substr(0, soxi.find('\n')) + ", expected " + std::to_string(n));
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail("cannot open the output");
    try {
        const auto [dataAt, frames] = wavDataChunk(fd);
        if (frames != n)
            fail("data chunk holds " + std::to_string(frames) + " frames");
        for (int64_t p : model.probes(unsigned(n) + 1))
            if (frameOf(fd, dataAt, p - 1) != frameOf(srcFd, WavHeaderBytes, model.frameAt(p)))
                fail("sample at " + std::to_string(p) + " differs from the source");
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

std::string samplesArg(int64_t frames, bool absolute = false)
{
    return (absolute ? "=" : "") + std::to_string(frames) + "s";
}

// ---------------------------------------------------------------- report

std::string mib(int64_t bytes)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", double(bytes) / (1024.0 * 1024.0));
    return b;
}

void printTable()
{
    std::printf("\n%d rounds, %s page cache. Times: median (min..max) of the rounds; the other figures are the\n"
                "median round's.\n",
                runs, cold ? "cold" : "warm");
    std::printf("\n%-24s %10s %21s %9s %9s %9s %9s %9s %9s %7s %7s\n", "step", "median ms", "min..max ms",
                "rchar MiB", "read MiB", "wchar MiB", "write MiB", "mem MiB", "tmp MiB", "doc blk", "store");
    for (const auto& [name, v] : steps) {
        double lo = v.front().ms, hi = v.front().ms;
        for (const Sample& s : v) {
            lo = std::min(lo, s.ms);
            hi = std::max(hi, s.ms);
        }
        const Sample& m = bench::medianOf(v);
        char range[32];
        std::snprintf(range, sizeof range, "%.1f..%.1f", lo, hi);
        std::printf("%-24s %10.1f %21s %9s %9s %9s %9s", name.c_str(), m.ms, range, mib(m.io.rchar).c_str(),
                    mib(m.io.readBytes).c_str(), mib(m.io.wchar).c_str(), mib(m.io.writeBytes).c_str());
        if (m.before && m.after) {
            const std::string mem = mib(m.before->memoryUsed) + ">" + mib(m.after->memoryUsed);
            const std::string tmp = mib(m.before->workBytes) + ">" + mib(m.after->workBytes);
            std::printf(" %9s %9s %7d %7d\n", mem.c_str(), tmp.c_str(), m.after->docBlocks, m.after->storeBlocks);
        } else {
            std::printf(" %9s %9s %7s %7s\n", "-", "-", "-", "-");
        }
    }
    std::printf("\nrchar/wchar: all read()/write() bytes (copy_file_range included); read/write MiB: storage traffic\n"
                "(read_bytes/write_bytes). mem: store.MemoryUsed() before>after the step; tmp: the store's temporary\n"
                "files before>after; doc blk: blocks in the document's two lists after it; store: block records in\n"
                "use (undo data included).\n");

    const auto ratio = [](const char* ours, const char* theirs) {
        const std::vector<Sample>* a = bench::stepNamed(steps, ours);
        const std::vector<Sample>* b = bench::stepNamed(steps, theirs);
        if (a && b && bench::medianOf(*b).ms > 0)
            std::printf("  %-32s / %-22s %8.3f\n", ours, theirs, bench::medianOf(*a).ms / bench::medianOf(*b).ms);
    };
    std::printf("\nratios of the medians:\n");
    ratio("delete 30 min (middle)", "sox delete 30 min");
    ratio("insert 30 min (start)", "sox insert 30 min");
}

// One round of the editor's steps on a fresh store.
void editorRound(const QString& wav, int srcFd, int32_t delStart, int64_t& lenAfterDelete, int64_t& collectFrom)
{
    Model model;
    WaveBlockMod store;
    store.SetWorkDir(workDir());
    store.SetMemorySizeToUse(budget);
    {
        FileMemoClass doc(store);
        auto step = [&](const std::string& name, const std::function<void()>& f) {
            if (cold)
                dropFromCache(wav);
            docStep(name, doc, store, f);
        };
        step("open (FileLoadWave)", [&] { bench::openWav(doc, wav); });
        verifyDoc(doc, store, model, srcFd, "opening");

        UndoOptionON = true;
        step("delete 30 min (middle)", [&] {
            doc.WaveDataDelete(delStart, 0, EditLen, QStringLiteral("Delete"), true);
        });
        model.erase(delStart, EditLen);
        verifyDoc(doc, store, model, srcFd, "the delete");
        lenAfterDelete = model.length();
        const Model afterDelete = model;

        // Straddles the seam the delete left, so the piece comes from two places in the file.
        collectFrom = delStart - EditLen / 2;
        const int32_t collectTo = int32_t(collectFrom + EditLen - 1);
        std::unique_ptr<BlockCarrBuffClass> L, R;
        step("collect 30 min", [&] { doc.WaveCollectData(int32_t(collectFrom), collectTo, 0, L, R); });
        if (L->WaveINos != EditLen || R->WaveINos != EditLen || !L->CheckTiling().empty()
            || !R->CheckTiling().empty())
            throw std::runtime_error("the collected lists are not 30 minutes long");

        step("insert 30 min (start)", [&] {
            doc.WaveDataInsert(1, 0, L.get(), R.get(), QStringLiteral("Paste"), true);
        });
        model.insert(1, model.slice(collectFrom, EditLen));
        verifyDoc(doc, store, model, srcFd, "the insert");
        L.reset();
        R.reset();

        step("undo insert", [&] { doc.Undo(); });
        model = afterDelete;
        verifyDoc(doc, store, model, srcFd, "undoing the insert");

        step("undo delete", [&] { doc.Undo(); });
        model = Model{};
        verifyDoc(doc, store, model, srcFd, "undoing the delete");
        if (doc.HasUndoData())
            throw std::runtime_error("undo data left after two undos");
    }
    store.TmpFilesDeleteAll();
}

// sox making the same two edits.
void soxRound(const QString& wav, int srcFd, int32_t delStart, int64_t lenAfterDelete, int64_t collectFrom)
{
    const QString out1 = scratchPath(QStringLiteral("sox-delete.wav"));
    const QString out2 = scratchPath(QStringLiteral("sox-insert.wav"));
    const std::string in = QFile::encodeName(wav).toStdString();
    const std::string o1 = QFile::encodeName(out1).toStdString();
    const std::string o2 = QFile::encodeName(out2).toStdString();

    // trim alternates copying and skipping at each position.
    Model m;
    if (cold)
        dropFromCache(wav);
    timed("sox delete 30 min", [&] {
        const std::vector<std::string> args{"sox", in, o1, "trim", "0", samplesArg(delStart - 1, true),
                                            samplesArg(delStart - 1 + EditLen, true)};
        if (runProgram(args) != 0)
            throw std::runtime_error("sox delete failed");
    });
    m.erase(delStart, EditLen);
    verifySoxOutput(out1, m, srcFd, "delete");

    // The edited file twice in a row: keep the piece from the first copy, then all of the second.
    if (cold)
        dropFromCache(out1);
    timed("sox insert 30 min", [&] {
        const std::vector<std::string> args{"sox", o1, o1, o2, "trim", samplesArg(collectFrom - 1),
                                            samplesArg(collectFrom - 1 + EditLen, true),
                                            samplesArg(lenAfterDelete, true)};
        if (runProgram(args) != 0)
            throw std::runtime_error("sox insert failed");
    });
    m.insert(1, m.slice(collectFrom, EditLen));
    verifySoxOutput(out2, m, srcFd, "insert");
    QFile::remove(out1);
    QFile::remove(out2);
}

void runBench()
{
    const QString root = bench::makeScratch("document_edit_bench", {"work", "src"});
    TempRootDir = workDir(); // where the reader checks free space

    std::printf("writing a %s MiB WAV under %s ...\n", mib(WavBytes).c_str(), qPrintable(root));
    std::fflush(stdout);
    const QString wav = makeBigWav();
    const int srcFd = ::open(QFile::encodeName(wav).constData(), O_RDONLY | O_CLOEXEC);
    if (srcFd < 0)
        throw std::runtime_error("cannot open the WAV");

    const int32_t delStart = int32_t((WavFrames - EditLen) / 2 + 1);
    const bool editorsBudget = budget == 0;
    if (editorsBudget)
        budget = bench::editorBudget();
    std::printf("budget %s MiB (%s), the reader's blocks of %d frames, %s page cache%s\n", mib(budget).c_str(),
                editorsBudget ? "the editor's for this machine" : "--budget", bench::readerPairFrames(budget),
                cold ? "cold" : "warm", cold ? " (posix_fadvise DONTNEED on the WAV before each step)" : "");
    const bool haveSox = bench::haveProgram("sox");
    if (!haveSox)
        std::printf("sox not found: its rows are skipped\n");
    std::fflush(stdout);

    for (int round = 0; round < runs; ++round) {
        int64_t lenAfterDelete = 0, collectFrom = 0;
        editorRound(wav, srcFd, delStart, lenAfterDelete, collectFrom);
        if (haveSox)
            soxRound(wav, srcFd, delStart, lenAfterDelete, collectFrom);
        std::printf("round %d of %d done\n", round + 1, runs);
        std::fflush(stdout);
    }
    ::close(srcFd);
    QFile::remove(wav);

    printTable();
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    std::printf("peak resident set of the benchmark: %s MiB\n", mib(int64_t(ru.ru_maxrss) * 1024).c_str());
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cold") == 0) {
            cold = true;
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (const int64_t b = bench::budgetArg(argv[i]); b > 0) {
            budget = b;
        } else {
            std::fprintf(stderr, "usage: %s [--cold] [--budget=SIZE] [--runs N]\n", argv[0]);
            return 2;
        }
    }
    return bench::runReported("document_edit_bench", runBench); // the WAV, sox's outputs and the work folder
}
