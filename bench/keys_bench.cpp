// Keyboard benchmark: F3, F2, Left and Right delivered as key events to a channel
// picture of a document window 1200 pixels wide, each followed by the window's
// repaint, on a one-hour and on a ten-second 44.1 kHz 16-bit stereo WAV made by
// sox and read in place, warm in the page cache. Run by hand, never from ctest:
//
//   ./build/bin/keys_bench [--rounds N]
//
// Each round types the four keys on one document then on the other; the view
// starts at a quarter of the document and shows half of it, so every key acts.
// Needs about 640 MB free under $TMPDIR (else /tmp). Uses Qt's offscreen platform
// unless QT_QPA_PLATFORM says otherwise.

#include "BenchSupport.h"

#include "document/Monks.h"
#include "document/SettingsGlobals.h"
#include "editor_window/PicturePane.h"
#include "editor_window/WaveEditor_Frm.h"
#include "shell/ObjColors.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using bench::median;

using bench::scratchPath;

constexpr int PictureWidth = 1200;
constexpr int WindowHeight = 500;
const int Keys[] = {Qt::Key_F3, Qt::Key_F2, Qt::Key_Left, Qt::Key_Right};
const char* const KeyNames[] = {"F3", "F2", "Left", "Right"};

int rounds = 41;

struct Document {
    int32_t slot = 0;
    std::unique_ptr<WaveEditor_Frm> frm;
    MonkRecord& rec() const { return Monks[size_t(slot)]; }
};

Document open(WaveBlockMod& store, const QString& wav)
{
    Document d;
    d.slot = bench::openInNewSlot(store, wav);
    MonkRecord& rec = d.rec();
    d.frm = std::make_unique<WaveEditor_Frm>();
    d.frm->SetObjectColors();
    d.frm->ThisMonkNo = d.slot;
    rec.EditorFrm = d.frm.get();
    const int32_t n = rec.FileMemo->WavWaveINos;
    rec.ViewWholeFile = false;
    rec.ViewFrom = n / 4;
    rec.ViewLen = n / 2;
    d.frm->resize(PictureWidth, WindowHeight);
    d.frm->show();
    QCoreApplication::processEvents();
    if (d.frm->Wave_Pic(1)->width() != PictureWidth)
        throw std::runtime_error("the channel picture is not 1200 pixels wide");
    return d;
}

// One key as the window gets it from the keyboard, then the repaint it causes.
double typeKey(Document& d, int key)
{
    ActiveMonkNo = d.slot;
    return 1000 * bench::wallSeconds([&] {
               QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
               QApplication::sendEvent(d.frm->Wave_Pic(1), &press);
               QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
               QApplication::sendEvent(d.frm->Wave_Pic(1), &release);
               QCoreApplication::processEvents();
           });
}

void runBench()
{
    const QString root = bench::makeScratch("keys_bench", {"work", "src", "config", "data"});
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratchPath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratchPath(QStringLiteral("data"))));
    if (!bench::haveProgram("sox"))
        throw std::runtime_error("sox is needed to make the sources");

    const QString hourWav = scratchPath(QStringLiteral("src/hour.wav"));
    const QString tenWav = scratchPath(QStringLiteral("src/ten.wav"));
    std::printf("making one hour and ten seconds of 44.1 kHz 16-bit stereo with sox under %s ...\n",
                qPrintable(root));
    std::fflush(stdout);
    for (const auto& [path, seconds] : {std::pair{hourWav, "3600"}, std::pair{tenWav, "10"}})
        bench::soxTonesUnderTremolo(path, seconds);

    TempRootDir = scratchPath(QStringLiteral("work"));
    WaveBlockMod store;
    store.SetWorkDir(scratchPath(QStringLiteral("work")));
    store.SetMemorySizeToUse(bench::editorBudget());
    WaveFormDrawStyle = 3; // the first-run default, the one that reads the most
    BmVisible = true;
    FrqScaleVisible = true;
    MonksReset();
    {
        Document hour = open(store, hourWav);
        Document ten = open(store, tenWav);
        bench::warm(hourWav);
        bench::warm(tenWav);
        for (int i = 0; i < 3; ++i) // warm: the pages the redraws visit
            for (Document* d : {&hour, &ten})
                for (int key : Keys)
                    typeKey(*d, key);

        std::vector<double> all[2], each[2][4];
        for (int r = 0; r < rounds; ++r)
            for (int which : {0, 1})
                for (int k = 0; k < 4; ++k) {
                    const double ms = typeKey(which == 0 ? hour : ten, Keys[k]);
                    all[which].push_back(ms);
                    each[which][k].push_back(ms);
                }

        std::printf("\n%d rounds; medians in milliseconds, key event to repainted window, 1200 px:\n\n", rounds);
        std::printf("%-8s %12s %12s\n", "key", "one hour", "ten seconds");
        for (int k = 0; k < 4; ++k)
            std::printf("%-8s %12.3f %12.3f\n", KeyNames[k], median(each[0][k]), median(each[1][k]));
        const double h = median(all[0]), t = median(all[1]);
        std::printf("%-8s %12.3f %12.3f\n", "all four", h, t);
        std::printf("\nhour median %.3f ms against 16 ms: %s; hour / ten seconds %.2fx against 1.5x: %s\n", h,
                    h <= 16 ? "within" : "OVER", t > 0 ? h / t : 0.0, t > 0 && h / t <= 1.5 ? "within" : "OVER");
        hour.frm.reset();
        ten.frm.reset();
    }
    MonksReset();
    store.TmpFilesDeleteAll();
}

} // namespace

int main(int argc, char** argv)
{
    if (!bench::parseArgs(argc, argv, "--rounds", rounds))
        return 2;
    bench::preferOffscreen();
    QApplication app(argc, argv);
    return bench::runReported("keys_bench", runBench);
}
