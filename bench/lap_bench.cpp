// Edit > Lap, smooth, with the selection as both parts, over ten minutes of 44.1 kHz
// 16-bit stereo read in place in a document window: the whole menu click (dialog
// answered by a timer, redraw included) beside `sox in.wav out.wav fade t 300 600
// 300` on the same file in the same run. Both are given as samples per second:
// the samples of every channel the command reads. Run by hand, never from ctest:
//
//   ./build/bin/lap_bench              # 5 rounds
//   ./build/bin/lap_bench --runs 9
//
// Uses Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise; needs about
// 300 MB under $TMPDIR, deleted at exit.

#include "BenchProgram.h"
#include "BenchSupport.h"
#include "editing/EditingServices.h"
#include "platform/PlatformServices.h"
#include "program/ProgramServices.h"

#include "document/Monks.h"
#include "document/SettingsGlobals.h"
#include "editing/EditingHost.h"
#include "editing/LapCommand.h"
#include "editing/LapFrm.h"
#include "editor_window/WaveEditor_Frm.h"
#include "platform/Dialogs.h"
#include "program/DocumentSlots.h"
#include "program/ProgramEditingHost.h"
#include "shell/MotherFrm.h"
#include "storage/STD1.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bench::median;
using bench::scratchPath;

std::string path(const char* name) { return bench::scratchFile(name); }

constexpr int32_t Rate = 44100;
constexpr int32_t N = Rate * 600;
int runs = 5;

using Answers = bench::NotedAnswers;

Answers* answers = nullptr;

// Smooth, both parts, OK, once the dialog is up.
void answerTheDialog()
{
    QTimer::singleShot(0, qApp, [] {
        auto* d = qobject_cast<LapFrm*>(QApplication::activeModalWidget());
        if (!d) {
            answerTheDialog();
            return;
        }
        d->SelcOpn[0]->setChecked(true);
        d->TransOpn[0]->setChecked(true);
        d->OkBtn->click();
    });
}

void runBench()
{
    bench::setUpProgram("lap_bench", bench::editorBudget());

    bench::soxSynthStereo(path("src/in.wav"), 600, {"sawtooth", "3", "sine", "440"});

    MotherFrm main;
    program::Services().mainWindow = &main;
    main.Load();
    editing::Services().host = &ProgramEditingHost::Instance();
    InstallLapCommand(main);
    main.show();
    const int32_t slot = bench::openActive(QStringLiteral("in.wav"));
    QCoreApplication::processEvents();
    FileMemoClass& doc = *Monks[size_t(slot)].FileMemo;
    if (doc.WavWaveINos != N)
        throw std::runtime_error("the WAV has the wrong length");
    bench::warm(scratchPath(QStringLiteral("src/in.wav")));

    QAction* lap = main.MenuAction(QStringLiteral("Edit_Lap_Mnu"));
    const double samples = 2.0 * N; // both channels, every sample read once
    std::vector<double> ours, sox;
    for (int r = 0; r < runs; ++r) {
        MonkRecord& rec = Monks[size_t(slot)];
        rec.SelFrom = 1;
        rec.SelTo = N;
        rec.SelBothChan = true;
        answerTheDialog();
        ours.push_back(bench::wallSeconds([&] { lap->trigger(); }));
        if (!answers->shown.isEmpty())
            throw std::runtime_error("a box showed: " + answers->shown.join(QStringLiteral(" | ")).toStdString());
        if (doc.WavWaveINos != N / 2 || doc.UndoNameNewest() != QStringLiteral("Lap - Smooth"))
            throw std::runtime_error("Lap did not leave half the document");
        doc.Undo();
        if (doc.WavWaveINos != N)
            throw std::runtime_error("Undo did not restore the document");
        sox.push_back(bench::wallSeconds([&] {
            if (bench::runQuiet({"sox", "-D", "-R", path("src/in.wav"), path("out/out.wav"), "fade", "t", "300", "600",
                                 "300"})
                != 0)
                throw std::runtime_error("sox fade failed");
        }));
        std::printf("round %d: Lap %.1f ms, sox fade %.1f ms\n", r + 1, 1000 * ours.back(), 1000 * sox.back());
        std::fflush(stdout);
    }
    const double a = median(ours), b = median(sox);
    std::printf("\nmedian of %d rounds over %d frames of stereo (%.0f samples):\n", runs, N, samples);
    std::printf("  Lap smooth type 0   %8.1f ms  %7.1f M samples/s\n", 1000 * a, samples / a / 1e6);
    std::printf("  sox fade t 300 600  %8.1f ms  %7.1f M samples/s\n", 1000 * b, samples / b / 1e6);
    std::printf("  Lap / sox samples per second: %.2f\n", b / a);

    bench::closeProgram(slot);
}

} // namespace

int main(int argc, char** argv)
{
    if (!bench::parseArgs(argc, argv, "--runs", runs))
        return 2;
    bench::preferOffscreen();
    QApplication app(argc, argv);
    Answers a;
    answers = &a;
    platform::Services().dialogs = &a;
    const int rc = bench::runReported("lap_bench", runBench);
    platform::Services().dialogs = nullptr;
    return rc;
}
