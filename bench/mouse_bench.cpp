// Mouse benchmark: a one-hour and a ten-second 44.1 kHz 16-bit stereo WAV made by sox,
// opened in place by the WAV reader into a store with the editor's own budget for this
// machine, each shown in a document window of 1200 x 600 pixels on the offscreen
// platform, beside a main window whose position display reads the pointer's sample.
// The rounds alternate between the steps below; medians are reported:
//
//   - a selection drag: one pointer move with its feedback painted, beside one full
//     Refresh_Wave_View of the same window, with the bytes read per move (the
//     position display's one sample, and the 8 bytes of the event loop's wake-up);
//   - panning: 50 pointer steps of 10 px with the button held (one redraw each), at
//     a one-minute view of the hour and a five-second view of the ten seconds;
//   - a one-second stroke drawn mid-hour and released (commit and redraw), with the
//     bytes it moves, beside `sox in.wav out.wav`.
//
// Run by hand, never from ctest:
//
//   ./build/bin/mouse_bench [--runs N]
//
// Needs about 1.3 GB free under $TMPDIR (else /tmp): the two WAVs and sox's output,
// deleted at exit.

#include "BenchSupport.h"

#include "document/Monks.h"
#include "document/SettingsGlobals.h"
#include "editor_window/MouseModes.h"
#include "editor_window/PicturePane.h"
#include "editor_window/WaveEditor_Frm.h"
#include "formats/OpenSaveClass.h"
#include "platform/System.h"
#include "program/StartUp.h"
#include "shell/ButtonPictureEngine.h"
#include "shell/MotherFrm.h"
#include "shell/ObjColors.h"
#include "storage/STD1.h"

#include <QApplication>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bench::median;

using bench::scratchPath;

constexpr int32_t Rate = 44100;
constexpr int32_t HourFrames = 3600 * Rate;
constexpr int32_t TenFrames = 10 * Rate;
constexpr int PictureWidth = 1200;
constexpr int WindowHeight = 600;
constexpr int MovesPerRound = 20;
constexpr int PanSteps = 50;

int runs = 9;

double mib(int64_t bytes) { return double(bytes) / 1048576.0; }

double ms(const std::function<void()>& f) { return 1000 * bench::wallSeconds(f); }

// What reading /proc/self/io adds to rchar itself, taken off every difference.
int64_t ioOverhead()
{
    const bench::IoCounters a = bench::readIo();
    return (bench::readIo() - a).rchar;
}

// Paint what the last step asked for, as the event loop would.
void paint() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

struct Document {
    int32_t slot = 0;
    std::unique_ptr<WaveEditor_Frm> frm;
    MonkRecord& rec() const { return Monks[size_t(slot)]; }
    FileMemoClass& doc() const { return *rec().FileMemo; }
};

Document open(WaveBlockMod& store, const QString& wav, int32_t frames)
{
    Document d;
    d.slot = MonkAppend();
    MonkRecord& rec = d.rec();
    rec.SlotFree = false;
    rec.FileMemo = std::make_shared<FileMemoClass>(store);
    FileMemoClass& doc = *rec.FileMemo;
    doc.ThisMonkNo = d.slot;
    doc.AttachSlot(&rec);
    OpenSaveClass os(store);
    if (!os.FileLoadWave(doc, wav) || doc.WavWaveINos != frames || doc.WavFmtChannel != 2)
        throw std::runtime_error("FileLoadWave could not open " + wav.toStdString());
    for (int32_t b : doc.BlocksL())
        if (store.Block(b).Type != BlkOrg)
            throw std::runtime_error("the WAV was not read in place");
    d.frm = std::make_unique<WaveEditor_Frm>();
    d.frm->SetObjectColors();
    d.frm->ThisMonkNo = d.slot;
    rec.EditorFrm = d.frm.get();
    rec.ViewFrom = 1;
    rec.ViewLen = frames;
    rec.ViewWholeFile = true;
    rec.SelBothChan = true;
    rec.CursorLineVisible = true;
    d.frm->resize(PictureWidth, WindowHeight);
    d.frm->show();
    paint();
    if (d.frm->Wave_Pic(1)->width() != PictureWidth)
        throw std::runtime_error("the channel picture is not 1200 pixels wide");
    return d;
}

void setView(Document& d, int32_t from, int32_t len)
{
    d.rec().ViewWholeFile = len >= d.doc().WavWaveINos;
    d.rec().ViewFrom = from;
    d.rec().ViewLen = len;
    d.frm->Refresh_Wave_View();
}

float midY(const Document& d) { return float(d.rec().CenterY); }

// A selection drag under way from x = 100, past the press's wait.
void dragStart(Document& d)
{
    d.rec().MouseMode = MouseSelect;
    d.rec().MouseModeTemp = 0;
    d.frm->Wave_Pic_MouseDown(1, 1, 0, 100, midY(d));
    d.frm->Press.MouseMoveWait = false;
}

struct MoveStats {
    std::vector<double> ms;
    int64_t bytesRead = 0;
    int64_t moves = 0;
    int64_t memoryGrowth = 0;
};

void dragMoves(Document& d, MoveStats& s)
{
    const int64_t memBefore = d.doc().Store().MemoryUsed();
    const bench::IoCounters before = bench::readIo();
    for (int k = 0; k < MovesPerRound; ++k) {
        const float x = k % 2 ? 1100.0f : 300.0f + float(k);
        s.ms.push_back(ms([&] {
            d.frm->Wave_Pic_MouseMove(1, 1, 0, x, midY(d));
            paint();
        }));
    }
    s.bytesRead += (bench::readIo() - before).rchar - ioOverhead();
    s.moves += MovesPerRound;
    s.memoryGrowth = std::max(s.memoryGrowth, d.doc().Store().MemoryUsed() - memBefore);
}

// 50 steps of 10 px to the left from the middle of a view of viewLen samples.
void panSteps(Document& d, int32_t viewLen, std::vector<double>& out, int& redrawsSeen)
{
    setView(d, d.doc().WavWaveINos / 2 - viewLen, viewLen);
    d.rec().MouseModeTemp = MousePan;
    d.frm->Wave_Pic_MouseDown(1, 1, 0, 1000, midY(d));
    d.frm->Press.MouseMoveWait = false;
    int32_t before = d.rec().ViewFrom;
    for (int k = 1; k <= PanSteps; ++k) {
        const float x = 1000.0f - 10.0f * float(k);
        out.push_back(ms([&] {
            d.frm->Wave_Pic_MouseMove(1, 1, 0, x, midY(d));
            paint();
        }));
        redrawsSeen += d.rec().ViewFrom != before;
        before = d.rec().ViewFrom;
    }
    d.frm->Wave_Pic_MouseUp(1, 1, 0, 500, midY(d));
    d.rec().MouseModeTemp = 0;
}

struct Commit {
    double ms = 0;
    bench::IoCounters io;
    int64_t memoryGrowth = 0; // the stroke's block, kept in memory under the budget
};

// A stroke across a one-second view in the middle of the hour, released.
Commit stroke(Document& d, bool check)
{
    setView(d, HourFrames / 2, Rate);
    d.rec().MouseMode = MouseDraw;
    d.rec().MouseModeTemp = 0;
    const float top = float(d.rec().CenterY - 0.5 * d.rec().WaveHeight / 2);
    const float bottom = float(d.rec().CenterY + 0.5 * d.rec().WaveHeight / 2);
    d.frm->Wave_Pic_MouseDown(1, 1, 0, 0, top);
    d.frm->Press.MouseMoveWait = false;
    d.frm->Wave_Pic_MouseMove(1, 1, 0, float(PictureWidth - 1), bottom);
    paint();
    const int64_t undoBefore = d.doc().UndoCount();
    const int64_t memBefore = d.doc().Store().MemoryUsed();
    Commit c;
    const bench::Timed t = bench::timedWithIo([&] {
        d.frm->Wave_Pic_MouseUp(1, 1, 0, float(PictureWidth - 1), bottom);
        paint();
    });
    c.ms = 1000 * t.seconds;
    c.io = t.io;
    c.io.rchar -= ioOverhead();
    c.memoryGrowth = d.doc().Store().MemoryUsed() - memBefore;
    if (d.doc().UndoCount() == undoBefore)
        throw std::runtime_error("the stroke was not committed");
    if (check) {
        // The line runs from +quarter scale to -quarter scale over the second.
        const int16_t first = d.doc().WaveL(HourFrames / 2);
        const int16_t last = d.doc().WaveL(HourFrames / 2 + Rate);
        if (first < 8000 || last > -8000)
            throw std::runtime_error("the stroke's samples are not where it was drawn");
    }
    d.doc().Undo(); // the next round draws on the same samples
    d.rec().MouseMode = MouseSelect;
    return c;
}

int run(int argc, char** argv)
{
    const QString root = bench::makeScratch("mouse_bench", {"work", "src", "out", "config", "data"});
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratchPath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratchPath(QStringLiteral("data"))));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!bench::haveProgram("sox"))
        throw std::runtime_error("sox is needed to make the sources and to compare with");

    const QString hourWav = scratchPath(QStringLiteral("src/hour.wav"));
    const QString tenWav = scratchPath(QStringLiteral("src/ten.wav"));
    const std::string hourC = QFile::encodeName(hourWav).toStdString();
    const std::string outC = QFile::encodeName(scratchPath(QStringLiteral("out/out.wav"))).toStdString();
    std::printf("making one hour and ten seconds of 44.1 kHz 16-bit stereo with sox under %s ...\n",
                qPrintable(root));
    std::fflush(stdout);
    for (const auto& [path, seconds] : {std::pair{hourWav, "3600"}, std::pair{tenWav, "10"}})
        bench::soxTonesUnderTremolo(path, seconds);

    WaveBlockMod store;
    store.SetWorkDir(scratchPath(QStringLiteral("work")));
    store.SetMemorySizeToUse(MemorySizeFor(sys::PhysicalMemoryBytes()));
    TempRootDir = scratchPath(QStringLiteral("work"));

    WaveFormDrawStyle = 3; // the first-run default, the one that reads the most
    BmVisible = true;
    FrqScaleVisible = true;
    MouseModes::HintChance = [] { return 1.0; }; // no tip windows in the timings

    MonksReset();
    auto mother = std::make_unique<MotherFrm>();
    mother->PlacementScreen = [] { return QRect(0, 0, 1920, 1080); };
    mother->Engine()->ScreenRect = [] { return QRect(0, 0, 1920, 1080); };
    mother->Load();
    {
        Document hour = open(store, hourWav, HourFrames);
        Document ten = open(store, tenWav, TenFrames);
        std::printf("budget %.0f MiB, BlockSize %d samples; the reader's blocks: %zu per channel of the hour\n",
                    mib(store.MemorySizeToUse()), store.BlockSize(), hour.doc().BlocksL().size());
        bench::warm(hourWav);
        bench::warm(tenWav);
        for (Document* d : {&hour, &ten})
            for (int i = 0; i < 3; ++i)
                d->frm->Refresh_Wave_View();

        MoveStats dragHour, dragTen;
        std::vector<double> redrawHour, redrawTen, panHour, panTen, commitMs, soxMs;
        bench::IoCounters commitIo, soxIo;
        int64_t commitGrowth = 0;
        int panRedrawsHour = 0, panRedrawsTen = 0;
        for (int r = 0; r < runs; ++r) {
            for (auto [d, drag, redraw] :
                 {std::tuple{&hour, &dragHour, &redrawHour}, std::tuple{&ten, &dragTen, &redrawTen}}) {
                setView(*d, 1, d->doc().WavWaveINos);
                dragStart(*d);
                dragMoves(*d, *drag);
                redraw->push_back(ms([&] { d->frm->Refresh_Wave_View(); }));
                d->frm->Wave_Pic_MouseUp(1, 1, 0, 700, midY(*d));
                d->rec().SelFrom = d->rec().SelTo = 0;
            }
            panSteps(hour, 60 * Rate, panHour, panRedrawsHour);
            panSteps(ten, 5 * Rate, panTen, panRedrawsTen);

            const Commit c = stroke(hour, r == 0);
            commitMs.push_back(c.ms);
            commitIo = c.io;
            commitGrowth = c.memoryGrowth;
            ::sync();
            const bench::Timed s = bench::timedWithIo([&] {
                if (bench::runQuiet({"sox", hourC, outC}) != 0)
                    throw std::runtime_error("sox in.wav out.wav failed");
            });
            soxMs.push_back(1000 * s.seconds);
            soxIo = s.io;
            QFile::remove(QString::fromStdString(outC));
        }

        std::printf("\n%d rounds, alternating; medians in milliseconds:\n\n", runs);
        std::printf("  %-58s %10s %10s\n", "", "one hour", "10 s");
        std::printf("  %-58s %10.3f %10.3f\n", "selection drag: one pointer move, feedback painted",
                    median(dragHour.ms), median(dragTen.ms));
        std::printf("  %-58s %10.3f %10.3f\n", "Refresh_Wave_View of the same window (whole document)",
                    median(redrawHour), median(redrawTen));
        std::printf("  %-58s %10.1f %10.1f\n", "  bytes read per drag move (a 2-byte sample, 8-byte wake-up)",
                    double(dragHour.bytesRead) / double(dragHour.moves),
                    double(dragTen.bytesRead) / double(dragTen.moves));
        std::printf("  %-58s %10lld %10lld\n", "  growth of the store's memory during the moves (bytes)",
                    static_cast<long long>(dragHour.memoryGrowth), static_cast<long long>(dragTen.memoryGrowth));
        std::printf("  %-58s %10.3f %10.3f\n", "pan step of 10 px (1 min view / 5 s view), one redraw each",
                    median(panHour), median(panTen));
        std::printf("  %-58s %10d %10d\n", "  steps that moved the view, of all", panRedrawsHour, panRedrawsTen);
        std::printf("\n  one-second stroke released mid-hour (commit + redraw): %.3f ms, read %.1f KiB, written "
                    "%.1f KiB, %.1f KiB more in memory\n",
                    median(commitMs), double(commitIo.rchar) / 1024, double(commitIo.wchar) / 1024,
                    double(commitGrowth) / 1024);
        std::printf("  sox in.wav out.wav (the whole hour):                   %.3f ms, read %.0f MiB, written "
                    "%.0f MiB\n",
                    median(soxMs), mib(soxIo.rchar), mib(soxIo.wchar));
        std::printf("  all stroke commits (ms):");
        for (double v : commitMs)
            std::printf(" %.2f", v);
        std::printf("\n  all sox runs (ms):      ");
        for (double v : soxMs)
            std::printf(" %.1f", v);
        std::printf("\n");

        hour.frm.reset();
        ten.frm.reset();
    }
    mother.reset();
    MonksReset();
    store.TmpFilesDeleteAll();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (!bench::parseArgs(argc, argv, "--runs", runs))
        return 2;
    return bench::runReported("mouse_bench", [&] { return run(argc, argv); }); // the sources, sox's output and the work folder
}
