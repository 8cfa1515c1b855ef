// The time-domain menu commands as whole clicks on a document window (offscreen
// platform), each dialog answered by a script, beside sox making the same effect file
// to file. Each command runs in a child process of its own so its peak RSS (VmHWM) is
// its own. Run by hand, never from ctest:
//
//   ./build/bin/time_commands_bench [--runs N] [--budget=SIZE]
//
// Part one: Modulate 200 Hz on ten minutes of 44.1 kHz 16-bit stereo read in place,
// beside `sox tremolo 200 100`, N interleaved rounds. Part two: one round each of
// Echo (5 repeats), Reverb 0.3 s / 30 %, Change Speed 150 %, Delete Silence and
// Modulate on an hour of stereo read in place with the editor's budget: OK to the
// progress window hidden, peak RSS against budget + 64 MB, and Undo's time with the
// preads it made. Needs about 2.5 GB free under $TMPDIR (else /tmp), deleted at exit.

#include "BenchSupport.h"
#include "editing/EditingServices.h"
#include "platform/PlatformServices.h"
#include "program/ProgramServices.h"

#include "effects/silence_delete/DelSilenFrm.h"
#include "effects/echo/EchoFrm.h"
#include "effects/modulate/EntFrqFrm.h"
#include "effects/stretch/EntStrchFrm.h"
#include "effects/reverb/ReverbFrm.h"
#include "effects/EffectCommands.h"
#include "document/Monks.h"
#include "document/SettingsGlobals.h"
#include "editing/EditCommands.h"
#include "editor_window/WaveEditor_Frm.h"
#include "platform/ControlName.h"
#include "platform/Dialogs.h"
#include "program/DocumentSlots.h"
#include "program/ProgramEditingHost.h"
#include "shell/MotherFrm.h"
#include "storage/Progress.h"
#include "storage/STD1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "PreadCounter.h"

using bench::preadCalls;

namespace {

using bench::scratchPath;
using Clock = std::chrono::steady_clock;

int runs = 3;
// Any value not above 0 means no override: child() then asks bench::editorBudget(), and runChild()
// passes a budget on only when it is positive.
int64_t budget = -1;

// Boxes are not expected: each is noted and gets its default answer.
using Answers = bench::NotedAnswers;

// child() resets this to the clock's zero point before it triggers the menu item. If it is still
// zero afterwards, the scripted dialog never appeared and there is no start time to measure from.
Clock::time_point okAt;

// Fills the next modal dialog of type D as it shows, notes the time and clicks OK.
template <class D>
void answer(std::function<void(D&)> fill)
{
    // The function sits behind a shared pointer because it has to schedule itself again from its
    // own timer callback.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [poll, fill] {
        // A modal widget of another type fails the cast, so polling simply goes on until a D is
        // active and visible.
        if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget()); d && d->isVisible()) {
            fill(*d);
            // Stamped after the fields are filled and just before the click, so the measured time
            // leaves out the script's typing.
            okAt = Clock::now();
            d->template findChild<QPushButton*>(QStringLiteral("OkBtn"))->click();
            *poll = nullptr;
            // The closure holds a shared pointer to its own holder, and clearing the holder just
            // before this return breaks that cycle. The running closure may be the one destroyed
            // there, so nothing captured may be used from here on.
            return;
        }
        QTimer::singleShot(2, qApp, [poll] {
            if (*poll)
                (*poll)();
        });
    };
    // Queued before the menu item is triggered. The caller is then blocked inside trigger(), and
    // the timers fire from the dialog's own event loop.
    QTimer::singleShot(0, qApp, *poll);
}

// The menu item and its scripted dialog for a command name.
QString script(const std::string& name)
{
    if (name == "Modulate") {
        answer<EntFrqFrm>([](EntFrqFrm& d) {
            // 200 matches the speed given to sox's tremolo, so both sides modulate at the same
            // rate.
            d.EnterFrqTxt[1]->setText(QStringLiteral("200"));
            d.UseTwoChk->setChecked(false);
        });
        return QStringLiteral("Modulate_Mnu");
    }
    if (name == "Change Speed") {
        answer<EntStrchFrm>([](EntStrchFrm& d) {
            d.UseTwoChk->setChecked(false);
            d.MoveAudioChk->setChecked(false);
            // 150 % here corresponds to `speed 1.5` in soxEffect(); change the two together.
            d.EnterValTxt[1]->setText(QStringLiteral("150"));
        });
        return QStringLiteral("Stretch_Mnu(1)");
    }
    if (name == "Delete Silence") {
        answer<DelSilenFrm>([](DelSilenFrm& d) {
            d.DetStylOpn[1]->setChecked(true);
            d.VolTxt->setText(QStringLiteral("1"));
            d.DurTxt->setText(QStringLiteral("0.5"));
            d.BalDurTxt->setText(QStringLiteral("0.1"));
            d.BalPerTxt->setText(QStringLiteral("30"));
            d.BalMinDurTxt->setText(QStringLiteral("0"));
            d.BalMaxDurTxt->setText(QStringLiteral("100"));
        });
        return QStringLiteral("DeleteSilence_Mnu");
    }
    if (name == "Echo") {
        // No delay variation, so sox gets the same five taps.
        SettingWrite(QStringLiteral("Effects"), QStringLiteral("Echo"), QStringLiteral("0.08,0.06,5,80,0,100"));
        // Nothing is typed here: the echo values come from the setting written above, which has to
        // be in place before the dialog opens.
        answer<EchoFrm>([](EchoFrm&) {});
        return QStringLiteral("Echo_Mnu");
    }
    if (name == "Reverb") {
        answer<ReverbFrm>([](ReverbFrm& d) {
            d.DurTxt->setText(QStringLiteral("0.3"));
            d.DensTxt->setText(QStringLiteral("30"));
        });
        return QStringLiteral("Reverb_Mnu");
    }
    throw std::runtime_error("no command " + name);
}

// One command on the whole WAV in a fresh main window; prints its figures on one line.
int child(const std::string& name, const QString& wav, const QString& work)
{
    // A local object that the platform services point to until the end of this function, where the
    // pointer is cleared again.
    Answers answers;
    platform::Services().dialogs = &answers;
    AppTmpDir = work;
    TempRootDir = work;
    WaveBlockMod::Default().SetWorkDir(AppTmpDir);
    // The store gets its folder and budget before any document is opened. The budget is read back
    // from it later for the RESULT line.
    WaveBlockMod::Default().SetMemorySizeToUse(budget > 0 ? budget : bench::editorBudget());
    // Undo has to be on: the run fails below if the command leaves no undo step, and Undo is timed
    // as well.
    UndoOptionON = true;
    ShowNewUserGuide = false;

    MotherFrm main;
    program::Services().mainWindow = &main;
    main.Load();
    editing::Services().host = &ProgramEditingHost::Instance();
    InstallEditingCommands(main);
    InstallTimeCommandsA(main);
    InstallTimeCommandsB(main);
    main.resize(1600, 900);
    main.show();

    const int32_t slot = WindowNewFile(0);
    const QFileInfo fi(wav);
    if (!WindowOpenFile(fi.absolutePath(), fi.fileName(), slot))
        throw std::runtime_error("the WAV could not be opened");
    ActiveMonkNo = slot;
    DocumentWindowActivate(slot);
    QCoreApplication::processEvents();
    FileMemoClass& doc = *Monks[size_t(slot)].FileMemo;
    // Both channels are checked, since a single block that is not BlkOrg would mean the figures no
    // longer describe a file read in place.
    for (const auto* list : {&doc.BlocksL(), &doc.BlocksR()})
        for (int32_t b : *list)
            if (doc.Store().Block(b).Type != BlkOrg)
                throw std::runtime_error("the WAV was not read in place");
    const int32_t frames = doc.WavWaveINos;
    MonkRecord& r = Monks[size_t(slot)];
    // Positions count from 1 and include the end, so ten minutes at 44100 Hz is selected as 1 to
    // 26460000.
    r.SelFrom = 1;
    r.SelTo = frames;
    r.SelBothChan = true;
    r.SelChan = 1;
    bench::warm(wav);

    // VmHWM is a high-water mark, so the later reading also contains whatever the window and the
    // open needed. This earlier value lets the report show how much was already reached.
    const int64_t hwmBefore = bench::statusKb("VmHWM:");
    // The script must be set up before the trigger, which does not return until the dialog has
    // been answered.
    const QString action = script(name);
    okAt = {};
    main.MenuAction(action)->trigger();
    // Taken before the checks below, so their cost stays out of the command's time.
    const auto done = Clock::now();
    if (okAt == Clock::time_point{})
        throw std::runtime_error(name + ": the dialog was not answered");
    // The reported time is labelled as ending with the progress window hidden, so a window still
    // showing makes the figure meaningless.
    if (progress::Visible())
        throw std::runtime_error(name + ": the progress window is still shown");
    if (!answers.shown.isEmpty())
        throw std::runtime_error(name + " showed " + answers.shown.back().toStdString());
    if (doc.UndoNameNewest().isEmpty())
        throw std::runtime_error(name + " left no undo step");
    const double okMs = std::chrono::duration<double, std::milli>(done - okAt).count();
    const int64_t hwm = bench::statusKb("VmHWM:");
    const int32_t after = doc.WavWaveINos;

    // The counter runs on for the whole process, so each figure is a difference between two
    // readings around the step.
    const int64_t preads = preadCalls.load();
    const double undoMs = 1000 * bench::wallSeconds([&] { main.MenuAction(ControlName("Undo_Mnu", 1))->trigger(); });
    const int64_t undoPreads = preadCalls.load() - preads;
    if (doc.WavWaveINos != frames)
        throw std::runtime_error(name + ": Undo did not give the length back");
    // A redraw alone, to tell Undo's own reads from the wave view's.
    const int64_t drawStart = preadCalls.load();
    const double drawMs = 1000 * bench::wallSeconds([&] {
        Monks[size_t(slot)].EditorFrm->Refresh_Wave_View();
        QCoreApplication::processEvents();
    });
    const int64_t drawPreads = preadCalls.load() - drawStart;

    // The ten values and their order must match the sscanf in runChild(), which rejects the line
    // unless all ten convert. Times are in milliseconds, the two VmHWM values in kB and the budget
    // in bytes.
    std::printf("RESULT %.3f %lld %lld %.3f %lld %lld %d %d %.3f %lld\n", okMs, static_cast<long long>(hwmBefore),
                static_cast<long long>(hwm), undoMs, static_cast<long long>(undoPreads),
                static_cast<long long>(doc.Store().MemorySizeToUse()), frames, after, drawMs,
                static_cast<long long>(drawPreads));
    std::fflush(stdout);
    doc.DataChanged = false;
    DocumentWindowClose(slot);
    // No event loop runs at this level, so deferred deletions are delivered by hand while the main
    // window and the services still exist.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The main window and the answers object are locals about to be destroyed, so the services
    // must not keep pointing to them.
    editing::Services().host = nullptr;
    program::Services().mainWindow = nullptr;
    platform::Services().dialogs = nullptr;
    return 0;
}

// ---------------------------------------------------------------- the parent

std::string self;

std::string path(const char* name) { return QFile::encodeName(scratchPath(QLatin1String(name))).toStdString(); }

// One child's RESULT line after parsing. The members are grouped by type, not in the order they
// are printed, so the sscanf arguments set the mapping.
struct Ours {
    double okMs = 0, undoMs = 0;
    long long hwmBeforeKb = 0, hwmKb = 0, undoPreads = 0, budget = 0;
    int frames = 0, after = 0;
    double drawMs = 0;
    long long drawPreads = 0;
};

Ours runChild(const std::string& name, const std::string& wav)
{
    // Each child starts with an empty work folder, so no block files of an earlier command take up
    // space or get in its way.
    QDir(scratchPath(QStringLiteral("work"))).removeRecursively();
    QDir().mkpath(scratchPath(QStringLiteral("work")));
    // main() recognises a child by exactly four arguments left after the options. The budget can
    // follow them because it is taken out first.
    std::vector<std::string> args{self, "--child", name, wav, path("work")};
    if (budget > 0)
        args.push_back("--budget=" + std::to_string(budget));
    std::string out;
    if (bench::runProgram(args, &out) != 0)
        throw std::runtime_error(name + ": the child failed");
    // The marker is searched for anywhere in the output, so other lines printed by the child
    // before it do no harm.
    const size_t at = out.find("RESULT ");
    Ours o;
    if (at == std::string::npos
        || std::sscanf(out.c_str() + at, "RESULT %lf %lld %lld %lf %lld %lld %d %d %lf %lld", &o.okMs, &o.hwmBeforeKb,
                       &o.hwmKb, &o.undoMs, &o.undoPreads, &o.budget, &o.frames, &o.after, &o.drawMs, &o.drawPreads)
               != 10)
        throw std::runtime_error(name + ": no figures from the child: " + out);
    return o;
}

// Takes the input, output and effect, and puts the program and its common options in front. -D
// turns dither off and -R keeps sox's random numbers the same from run to run.
double soxMs(std::vector<std::string> args)
{
    args.insert(args.begin(), {"sox", "-D", "-R"});
    const double s = bench::wallSeconds([&] {
        if (bench::runQuiet(args) != 0)
            throw std::runtime_error("sox failed: " + args.back());
    });
    // Deleted outside the timed part. The name is fixed, so callers must send sox's output to
    // out.wav.
    QFile::remove(scratchPath(QStringLiteral("out.wav")));
    return 1000 * s;
}

// Works on a copy, so the caller keeps its run order. The list must not be empty; an even count
// gives the upper middle value, so 1, 2, 3, 4 yields 3.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::vector<std::string> soxEffect(const std::string& name)
{
    if (name == "Modulate")
        return {"tremolo", "200", "100"};
    if (name == "Change Speed")
        return {"speed", "1.5"};
    if (name == "Delete Silence")
        return {"silence", "-l", "1", "0.1", "1%", "-1", "0.5", "1%"};
    if (name == "Reverb")
        return {"reverb"};
    // Any name not handled above gets the echo. Tap k lies at 80 + 60(k - 1) ms with gain 0.8 to
    // the power k: the first is 80 ms at 0.8, the fifth 320 ms at about 0.328. This mirrors the
    // setting written in script().
    std::vector<std::string> e{"echo", "1", "1"};
    double g = 1;
    for (int k = 1; k <= 5; ++k) {
        g *= 0.8;
        e.push_back(std::to_string(80 + 60 * (k - 1)));
        e.push_back(std::to_string(g));
    }
    return e;
}

// Builds one minute as 59 s of sound and 1 s of padding, then repeats it. 600 seconds gives 9
// repeats after the first pass, ten minutes in all, so the length should be a whole number of
// minutes.
void makeWav(const std::string& out, int seconds)
{
    // Pink noise under two tones, with a second of silence every minute for Delete Silence.
    bench::soxSynthStereo(out, seconds, {"pinknoise", "sine", "440", "sine", "661", "vol", "0.4", "trim", "0", "59",
                                         "pad", "0", "1", "repeat", std::to_string(seconds / 60 - 1)});
}

int parent()
{
    const QString root = bench::makeScratch("time_commands_bench", {"work", "config", "data"});
    // The children inherit these variables, so their settings and data go to the scratch folder
    // instead of the user's own.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratchPath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratchPath(QStringLiteral("data"))));
    bench::needSox();
    const std::string ten = path("ten.wav"), hour = path("hour.wav");
    std::printf("sox writing 10 min and 60 min of 44.1 kHz 16-bit stereo under %s ...\n", qPrintable(root));
    std::fflush(stdout);
    makeWav(ten, 600);
    makeWav(hour, 3600);

    std::vector<double> ours, theirs;
    // Editor and sox take turns within each round, so a slow spell of the machine tends to touch
    // both sides.
    for (int i = 0; i < runs; ++i) {
        bench::warm(QString::fromStdString(ten));
        ours.push_back(runChild("Modulate", ten).okMs);
        theirs.push_back(soxMs({ten, path("out.wav"), "tremolo", "200", "100"}));
    }
    std::printf("\n10 min stereo, %d interleaved rounds, medians: Modulate 200 Hz (OK to progress hidden) %.0f ms, "
                "sox tremolo 200 100 %.0f ms, ours/sox %.2f\n",
                runs, median(ours), median(theirs), median(ours) / median(theirs));

    std::printf("\n60 min stereo (%.0f MiB), one round each:\n", double(QFileInfo(QString::fromStdString(hour)).size()) / 1048576.0);
    std::printf("%-15s %10s %10s %8s %10s %10s %10s %7s %8s %7s %8s %7s %s\n", "command", "OK>hidden", "sox",
                "ours/sox", "HWM0 MiB", "VmHWM MiB", "budget+64", "HWM<=?", "Undo ms", "preads", "draw ms", "preads",
                "frames>after");
    for (const char* name : {"Echo", "Reverb", "Change Speed", "Delete Silence", "Modulate"}) {
        // Warmed again for each command, because the previous one may have pushed the source out
        // of the page cache.
        bench::warm(QString::fromStdString(hour));
        const Ours o = runChild(name, hour);
        std::vector<std::string> args{hour, path("out.wav")};
        for (const std::string& e : soxEffect(name))
            args.push_back(e);
        const double s = soxMs(args);
        // Both sides of the comparison are in MiB: the budget comes in bytes, VmHWM in kB. A
        // budget of 1 GiB gives a limit of 1088. Going over it prints NO but does not stop the
        // run.
        const double limitMiB = double(o.budget) / 1048576.0 + 64;
        const double hwmMiB = double(o.hwmKb) / 1024.0;
        std::printf("%-15s %8.0fms %8.0fms %8.2f %10.1f %10.1f %10.1f %7s %8.2f %7lld %8.2f %7lld %d>%d\n", name,
                    o.okMs, s, o.okMs / s, double(o.hwmBeforeKb) / 1024.0, hwmMiB, limitMiB,
                    hwmMiB <= limitMiB ? "yes" : "NO", o.undoMs, o.undoPreads, o.drawMs, o.drawPreads, o.frames,
                    o.after);
        std::fflush(stdout);
    }
    std::printf("\nHWM0: the child's VmHWM before the command (window and open); VmHWM after it; budget is the\n"
                "store's. Undo includes its redraw; draw: a redraw alone afterwards, with its preads.\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    self = argv[0];
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        // Options are picked out wherever they stand. A --runs without a value falls through to
        // the rest and leads to the usage text, while a value that is not a number counts as 1
        // run.
        if (const int64_t b = bench::budgetArg(argv[i]); b > 0)
            budget = b;
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            rest.push_back(argv[i]);
    }
    const bool isChild = rest.size() == 4 && rest[0] == "--child";
    if (!isChild && !rest.empty()) {
        std::fprintf(stderr, "usage: %s [--runs N] [--budget=SIZE]\n", argv[0]);
        return 2;
    }
    // Must be set before QApplication is built, which reads it. A platform already chosen in the
    // environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rc = 0;
    // Failures are caught here, so the parent still reaches the scratch removal below and both
    // kinds of process report an exit code of 1.
    try {
        rc = isChild ? child(rest[1], QString::fromStdString(rest[2]), QString::fromStdString(rest[3])) : parent();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "time_commands_bench: %s\n", e.what());
        rc = 1;
    }
    // A child works inside the parent's scratch folder, and the parent still needs the WAV files
    // there for later commands.
    if (!isChild)
        bench::removeScratch();
    return rc;
}
