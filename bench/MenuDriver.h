// One editor process set up by the program's own start-up steps (settings, memory
// budget and so block size, work folder, progress window, command frame; offscreen
// platform) with a long WAV opened in place, driven by menu clicks as a user would:
// each click's dialog answered, each command waited on until the editor is idle (no
// event left to handle, no timer the command started still running, no helper
// thread it started still alive), with its CPU time and peak memory. Shared by the
// benchmarks that run whole-file commands as the menu does.

#pragma once

#include "BenchSupport.h"

#include "document/Monks.h"
#include "document/SettingsGlobals.h"
#include "editing/EditCommands.h"
#include "editing/EditingServices.h"
#include "effects/EffectCommands.h"
#include "effects/echo/EchoFrm.h"
#include "effects/equalizer/EqlizFrm.h"
#include "effects/reverb/ReverbFrm.h"
#include "platform/PlatformServices.h"
#include "platform/ReplaceFile.h"
#include "processing/ProcessingCommands.h"
#include "program/DocumentSlots.h"
#include "program/EditorApplication.h"
#include "program/ProgramEditingHost.h"
#include "program/ProgramServices.h"
#include "program/StartUp.h"
#include "shell/MainWindowHost.h"
#include "shell/MotherFrm.h"
#include "storage/Progress.h"
#include "storage/ProgressFrm.h"
#include "storage/STD1.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace bench::menu {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point t0, Clock::time_point t1)
{
    return std::chrono::duration<double>(t1 - t0).count();
}

inline double cpuSeconds(const rusage& u)
{
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline double selfCpu()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return cpuSeconds(u);
}

// ---------------------------------------------------------------- memory

// VmHWM back to the present resident size, so the next reading is the peak from here.
inline void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (!f.open(QIODevice::WriteOnly) || f.write("5") != 1)
        throw std::runtime_error("cannot reset VmHWM through /proc/self/clear_refs");
}

inline double rssMB() { return double(statusKb("VmRSS:")) / 1024.0; }
inline double hwmMB() { return double(statusKb("VmHWM:")) / 1024.0; }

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

inline BenchApplication* app = nullptr;

inline std::set<QTimer*> activeTimers()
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

inline std::string threadName(const std::string& tid)
{
    QFile f(QString::fromStdString("/proc/self/task/" + tid + "/comm"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toStdString() : std::string();
}

// Threads started from the main thread by plain std::thread carry its name; Qt's own
// threads are named otherwise.
inline std::set<std::string> helperThreads()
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

inline Baseline baseline() { return {activeTimers(), helperThreads()}; }

inline std::vector<std::string> stillRunning;
inline std::set<std::string> waitedOn; // timers the idle wait saw running

// Runs the event loop until the editor is idle; returns when it last did anything
// (at least `from`). A timer of the command's that is still running after 20 s with
// nothing else to do is taken for a background one and noted. barGone, when given,
// gets the first moment (at least `from`) the progress window was seen hidden.
inline Clock::time_point waitIdle(const Baseline& before, Clock::time_point from,
                                  Clock::time_point* barGone = nullptr)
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

// The timers the idle waits met, when there were any.
inline void printTimersWaitedOn()
{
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

// ---------------------------------------------------------------- boxes and dialogs

inline YesAnswers answers;

// Fills the modal dialog of the command as it shows and clicks its OK; polled by a
// timer of the bench's own, stopped once the menu call returns.
inline QTimer* answerTimer = nullptr;
inline std::function<bool()> answerStep;
inline bool answerExpected = false, answered = false;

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

// The dialogs of the effects a whole-file run clicks, answered with fixed settings.
// Echo: no delay variation, so the taps are fixed (five, 80 ms apart from 80 ms, each
// at 80 % of the one before).
inline void prepareEcho()
{
    SettingWrite(QStringLiteral("Effects"), QStringLiteral("Echo"), QStringLiteral("0.08,0.06,5,80,0,100"));
    answerWith<EchoFrm>([](EchoFrm&) {}, [](EchoFrm& d) { return d.OkBtn; });
}

// Reverb of 0.3 s at 30 % density.
inline void prepareReverb()
{
    answerWith<ReverbFrm>(
        [](ReverbFrm& d) {
            d.DurTxt->setText(QStringLiteral("0.3"));
            d.DensTxt->setText(QStringLiteral("30"));
        },
        [](ReverbFrm& d) { return d.OkBtn; });
}

// The equaliser with one step per band.
inline void prepareEqualizer(const std::vector<int>& steps)
{
    QStringList stored{QString::number(steps.size())};
    for (int g : steps)
        stored << QString::number(g);
    SettingWrite(QStringLiteral("Effects"), QStringLiteral("Equalizer"), stored.join(QLatin1Char(',')));
    answerWith<EqlizFrm>([](EqlizFrm&) {}, [](EqlizFrm& d) { return d.OK_Btn; });
}

// ---------------------------------------------------------------- the editor

inline MotherFrm* mainWindow = nullptr;
inline int32_t slot = 0;
inline Baseline settled; // after the document opened: timers and threads that run anyway

inline FileMemoClass& document() { return *Monks[size_t(slot)].FileMemo; }

inline void selectWhole()
{
    MonkRecord& r = Monks[size_t(slot)];
    r.SelFrom = 1;
    r.SelTo = r.FileMemo->WavWaveINos;
    r.SelBothChan = true;
    r.SelChan = 1;
}

// The editor's start-up steps that decide its working conditions, on a fresh
// configuration in the scratch folder (made with config, data and work
// subfolders): settings, a work folder of its own, the budget from the physical
// memory. Returns the budget.
inline int64_t startUpSteps(bool backgroundDeletes)
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratchPath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratchPath(QStringLiteral("data"))));
    StartUpSettingsRead();
    ShowNewUserGuide = false;
    UndoOptionON = true;
    TempRootDir = scratchPath(QStringLiteral("work"));
    AppTmpDir = WorkFolderCreate();
    WaveBlockMod::Default().SetWorkDir(AppTmpDir);
    WaveBlockMod::Default().SetBackgroundDeletes(backgroundDeletes);
    ReplaceFile::SetNoteFolder(AppTmpDir);
    MemorySizeSetup();
    ProgressFrm::Install();
    return WaveBlockMod::Default().MemorySizeToUse();
}

// The main window with the whole-file commands wired, and the scratch folder's
// src/<name> opened in place in the active document window; closed again, without
// asking, when it goes.
class Editor {
public:
    explicit Editor(const QString& name)
    {
        mainWindow = &main_;
        program::Services().mainWindow = &main_;
        main_.Load();
        editing::Services().host = &ProgramEditingHost::Instance();
        InstallEditingCommands(main_);
        InstallEffectCommands(main_);
        InstallProcessingCommands(main_);
        InstallTimeCommandsB(main_);
        main_.show();
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (answerStep && answerStep()) {
                answered = true;
                answerStep = nullptr;
                timer_.stop();
            }
        });
        answerTimer = &timer_;
        slot = WindowNewFile(0);
        if (!WindowOpenFile(scratchPath(QStringLiteral("src")), name, slot))
            throw std::runtime_error("the WAV could not be opened");
        ActiveMonkNo = slot;
        DocumentWindowActivate(slot);
        FileMemoClass& doc = document();
        for (const auto* list : {&doc.BlocksL(), &doc.BlocksR()})
            for (int32_t b : *list)
                if (doc.Store().Block(b).Type != BlkOrg)
                    throw std::runtime_error("the WAV was not opened in place");
        waitIdle({{}, helperThreads()}, Clock::now());
        stillRunning.clear();
        waitedOn.clear();
        settled = baseline();
    }
    ~Editor()
    {
        answerTimer = nullptr;
        if (slot > 0 && MonkInUse(slot)) {
            Monks[size_t(slot)].FileMemo->DataChanged = false;
            DocumentWindowClose(slot);
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        editing::Services().host = nullptr;
        program::Services().mainWindow = nullptr;
        mainWindow = nullptr;
    }
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

private:
    MotherFrm main_;
    QTimer timer_;
};

// ---------------------------------------------------------------- a click

struct ClickRun {
    double wall = 0, cpu = 0, hwmMB = 0, startMB = 0, returnedAfter = 0, barGoneAfter = 0;
};

// The menu item clicked; timed until idle, with the CPU and the peak memory of the
// process during it (VmHWM reset before it when resetHwm, else the run's peak so far).
inline ClickRun click(const QString& item, const std::function<void()>& prepare, bool resetHwm = true)
{
    QAction* a = mainWindow->MenuAction(item);
    if (!a || !a->isEnabled())
        throw std::runtime_error("no enabled menu item " + item.toStdString());
    waitIdle(settled, Clock::now());
    const Baseline before = baseline();
    answers.shown.clear();
    answerStep = nullptr;
    answerExpected = false;
    if (prepare)
        prepare();
    if (resetHwm)
        resetPeak();
    ClickRun r;
    r.startMB = rssMB();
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
    r.hwmMB = std::max(hwmMB(), r.startMB);
    if (answerExpected && !answered)
        throw std::runtime_error(item.toStdString() + ": its dialog was not answered");
    return r;
}

// The application a menu-driven bench runs in, with the bench's answers to boxes.
inline int runApplication(int argc, char** argv, const char* name, const std::function<void()>& run)
{
    preferOffscreen();
    BenchApplication a(argc, argv);
    app = &a;
    platform::Services().dialogs = &answers;
    const int rc = runReported(name, run);
    platform::Services().dialogs = nullptr;
    app = nullptr;
    return rc;
}

} // namespace bench::menu
