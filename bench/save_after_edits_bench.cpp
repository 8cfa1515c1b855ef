// Save As of a 60-minute 16-bit stereo WAV read in place, fresh and after many small
// edits, beside `cp` + fsync of the same file. Run by hand, never from ctest:
//
//   ./build/bin/save_after_edits_bench              # 5 rounds
//   ./build/bin/save_after_edits_bench --runs 9
//
// Documents: the file as opened; after 10,000 deletes of up to 0.1 s at random
// places; after 10,000 pastes of pieces of 0.01..0.1 s taken from random places of
// the document into random places. Every round runs each row once, in turn, so a
// change in the machine's load touches all rows alike; wall and CPU times (user +
// system of this process and its reaped children) are medians over the rounds. Each
// save is checked once against the document's samples read through the block store.
//
// Needs about 1.5 GiB free under $TMPDIR (else /tmp), deleted at exit.

#include "BenchSupport.h"

#include "storage/BlockListReader.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// Positions and lengths are passed as int32_t further down, and this length leaves room for that:
// 158,760,000 frames, plus at most 10,000 pastes of 4,410 frames, is 202,860,000.
constexpr int64_t Rate = 44100;
constexpr int64_t Frames = 60 * 60 * Rate;
constexpr int Edits = 10000;
int runs = 5;

// The narrowing to 16 bits wraps: frame 1 gives 7 and -14, frame 10,000 gives 4464 and 1071. Both
// multipliers are odd, so a channel repeats only after 65,536 frames, and a shifted piece or
// swapped channels show up in the comparison.
int16_t patternSample(int64_t frame, int channel) { return int16_t(channel == 0 ? frame * 7 : ~(frame * 13)); }

double cpuSeconds()
{
    double s = 0;
    // RUSAGE_CHILDREN counts a child only once it has been waited for, so the difference around a
    // step includes cp only if the step waits for it.
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        ::getrusage(who, &u);
        s += double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
    }
    return s;
}

bool fsyncFile(const std::string& path)
{
    // A read-only descriptor is enough: fsync flushes the file's dirty pages whichever process
    // wrote them, here cp.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// The saved WAV's samples against the document's.
bool savedRight(FileMemoClass& doc, const QString& path)
{
    QFile f(path);
    const int64_t n = doc.WavWaveINos;
    // The size must match exactly, 4 bytes a frame after the header, so a truncated file or one
    // with trailing data fails before a sample is compared.
    if (!f.open(QIODevice::ReadOnly) || f.size() != bench::WavHeaderBytes + 4 * n || !f.seek(bench::WavHeaderBytes))
        return false;
    BlockListReader r(doc.Store(), doc.BlocksL(), doc.BlocksR());
    constexpr int64_t piece = 1 << 20;
    std::vector<int16_t> l(piece), rr(piece);
    std::vector<unsigned char> b(4 * piece);
    // Document positions start at 1 and both ends of a read are inclusive. The file is read on in
    // step with them, so both sides must advance by the same m. For the fresh document the last
    // piece starts at 158,334,977 and holds 425,024 frames.
    for (int64_t at = 1; at <= n; at += piece) {
        const int64_t m = std::min(piece, n - at + 1);
        r.Read(int32_t(at), int32_t(at + m - 1), l.data(), rr.data());
        if (f.read(reinterpret_cast<char*>(b.data()), 4 * m) != 4 * m)
            return false;
        for (int64_t i = 0; i < m; ++i)
            if (int16_t(uint16_t(b[4 * i] | b[4 * i + 1] << 8)) != l[i]
                || int16_t(uint16_t(b[4 * i + 2] | b[4 * i + 3] << 8)) != rr[i])
                return false;
    }
    return true;
}

// The step is what gets timed; the check, empty for cp, runs outside the timing. Once ok is false
// the row is skipped in later rounds and left out of the table.
struct Row {
    std::string name;
    std::function<bool()> step;
    std::function<bool()> check;
    std::vector<double> wall, cpu;
    bool ok = true;
};

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the upper middle
// value: 1, 2, 3, 4 gives 3.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int run()
{
    const QString root = bench::makeScratch("save_after_edits_bench", {"work", "src", "out"});
    TempRootDir = bench::scratchPath(QStringLiteral("work"));
    const QString src = bench::scratchPath(QStringLiteral("src/hour.wav"));
    const QString out = bench::scratchPath(QStringLiteral("out/saved.wav"));
    const std::string srcC = QFile::encodeName(src).toStdString(), outC = QFile::encodeName(out).toStdString();
    std::printf("making a 60-minute 16-bit stereo WAV under %s ...\n", qPrintable(root));
    std::fflush(stdout);
    bench::writeWav16Stereo(src, Frames, Rate, patternSample, true);

    // Declared before the documents that refer to it, so it outlives them even when an exception
    // unwinds this function.
    WaveBlockMod store;
    store.SetWorkDir(bench::scratchPath(QStringLiteral("work")));
    store.SetMemorySizeToUse(bench::editorBudget());

    auto fresh = std::make_unique<FileMemoClass>(store);
    bench::openWav(*fresh, src);
    // The fixed seed repeats the same edits from run to run. The pastes carry on the same
    // sequence, so a change to the deletes also changes the pastes.
    std::mt19937_64 rng(11);
    auto deleted = std::make_unique<FileMemoClass>(store);
    bench::openWav(*deleted, src);
    deleted->SwitchUndoOff = true;
    for (int i = 0; i < Edits; ++i) {
        const int32_t len = int32_t(std::uniform_int_distribution<int64_t>(1, Rate / 10)(rng));
        // The upper bound keeps the whole piece inside the document. It stays positive, since all
        // deletes together take at most 44,100,000 of the 158,760,000 frames.
        const int32_t at = int32_t(std::uniform_int_distribution<int64_t>(1, deleted->WavWaveINos - len)(rng));
        if (!deleted->WaveDataDelete(at, 0, len, QString(), true))
            throw std::runtime_error("a delete failed");
    }
    auto pasted = std::make_unique<FileMemoClass>(store);
    bench::openWav(*pasted, src);
    pasted->SwitchUndoOff = true;
    for (int i = 0; i < Edits; ++i) {
        const int32_t len = int32_t(std::uniform_int_distribution<int64_t>(Rate / 100, Rate / 10)(rng));
        const int32_t from = int32_t(std::uniform_int_distribution<int64_t>(1, pasted->WavWaveINos - len)(rng));
        const int32_t to = int32_t(std::uniform_int_distribution<int64_t>(1, pasted->WavWaveINos)(rng));
        std::unique_ptr<BlockCarrBuffClass> L, R;
        // The piece comes from the document as it stands now, so it can contain earlier pastes.
        pasted->WaveCollectData(from, from + len - 1, 0, L, R);
        if (!pasted->WaveDataInsert(to, 0, L.get(), R.get(), QString(), true))
            throw std::runtime_error("a paste failed");
    }
    for (auto* d : {fresh.get(), deleted.get(), pasted.get()}) {
        int32_t inPlace = 0;
        for (int32_t b : d->BlocksL())
            inPlace += store.Block(b).Type == BlkOrg;
        std::printf("document of %d frames: %zu blocks a channel, %d read in place\n", d->WavWaveINos,
                    d->BlocksL().size(), inPlace);
    }

    // The OpenSaveClass object is made afresh for each save, so its setup and teardown count in
    // the measured time.
    auto save = [&](FileMemoClass& d) {
        QFile::remove(out);
        OpenSaveClass os(store);
        return os.FileWriteWave(d, out);
    };
    std::vector<Row> rows;
    // This row must stay first: the ratios in the table divide by rows[0].
    rows.push_back({"cp + fsync",
                    [&] {
                        QFile::remove(out);
                        return bench::runQuiet({"cp", srcC, outC}) == 0 && fsyncFile(outC);
                    },
                    {}, {}, {}, true});
    rows.push_back({"Save As, fresh", [&] { return save(*fresh); }, [&] { return savedRight(*fresh, out); }, {}, {},
                    true});
    rows.push_back({"Save As, after 10,000 deletes", [&] { return save(*deleted); },
                    [&] { return savedRight(*deleted, out); }, {}, {}, true});
    rows.push_back({"Save As, after 10,000 pastes", [&] { return save(*pasted); },
                    [&] { return savedRight(*pasted, out); }, {}, {}, true});

    for (int round = 0; round < runs; ++round) {
        for (Row& r : rows) {
            if (!r.ok)
                continue;
            bench::warm(src);
            // The old output is removed and pending writes are flushed before the clocks start, so
            // one row's leftovers are not charged to the next.
            QFile::remove(out);
            ::sync();
            const double c0 = cpuSeconds();
            bool ok = false;
            const double s = bench::wallSeconds([&] { ok = r.step(); });
            r.cpu.push_back(cpuSeconds() - c0);
            r.wall.push_back(s);
            // The check runs after both times are taken, in the first round only, and while the
            // output still exists; the next row removes it.
            if (!ok || (round == 0 && r.check && !r.check())) {
                r.ok = false;
                std::printf("%s: %s\n", r.name.c_str(), ok ? "wrong output" : "failed");
            }
        }
    }
    QFile::remove(out);

    std::printf("\nSave As with fsync, warm source, %d rounds interleaved; medians\n", runs);
    std::printf("  %-32s %10s %19s %10s %12s %12s\n", "", "wall ms", "min..max ms", "cpu ms", "/ cp+fsync",
                "cpu / cp");
    const double cpWall = median(rows[0].wall), cpCpu = median(rows[0].cpu);
    bool allOk = true;
    for (const Row& r : rows) {
        allOk = allOk && r.ok;
        if (!r.ok)
            continue;
        // The minimum and maximum need a non-empty list, which holds because there is at least one
        // round and each row runs in the first.
        std::printf("  %-32s %10.1f %9.1f..%-9.1f %10.1f %12.2f %12.2f\n", r.name.c_str(), 1000 * median(r.wall),
                    1000 * *std::min_element(r.wall.begin(), r.wall.end()),
                    1000 * *std::max_element(r.wall.begin(), r.wall.end()), 1000 * median(r.cpu),
                    median(r.wall) / cpWall, cpCpu > 0 ? median(r.cpu) / cpCpu : 0.0);
    }
    // The documents go while the store they were built on is still alive.
    fresh.reset();
    deleted.reset();
    pasted.reset();
    return allOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            // Text that is not a number reads as 0 and becomes one round. A --runs without a value
            // falls through to the usage message.
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--runs N]\n", argv[0]);
            return 2;
        }
    }
    return bench::runReported("save_after_edits_bench", run);
}
