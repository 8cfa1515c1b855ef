// File writing and opening benchmark: a 1 GiB 16-bit stereo 44.1 kHz WAV opened in
// place by the WAV reader and saved as a new WAV, unedited and edited (30 minutes
// deleted from the middle, 30 minutes inserted at the start), beside cp and sox making
// a copy of the same file, and the opening beside sox reading the header. Run by hand,
// never from ctest:
//
//   ./build/bin/file_io_bench                  # source file warm in the page cache
//   ./build/bin/file_io_bench --cold           # its pages dropped before every run
//   ./build/bin/file_io_bench --runs 7         # rounds (default 5)
//   ./build/bin/file_io_bench --budget=2GiB    # another memory budget than the editor's
//
// Every round runs each row once, in turn, so a change in the machine's load touches
// all rows alike; times and ratios are medians over the rounds. The saves include
// their fsync, so "cp + fsync" is the like-for-like row; "through the program" rows
// are the same saves with the kernel copy switched off. "--cold" drops the source's
// pages with posix_fadvise(POSIX_FADV_DONTNEED) before each run.
//
// Needs about 2 GiB free under $TMPDIR (else /tmp): the source WAV and one copy at a
// time, all deleted at exit. Rows whose program is missing are skipped. I/O figures
// come from /proc/self/io, which also counts reaped children.

#include "BenchSupport.h"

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
#include <unistd.h>
#include <vector>

namespace {

using bench::IoCounters;
using bench::dropFromCache;
using bench::haveProgram;
using bench::runQuiet;
using bench::scratchPath;

constexpr int64_t Rate = 44100;
constexpr int64_t WavFrames = int64_t(1) << 28; // 1 GiB of 16-bit stereo
constexpr int64_t WavBytes = bench::WavHeaderBytes + 4 * WavFrames;
constexpr int32_t EditLen = int32_t(30 * 60 * Rate);
constexpr int32_t DelStart = int32_t((WavFrames - EditLen) / 2 + 1);
constexpr int32_t CollectFrom = DelStart - EditLen / 2; // across the seam the delete left

bool cold = false;
int runs = 5;
int64_t budget = 0; // 0: the editor's

int16_t patternSample(int64_t frame, int channel) { return int16_t(channel == 0 ? frame * 7 : ~(frame * 13)); }

QString makeBigWav()
{
    const QString path = scratchPath(QStringLiteral("src/big.wav"));
    bench::writeWav16Stereo(path, WavFrames, Rate, patternSample, true);
    return path;
}

bool fsyncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// True when both files hold the same bytes.
bool sameBytes(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    constexpr qint64 piece = qint64(8) << 20;
    while (!fa.atEnd())
        if (fa.read(piece) != fb.read(piece))
            return false;
    return true;
}

// 0-based source frame at 1-based position p of the edited document.
int64_t editedFrame(int64_t p)
{
    const auto afterDelete = [](int64_t q) { return q < DelStart ? q - 1 : q - 1 + EditLen; };
    return p <= EditLen ? afterDelete(CollectFrom + p - 1) : afterDelete(p - EditLen);
}

// The edited save against the source: its length, and frames at the edges of every
// piece and at random positions.
bool editedSaveRight(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() != WavBytes)
        return false;
    std::vector<int64_t> probes{1, EditLen, EditLen + 1, EditLen + DelStart - 1, EditLen + DelStart, WavFrames};
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<int64_t> any(1, WavFrames);
    for (int i = 0; i < 300; ++i)
        probes.push_back(any(rng));
    for (int64_t p : probes) {
        unsigned char b[4];
        if (!f.seek(bench::WavHeaderBytes + 4 * (p - 1)) || f.read(reinterpret_cast<char*>(b), 4) != 4)
            return false;
        const int64_t frame = editedFrame(p);
        if (int16_t(uint16_t(b[0] | b[1] << 8)) != patternSample(frame, 0)
            || int16_t(uint16_t(b[2] | b[3] << 8)) != patternSample(frame, 1))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- measuring

struct Row {
    std::string name;
    std::function<void()> prepare; // untimed, before each run
    std::function<bool()> step;
    std::function<bool()> check; // untimed, after the first run
    std::vector<double> seconds;
    std::vector<IoCounters> io;
    bool ok = true;
    std::string note;

    double median() const
    {
        std::vector<double> s = seconds;
        std::sort(s.begin(), s.end());
        return s.empty() ? 0 : s[s.size() / 2];
    }
    const IoCounters& medianIo() const
    {
        size_t at = 0;
        for (size_t i = 0; i < seconds.size(); ++i)
            if (seconds[i] == median())
                at = i;
        return io[at];
    }
};

// Rounds of every row in turn.
void measure(std::vector<Row>& rows)
{
    for (int round = 0; round < runs; ++round) {
        for (Row& r : rows) {
            if (!r.ok)
                continue;
            r.prepare();
            ::sync();
            bool ok = false;
            const bench::Timed t = bench::timedWithIo([&] { ok = r.step(); });
            r.seconds.push_back(t.seconds);
            r.io.push_back(t.io);
            if (!ok || (round == 0 && r.check && !r.check())) {
                r.ok = false;
                r.note = ok ? "(wrong output)" : "(failed)";
            }
        }
    }
}

double mib(int64_t bytes) { return double(bytes) / 1048576.0; }

const Row* rowNamed(const std::vector<Row>& rows, const std::string& name)
{
    for (const Row& r : rows)
        if (r.name == name && r.ok)
            return &r;
    return nullptr;
}

void printRows(const char* title, const std::vector<Row>& rows, const std::vector<std::string>& refs)
{
    std::printf("\n%s (%s source, %d rounds; median, and the I/O of the median run in MiB)\n", title,
                cold ? "cold" : "warm", runs);
    std::printf("  %-40s %10s %19s", "", "median ms", "min..max ms");
    for (const std::string& ref : refs)
        std::printf(" %12s", ("/ " + ref).c_str());
    std::printf(" %9s %9s %9s %9s\n", "rchar", "wchar", "read", "written");
    for (const Row& r : rows) {
        if (!r.ok) {
            std::printf("  %-40s FAILED %s\n", r.name.c_str(), r.note.c_str());
            continue;
        }
        char range[32];
        std::snprintf(range, sizeof range, "%.1f..%.1f", 1000 * *std::min_element(r.seconds.begin(), r.seconds.end()),
                      1000 * *std::max_element(r.seconds.begin(), r.seconds.end()));
        std::printf("  %-40s %10.1f %19s", r.name.c_str(), 1000 * r.median(), range);
        for (const std::string& ref : refs) {
            const Row* x = rowNamed(rows, ref);
            if (x && x->median() > 0)
                std::printf(" %12.2f", r.median() / x->median());
            else
                std::printf(" %12s", "-");
        }
        const IoCounters& io = r.medianIo();
        std::printf(" %9.1f %9.1f %9.1f %9.1f\n", mib(io.rchar), mib(io.wchar), mib(io.readBytes),
                    mib(io.writeBytes));
    }
}

int run()
{
    const QString root = bench::makeScratch("file_io_bench", {"work", "src", "out"});
    TempRootDir = scratchPath(QStringLiteral("work")); // where the reader checks free space

    std::printf("making a %.0f MiB 16-bit stereo WAV under %s ...\n", mib(WavBytes), qPrintable(root));
    std::fflush(stdout);
    const QString src = makeBigWav();
    const std::string srcC = QFile::encodeName(src).toStdString();
    const QString out = scratchPath(QStringLiteral("out/copy.wav"));
    const std::string outC = QFile::encodeName(out).toStdString();

    // Kept apart from the source file: the store deletes unreferenced files inside it.
    WaveBlockMod store;
    store.SetWorkDir(scratchPath(QStringLiteral("work")));
    const bool editorsBudget = budget == 0;
    store.SetMemorySizeToUse(editorsBudget ? bench::editorBudget() : budget);
    std::printf("memory budget %.0f MiB (%s), the reader's blocks of %d frames, writes of %.1f MiB\n",
                mib(store.MemorySizeToUse()), editorsBudget ? "the editor's for this machine" : "--budget",
                bench::readerPairFrames(store.MemorySizeToUse()), mib(2 * int64_t(OpenSaveClass(store).BlockSize)));

    auto prepareSource = [&] {
        if (cold)
            dropFromCache(src);
        else
            bench::warm(src);
    };
    const bool haveSox = haveProgram("sox");

    // ---- opening
    auto doc = std::make_unique<FileMemoClass>(store);
    std::vector<Row> opening;
    opening.push_back({"FileLoadWave (in place)", prepareSource, [&] {
                           doc = std::make_unique<FileMemoClass>(store); // drops the previous load first
                           bench::openWav(*doc, src);
                           return doc->WavWaveINos == WavFrames;
                       }, {}, {}, {}, true, {}});
    if (haveSox) {
        opening.push_back({"sox --i", prepareSource, [&] { return runQuiet({"sox", "--i", srcC}) == 0; }, {}, {}, {},
                           true, {}});
        opening.push_back({"sox file -n stat", prepareSource,
                           [&] { return runQuiet({"sox", srcC, "-n", "stat"}) == 0; }, {}, {}, {}, true, {}});
    }
    measure(opening);
    printRows("Opening the 1 GiB WAV", opening, haveSox ? std::vector<std::string>{"sox --i"} : std::vector<std::string>{});
    if (!opening[0].ok)
        throw std::runtime_error("FileLoadWave could not open the WAV in place");

    // ---- the same file unedited and edited, saved as a new WAV
    auto plain = std::make_unique<FileMemoClass>(store);
    bench::openWav(*plain, src);
    auto edited = std::make_unique<FileMemoClass>(store);
    bench::openWav(*edited, src);
    {
        edited->SwitchUndoOff = true;
        std::unique_ptr<BlockCarrBuffClass> L, R;
        if (!edited->WaveDataDelete(DelStart, 0, EditLen, QString(), true))
            throw std::runtime_error("the delete failed");
        edited->WaveCollectData(CollectFrom, CollectFrom + EditLen - 1, 0, L, R);
        if (!edited->WaveDataInsert(1, 0, L.get(), R.get(), QString(), true))
            throw std::runtime_error("the insert failed");
        edited->SwitchUndoOff = false;
    }
    int32_t inPlaceBlocks = 0;
    for (int32_t b : edited->BlocksL())
        inPlaceBlocks += store.Block(b).Type == BlkOrg;
    std::printf("\nthe edited document: %zu blocks a channel, %d of them read in place; MemoryUsed %.1f MiB\n",
                edited->BlocksL().size(), inPlaceBlocks, mib(store.MemoryUsed()));

    auto prepareCopy = [&] {
        QFile::remove(out);
        prepareSource();
    };
    auto save = [&](FileMemoClass& d, bool fast) {
        SetFastCopyEnabled(fast);
        OpenSaveClass os(store);
        const bool ok = os.FileWriteWave(d, out);
        SetFastCopyEnabled(true);
        return ok;
    };
    auto copyRight = [&] { return sameBytes(src, out); };
    auto editedRight = [&] { return editedSaveRight(out); };
    std::vector<Row> saving;
    saving.push_back({"cp", prepareCopy, [&] { return runQuiet({"cp", srcC, outC}) == 0; }, copyRight, {}, {}, true,
                      {}});
    saving.push_back({"cp + fsync", prepareCopy, [&] { return runQuiet({"cp", srcC, outC}) == 0 && fsyncFile(out); },
                      copyRight, {}, {}, true, {}});
    if (haveSox)
        saving.push_back({"sox + fsync", prepareCopy,
                          [&] { return runQuiet({"sox", srcC, outC}) == 0 && fsyncFile(out); }, {}, {}, {}, true, {}});
    saving.push_back({"Save As, unedited", prepareCopy, [&] { return save(*plain, true); }, copyRight, {}, {}, true,
                      {}});
    saving.push_back({"Save As, unedited, through the program", prepareCopy, [&] { return save(*plain, false); },
                      copyRight, {}, {}, true, {}});
    saving.push_back({"Save As, edited", prepareCopy, [&] { return save(*edited, true); }, editedRight, {}, {}, true,
                      {}});
    saving.push_back({"Save As, edited, through the program", prepareCopy, [&] { return save(*edited, false); },
                      editedRight, {}, {}, true, {}});
    measure(saving);
    printRows("Save As of the WAV read in place to a new WAV (with fsync)", saving, {"cp", "cp + fsync"});
    QFile::remove(out);

    bool ok = true;
    for (const Row& r : saving)
        ok = ok && r.ok;
    plain.reset();
    edited.reset();
    doc.reset();
    return ok ? 0 : 1;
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
            std::fprintf(stderr, "usage: %s [--cold] [--runs N] [--budget=SIZE]\n", argv[0]);
            return 2;
        }
    }
    return bench::runReported("file_io_bench", run); // the source, the copy and the work folder
}
