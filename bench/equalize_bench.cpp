// Effects > Equalizer with 8 bands over sixty minutes of 44.1 kHz 16-bit stereo read
// in place, under a memory budget smaller than the file: the whole menu click (the
// window answered by OK from a timer, the progress window hidden at the end) beside
// `sox in.wav out.wav` with eight equalizer effects on the same file, with the peak
// resident size and the bytes the command wrote. Run by hand, never from ctest:
//
//   ./build/bin/equalize_bench                  # 1 round, budget 256 MB
//   ./build/bin/equalize_bench --runs 3 --budget=512M
//
// Needs about 2 GB under $TMPDIR, deleted at exit.

#include "BenchProgram.h"
#include "BenchSupport.h"
#include "editing/EditingServices.h"
#include "platform/PlatformServices.h"
#include "program/ProgramServices.h"

#include "document/Monks.h"
#include "document/SettingsGlobals.h"
#include "editing/EditingHost.h"
#include "effects/EffectCommands.h"
#include "effects/equalizer/EqlizFrm.h"
#include "editor_window/WaveEditor_Frm.h"
#include "platform/Dialogs.h"
#include "program/DocumentSlots.h"
#include "program/ProgramEditingHost.h"
#include "shell/MotherFrm.h"
#include "storage/Progress.h"
#include "storage/STD1.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bench::scratchPath;

std::string path(const char* name) { return bench::scratchFile(name); }

constexpr int32_t Rate = 44100;
constexpr int32_t N = Rate * 3600;
int runs = 1;
int64_t budget = int64_t(256) << 20;

using Answers = bench::NotedAnswers;

Answers* answers = nullptr;

void answerTheWindow()
{
    QTimer::singleShot(0, qApp, [] {
        auto* d = dynamic_cast<EqlizFrm*>(QApplication::activeModalWidget());
        if (!d) {
            answerTheWindow();
            return;
        }
        d->OK_Btn->click();
    });
}

double peakRssMB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

void runBench()
{
    bench::setUpProgram("equalize_bench", budget);
    const std::vector<int> gains{20, 10, 7, 0, -10, 7, 15, 30};
    QStringList stored{QStringLiteral("8")};
    for (int g : gains)
        stored << QString::number(g);
    SettingWrite(QStringLiteral("Effects"), QStringLiteral("Equalizer"), stored.join(QLatin1Char(',')));

    bench::soxSynthStereo(path("src/in.wav"), 3600, {"sine", "300", "sine", "2500", "vol", "0.4"});

    MotherFrm main;
    program::Services().mainWindow = &main;
    main.Load();
    editing::Services().host = &ProgramEditingHost::Instance();
    InstallEffectCommands(main);
    main.show();
    const int32_t slot = bench::openActive(QStringLiteral("in.wav"));
    QCoreApplication::processEvents();
    FileMemoClass& doc = *Monks[size_t(slot)].FileMemo;
    if (doc.WavWaveINos != N)
        throw std::runtime_error("the WAV has the wrong length");

    // Eight peaking filters at the band edges of 8 bands, about as much work per sample.
    std::vector<std::string> soxEq{"sox", "-D", "-R", path("src/in.wav"), path("out/out.wav")};
    for (int edge : {20, 52, 140, 384, 1032, 2776, 7460, 20000})
        for (const std::string& a : {std::string("equalizer"), std::to_string(std::min(edge, 20000)),
                                     std::string("1q"), std::string("3")})
            soxEq.push_back(a);

    QAction* eq = main.MenuAction(QStringLiteral("Equalize_Mnu(0)"));
    const double resultBytes = 2.0 * 2.0 * N;
    for (int r = 0; r < runs; ++r) {
        MonkRecord& rec = Monks[size_t(slot)];
        rec.SelFrom = 1;
        rec.SelTo = N;
        rec.SelBothChan = true;
        answerTheWindow();
        const bench::IoCounters io0 = bench::readIo();
        const double ours = bench::wallSeconds([&] { eq->trigger(); });
        const bench::IoCounters io1 = bench::readIo();
        if (!answers->shown.isEmpty())
            throw std::runtime_error("a box showed: " + answers->shown.join(QStringLiteral(" | ")).toStdString());
        if (doc.UndoNameNewest() != QStringLiteral("Equalize") || progress::Visible())
            throw std::runtime_error("Equalize did not finish");
        const double rss = peakRssMB();
        doc.Undo();
        const double sox = bench::wallSeconds([&] {
            if (bench::runQuiet(soxEq) != 0)
                throw std::runtime_error("sox equalizer failed");
        });
        std::printf("round %d: Equalizer OK to progress hidden %.1f s, sox file to file %.1f s; peak RSS %.0f MB "
                    "(budget %.0f MB); written %.0f MB for a result of %.0f MB (%.2fx)\n",
                    r + 1, ours, sox, rss, double(budget) / 1048576.0, double(io1.wchar - io0.wchar) / 1048576.0,
                    resultBytes / 1048576.0, double(io1.wchar - io0.wchar) / resultBytes);
        std::fflush(stdout);
    }

    bench::closeProgram(slot);
}

} // namespace

int main(int argc, char** argv)
{
    if (!bench::parseArgs(argc, argv, "--runs", runs, &budget))
        return 2;
    bench::preferOffscreen();
    QApplication app(argc, argv);
    Answers a;
    answers = &a;
    platform::Services().dialogs = &a;
    const int rc = bench::runReported("equalize_bench", runBench);
    platform::Services().dialogs = nullptr;
    return rc;
}
