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

#include "BenchSupport.h"

#include "document/Monks.h"
#include "document/SettingsGlobals.h"
#include "editing/EditCommands.h"
#include "editing/EditingHost.h"
#include "editing/EditingServices.h"
#include "effects/BandEngine.h"
#include "effects/EffectCommands.h"
#include "effects/echo/EchoFrm.h"
#include "effects/equalizer/EqlizFrm.h"
#include "effects/reverb/ReverbFrm.h"
#include "platform/ControlName.h"
#include "platform/Dialogs.h"
#include "platform/PlatformServices.h"
#include "platform/ReplaceFile.h"
#include "platform/System.h"
#include "processing/ProcessingCommands.h"
#include "program/DocumentSlots.h"
#include "program/EditorApplication.h"
#include "program/ProgramEditingHost.h"
#include "program/ProgramServices.h"
#include "program/StartUp.h"
#include "shell/MainWindowHost.h"
#include "shell/MotherFrm.h"
#include "storage/BlockListReader.h"
#include "storage/BlockListWriter.h"
#include "storage/Progress.h"
#include "storage/ProgressFrm.h"
#include "storage/STD1.h"
#include "storage/StorageServices.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

namespace {

using Clock = std::chrono::steady_clock;
using bench::scratchPath;

constexpr int32_t Rate = 44100;
int minutes = 60;
int reps = 3;
bool syncDeletes = false;
std::set<std::string> only;
const std::set<std::string> Keys{"volume", "fadein", "fadeout", "invert", "reverse",
                                 "8bit",   "48k",    "echo",    "reverb", "eq"};

double secondsSince(Clock::time_point t0, Clock::time_point t1)
{
    return std::chrono::duration<double>(t1 - t0).count();
}

double cpuSeconds(const rusage& u)
{
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double selfCpu()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return cpuSeconds(u);
}

double threadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// ---------------------------------------------------------------- memory

// VmHWM back to the present resident size, so the next reading is this command's peak.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (!f.open(QIODevice::WriteOnly) || f.write("5") != 1)
        throw std::runtime_error("cannot reset VmHWM through /proc/self/clear_refs");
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

// ---------------------------------------------------------------- idle

// Counts the events handed out, so a round of the event loop that handled none is seen.
class BenchApplication : public EditorApplication {
public:
    using EditorApplication::EditorApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!ignored.contains(receiver))
            ++events;
        return EditorApplication::notify(receiver, event);
    }
    int64_t events = 0;
    std::set<QObject*> ignored; // the bench's own timers and timers running before a command
};

BenchApplication* app = nullptr;

std::set<QTimer*> activeTimers()
{
    std::set<QTimer*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        for (QTimer* t : w->findChildren<QTimer*>())
            if (t->isActive())
                out.insert(t);
    for (QTimer* t : qApp->findChildren<QTimer*>())
        if (t->isActive())
            out.insert(t);
    return out;
}

std::string threadName(const std::string& tid)
{
    QFile f(QString::fromStdString("/proc/self/task/" + tid + "/comm"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toStdString() : std::string();
}

// Threads started from the main thread by plain std::thread carry its name; Qt's own
// threads are named otherwise.
std::set<std::string> helperThreads()
{
    static const std::string mainName = threadName(std::to_string(::getpid()));
    std::set<std::string> out;
    for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const std::string t = tid.toStdString();
        if (t != std::to_string(::getpid()) && threadName(t) == mainName)
            out.insert(t);
    }
    return out;
}

struct Baseline {
    std::set<QTimer*> timers;
    std::set<std::string> threads;
};

Baseline baseline()
{
    return {activeTimers(), helperThreads()};
}

std::vector<std::string> stillRunning;
std::set<std::string> waitedOn; // timers the idle wait saw running

// Runs the event loop until the editor is idle; returns when it last did anything
// (at least `from`). A timer of the command's that is still running after 20 s with
// nothing else to do is taken for a background one and noted. barGone, when given,
// gets the first moment (at least `from`) the progress window was seen hidden.
Clock::time_point waitIdle(const Baseline& before, Clock::time_point from, Clock::time_point* barGone = nullptr)
{
    auto barShown = [] { return progress::Visible() || ProgressFrm::Instance()->isVisible(); };
    bool barSeenGone = false;
    if (barGone && !barShown()) {
        *barGone = from;
        barSeenGone = true;
    }
    app->ignored.clear();
    for (QTimer* t : before.timers)
        app->ignored.insert(t);
    Clock::time_point last = from;
    const Clock::time_point start = Clock::now();
    for (;;) {
        const int64_t e0 = app->events;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto now = Clock::now();
        if (app->events != e0) {
            last = now;
            if (barGone && !barSeenGone && !barShown()) {
                *barGone = now;
                barSeenGone = true;
            }
            continue;
        }
        bool busy = barShown();
        if (barGone && !barSeenGone && !busy) {
            *barGone = now;
            barSeenGone = true;
        }
        for (const std::string& t : helperThreads())
            if (!before.threads.contains(t))
                busy = true;
        if (busy) {
            last = now;
        } else {
            std::vector<QTimer*> timers;
            for (QTimer* t : activeTimers())
                if (!before.timers.contains(t))
                    timers.push_back(t);
            if (timers.empty())
                return last;
            for (QTimer* t : timers)
                waitedOn.insert(t->objectName().toStdString() + " (" + std::to_string(t->interval()) + " ms)");
            if (secondsSince(last, now) > 20 && secondsSince(start, now) > 20) {
                for (QTimer* t : timers)
                    stillRunning.push_back(t->objectName().toStdString() + " (" + std::to_string(t->interval())
                                           + " ms)");
                return last;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

// ---------------------------------------------------------------- boxes and dialogs

bench::YesAnswers answers;

// Fills the modal dialog of the command as it shows and clicks its OK; polled by a
// timer of the bench's own, stopped once the menu call returns.
QTimer* answerTimer = nullptr;
std::function<bool()> answerStep;
bool answerExpected = false, answered = false;

template <class D>
void answerWith(std::function<void(D&)> fill, std::function<QPushButton*(D&)> ok)
{
    answerExpected = true;
    answered = false;
    answerStep = [fill, ok] {
        auto* d = dynamic_cast<D*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible())
            return false;
        fill(*d);
        ok(*d)->click();
        return true;
    };
    answerTimer->start();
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

MotherFrm* mainWindow = nullptr;
int32_t slot = 0;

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
         [] {
             // No delay variation, so the taps are fixed and sox gets the same five.
             SettingWrite(QStringLiteral("Effects"), QStringLiteral("Echo"), QStringLiteral("0.08,0.06,5,80,0,100"));
             answerWith<EchoFrm>([](EchoFrm&) {}, [](EchoFrm& d) { return d.OkBtn; });
         },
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
         [] {
             answerWith<ReverbFrm>(
                 [](ReverbFrm& d) {
                     d.DurTxt->setText(QStringLiteral("0.3"));
                     d.DensTxt->setText(QStringLiteral("30"));
                 },
                 [](ReverbFrm& d) { return d.OkBtn; });
         },
         [](auto& in, auto& out) { return soxArgs(in, out, {"reverb"}); }},
        {"eq", "Equalizer 8 bands", ControlName("Equalize_Mnu", 0), QStringLiteral("Equalize"), false, true,
         [] {
             QStringList stored{QString::number(EqSteps.size())};
             for (int g : EqSteps)
                 stored << QString::number(g);
             SettingWrite(QStringLiteral("Effects"), QStringLiteral("Equalizer"), stored.join(QLatin1Char(',')));
             answerWith<EqlizFrm>([](EqlizFrm&) {}, [](EqlizFrm& d) { return d.OK_Btn; });
         },
         [](auto& in, auto& out) { return soxArgs(in, out, soxEqualizer()); }, equalizerAlone},
    };
    return all;
}

// ---------------------------------------------------------------- one round

struct EditorRun {
    double wall = 0, cpu = 0, hwmMB = 0, startMB = 0, returnedAfter = 0, barGoneAfter = 0;
};

Baseline settled; // after the document opened: timers and threads that run anyway

void selectWhole()
{
    MonkRecord& r = Monks[size_t(slot)];
    r.SelFrom = 1;
    r.SelTo = r.FileMemo->WavWaveINos;
    r.SelBothChan = true;
    r.SelChan = 1;
}

// The menu item clicked; timed until idle, with the CPU and peak memory of the process.
EditorRun click(const QString& item, const std::function<void()>& prepare)
{
    QAction* a = mainWindow->MenuAction(item);
    if (!a || !a->isEnabled())
        throw std::runtime_error("no enabled menu item " + item.toStdString());
    waitIdle(settled, Clock::now());
    const Baseline before = baseline();
    answers.shown.clear();
    if (prepare)
        prepare();
    resetPeak();
    EditorRun r;
    r.startMB = double(bench::statusKb("VmRSS:")) / 1024.0;
    const double cpu0 = selfCpu();
    const auto t0 = Clock::now();
    a->trigger();
    const auto returned = Clock::now();
    answerTimer->stop();
    Clock::time_point barGone = returned;
    const auto idle = waitIdle(before, returned, &barGone);
    r.cpu = selfCpu() - cpu0;
    r.wall = secondsSince(t0, idle);
    r.returnedAfter = secondsSince(t0, returned);
    r.barGoneAfter = secondsSince(t0, barGone);
    // The kernel's RSS counters lag by a few pages per thread: the peak is at least the start.
    r.hwmMB = std::max(double(bench::statusKb("VmHWM:")) / 1024.0, r.startMB);
    return r;
}

struct Row {
    const Command* c = nullptr;
    std::vector<double> wall, bar, cpu, hwm, rss0, soxWall, soxCpu, undoWall, undoBar, undoCall, undoCpu, undoHwm,
        undoRss0, tail, alone;
};

void runRound(const Command& c, Row& row, const QString& wav, const std::string& in, const std::string& out)
{
    FileMemoClass& doc = *Monks[size_t(slot)].FileMemo;
    const int32_t frames = doc.WavWaveINos;
    const int32_t bits = doc.WavFmtBits, rate = doc.WavFmtFreq;
    const int32_t undoBefore = doc.UndoCount();

    selectWhole();
    bench::warm(wav);
    answerStep = nullptr;
    answerExpected = false;
    const EditorRun e = click(c.action, c.prepare);
    if (answerExpected && !answered)
        throw std::runtime_error(std::string(c.name) + ": its dialog was not answered");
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

    const EditorRun u = click(ControlName("Undo_Mnu", 1), nullptr);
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
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratchPath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratchPath(QStringLiteral("data"))));
    bench::needSox();
    if (!bench::haveProgram("dd"))
        throw std::runtime_error("dd is needed");

    // The editor's start-up steps that decide its working conditions, on a fresh
    // configuration: settings, a work folder of its own, the budget from the physical memory.
    StartUpSettingsRead();
    ShowNewUserGuide = false;
    UndoOptionON = true;
    TempRootDir = scratchPath(QStringLiteral("work"));
    AppTmpDir = WorkFolderCreate();
    WaveBlockMod::Default().SetWorkDir(AppTmpDir);
    WaveBlockMod::Default().SetBackgroundDeletes(!syncDeletes);
    ReplaceFile::SetNoteFolder(AppTmpDir);
    MemorySizeSetup();
    ProgressFrm::Install();
    const int64_t budget = WaveBlockMod::Default().MemorySizeToUse();

    const int64_t frames = int64_t(minutes) * 60 * Rate;
    const QString wav = scratchPath(QStringLiteral("src/in.wav"));
    const std::string in = QFile::encodeName(wav).toStdString(), out = bench::scratchFile("out/out.wav"),
                      copy = bench::scratchFile("src/copy.wav");
    std::printf("making %d min of 44.1 kHz 16-bit stereo pink noise with sox ...\n", minutes);
    std::fflush(stdout);
    bench::soxSynthStereo(in, minutes * 60, {"pinknoise", "vol", "0.3"});
    const double fileMB = double(QFileInfo(wav).size()) / 1048576.0;

    MotherFrm main;
    mainWindow = &main;
    program::Services().mainWindow = &main;
    main.Load();
    editing::Services().host = &ProgramEditingHost::Instance();
    InstallEditingCommands(main);
    InstallEffectCommands(main);
    InstallProcessingCommands(main);
    InstallTimeCommandsB(main);
    main.show();
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&timer] {
        if (answerStep && answerStep()) {
            answered = true;
            answerStep = nullptr;
            timer.stop();
        }
    });
    answerTimer = &timer;

    // Closed on the way out, a failure included: the windows must go before main.
    struct Close {
        ~Close()
        {
            answerTimer = nullptr;
            if (slot > 0 && MonkInUse(slot)) {
                Monks[size_t(slot)].FileMemo->DataChanged = false;
                DocumentWindowClose(slot);
            }
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            editing::Services().host = nullptr;
            program::Services().mainWindow = nullptr;
        }
    } close;
    slot = WindowNewFile(0);
    if (!WindowOpenFile(scratchPath(QStringLiteral("src")), QStringLiteral("in.wav"), slot))
        throw std::runtime_error("the WAV could not be opened");
    ActiveMonkNo = slot;
    DocumentWindowActivate(slot);
    FileMemoClass& doc = *Monks[size_t(slot)].FileMemo;
    for (const auto* list : {&doc.BlocksL(), &doc.BlocksR()})
        for (int32_t b : *list)
            if (doc.Store().Block(b).Type != BlkOrg)
                throw std::runtime_error("the WAV was not opened in place");
    if (doc.WavWaveINos != frames)
        throw std::runtime_error("the WAV has the wrong length");
    waitIdle({{}, helperThreads()}, Clock::now());
    stillRunning.clear();
    waitedOn.clear();
    settled = baseline();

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
    if (!waitedOn.empty()) {
        std::printf("the idle wait waited for these timers:");
        for (const std::string& t : waitedOn)
            std::printf(" %s", t.c_str());
        std::printf("\n");
    }
    if (!stillRunning.empty()) {
        std::printf("timers still running 20 s after a command, taken for background ones:");
        for (const std::string& t : stillRunning)
            std::printf(" %s", t.c_str());
        std::printf("\n");
    }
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
    bench::preferOffscreen();
    BenchApplication a(argc, argv);
    app = &a;
    platform::Services().dialogs = &answers;
    const int rc = bench::runReported("whole_file_bench", run);
    platform::Services().dialogs = nullptr;
    return rc;
}
