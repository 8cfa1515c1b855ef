// The Format, Channel Mix, Change Size and Generate commands as menu clicks on an
// hour of 44.1 kHz 16-bit stereo pink noise made by sox and opened in place under
// the editor's budget (offscreen platform). Each command runs in a child process of
// its own, so its peak resident rise and the bytes it writes are its own; the
// boxes and dialogs are answered by the bench. The whole-file commands are timed
// beside sox doing the like on the same file in the same run: Channel Mix Average
// beside `remix 1v0.5,2v0.5 1v0.5,2v0.5`, 8 bits beside `-b 8`, 48000 Hz beside
// `rate 48k`, Sine over the whole range beside `synth sine`. The block-only
// commands and the Undo of every command are timed too. One round each. Run by hand:
//
//   ./build/bin/format_bench [--seconds S] [--budget=SIZE]
//
// Needs about 5 x S x 176 kB free under $TMPDIR, deleted at exit.

#include "BenchProgram.h"
#include "BenchSupport.h"
#include "editing/EditingServices.h"
#include "platform/PlatformServices.h"
#include "program/ProgramServices.h"

#include "editing/EditCommands.h"
#include "editor_window/EntDurFrm.h"
#include "processing/FormatCommands.h"
#include "processing/FormatDialogs.h"
#include "processing/ProcessingCommands.h"
#include "program/ProgramEditingHost.h"
#include "shell/MotherFrm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Frames per second. An hour is 158,760,000 frames, which fits the int32_t positions used for
// selections.
constexpr int32_t Rate = 44100;
int seconds = 3600;
// In bytes; 0 means no --budget was given, and both parent and child then fall back to
// bench::editorBudget().
int64_t budget = 0;

// Runs steps on the modal dialog of type D as soon as it shows.
template <class D>
void onModal(std::function<void(D*)> steps)
{
    // Call this before the action that opens the dialog: a modal dialog blocks its opener, and the
    // zero timer fires inside the dialog's own event loop. While no D is the active modal widget
    // the steps are queued again, so they wait through several turns of the loop.
    QTimer::singleShot(0, qApp, [steps] {
        auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!d) {
            onModal<D>(steps);
            return;
        }
        steps(d);
    });
}

// Queues the answer to the next EntDurFrm, so it goes before the trigger. The sign of n is typed
// as well: Move Back enters a negative distance.
void typeSamples(int64_t n)
{
    onModal<EntDurFrm>([n](EntDurFrm* d) {
        d->EnterSmpTxt->setText(QString::number(n));
        d->OkBtn->click();
    });
}

// Sets the peak resident size back to the present one.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    // VmHWM only ever grows until this reset. If the file can't be opened, the peak still covers
    // program start and opening the WAV, and the rise comes out larger.
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Adds up file lengths, hidden files and subfolders included. These are lengths, not disk blocks,
// so a sparse file counts in full.
int64_t folderBytes(const QString& dir)
{
    int64_t n = 0;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        n += QFileInfo(it.next()).size();
    return n;
}

// One row of the table. The name is also the key: the parent passes it to the child, which looks
// the command up by it, and soxArgs is searched with it.
struct Command {
    const char* name;
    bool mono;                          // runs on the mono file
    std::function<int64_t(int32_t)> run; // given the frames; the result's bytes
    // Must equal the newest undo step's name after the run; nullptr skips that check.
    const char* undoName;
};

// Positions count from 1 and include both ends, so the whole file is 1 to n.
void select(int32_t slot, int64_t from, int64_t to)
{
    MonkRecord& r = Monks[size_t(slot)];
    r.SelFrom = int32_t(from);
    r.SelTo = int32_t(to);
    r.SelBothChan = true;
    r.SelChan = 1;
}

// The captureless lambdas in commands() take their document from here, so runChild sets it before
// calling run.
int32_t activeSlot = 0;

// Handlers connected directly run before this returns, so a wall time around it covers the whole
// command, dialog included. A missing item throws, since otherwise the bench would time nothing.
void trigger(MotherFrm& main, const char* item)
{
    QAction* a = main.MenuAction(QString::fromLatin1(item));
    if (!a)
        throw std::runtime_error(std::string("no menu item ") + item);
    a->trigger();
}

// Points at the window on runChild's stack, so the commands can run only while runChild does.
MotherFrm* mainWindow = nullptr;

const std::vector<Command>& commands()
{
    static const std::vector<Command> all{
        {"Channel Mix Average", false,
         [](int32_t n) {
             select(activeSlot, 1, n);
             // Queued before the trigger, which doesn't return until the dialog is closed. Both
             // outputs take the same entry, as the sox remix gives both channels the same mix.
             onModal<ChnMixFrm>([](ChnMixFrm* d) {
                 d->LeftSrcCmb->setCurrentIndex(2);
                 d->RightSrcCmb->setCurrentIndex(2);
                 d->OkBtn->click();
             });
             trigger(*mainWindow, "ChannelMixMnu");
             // Four bytes a frame: two channels of 16 bits.
             return int64_t(4) * n;
         },
         "Channel Mix"},
        {"16 -> 8 bits", false,
         [](int32_t n) {
             trigger(*mainWindow, "Format_Bit_Menu(0)");
             return int64_t(4) * n; // the store keeps 16-bit samples whatever the depth
         },
         "8 bits"},
        {"44.1 -> 48 kHz", false,
         [](int32_t n) {
             trigger(*mainWindow, "Format_FrQ_Menu(8)");
             // Multiplies before dividing to keep the fraction, and needs 64 bits for it: an hour
             // is 635,040,000 bytes, times 48000 / 44100 gives 691,200,000.
             return int64_t(4) * n * 48000 / Rate;
         },
         "48000 Hz"},
        {"Sine 1000 Hz", false,
         [](int32_t n) {
             select(activeSlot, 1, n);
             // Called directly, with no menu item to look up and no dialog to answer.
             GenerateSineRange(1000, 1000);
             return int64_t(4) * n;
         },
         nullptr},
        {"Silence", false,
         [](int32_t n) {
             select(activeSlot, 1, n);
             trigger(*mainWindow, "Generate_Silence_Mnu");
             return int64_t(4) * n;
         },
         "Silence"},
        {"Move Forward", false,
         [](int32_t n) {
             // First half selected, distance one half: for ten seconds, 1 to 220500 moved by
             // 220500, so the target range ends at the last frame.
             select(activeSlot, 1, n / 2);
             typeSamples(n / 2);
             trigger(*mainWindow, "Wave_MoveFoBk_Mnu");
             return int64_t(4) * n;
         },
         "Move Forward"},
        {"Move Back", false,
         [](int32_t n) {
             // The mirror of Move Forward: for ten seconds, 220501 to 441000 moved by -220500.
             // With an odd n the last frame stays outside the selection.
             select(activeSlot, n / 2 + 1, n / 2 + n / 2);
             typeSamples(-(n / 2));
             trigger(*mainWindow, "Wave_MoveFoBk_Mnu");
             return int64_t(4) * n;
         },
         "Move Back"},
        {"Interchange", false,
         [](int32_t n) {
             select(activeSlot, 1, n);
             trigger(*mainWindow, "Interchange_Mnu");
             return int64_t(4) * n;
         },
         "Interchange Left-Right"},
        {"Insert Silence 10 min", false,
         [](int32_t n) {
             // Ten minutes are 26,460,000 frames; a shorter file is selected whole. The result
             // counts only the inserted length, not the document it goes into.
             const int32_t len = std::min(n, Rate * 600);
             select(activeSlot, 1, len);
             trigger(*mainWindow, "Generate_InstSilen_Mnu");
             return int64_t(4) * len;
         },
         "Insert Silence"},
        {"Change Size to half", false,
         [](int32_t n) {
             typeSamples(n / 2);
             trigger(*mainWindow, "File_ChangeSize_Mnu");
             return int64_t(4) * (n / 2);
         },
         "Change Size"},
        {"Stereo (mono file)", true,
         [](int32_t n) {
             trigger(*mainWindow, "Format_Channel_Stereo_Menu");
             return int64_t(4) * n;
         },
         "Stereo"},
    };
    return all;
}

// One command on the file in this process; prints "RESULT ms undoMs riseKB written
// folder result".
void runChild(const std::string& name, const QString& wav)
{
    const Command* c = nullptr;
    for (const Command& k : commands())
        if (name == k.name)
            c = &k;
    // Checked before any set-up, so a wrong name fails at once.
    if (!c)
        throw std::runtime_error("no command " + name);
    bench::setUpProgram("format_bench_child", budget > 0 ? budget : bench::editorBudget());
    MotherFrm main;
    mainWindow = &main;
    program::Services().mainWindow = &main;
    main.Load();
    editing::Services().host = &ProgramEditingHost::Instance();
    InstallProcessingCommands(main);
    main.show();
    const QFileInfo fi(wav);
    activeSlot = WindowNewFile(0);
    if (!WindowOpenFile(fi.absolutePath(), fi.fileName(), activeSlot))
        throw std::runtime_error("the WAV could not be opened");
    ActiveMonkNo = activeSlot;
    DocumentWindowActivate(activeSlot);
    // Delivers the pending show and paint events now, so the first window drawing isn't timed with
    // the command.
    QCoreApplication::processEvents();
    FileMemoClass& doc = *Monks[size_t(activeSlot)].FileMemo;
    // If the samples had been copied on opening, the memory and write figures would describe
    // another case, so the run stops here.
    for (int32_t b : doc.BlocksL())
        if (doc.Store().Block(b).Type != BlkOrg)
            throw std::runtime_error("the WAV was not opened in place");
    const int32_t n = doc.WavWaveINos;
    bench::warm(wav);
    const QString work = bench::scratchPath(QStringLiteral("work"));

    bench::YesAnswers answers;
    platform::Services().dialogs = &answers;
    // Baselines are taken in this order on purpose: the folder scan comes before the peak reset,
    // so its memory doesn't count, and the I/O counters come last, next to the timed call.
    const int32_t undoBefore = doc.UndoCount();
    const int64_t folder0 = folderBytes(work);
    resetPeak();
    const int64_t rss0 = bench::statusKb("VmRSS:");
    const bench::IoCounters io0 = bench::readIo();
    int64_t result = 0;
    const double ms = 1000 * bench::wallSeconds([&] { result = c->run(n); });
    // Read before the second folder scan and before Undo, so neither adds to the command's
    // figures.
    const bench::IoCounters io1 = bench::readIo();
    const int64_t hwm = bench::statusKb("VmHWM:");
    const int64_t folder1 = folderBytes(work);
    platform::Services().dialogs = nullptr;
    // A command that gave up with a message leaves no undo step; the texts the bench answered are
    // then the best clue to why.
    if (doc.UndoCount() == undoBefore)
        throw std::runtime_error("made no undo step: " + answers.shown.join(QStringLiteral(" | ")).toStdString());
    if (c->undoName && doc.UndoNameNewest() != QString::fromLatin1(c->undoName))
        throw std::runtime_error("the undo step is " + doc.UndoNameNewest().toStdString());
    const double undoMs = 1000 * bench::wallSeconds([] { UndoOperation(1); });
    // Checks the step count and the length, not the samples. After Change Size, for instance, the
    // length must be back from n / 2 to n.
    if (doc.UndoCount() != undoBefore || doc.WavWaveINos != n)
        throw std::runtime_error("Undo did not restore the document");
    // inChild reads these six numbers by position, so a change of order or count here must be made
    // there too.
    std::printf("RESULT %.3f %.3f %lld %lld %lld %lld\n", ms, undoMs, (long long)(hwm - rss0),
                (long long)(io1.wchar - io0.wchar), (long long)(folder1 - folder0), (long long)result);
    std::fflush(stdout);
    // Leaves no unsaved change for the closing below to find; the answering dialogs are already
    // gone.
    doc.DataChanged = false;
    bench::closeProgram(activeSlot);
}

// What a child reports: times in milliseconds, the memory rise in KB, the other three in bytes.
struct Figures {
    double ms = 0, undoMs = 0;
    int64_t riseKB = 0, written = 0, folder = 0, result = 0;
};

// Starts this same program again with --child. A fresh process matters because memory kept by one
// command would hide the rise of the next.
Figures inChild(const char* self, const char* name, const std::string& wav)
{
    std::string out;
    std::vector<std::string> args{self, "--child", name, wav, "--seconds", std::to_string(seconds)};
    // Passed on only when given, since main accepts no budget of 0.
    if (budget > 0)
        args.push_back("--budget=" + std::to_string(budget));
    if (bench::runProgram(args, &out) != 0)
        throw std::runtime_error(std::string("the child for ") + name + " failed");
    // The last match is taken, so other output printed earlier does no harm; the 7 below skips
    // "RESULT " itself.
    const size_t at = out.rfind("RESULT ");
    if (at == std::string::npos)
        throw std::runtime_error(std::string("no figures from ") + name);
    std::istringstream in(out.substr(at + 7));
    Figures f;
    long long rise, written, folder, result;
    in >> f.ms >> f.undoMs >> rise >> written >> folder >> result;
    f.riseKB = rise;
    f.written = written;
    f.folder = folder;
    f.result = result;
    return f;
}

void runParent(const char* self)
{
    bench::makeScratch("format_bench", {"src", "out"});
    bench::needSox();
    const std::string in = bench::scratchFile("src/in.wav"), mono = bench::scratchFile("src/mono.wav"),
                      out = bench::scratchFile("out/out.wav");
    const std::string len = std::to_string(seconds);
    std::printf("making %d s of 44.1 kHz 16-bit stereo pink noise with sox ...\n", seconds);
    std::fflush(stdout);
    bench::soxSynthStereo(in, seconds, {"pinknoise", "vol", "0.3"});
    // The mono source is channel 1 of the stereo one, with -D keeping dither out.
    bench::sox({"-D", in, mono, "remix", "1"});
    bench::warm(QString::fromStdString(in));

    // Keys must match the names in commands() exactly. A command without an entry gets dashes in
    // the sox columns.
    const std::map<std::string, std::vector<std::string>> soxArgs{
        {"Channel Mix Average", {"-D", in, out, "remix", "1v0.5,2v0.5", "1v0.5,2v0.5"}},
        {"16 -> 8 bits", {"-D", in, "-b", "8", out}},
        {"44.1 -> 48 kHz", {"-D", in, out, "rate", "48k"}},
        {"Sine 1000 Hz", {"-D", "-R", "-r", "44100", "-c", "2", "-n", "-b", "16", out, "synth", len, "sine", "1000"}},
    };
    const int64_t editorBudget = budget > 0 ? budget : bench::editorBudget();
    std::printf("\n%d s of stereo (%d frames), budget %.0f MB, one round each (a child per command):\n", seconds,
                seconds * Rate, double(editorBudget) / 1048576.0);
    std::printf("  %-22s %10s %10s | %-44s %8s %6s | %9s %9s %9s %9s\n", "command", "ours", "undo", "sox", "sox",
                "ratio", "RSS rise", "written", "work dir", "result");
    for (const Command& c : commands()) {
        // The child has ended before sox starts, so the two never compete for the processor or
        // disk.
        const Figures f = inChild(self, c.name, c.mono ? mono : in);
        std::string soxName = "-";
        double soxS = 0;
        if (auto it = soxArgs.find(c.name); it != soxArgs.end()) {
            soxName = "sox";
            // Starts at 1 to leave out -D, and drops the paths, which are long and the same in
            // each row.
            for (size_t i = 1; i < it->second.size(); ++i)
                if (it->second[i] != in && it->second[i] != out)
                    soxName += " " + it->second[i];
            // Keeps to the 44-character column: the sine command for an hour makes 50 characters
            // and is cut to 41 plus three dots.
            if (soxName.size() > 44)
                soxName = soxName.substr(0, 41) + "...";
            soxS = bench::wallSeconds([&] { bench::sox(it->second); });
        }
        const double MB = 1048576.0;
        // A soxS of 0 means nothing to compare with. Compared rows give our time in seconds, the
        // others in milliseconds.
        if (soxS > 0)
            std::printf("  %-22s %8.2f s %7.2f ms | %-44s %6.2f s %6.2f |", c.name, f.ms / 1000, f.undoMs,
                        soxName.c_str(), soxS, f.ms / 1000 / soxS);
        else
            std::printf("  %-22s %7.2f ms %7.2f ms | %-44s %8s %6s |", c.name, f.ms, f.undoMs, "-", "-", "-");
        // A written/result of 1.00 means as many bytes written as the result holds. The memory
        // mark compares bytes: with a 256 MB budget, a rise up to 320 MB shows "<=".
        std::printf(" %6.0f MB %6.0f MB %6.0f MB %6.0f MB  (written/result %.2f, rise %s budget+64MB)\n",
                    double(f.riseKB) / 1024, double(f.written) / MB, double(f.folder) / MB, double(f.result) / MB,
                    double(f.written) / double(f.result),
                    double(f.riseKB) * 1024 <= double(editorBudget) + 64 * MB ? "<=" : ">");
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::string child;
    QString wav;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            // Text that isn't a number reads as 0 and becomes 1 second.
            seconds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--child") == 0 && i + 2 < argc) {
            child = argv[++i];
            wav = QString::fromLocal8Bit(argv[++i]);
        } else if (const int64_t b = bench::budgetArg(argv[i]); b > 0) {
            budget = b;
        } else {
            // An option lacking its value ends here too, as the tests above require the values to
            // follow.
            std::fprintf(stderr, "usage: format_bench [--seconds S] [--budget=SIZE]\n");
            return 2;
        }
    }
    // The parent only starts programs and prints, so it needs no QApplication.
    if (child.empty())
        return bench::runReported("format_bench", [&] { runParent(argv[0]); });
    // Has to come before QApplication, which picks its platform when constructed.
    bench::preferOffscreen();
    QApplication app(argc, argv);
    return bench::runReported("format_bench", [&] { runChild(child, wav); });
}
