// Frequency displays benchmark: the level meter and the frequency strip of a document
// window (offscreen platform) with the program's host, so the band engine analyses.
// Run by hand, never from ctest:
//
//   ./build/bin/freq_display_bench [--runs N]
//
// The strip runs on a one-hour 44.1 kHz 16-bit stereo WAV read in place, shown whole
// in channel pictures 1920 pixels wide; the meter on that file (blocks of 1102
// samples) and on a ten-second 192 kHz WAV (blocks of 4096). Needs about 650 MB free
// under $TMPDIR (else /tmp) for the WAVs, deleted at exit.

#include "BenchSupport.h"
#include "editor_window/EditorWindowServices.h"

#include "document/Monks.h"
#include "document/SettingsGlobals.h"
#include "editor_window/EditorWindowHost.h"
#include "editor_window/FrequencyDisplays.h"
#include "editor_window/PicturePane.h"
#include "editor_window/WaveEditor_Frm.h"
#include "program/ProgramEditorHost.h"
#include "shell/ButtonPictureEngine.h"
#include "shell/MotherFrm.h"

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
#include <vector>

namespace {

using bench::scratchPath;

constexpr int64_t HourRate = 44100;
constexpr int64_t HourFrames = HourRate * 3600;
constexpr int64_t FastRate = 192000;
constexpr int64_t FastFrames = FastRate * 10;
constexpr int PictureWidth = 1920;

int runs = 50;

// Three tones over a slow swell, so every band has something to measure.
int16_t sampleAt(int64_t frame, int channel, int64_t rate)
{
    const double t = double(frame) / double(rate);
    const double swell = 0.5 + 0.5 * std::sin(2 * M_PI * t / 60);
    const double v = std::sin(2 * M_PI * (channel ? 80 : 60) * t) * 6000 + std::sin(2 * M_PI * 1000 * t) * 4000 +
                     std::sin(2 * M_PI * 9000 * t) * 3000;
    return int16_t(std::lround(v * swell));
}

using bench::Stats;

void printRow(const char* name, const Stats& s) { bench::printStatsRow(50, name, s); }

struct Doc {
    int32_t slot = 0;
    std::unique_ptr<WaveEditor_Frm> frm;
};

Doc openDoc(WaveBlockMod& store, const QString& wav)
{
    Doc d;
    d.slot = bench::openInNewSlot(store, wav);
    MonkRecord& rec = Monks[size_t(d.slot)];
    FileMemoClass& doc = *rec.FileMemo;
    d.frm = std::make_unique<WaveEditor_Frm>();
    d.frm->SetObjectColors();
    d.frm->ThisMonkNo = d.slot;
    rec.EditorFrm = d.frm.get();
    rec.ViewFrom = 1;
    rec.ViewLen = doc.WavWaveINos;
    rec.ViewWholeFile = true;
    d.frm->resize(PictureWidth, 500);
    d.frm->show();
    QCoreApplication::processEvents();
    return d;
}

Stats meterCalls(Doc& d)
{
    FrequencyDisplays& fd = d.frm->FreqDisplays();
    const int32_t len = Monks[size_t(d.slot)].FileMemo->WavWaveINos;
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        fd.DispDynEqGrpWaitTimer_Timer();
        const int32_t pos = int32_t(int64_t(len) * (i + 1) / (runs + 1));
        ms.push_back(1000 * bench::wallSeconds([&] { d.frm->ShowFreqVolAtPos(pos, int16_t(1 + i % 2)); }));
    }
    return bench::statsOf(ms);
}

void runBench()
{
    bench::makeScratch("freq_display_bench", {"work", "src", "config", "data"});
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratchPath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratchPath(QStringLiteral("data"))));
    const QString hour = scratchPath(QStringLiteral("src/hour.wav"));
    const QString fast = scratchPath(QStringLiteral("src/fast.wav"));
    std::printf("writing a one-hour 44.1 kHz and a ten-second 192 kHz stereo WAV ...\n");
    std::fflush(stdout);
    bench::writeWav16Stereo(hour, HourFrames, HourRate, [](int64_t f, int c) { return sampleAt(f, c, HourRate); },
                            false);
    bench::writeWav16Stereo(fast, FastFrames, FastRate, [](int64_t f, int c) { return sampleAt(f, c, FastRate); },
                            false);

    TempRootDir = scratchPath(QStringLiteral("work"));
    editor_window::Services().host = &ProgramEditorHost::Instance();
    MotherFrm mother; // holds the meter
    mother.PlacementScreen = [] { return QRect(0, 0, 2200, 1000); };
    mother.Engine()->ScreenRect = [] { return QRect(0, 0, 2200, 1000); };
    mother.Load();
    {
        WaveBlockMod store;
        store.SetWorkDir(scratchPath(QStringLiteral("work")));
        store.SetMemorySizeToUse(bench::editorBudget());
        MonksReset();
        FrqScaleVisible = true;
        Doc h = openDoc(store, hour);
        Doc f = openDoc(store, fast);
        if (h.frm->Wave_Pic(1)->width() != PictureWidth)
            throw std::runtime_error("the channel picture is not 1920 pixels wide");

        std::printf("\n%d timed runs each, milliseconds:\n\n", runs);
        std::printf("%-50s %9s %9s %9s %9s\n", "step", "min", "median", "mean", "max");
        meterCalls(f); // warm
        printRow("meter call, 192 kHz: 4096 samples, 10 bands", meterCalls(f));
        meterCalls(h);
        printRow("meter call, hour at 44.1 kHz: 1102 samples", meterCalls(h));

        // Each redraw is followed by the strip's six ticks; only the ticks are timed.
        std::vector<double> calc, paint, worst;
        FrequencyDisplays& fd = h.frm->FreqDisplays();
        MonkRecord& rec = Monks[size_t(h.slot)];
        for (int i = 0; i < runs + 2; ++i) {
            if (i % 2) { // a one-minute view somewhere in the hour, then the whole hour
                rec.ViewWholeFile = false;
                rec.ViewFrom = int32_t(HourRate * 60 * (i % 59));
                rec.ViewLen = int32_t(HourRate * 60);
            } else {
                rec.ViewWholeFile = true;
            }
            h.frm->Refresh_Wave_View();
            double most = 0;
            for (int t = 0; t < 6; ++t) {
                const double ms = 1000 * bench::wallSeconds([&] { fd.FreqDispTimer_Timer(); });
                if (i >= 2)
                    (t < 5 ? calc : paint).push_back(ms);
                most = std::max(most, ms);
            }
            if (i >= 2)
                worst.push_back(most);
        }
        const Stats c = bench::statsOf(calc);
        printRow("strip tick at 1920 px, computing (one of five)", c);
        printRow("strip tick at 1920 px, painting (the sixth)", bench::statsOf(paint));
        const Stats w = bench::statsOf(worst);
        printRow("strip, slowest tick of each cycle", w);
        std::printf("\nstore memory in use: %lld bytes (the quick reads load no block)\n",
                    static_cast<long long>(store.MemoryUsed()));
        std::printf("slowest strip tick, median over cycles %.3f ms against 5 ms: %s\n", w.median,
                    w.median < 5 ? "within" : "OVER");
        h.frm.reset();
        f.frm.reset();
        MonksReset();
        store.TmpFilesDeleteAll();
    }
    editor_window::Services().host = nullptr;
    QFile::remove(hour);
    QFile::remove(fast);
}

} // namespace

int main(int argc, char** argv)
{
    if (!bench::parseArgs(argc, argv, "--runs", runs))
        return 2;
    bench::preferOffscreen();
    QApplication app(argc, argv);
    return bench::runReported("freq_display_bench", runBench);
}
