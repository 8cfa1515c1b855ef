// Streaming pass benchmark: one hour of 44.1 kHz 16-bit stereo made by sox, opened in
// place by the WAV reader, negated sample by sample through BlockListReader (both
// channels at once) and two BlockListWriters, beside `sox in.wav out.wav vol -1`.
// The runs alternate between the two; medians are reported. The store has the
// editor's own budget for this machine's memory and its block size.
// Run by hand, never from ctest:
//
//   ./build/bin/stream_bench            # 5 runs of each (source warm in the page cache)
//   ./build/bin/stream_bench --runs 9
//
// Needs about 1.3 GB free under $TMPDIR (else /tmp): the source WAV and one output at
// a time (sox's file, or our blocks in temporary files), all deleted at exit. The pass
// is timed up to its finished lists; dropping them (deleting their files) is not.

#include "BenchSupport.h"

#include "formats/OpenSaveClass.h"
#include "platform/System.h"
#include "program/StartUp.h"
#include "storage/BlockListReader.h"
#include "storage/BlockListWriter.h"
#include "storage/STD1.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using bench::median;

using bench::scratchPath;

constexpr int64_t Rate = 44100;
constexpr int32_t Frames = int32_t(3600 * Rate);
constexpr int32_t ChunkFrames = 1 << 16; // what a command would read at a time

int runs = 5;

double mib(int64_t bytes) { return double(bytes) / 1048576.0; }

int16_t negated(int16_t v) { return v == -32768 ? int16_t(32767) : int16_t(-v); }

struct Pass {
    std::unique_ptr<BlockCarrBuffClass> left, right;
    int64_t peakMemoryUsed = 0; // the store's, after every append
    int64_t peakWithWriters = 0; // plus the writers' own gathering buffers
};

Pass negatePass(FileMemoClass& doc)
{
    WaveBlockMod& store = doc.Store();
    BlockListReader in(store, doc.BlocksL(), doc.BlocksR());
    BlockListWriter outL(store), outR(store);
    std::vector<int16_t> l(ChunkFrames), r(ChunkFrames);
    Pass p;
    for (int32_t pos = 1; pos <= Frames; pos += ChunkFrames) {
        const int32_t n = std::min(ChunkFrames, Frames - pos + 1);
        in.Read(pos, pos + n - 1, l.data(), r.data());
        for (int32_t i = 0; i < n; ++i) {
            l[size_t(i)] = negated(l[size_t(i)]);
            r[size_t(i)] = negated(r[size_t(i)]);
        }
        outL.Append(l.data(), n);
        outR.Append(r.data(), n);
        p.peakMemoryUsed = std::max(p.peakMemoryUsed, store.MemoryUsed());
        p.peakWithWriters =
            std::max(p.peakWithWriters, store.MemoryUsed() + outL.BytesHeld() + outR.BytesHeld());
    }
    p.left = outL.Finish();
    p.right = outR.Finish();
    return p;
}

// Every sample of the pass's lists against the source, read where they lie.
void checkPass(FileMemoClass& doc, const Pass& p)
{
    WaveBlockMod& store = doc.Store();
    BlockListReader src(store, doc.BlocksL(), doc.BlocksR());
    BlockListReader got(*p.left, *p.right);
    if (got.Length() != Frames || got.LengthRight() != Frames)
        throw std::runtime_error("the pass made lists of the wrong length");
    std::vector<int16_t> sl(ChunkFrames), sr(ChunkFrames), gl(ChunkFrames), gr(ChunkFrames);
    for (int32_t pos = 1; pos <= Frames; pos += ChunkFrames) {
        const int32_t n = std::min(ChunkFrames, Frames - pos + 1);
        src.Read(pos, pos + n - 1, sl.data(), sr.data());
        got.Read(pos, pos + n - 1, gl.data(), gr.data());
        for (int32_t i = 0; i < n; ++i)
            if (gl[size_t(i)] != negated(sl[size_t(i)]) || gr[size_t(i)] != negated(sr[size_t(i)]))
                throw std::runtime_error("the pass's output differs at frame " + std::to_string(pos + i));
    }
}

int64_t workBytes()
{
    int64_t n = 0;
    for (const QFileInfo& f : QDir(scratchPath(QStringLiteral("work"))).entryInfoList(QDir::Files))
        n += f.size();
    return n;
}

int run()
{
    const QString root = bench::makeScratch("stream_bench", {"work", "src", "out"});
    if (!bench::haveProgram("sox"))
        throw std::runtime_error("sox is needed to make the source and to compare with");

    const QString src = scratchPath(QStringLiteral("src/in.wav"));
    const std::string srcC = QFile::encodeName(src).toStdString();
    const std::string outC = QFile::encodeName(scratchPath(QStringLiteral("out/out.wav"))).toStdString();
    std::printf("making one hour of 44.1 kHz 16-bit stereo with sox under %s ...\n", qPrintable(root));
    if (bench::runQuiet({"sox", "-D", "-R", "-r", "44100", "-c", "2", "-n", "-b", "16", srcC, "synth", "3600",
                         "sine", "440", "sine", "661"})
        != 0)
        throw std::runtime_error("sox could not make the source WAV");

    // The editor's budget for this machine, and its block size from that budget.
    WaveBlockMod store;
    store.SetWorkDir(scratchPath(QStringLiteral("work")));
    store.SetMemorySizeToUse(MemorySizeFor(sys::PhysicalMemoryBytes()));
    TempRootDir = scratchPath(QStringLiteral("work")); // where the reader checks free space
    FileMemoClass doc(store);
    {
        OpenSaveClass os(store);
        if (!os.FileLoadWave(doc, src) || doc.WavWaveINos != Frames || doc.WavFmtChannel != 2)
            throw std::runtime_error("FileLoadWave could not open the source");
        std::printf("physical memory %.0f MiB: budget %.0f MiB, BlockSize %d samples (%.2f MiB); "
                    "the reader's blocks of %d samples, %zu per channel\n",
                    mib(sys::PhysicalMemoryBytes()), mib(store.MemorySizeToUse()), store.BlockSize(),
                    mib(2 * int64_t(store.BlockSize())), store.Block(doc.BlocksL().front()).Len,
                    doc.BlocksL().size());
    }
    for (int32_t b : doc.BlocksL())
        if (store.Block(b).Type != BlkOrg)
            throw std::runtime_error("the source was not read in place");
    bench::warm(src);

    std::vector<double> ours, sox;
    bench::IoCounters oursIo, soxIo;
    int64_t peakMemoryUsed = 0, peakWithWriters = 0, filesAfterPass = 0;
    for (int i = 0; i < runs; ++i) {
        ::sync();
        Pass p;
        const bench::Timed t = bench::timedWithIo([&] { p = negatePass(doc); });
        ours.push_back(t.seconds);
        oursIo = t.io;
        peakMemoryUsed = std::max(peakMemoryUsed, p.peakMemoryUsed);
        peakWithWriters = std::max(peakWithWriters, p.peakWithWriters);
        filesAfterPass = workBytes();
        if (i == 0)
            checkPass(doc, p);
        p = Pass(); // the lists' blocks and files go
        if (store.MemoryUsed() != 0 || workBytes() != 0)
            throw std::runtime_error("the pass left blocks behind");

        ::sync();
        const bench::Timed s = bench::timedWithIo([&] {
            if (bench::runQuiet({"sox", srcC, outC, "vol", "-1"}) != 0)
                throw std::runtime_error("sox vol -1 failed");
        });
        sox.push_back(s.seconds);
        soxIo = s.io;
        QFile::remove(QString::fromStdString(outC));
    }

    const double samples = 2.0 * Frames;
    std::printf("\nnegating %d frames (%.0f M samples), %d runs each, alternating; medians:\n", Frames, samples / 1e6,
                runs);
    std::printf("  %-44s %9s %12s %10s %10s\n", "", "s", "M samples/s", "read MiB", "written MiB");
    std::printf("  %-44s %9.3f %12.1f %10.0f %10.0f\n", "BlockListReader -> negate -> BlockListWriter",
                median(ours), samples / median(ours) / 1e6, mib(oursIo.rchar), mib(oursIo.wchar));
    std::printf("  %-44s %9.3f %12.1f %10.0f %10.0f\n", "sox in.wav out.wav vol -1", median(sox),
                samples / median(sox) / 1e6, mib(soxIo.rchar), mib(soxIo.wchar));
    std::printf("  ours / sox: %.2f of the time\n", median(ours) / median(sox));
    std::printf("  all runs, ours (s):");
    for (double s : ours)
        std::printf(" %.3f", s);
    std::printf("\n  all runs, sox (s): ");
    for (double s : sox)
        std::printf(" %.3f", s);
    std::printf("\n\nmemory: budget %.1f MiB; peak MemoryUsed %.1f MiB; with the writers' own buffers %.1f MiB "
                "(budget + %.2f blocks)\n",
                mib(store.MemorySizeToUse()), mib(peakMemoryUsed), mib(peakWithWriters),
                double(peakWithWriters - store.MemorySizeToUse()) / (2.0 * store.BlockSize()));
    std::printf("the finished lists' temporary files: %.0f MiB\n", mib(filesAfterPass));
    std::printf("output checked sample by sample against the source (first run)\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (!bench::parseArgs(argc, argv, "--runs", runs))
        return 2;
    return bench::runReported("stream_bench", run); // the source, sox's output and the work folder
}
