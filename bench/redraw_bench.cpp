// Redraw benchmark: a one-hour 44.1 kHz 16-bit stereo WAV read in place, shown whole
// in a document window whose channel pictures are 1200 pixels wide, redrawn again and
// again with the source file warm in the page cache. Run by hand, never from ctest:
//
//   ./build/bin/redraw_bench [--redraws N]
//
// Needs about 640 MB free under $TMPDIR (else /tmp) for the WAV, which is deleted at
// exit. Uses Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "editor_window/PicturePane.h"
#include "editor_window/WaveEditor_Frm.h"
#include "editor_window/WaveViewPass.h"
#include "shell/Monks.h"
#include "shell/ObjColors.h"
#include "shell/SettingsGlobals.h"
#include "storage/BlockCarrBuffClass.h"
#include "storage/FileMemoClass.h"
#include "storage/WaveBlockMod.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int64_t Rate = 44100;
constexpr int64_t WavFrames = Rate * 3600;
constexpr int64_t WavHeaderBytes = 44;
constexpr int64_t WavBytes = WavHeaderBytes + 4 * WavFrames;
constexpr int PictureWidth = 1200;
constexpr int WindowHeight = 500;

int redraws = 50;

std::unique_ptr<QTemporaryDir> scratch;
char wavPathForSignal[4096];

void removeWavOnSignal(int sig)
{
    if (wavPathForSignal[0])
        ::unlink(wavPathForSignal);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void putLe16(unsigned char* p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void putLe32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void writeAll(int fd, const void* buf, size_t n)
{
    const auto* p = static_cast<const char*>(buf);
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error(std::string("writing the WAV: ") + std::strerror(errno));
        }
        p += w;
        n -= size_t(w);
    }
}

// A tone whose loudness rises and falls once a minute, so the picture is not flat.
int16_t sampleAt(int64_t frame, int channel)
{
    const int64_t period = channel == 0 ? 100 : 147;
    const int64_t saw = (frame % period) * 2 * 32000 / period - 32000;
    const int64_t envelope = std::llabs((frame / 441) % 6000 - 3000); // 0..3000, a minute per swing
    return int16_t(saw * envelope / 3000);
}

QString makeWav()
{
    const QString path = scratch->path() + QStringLiteral("/src/hour.wav");
    std::snprintf(wavPathForSignal, sizeof wavPathForSignal, "%s", QFile::encodeName(path).constData());
    const int fd = ::open(wavPathForSignal, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path.toStdString());
    unsigned char h[WavHeaderBytes] = {};
    std::memcpy(h, "RIFF", 4);
    putLe32(h + 4, uint32_t(WavBytes - 8));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    putLe32(h + 16, 16);
    putLe16(h + 20, 1);
    putLe16(h + 22, 2);
    putLe32(h + 24, uint32_t(Rate));
    putLe32(h + 28, uint32_t(Rate * 4));
    putLe16(h + 32, 4);
    putLe16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    putLe32(h + 40, uint32_t(4 * WavFrames));
    writeAll(fd, h, sizeof h);
    constexpr int64_t chunkFrames = 1 << 20;
    std::vector<unsigned char> buf(size_t(4 * chunkFrames));
    for (int64_t f0 = 0; f0 < WavFrames; f0 += chunkFrames) {
        const int64_t n = std::min(chunkFrames, WavFrames - f0);
        for (int64_t i = 0; i < n; ++i) {
            putLe16(&buf[size_t(4 * i)], uint16_t(sampleAt(f0 + i, 0)));
            putLe16(&buf[size_t(4 * i + 2)], uint16_t(sampleAt(f0 + i, 1)));
        }
        writeAll(fd, buf.data(), size_t(4 * n));
    }
    ::close(fd);
    return path;
}

// The document as the WAV reader leaves it: blocks pointing into the file.
void readInPlace(WaveBlockMod& store, FileMemoClass& doc, const QString& wav, int32_t blockSize)
{
    const int32_t entry = store.OrgFileRegister(wav, 2, 16);
    if (entry == 0)
        throw std::runtime_error("cannot register the WAV");
    std::vector<int32_t> lb, rb;
    for (int64_t f = 0; f < WavFrames; f += blockSize) {
        const int32_t len = int32_t(std::min<int64_t>(blockSize, WavFrames - f));
        for (int side : {0, 1}) {
            const int32_t b = store.BlockCreate(len, BlkSilence);
            store.BlockPlaceInFile(b, BlkOrg, entry, WavHeaderBytes + 1 + 2 * side + 4 * f);
            store.BlockMutable(b).WavPos = int32_t(f + 1);
            (side ? rb : lb).push_back(b);
        }
        store.OrgFilePairAdd(lb.back(), rb.back());
    }
    BlockCarrBuffClass L(store), R(store);
    L.BuffBlocksPutFresh(lb);
    R.BuffBlocksPutFresh(rb);
    doc.WavFmtChannel = 2;
    doc.WavFmtBits = 16;
    doc.WavFmtFreq = int32_t(Rate);
    doc.SwitchUndoOff = true;
    doc.WaveDataInsert(1, 0, &L, &R, QString(), true);
    doc.SwitchUndoOff = false;
    doc.DataChanged = false;
    doc.OrgRoFileInUse = entry;
}

struct Stats {
    double min = 0, median = 0, mean = 0, max = 0;
};

Stats timeRuns(int n, const std::function<void()>& step)
{
    std::vector<double> ms;
    for (int i = 0; i < n; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        step();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    Stats s;
    s.min = ms.front();
    s.max = ms.back();
    s.median = ms[ms.size() / 2];
    for (double v : ms)
        s.mean += v / double(ms.size());
    return s;
}

void printRow(const char* name, const Stats& s)
{
    std::printf("%-44s %9.3f %9.3f %9.3f %9.3f\n", name, s.min, s.median, s.mean, s.max);
}

void runBench()
{
    scratch = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/redraw_bench-XXXXXX"));
    if (!scratch->isValid())
        throw std::runtime_error("cannot make a folder under " + QDir::tempPath().toStdString());
    for (const char* sub : {"work", "src", "config", "data"})
        QDir(scratch->path()).mkpath(QString::fromLatin1(sub));
    // The window writes to the settings file when it loads: keep the user's untouched.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch->path() + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch->path() + QStringLiteral("/data")));
    std::signal(SIGINT, removeWavOnSignal);
    std::signal(SIGTERM, removeWavOnSignal);

    std::printf("writing a %.1f MiB WAV (one hour, 44.1 kHz, 16-bit stereo) under %s ...\n",
                double(WavBytes) / (1024.0 * 1024.0), qPrintable(scratch->path()));
    std::fflush(stdout);
    const QString wav = makeWav();

    const int64_t phys = int64_t(::sysconf(_SC_PHYS_PAGES)) * int64_t(::sysconf(_SC_PAGE_SIZE));
    const int64_t budget = std::min<int64_t>(phys / 8, int64_t(2) << 30);
    const int32_t blockSize = BlockSizeFor(budget, BlockSizeFloor);
    {
        WaveBlockMod store;
        store.SetWorkDir(scratch->path() + QStringLiteral("/work"));
        store.SetMemorySizeToUse(budget);
        store.SetBlockSizeOverride(blockSize);

        MonksReset();
        const int32_t slot = MonkAppend();
        MonkRecord& rec = Monks[size_t(slot)];
        rec.SlotFree = false;
        rec.FileMemo = std::make_shared<FileMemoClass>(store);
        FileMemoClass& doc = *rec.FileMemo;
        doc.ThisMonkNo = slot;
        doc.AttachSlot(&rec);
        readInPlace(store, doc, wav, blockSize);

        WaveFormDrawStyle = 3; // the first-run default, the one that reads the most
        BmVisible = true;
        FrqScaleVisible = true;
        auto frm = std::make_unique<WaveEditor_Frm>();
        frm->SetObjectColors();
        frm->ThisMonkNo = slot;
        rec.EditorFrm = frm.get();
        rec.ViewFrom = 1;
        rec.ViewLen = doc.WavWaveINos;
        rec.ViewWholeFile = true;
        frm->resize(PictureWidth, WindowHeight);
        frm->show();
        QCoreApplication::processEvents();
        if (frm->Wave_Pic(1)->width() != PictureWidth)
            throw std::runtime_error("the channel picture is not 1200 pixels wide");

        for (int i = 0; i < 3; ++i) // warm: the file's visited pages in the page cache
            frm->Refresh_Wave_View();
        const WaveViewPass pass = WaveViewPassFor(doc, rec.ViewFrom, rec.ViewLen, rec.XScale);

        std::printf("\nblock size %d samples, %d blocks per channel; %zu positions per channel (step %d samples)\n",
                    blockSize, int32_t(doc.BlocksL().size()), pass.Positions.size(), pass.Grid.Step);
        std::printf("%d timed runs each, milliseconds:\n\n", redraws);
        std::printf("%-44s %9s %9s %9s %9s\n", "step", "min", "median", "mean", "max");
        const Stats full = timeRuns(redraws, [&] { frm->Refresh_Wave_View(); });
        printRow("Refresh_Wave_View, whole hour at 1200 px", full);
        printRow("  of which the pass (reading both channels)",
                 timeRuns(redraws, [&] { (void)WaveViewPassFor(doc, rec.ViewFrom, rec.ViewLen, rec.XScale); }));
        rec.ViewWholeFile = false;
        rec.ViewFrom = int32_t(WavFrames / 2);
        rec.ViewLen = int32_t(Rate);
        printRow("Refresh_Wave_View, one second at 1200 px", timeRuns(redraws, [&] { frm->Refresh_Wave_View(); }));

        std::printf("\nstore memory in use after the redraws: %lld bytes (drawing loads no block)\n",
                    static_cast<long long>(store.MemoryUsed()));
        std::printf("median whole-hour redraw %.3f ms against a frame of 16 ms: %s\n", full.median,
                    full.median < 16 ? "within" : "OVER");

        frm.reset();
        MonksReset();
        store.TmpFilesDeleteAll();
    }
    QFile::remove(wav);
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--redraws") == 0 && i + 1 < argc) {
            redraws = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--redraws N]\n", argv[0]);
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rc = 0;
    try {
        runBench();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "redraw_bench: %s\n", e.what());
        rc = 1;
    }
    if (wavPathForSignal[0])
        ::unlink(wavPathForSignal);
    scratch.reset();
    return rc;
}
