// Every whole-file command as a menu click on a long 44.1 kHz 16-bit stereo WAV (pink
// noise made by sox, opened in place), in one editor process set up by the program's
// own start-up steps: its settings, memory budget (and so block size), work folder,
// progress window and command frame (offscreen platform). Each command is timed from
// the menu call until it has returned with the progress window hidden, and on until
// the editor is idle (no event left to handle, no timer the command started still
// running, no helper thread it started still alive), then undone the same way, the
// Undo call's own time on the interface thread apart; each run beside
// sox doing the same on the same file, interleaved, medians of the rounds. Also the
// floor of copying the source with dd, and for the equalizer its engine alone on the
// same samples held in memory, on one thread, in the same rounds: its cost a sample
// beside the command's. The report names the build type and compiler flags. Run by
// hand, never from ctest:
//
//   ./build/bin/whole_file_bench                        # 60 minutes, 3 rounds
//   ./build/bin/whole_file_bench --minutes=20 --reps=5
//   ./build/bin/whole_file_bench --minutes=1 --reps=1   # smoke size
//   ./build/bin/whole_file_bench --only=volume,echo
//   ./build/bin/whole_file_bench --sync-deletes   # block files deleted by Undo itself, for comparison
//
// Keys for --only: volume fadein fadeout invert reverse 8bit 48k echo reverb eq.
//
// Needs about 4 x the source's size free under $TMPDIR (else /tmp), deleted at exit.

#include "MenuDriver.h"

#include "effects/BandEngine.h"
#include "platform/ControlName.h"
#include "platform/System.h"
#include "storage/BlockListReader.h"
#include "storage/BlockListWriter.h"
#include "storage/StorageServices.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace bench::menu;
using bench::scratchPath;

constexpr int32_t Rate = 44100;
int minutes = 60;
int reps = 3;
bool syncDeletes = false;
std::set<std::string> only;
const std::set<std::string> Keys{"volume", "fadein", "fadeout", "invert", "reverse",
                                 "8bit",   "48k",    "echo",    "reverb", "eq"};

double threadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// ---------------------------------------------------------------- child processes

struct ChildRun {
    double wall = 0, cpu = 0;
};

// args[0] from PATH, standard streams on /dev/null; its wall time and, from wait4,
// its CPU time.
ChildRun runTimed(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const auto t0 = Clock::now();
    const int rc = ::posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        throw std::runtime_error("cannot run " + args[0]);
    int status = 0;
    rusage u{};
    while (::wait4(pid, &status, 0, &u) < 0)
        if (errno != EINTR)
            throw std::runtime_error("wait4 failed");
    const auto t1 = Clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string line;
        for (const std::string& a : args)
            line += a + " ";
        throw std::runtime_error("failed: " + line);
    }
    return {secondsSince(t0, t1), cpuSeconds(u)};
}

// ---------------------------------------------------------------- commands

struct Command {
    const char* key;   // for --only
    const char* name;  // as printed
    QString action;    // the menu item
    QString undoName;  // the undo step it leaves
    bool asks;         // answers one Yes/No question
    bool indicative;   // sox does other work than the editor
    std::function<void()> prepare; // settings and dialog answers before the click
    std::function<std::vector<std::string>(const std::string& in, const std::string& out)> sox;
    std::function<double()> alone = nullptr; // the engine alone: CPU ns a sample, or none
};

std::vector<std::string> soxArgs(const std::string& in, const std::string& out, std::vector<std::string> effects)
{
    std::vector<std::string> a{"sox", "-D", in, out};
    a.insert(a.end(), effects.begin(), effects.end());
    return a;
}

// The equaliser's eight bands as sox peaking filters: centred between the editor's
// band edges, an edge-to-edge width in octaves, the band's gain in dB.
const std::vector<int> EqSteps{20, 10, 7, 0, -10, 7, 15, 30};

std::vector<std::string> soxEqualizer()
{
    const std::vector<int32_t> edges = band::Edges(int32_t(EqSteps.size()));
    std::vector<std::string> e;
    char buf[64];
    for (size_t k = 0; k < edges.size(); ++k) {
        const double lo = edges[k], hi = k + 1 < edges.size() ? edges[k + 1] : Rate / 2.0;
        e.push_back("equalizer");
        std::snprintf(buf, sizeof buf, "%.0f", std::sqrt(lo * hi));
        e.push_back(buf);
        std::snprintf(buf, sizeof buf, "%.3fo", std::log2(hi / lo));
        e.push_back(buf);
        std::snprintf(buf, sizeof buf, "%.2f", 20 * std::log10(double(band::Gain(EqSteps[k]))));
        e.push_back(buf);
    }
    return e;
}

// At most this many samples of the left channel for the engine alone, held in memory.
constexpr int32_t AloneSamples = 10000000;

// EqualizeBands with the menu's gains on the first samples of the left channel, held
// in memory blocks of the editor's size in a store of their own, on this thread with
// no bar to paint: its CPU nanoseconds a sample. All of it is let go before the next
// command, so no later figure of memory carries it.
double equalizerAlone()
{
    FileMemoClass& doc = *Monks[size_t(slot)].FileMemo;
    const int32_t n = std::min(doc.WavWaveINos, AloneSamples);
    QTemporaryDir work(scratchPath(QStringLiteral("work/alone-XXXXXX")));
    WaveBlockMod store;
    store.SetWorkDir(work.path());
    store.SetBlockSizeOverride(WaveBlockMod::Default().BlockSize());
    store.SetMemorySizeToUse(int64_t(4) * n + (int64_t(64) << 20)); // the source and the result
    std::unique_ptr<BlockCarrBuffClass> source;
    {
        std::vector<int16_t> samples(static_cast<size_t>(n));
        BlockListReader(doc.Store(), doc.BlocksL()).Read(1, n, samples.data());
        BlockListWriter w(store);
        w.Append(samples.data(), n);
        source = w.Finish();
    }
    EqGainsRecord gains;
    gains.Count = int32_t(EqSteps.size());
    gains.Bands.assign(EqSteps.begin(), EqSteps.end());
    ProgressView* const view = std::exchange(storage::Services().progress, nullptr);
    std::unique_ptr<BlockCarrBuffClass> result;
    const double t0 = threadCpu();
    EqualizeBands(*source, Rate, 16, gains, result, 1.0f);
    const double cpu = threadCpu() - t0;
    storage::Services().progress = view;
    if (!result || result->WaveINos != n || store.TmpFileCount() != 0)
        throw std::runtime_error("the equalizer engine alone did not run in memory");
    return cpu / n * 1e9;
}

std::vector<Command> commands(int64_t frames)
{
    const std::string n = std::to_string(frames) + "s";
    auto none = [] {};
    std::vector<Command> all{
        {"volume", "Change volume 50 %", ControlName("Volume_Change_Mnu", 16), QStringLiteral("Chg. Vol. 50%"), false,
         false, none, [](auto& in, auto& out) { return soxArgs(in, out, {"vol", "0.5"}); }},
        {"fadein", "Fade in (whole file)", QStringLiteral("Volume_FadeIn_Mnu"), QStringLiteral("Fade In"), false,
         false, none, [n](auto& in, auto& out) { return soxArgs(in, out, {"fade", "t", n}); }},
        {"fadeout", "Fade out (whole file)", QStringLiteral("Volume_FadeOut_Mnu"), QStringLiteral("Fade Out"), false,
         false, none, [n](auto& in, auto& out) { return soxArgs(in, out, {"fade", "t", "0", n, n}); }},
        {"invert", "Invert", QStringLiteral("Wave_Invert_Mnu"), QStringLiteral("Invert"), false, false, none,
         [](auto& in, auto& out) { return soxArgs(in, out, {"vol", "-1"}); }},
        {"reverse", "Reverse", QStringLiteral("Wave_Reverse_Mnu"), QStringLiteral("Reverse"), false, false, none,
         [](auto& in, auto& out) { return soxArgs(in, out, {"reverse"}); }},
        {"8bit", "Format 16 -> 8 bit", ControlName("Format_Bit_Menu", 0), QStringLiteral("8 bits"), true, false, none,
         [](auto& in, auto& out) { return std::vector<std::string>{"sox", "-D", in, "-b", "8", out}; }},
        {"48k", "Format 44.1 -> 48 kHz", ControlName("Format_FrQ_Menu", 8), QStringLiteral("48000 Hz"), true, true,
         none, [](auto& in, auto& out) { return soxArgs(in, out, {"rate", "48000"}); }},
        {"echo", "Echo 5 repeats", QStringLiteral("Echo_Mnu"), QStringLiteral("Echo"), false, false,
         prepareEcho,
         [](auto& in, auto& out) {
             std::vector<std::string> e{"echo", "1", "1"};
             double g = 1;
             char buf[32];
             for (int k = 1; k <= 5; ++k) {
                 g *= 0.8;
                 e.push_back(std::to_string(80 + 60 * (k - 1)));
                 std::snprintf(buf, sizeof buf, "%.5f", g);
                 e.push_back(buf);
             }
             return soxArgs(in, out, e);
         }},
        {"reverb", "Reverb 0.3 s / 30 %", QStringLiteral("Reverb_Mnu"), QStringLiteral("Reverb"), false, true,
         prepareReverb,
         [](auto& in, auto& out) { return soxArgs(in, out, {"reverb"}); }},
        {"eq", "Equalizer 8 bands", ControlName("Equalize_Mnu", 0), QStringLiteral("Equalize"), false, true,
         [] { prepareEqualizer(EqSteps); },
         [](auto& in, auto& out) { return soxArgs(in, out, soxEqualizer()); }, equalizerAlone},
    };
    return all;
}

// ---------------------------------------------------------------- one round

struct Row {
    const Command* c = nullptr;
    std::vector<double> wall, bar, cpu, hwm, rss0, soxWall, soxCpu, undoWall, undoBar, undoCall, undoCpu, undoHwm,
        undoRss0, tail, alone;
};

void runRound(const Command& c, Row& row, const QString& wav, const std::string& in, const std::string& out)
{
    FileMemoClass& doc = document();
    const int32_t frames = doc.WavWaveINos;
    const int32_t bits = doc.WavFmtBits, rate = doc.WavFmtFreq;
    const int32_t undoBefore = doc.UndoCount();

    selectWhole();
    bench::warm(wav);
    const ClickRun e = click(c.action, c.prepare);
    if (answers.shown.size() != (c.asks ? 1 : 0))
        throw std::runtime_error(std::string(c.name) + " showed: " + answers.shown.join(QStringLiteral(" | ")).toStdString());
    if (doc.UndoCount() == undoBefore || doc.UndoNameNewest() != c.undoName)
        throw std::runtime_error(std::string(c.name) + " left the undo step '" + doc.UndoNameNewest().toStdString() + "'");
    row.wall.push_back(e.wall);
    row.bar.push_back(e.barGoneAfter);
    row.cpu.push_back(e.cpu);
    row.hwm.push_back(e.hwmMB);
    row.rss0.push_back(e.startMB);
    row.tail.push_back(e.wall - e.returnedAfter);

    const ClickRun u = click(ControlName("Undo_Mnu", 1), nullptr);
    if (!answers.shown.isEmpty())
        throw std::runtime_error(std::string("Undo of ") + c.name + " showed: "
                                 + answers.shown.join(QStringLiteral(" | ")).toStdString());
    if (doc.UndoCount() != undoBefore || doc.WavWaveINos != frames || doc.WavFmtBits != bits
        || doc.WavFmtFreq != rate)
        throw std::runtime_error(std::string("Undo of ") + c.name + " did not give the document back");
    row.undoWall.push_back(u.wall);
    row.undoBar.push_back(u.barGoneAfter);
    row.undoCall.push_back(u.returnedAfter);
    row.undoCpu.push_back(u.cpu);
    row.undoHwm.push_back(u.hwmMB);
    row.undoRss0.push_back(u.startMB);

    bench::warm(wav);
    const ChildRun s = runTimed(c.sox(in, out));
    QFile::remove(QString::fromStdString(out));
    row.soxWall.push_back(s.wall);
    row.soxCpu.push_back(s.cpu);

    if (c.alone)
        row.alone.push_back(c.alone());
}

std::string soxText(const Command& c)
{
    std::string t = "sox";
    for (const std::string& a : c.sox("IN", "OUT"))
        if (a != "sox")
            t += " " + a;
    return t;
}

// ---------------------------------------------------------------- the run

void run()
{
    bench::makeScratch("whole_file_bench", {"src", "out", "work", "config", "data"});
    bench::needSox();
    if (!bench::haveProgram("dd"))
        throw std::runtime_error("dd is needed");

    const int64_t budget = startUpSteps(!syncDeletes);

    const int64_t frames = int64_t(minutes) * 60 * Rate;
    const QString wav = scratchPath(QStringLiteral("src/in.wav"));
    const std::string in = QFile::encodeName(wav).toStdString(), out = bench::scratchFile("out/out.wav"),
                      copy = bench::scratchFile("src/copy.wav");
    std::printf("making %d min of 44.1 kHz 16-bit stereo pink noise with sox ...\n", minutes);
    std::fflush(stdout);
    bench::soxSynthStereo(in, minutes * 60, {"pinknoise", "vol", "0.3"});
    const double fileMB = double(QFileInfo(wav).size()) / 1048576.0;

    Editor editor(QStringLiteral("in.wav"));
    FileMemoClass& doc = document();
    if (doc.WavWaveINos != frames)
        throw std::runtime_error("the WAV has the wrong length");

    std::vector<Command> all = commands(frames);
    for (const Command& c : all)
        if (!Keys.contains(c.key))
            throw std::runtime_error(std::string("the key list lacks ") + c.key);
    std::vector<Row> rows;
    for (const Command& c : all)
        if (only.empty() || only.contains(c.key)) {
            rows.emplace_back();
            rows.back().c = &c;
        }

    const double MB = 1048576.0;
    const double limitMB = double(budget) / MB + 64;
    std::printf("\n%d min of stereo (%lld frames, %.1f MB), %d round(s), editor and sox interleaved, medians\n",
                minutes, static_cast<long long>(frames), fileMB, reps);
    std::printf("build: %s, %s, flags: %s\n", SV_BUILD_TYPE[0] ? SV_BUILD_TYPE : "(none)", SV_COMPILER,
                SV_BUILD_FLAGS);
    std::printf("editor: budget %.1f MB (start-up rule on %.1f GB), block %d samples, work folder %s\n",
                double(budget) / MB, double(sys::PhysicalMemoryBytes()) / (1024 * MB),
                WaveBlockMod::Default().BlockSize(), qPrintable(AppTmpDir));
    std::fflush(stdout);

    // The floor: the source copied through the page cache to the disk.
    std::vector<double> copyWall, copyNoSync;
    for (int r = 0; r < reps; ++r) {
        bench::warm(wav);
        copyWall.push_back(runTimed({"dd", "if=" + in, "of=" + copy, "bs=1M", "conv=fsync", "status=none"}).wall);
        QFile::remove(QString::fromStdString(copy));
        bench::warm(wav);
        copyNoSync.push_back(runTimed({"dd", "if=" + in, "of=" + copy, "bs=1M", "status=none"}).wall);
        QFile::remove(QString::fromStdString(copy));
    }
    const double floor = bench::median(copyWall);
    std::printf("copy floor: dd bs=1M conv=fsync %.2f s (without fsync %.2f s)\n\n", floor,
                bench::median(copyNoSync));
    std::printf("%-22s %8s %8s %7s %6s | %8s %7s | %7s %8s | %7s %6s %9s | %s\n", "command", "to bar s", "idle s",
                "cpu s", "tail s", "sox s", "cpu s", "ed/sox", "ed/copy", "RSS0 MB", "HWM MB", "budget+64",
                "sox effects");
    std::fflush(stdout);

    for (int r = 0; r < reps; ++r)
        for (Row& row : rows)
            runRound(*row.c, row, wav, in, out);

    using bench::median;
    for (const Row& row : rows) {
        const double ed = median(row.bar), sx = median(row.soxWall);
        const double hwm = *std::max_element(row.hwm.begin(), row.hwm.end());
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, row.c->indicative ? "~%.2f" : "%.2f", ed / sx);
        std::printf("%-22s %8.2f %8.2f %7.2f %6.2f | %8.2f %7.2f | %7s %8.2f | %7.0f %6.0f %6.0f %2s | %s\n",
                    row.c->name, ed, median(row.wall), median(row.cpu), median(row.tail), sx, median(row.soxCpu),
                    ratio, ed / floor, median(row.rss0), hwm, limitMB, hwm <= limitMB ? "ok" : "!!",
                    soxText(*row.c).c_str());
    }
    for (const Row& row : rows) {
        if (row.alone.empty())
            continue;
        const double inPlace = median(row.cpu) / (2.0 * double(frames)) * 1e9, alone = median(row.alone);
        std::printf("%-22s in place %.1f ns a sample and channel (cpu s over %lld x 2), engine alone %.1f ns "
                    "(%lld samples in memory, one thread): %.2fx\n",
                    row.c->name, inPlace, static_cast<long long>(frames), alone,
                    static_cast<long long>(std::min<int64_t>(frames, AloneSamples)), inPlace / alone);
    }
    std::printf("\n%-22s %8s %8s %8s %7s | %7s %6s %9s\n", "Undo of", "call ms", "to bar s", "idle s", "cpu s",
                "RSS0 MB", "HWM MB", "budget+64");
    for (const Row& row : rows) {
        const double hwm = *std::max_element(row.undoHwm.begin(), row.undoHwm.end());
        std::printf("%-22s %8.1f %8.2f %8.2f %7.2f | %7.0f %6.0f %6.0f %2s\n", row.c->name,
                    1000 * median(row.undoCall), median(row.undoBar), median(row.undoWall), median(row.undoCpu),
                    median(row.undoRss0), hwm, limitMB, hwm <= limitMB ? "ok" : "!!");
    }
    std::printf(
        "\nto bar s: menu call until the call has returned and the progress window is hidden; idle s: menu\n"
        "call to idle (that, and no event, timer or helper thread of the command left); tail s: the part of\n"
        "idle s after the call returned; cpu s: the process's user+sys to idle (sox's from wait4). ed/sox and\n"
        "ed/copy divide to bar s by sox's wall time and by the copy floor. Undo: call ms is the Undo menu call\n"
        "itself on the interface thread (call to return), the rest as above. RSS0: the editor's VmRSS as the\n"
        "command starts; HWM: its VmHWM during the command (reset before it), the highest round; !! marks one\n"
        "above budget + 64 MB.\n"
        "~ marks an indicative ratio, sox doing other work: its rate is a band-limited resampler (the editor\n"
        "interpolates, no anti-alias filter), its reverb another algorithm, its equalizer eight biquads (the\n"
        "editor splits bands with moving averages). sox runs with -D: the editor rounds without dither.\n");
    printTimersWaitedOn();
}

bool parse(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.starts_with("--minutes=")) {
            minutes = std::atoi(a.c_str() + 10);
            if (minutes < 1 || minutes > 405) // a channel holds at most 2^31 - 1 samples
                return false;
        } else if (a.starts_with("--reps=")) {
            reps = std::max(1, std::atoi(a.c_str() + 7));
        } else if (a == "--sync-deletes") {
            syncDeletes = true;
        } else if (a.starts_with("--only=")) {
            for (const QString& k : QString::fromStdString(a.substr(7)).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                if (!Keys.contains(k.trimmed().toStdString()))
                    return false;
                only.insert(k.trimmed().toStdString());
            }
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (!parse(argc, argv)) {
        std::fprintf(stderr,
                     "usage: whole_file_bench [--minutes=N (1..405, default 60)] [--reps=N (default 3)] "
                     "[--only=KEY,...] [--sync-deletes]\nkeys: volume fadein fadeout invert reverse 8bit 48k echo reverb eq\n");
        return 2;
    }
    return runApplication(argc, argv, "whole_file_bench", run);
}
