// File writing and opening benchmark: a 1 GiB 16-bit stereo WAV opened in place and
// saved as a new WAV, beside cp and sox making the same copy, and beside sox reading
// the header and the whole file. Run by hand, never from ctest:
//
//   ./build/bin/file_io_bench            # source file warm in the page cache
//   ./build/bin/file_io_bench --cold     # its pages dropped before every run
//   ./build/bin/file_io_bench --runs 5   # repetitions of each row (default 3)
//
// Needs about 2 GiB free under $TMPDIR (else /tmp): the source WAV and one copy at a
// time, all deleted at exit. Rows whose program is missing are skipped. The save
// includes its fsync, so "cp + fsync" and "sox + fsync" are the like-for-like rows.
// I/O figures come from /proc/self/io, which also counts reaped children.

#include "BenchSupport.h"

#include "formats/OpenSaveClass.h"
#include "storage/STD1.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using bench::IoCounters;
using bench::dropFromCache;
using bench::editorBudget;
using bench::haveProgram;
using bench::runQuiet;
using bench::scratchPath;

constexpr int64_t Rate = 44100;
constexpr int64_t WavFrames = int64_t(1) << 28; // 1 GiB of 16-bit stereo
constexpr int64_t WavBytes = bench::WavHeaderBytes + 4 * WavFrames;

bool cold = false;
int runs = 3;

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

// ---------------------------------------------------------------- measuring

struct Row {
    std::string name;
    std::vector<double> seconds;
    IoCounters io; // of the last run
    bool ok = true;
    std::string note;

    double best() const { return seconds.empty() ? 0 : *std::min_element(seconds.begin(), seconds.end()); }
    double median() const
    {
        if (seconds.empty())
            return 0;
        std::vector<double> s = seconds;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    }
};

// Times step `runs` times; before each run (untimed) prepare; after it (untimed) check.
Row measure(const std::string& name, const std::function<void()>& prepare, const std::function<bool()>& step,
            const std::function<bool()>& check = [] { return true; })
{
    Row row{name, {}, {}, true, {}};
    for (int i = 0; i < runs; ++i) {
        prepare();
        ::sync();
        bool ok = false;
        const bench::Timed t = bench::timedWithIo([&] { ok = step(); });
        row.seconds.push_back(t.seconds);
        row.io = t.io;
        if (!ok || !check()) {
            row.ok = false;
            break;
        }
    }
    return row;
}

double mib(int64_t bytes) { return double(bytes) / 1048576.0; }

void printRows(const char* title, const std::vector<Row>& rows, const Row* reference)
{
    std::printf("\n%s (%s source, %d runs; I/O of the last run in MiB)\n", title, cold ? "cold" : "warm", runs);
    std::printf("  %-28s %10s %10s %9s %9s %9s %9s %9s\n", "", "best ms", "median ms", "x ref", "rchar", "wchar",
                "read", "written");
    for (const Row& r : rows) {
        if (!r.ok) {
            std::printf("  %-28s FAILED %s\n", r.name.c_str(), r.note.c_str());
            continue;
        }
        const double ratio = reference && reference->ok && reference->best() > 0 ? r.best() / reference->best() : 0;
        std::printf("  %-28s %10.2f %10.2f %9.2f %9.3f %9.3f %9.3f %9.3f %s\n", r.name.c_str(), 1000 * r.best(),
                    1000 * r.median(), ratio, mib(r.io.rchar), mib(r.io.wchar), mib(r.io.readBytes),
                    mib(r.io.writeBytes), r.note.c_str());
    }
}

bool allInPlace(FileMemoClass& doc)
{
    for (const auto* list : {&doc.BlocksL(), &doc.BlocksR()})
        for (int32_t b : *list)
            if (doc.Store().Block(b).Type != BlkOrg)
                return false;
    return !doc.BlocksL().empty() && doc.Store().MemoryUsed() == 0;
}

// The document as the WAV reader leaves it, built by hand: the file registered as a
// source and cut into left/right block pairs read in place.
void loadInPlaceByHand(FileMemoClass& doc, const QString& wav, int32_t blockSize)
{
    const bench::InPlaceBlocks blocks = bench::placeWavInPlace(doc.Store(), wav, WavFrames, blockSize / 2);
    doc.StorageReset();
    bench::insertInPlace(doc, blocks, Rate);
    doc.DataChanged = false;
}

int run()
{
    const QString root = bench::makeScratch("file_io_bench", {"work", "src", "out"});

    std::printf("making a %.0f MiB 16-bit stereo WAV under %s ...\n", mib(WavBytes), qPrintable(root));
    const QString src = makeBigWav();
    const std::string srcC = QFile::encodeName(src).toStdString();
    const QString out = scratchPath(QStringLiteral("out/copy.wav"));
    const std::string outC = QFile::encodeName(out).toStdString();

    // Kept apart from the source file: the store deletes unreferenced files inside it.
    WaveBlockMod store;
    store.SetWorkDir(scratchPath(QStringLiteral("work")));
    store.SetMemorySizeToUse(editorBudget());
    TempRootDir = scratchPath(QStringLiteral("work")); // where the reader checks free space
    OpenSaveClass probe(store);
    std::printf("memory budget %.0f MiB, BlockSize %d samples (writes of %.0f MiB)\n", mib(editorBudget()),
                probe.BlockSize, mib(2 * int64_t(probe.BlockSize)));

    auto prepareSource = [&] {
        if (cold)
            dropFromCache(src);
        else
            bench::warm(src);
    };
    const bool haveSox = haveProgram("sox");

    // ---- opening
    std::vector<Row> opening;
    auto doc = std::make_unique<FileMemoClass>(store);
    Row load = measure("FileLoadWave (in place)", prepareSource, [&] {
        doc = std::make_unique<FileMemoClass>(store); // drops the previous load first
        OpenSaveClass os(store);
        return os.FileLoadWave(*doc, src);
    }, [&] { return doc->WavWaveINos == WavFrames && allInPlace(*doc); });
    opening.push_back(load);
    if (!load.ok) {
        opening.back().note = "(reader failed; the document is built by hand below)";
    }
    Row byHand = measure("register in place by hand", prepareSource, [&] {
        doc = std::make_unique<FileMemoClass>(store);
        loadInPlaceByHand(*doc, src, probe.BlockSize);
        return true;
    }, [&] { return doc->WavWaveINos == WavFrames && allInPlace(*doc); });
    opening.push_back(byHand);
    if (haveSox) {
        opening.push_back(measure("sox --i", prepareSource, [&] { return runQuiet({"sox", "--i", srcC}) == 0; }));
        opening.push_back(
            measure("sox file -n stat", prepareSource, [&] { return runQuiet({"sox", srcC, "-n", "stat"}) == 0; }));
    }
    printRows(haveSox ? "Opening the 1 GiB WAV (x ref: sox --i)" : "Opening the 1 GiB WAV", opening,
              haveSox ? &opening[2] : nullptr);
    if (load.ok) {
        doc = std::make_unique<FileMemoClass>(store);
        OpenSaveClass os(store);
        if (!os.FileLoadWave(*doc, src) || !allInPlace(*doc))
            throw std::runtime_error("FileLoadWave did not leave the document in place");
    } else if (!byHand.ok) {
        throw std::runtime_error("the document could not be built");
    }

    // ---- saving as a new WAV
    std::vector<Row> saving;
    auto prepareCopy = [&] {
        QFile::remove(out);
        prepareSource();
    };
    Row cp = measure("cp in.wav out.wav", prepareCopy, [&] { return runQuiet({"cp", srcC, outC}) == 0; });
    saving.push_back(cp);
    saving.push_back(measure("cp + fsync", prepareCopy,
                             [&] { return runQuiet({"cp", srcC, outC}) == 0 && fsyncFile(out); }));
    if (haveSox) {
        saving.push_back(
            measure("sox in.wav out.wav", prepareCopy, [&] { return runQuiet({"sox", srcC, outC}) == 0; }));
        saving.push_back(measure("sox + fsync", prepareCopy,
                                 [&] { return runQuiet({"sox", srcC, outC}) == 0 && fsyncFile(out); }));
    }
    Row save = measure("FileWriteWave (with fsync)", prepareCopy, [&] {
        OpenSaveClass os(store);
        return os.FileWriteWave(*doc, out);
    }, [&] { return allInPlace(*doc); });
    if (save.ok && !sameBytes(src, out)) {
        save.ok = false;
        save.note = "(the copy differs from the source)";
    }
    saving.push_back(save);
    printRows("Save As of the WAV read in place to a new WAV (x ref: cp)", saving, &cp);
    const Row& cpSync = saving[1];
    if (save.ok && cpSync.ok)
        std::printf("  FileWriteWave / (cp + fsync): %.2f\n", save.best() / cpSync.best());
    QFile::remove(out);
    doc.reset();
    return save.ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cold") == 0) {
            cold = true;
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--cold] [--runs N]\n", argv[0]);
            return 2;
        }
    }
    int rc = 0;
    try {
        rc = run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "file_io_bench: %s\n", e.what());
        rc = 1;
    }
    bench::removeScratch(); // the source, the copy and the work folder
    return rc;
}
