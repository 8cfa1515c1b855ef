// Bookmark redraw benchmark: a one-hour 44.1 kHz 16-bit stereo WAV read in place,
// shown whole in a document window whose channel pictures are 1200 pixels wide,
// redrawn with no bookmarks, then with 1,000 and 10,000 bookmarks in view, and the
// hover's hit-map lookup. Run by hand, never from ctest:
//
//   ./build/bin/bookmark_bench [--redraws N]
//
// Needs about 640 MB free under $TMPDIR (else /tmp) for the WAV, deleted at exit.
// Uses Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "BenchSupport.h"
#include "BenchWindow.h"

#include "document/Monks.h"
#include "document/SettingsGlobals.h"
#include "editor_window/BookmarkArcs.h"
#include "editor_window/PicturePane.h"
#include "editor_window/WaveEditor_Frm.h"
#include "shell/ObjColors.h"

#include <QApplication>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using bench::scratchPath;

constexpr int64_t Rate = 44100;
constexpr int64_t WavFrames = Rate * 3600;
constexpr int PictureWidth = 1200;
constexpr int WindowHeight = 500;

int redraws = 50;

int16_t sampleAt(int64_t frame, int channel)
{
    const int64_t period = channel == 0 ? 100 : 147;
    return int16_t((frame % period) * 2 * 20000 / period - 20000);
}

using bench::Stats;
using bench::timeRuns;

void printRow(const char* name, const Stats& s) { bench::printStatsRow(48, name, s); }

// n bookmarks spread over the document, seeded: a quarter points, the rest ranges
// from a few samples to 2 % of the hour, heights 10..100, named, some with remarks.
BookmarkSet MakeBookmarks(int n, int64_t len)
{
    std::mt19937 gen(20261217u + uint32_t(n));
    std::uniform_int_distribution<int64_t> at(1, len);
    std::uniform_int_distribution<int64_t> width(10, len / 50);
    std::uniform_int_distribution<int32_t> height(1, 10);
    std::uniform_int_distribution<int32_t> color(0, 0xFFFFFF);
    BookmarkSet set;
    for (int i = 0; i < n; ++i) {
        BookmarkRec b;
        b.Name = QStringLiteral("Mark-") + QString::number(i + 1);
        b.Remark = i % 3 == 0 ? QStringLiteral("first line\r\nsecond line") : QString();
        b.MarkFrom = int32_t(at(gen));
        if (i % 4 == 0) {
            b.MarkType = 1;
            b.MarkTo = b.MarkFrom;
        } else {
            b.MarkType = 2;
            b.MarkTo = int32_t(std::min<int64_t>(b.MarkFrom + width(gen), len));
        }
        b.Height = 10 * height(gen);
        b.Color = color(gen);
        set.Append(b);
    }
    return set;
}

void runBench()
{
    const QString root = bench::makeScratch("bookmark_bench", {"work", "src", "config", "data"});
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratchPath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratchPath(QStringLiteral("data"))));

    std::printf("writing a one-hour 44.1 kHz 16-bit stereo WAV under %s ...\n", qPrintable(root));
    std::fflush(stdout);
    const QString wav = scratchPath(QStringLiteral("src/hour.wav"));
    bench::writeWav16Stereo(wav, WavFrames, Rate, sampleAt, false);

    TempRootDir = scratchPath(QStringLiteral("work"));
    {
        WaveBlockMod store;
        store.SetWorkDir(scratchPath(QStringLiteral("work")));
        store.SetMemorySizeToUse(bench::editorBudget());

        MonksReset();
        const int32_t slot = bench::openInNewSlot(store, wav);
        MonkRecord& rec = Monks[size_t(slot)];
        FileMemoClass& doc = *rec.FileMemo;

        WaveFormDrawStyle = 3;
        BmVisible = true;
        BmRemarkVis = true;
        FrqScaleVisible = true;
        auto frm = bench::showWholeDocument(slot, PictureWidth, WindowHeight);
        // Past the first-use hints, so every timed redraw does the same work.
        for (int i = 0; i < 45; ++i)
            frm->Refresh_Wave_View();

        std::printf("\n%d timed runs each, milliseconds (whole hour in view, remarks shown):\n\n", redraws);
        std::printf("%-48s %9s %9s %9s %9s\n", "step", "min", "median", "mean", "max");
        const Stats none = timeRuns(redraws, [&] { frm->Refresh_Wave_View(); });
        printRow("Refresh_Wave_View, no bookmarks", none);
        Stats withThousand;
        for (int n : {1000, 10000}) {
            rec.Bookmarks = MakeBookmarks(n, doc.WavWaveINos);
            frm->Refresh_Wave_View();
            const Stats s = timeRuns(redraws, [&] { frm->Refresh_Wave_View(); });
            char name[64];
            std::snprintf(name, sizeof name, "Refresh_Wave_View, %d bookmarks", n);
            printRow(name, s);
            if (n == 1000)
                withThousand = s;
        }

        // The hover: one column lookup per pointer move, over the band of 10,000 marks.
        BookmarkArcs& arcs = frm->BookmarkArcsPart();
        const float baseY = float(rec.BmBaseY), bandH = float(rec.BmHeight);
        constexpr int Moves = 100000;
        volatile int32_t sink = 0;
        const Stats hover = timeRuns(10, [&] {
            for (int i = 0; i < Moves; ++i)
                sink = sink + arcs.BookmarkAt(float(i % PictureWidth), baseY - float(i % 97) / 97 * bandH);
        });
        std::printf("%-48s %9.3f %9.3f %9.3f %9.3f\n", "hit-map lookup, microseconds per move", 1000 * hover.min / Moves,
                    1000 * hover.median / Moves, 1000 * hover.mean / Moves, 1000 * hover.max / Moves);

        std::printf("\nmedian redraw with 1,000 bookmarks %.3f ms (%.3f ms over none) against 16 ms: %s\n",
                    withThousand.median, withThousand.median - none.median,
                    withThousand.median < 16 ? "within" : "OVER");

        frm.reset();
        MonksReset();
        store.TmpFilesDeleteAll();
    }
    QFile::remove(wav);
}

} // namespace

int main(int argc, char** argv)
{
    if (!bench::parseArgs(argc, argv, "--redraws", redraws))
        return 2;
    bench::preferOffscreen();
    QApplication app(argc, argv);
    return bench::runReported("bookmark_bench", runBench);
}
