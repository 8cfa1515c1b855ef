// Redraw benchmark: a one-hour 44.1 kHz 16-bit stereo WAV read in place, shown whole
// in a document window whose channel pictures are 1200 pixels wide, redrawn again and
// again with the source file warm in the page cache. Run by hand, never from ctest:
//
//   ./build/bin/redraw_bench [--redraws N] [--budget=SIZE]
//
// The file is opened by the WAV reader under the editor's own budget for this
// machine (or the one --budget names), so the blocks are the editor's.
// Needs about 640 MB free under $TMPDIR (else /tmp) for the WAV, which is deleted at
// exit. Uses Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "BenchSupport.h"
#include "BenchWindow.h"

#include "document/Monks.h"
#include "document/SettingsGlobals.h"
#include "editor_window/PicturePane.h"
#include "editor_window/WaveEditor_Frm.h"
#include "editor_window/WaveViewPass.h"
#include "shell/ObjColors.h"

#include <QApplication>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bench::scratchPath;

constexpr int64_t Rate = 44100;
constexpr int64_t WavFrames = Rate * 3600;
constexpr int64_t WavBytes = bench::WavHeaderBytes + 4 * WavFrames;
constexpr int PictureWidth = 1200;
constexpr int WindowHeight = 500;

int redraws = 50;
int64_t budget = 0; // 0: the editor's

// A tone whose loudness rises and falls once a minute, so the picture is not flat.
int16_t sampleAt(int64_t frame, int channel)
{
    const int64_t period = channel == 0 ? 100 : 147;
    const int64_t saw = (frame % period) * 2 * 32000 / period - 32000;
    const int64_t envelope = std::llabs((frame / 441) % 6000 - 3000); // 0..3000, a minute per swing
    return int16_t(saw * envelope / 3000);
}

using bench::Stats;
using bench::timeRuns;

void printRow(const char* name, const Stats& s) { bench::printStatsRow(44, name, s); }

void runBench()
{
    const QString root = bench::makeScratch("redraw_bench", {"work", "src", "config", "data"});
    // The window writes to the settings file when it loads: keep the user's untouched.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratchPath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratchPath(QStringLiteral("data"))));

    std::printf("writing a %.1f MiB WAV (one hour, 44.1 kHz, 16-bit stereo) under %s ...\n",
                double(WavBytes) / (1024.0 * 1024.0), qPrintable(root));
    std::fflush(stdout);
    const QString wav = scratchPath(QStringLiteral("src/hour.wav"));
    bench::writeWav16Stereo(wav, WavFrames, Rate, sampleAt, false);

    TempRootDir = scratchPath(QStringLiteral("work")); // where the reader checks free space
    {
        WaveBlockMod store;
        store.SetWorkDir(scratchPath(QStringLiteral("work")));
        store.SetMemorySizeToUse(budget > 0 ? budget : bench::editorBudget());

        MonksReset();
        const int32_t slot = bench::openInNewSlot(store, wav);
        MonkRecord& rec = Monks[size_t(slot)];
        FileMemoClass& doc = *rec.FileMemo;

        WaveFormDrawStyle = 3; // the first-run default, the one that reads the most
        BmVisible = true;
        FrqScaleVisible = true;
        auto frm = bench::showWholeDocument(slot, PictureWidth, WindowHeight);

        for (int i = 0; i < 3; ++i) // warm: the file's visited pages in the page cache
            frm->Refresh_Wave_View();
        const WaveViewPass pass = WaveViewPassFor(doc, rec.ViewFrom, rec.ViewLen, rec.XScale);

        std::printf("\nbudget %.1f MiB%s, the reader's blocks of %d samples, %d per channel; %zu positions per channel "
                    "(step %d samples)\n",
                    double(store.MemorySizeToUse()) / 1048576.0, budget > 0 ? " (--budget)" : " (the editor's)",
                    store.Block(doc.BlocksL().front()).Len, int32_t(doc.BlocksL().size()), pass.Positions.size(),
                    pass.Grid.Step);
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
    if (!bench::parseArgs(argc, argv, "--redraws", redraws, &budget))
        return 2;
    bench::preferOffscreen();
    QApplication app(argc, argv);
    return bench::runReported("redraw_bench", runBench);
}
