// The edit commands as whole commands: each Edit menu click on a one-hour 44.1 kHz
// 16-bit stereo WAV read in place in a document window, redraw included, every
// dialog answered by a script, beside sox making the same edit into a new file.
// Run by hand, never from ctest:
//
//   ./build/bin/edit_commands_bench              # 5 rounds
//   ./build/bin/edit_commands_bench --runs 9
//
// The window is the program's (a document slot and WaveEditor_Frm in the main
// window's document area, 1200 pixels wide) and the store has the editor's own
// budget for this machine. A round runs, in turn: Delete of 30 minutes from the
// middle and its Undo, Cut of the same 30 minutes and its Undo, Paste Insert of that
// clip at the start and its Undo, Paste Replace from the 10th minute and its Undo,
// Trim to the middle 30 minutes and its Undo, each command followed by sox doing
// the same edit; every figure is the median round's. Uses Qt's offscreen platform
// unless QT_QPA_PLATFORM says otherwise. Needs about 2.5 GB free under $TMPDIR
// (else /tmp), all deleted at exit. I/O figures come from /proc/self/io, which also
// counts reaped children (sox).

#include "BenchProgram.h"
#include "BenchSupport.h"
#include "editing/EditingServices.h"
#include "platform/PlatformServices.h"
#include "program/ProgramServices.h"

#include "document/Monks.h"
#include "document/SettingsGlobals.h"
#include "editing/ClipFiles.h"
#include "editing/CopiedFrm.h"
#include "editing/EditCommands.h"
#include "editing/EditingHost.h"
#include "editing/PrivateClipboard.h"
#include "editor_window/PicturePane.h"
#include "editor_window/WaveEditor_Frm.h"
#include "platform/ControlName.h"
#include "platform/Dialogs.h"
#include "program/DocumentSlots.h"
#include "program/ProgramEditingHost.h"
#include "shell/MotherFrm.h"
#include "storage/STD1.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

using bench::IoCounters;
using bench::scratchPath;

std::string path(const char* name) { return bench::scratchFile(name); }

constexpr int32_t Rate = 44100;
constexpr int32_t N = Rate * 3600;        // the document
constexpr int32_t L = Rate * 30 * 60;     // the edited 30 minutes
constexpr int32_t MidFrom = (N - L) / 2 + 1;
constexpr int32_t MidTo = MidFrom + L - 1;
constexpr int32_t ReplaceAt = Rate * 600 + 1;
constexpr int PictureWidth = 1200;

int runs = 5;

// Boxes are not expected: each is noted and gets its default answer.
using Answers = bench::NotedAnswers;

Answers* answers = nullptr;

// ---------------------------------------------------------------- measuring

struct FileStamp {
    int64_t size = 0, inode = 0, mtimeNs = 0;
};

struct WorkFiles {
    std::map<QString, FileStamp> files; // in the work folder
};

WorkFiles workFiles()
{
    WorkFiles w;
    QDirIterator it(AppTmpDir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        struct stat st {};
        if (::stat(QFile::encodeName(it.filePath()).constData(), &st) == 0)
            w.files[it.filePath()] = {int64_t(st.st_size), int64_t(st.st_ino),
                                      int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }
    return w;
}

bool isDescriptor(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name == QLatin1String(ClipFileLeft) || name == QLatin1String(ClipFileRight);
}

// Bytes written to the work folder: files new, replaced or rewritten count whole, files
// that only grew count what they gained. The clip's descriptors apart from the rest.
std::pair<int64_t, int64_t> written(const WorkFiles& before, const WorkFiles& after)
{
    int64_t blocks = 0, descriptors = 0;
    for (const auto& [path, now] : after.files) {
        const auto it = before.files.find(path);
        int64_t bytes = now.size;
        if (it != before.files.end() && it->second.inode == now.inode)
            bytes = it->second.mtimeNs == now.mtimeNs ? 0 : std::max<int64_t>(0, now.size - it->second.size);
        (isDescriptor(path) ? descriptors : blocks) += bytes;
    }
    return {blocks, descriptors};
}

struct Sample {
    double ms = 0;
    IoCounters io;
    bool doc = false; // the figures below are the editor's
    int64_t memBefore = 0, memAfter = 0;
    int64_t blockFileBytes = 0, descriptorBytes = 0;
    int32_t notInPlace = 0; // blocks of the document's lists not read from the WAV after it
};

std::vector<std::pair<std::string, std::vector<Sample>>> steps;

Sample& record(const std::string& name, Sample s)
{
    auto it = std::find_if(steps.begin(), steps.end(), [&](const auto& p) { return p.first == name; });
    if (it == steps.end()) {
        steps.push_back({name, {}});
        it = steps.end() - 1;
    }
    it->second.push_back(s);
    return it->second.back();
}

// ---------------------------------------------------------------- the document

int32_t slot = 0;

FileMemoClass& doc() { return *Monks[size_t(slot)].FileMemo; }

void select(int32_t from, int32_t to)
{
    MonkRecord& r = Monks[size_t(slot)];
    r.SelFrom = from;
    r.SelTo = to;
    r.SelBothChan = true;
    r.SelChan = 1;
}

int32_t blocksNotInPlace()
{
    int32_t n = 0;
    for (const auto* list : {&doc().BlocksL(), &doc().BlocksR()})
        for (int32_t b : *list)
            if (doc().Store().Block(b).Type != BlkOrg)
                ++n;
    return n;
}

// The clip's note after Cut is modal: OK as soon as it shows.
void okTheNote()
{
    QTimer::singleShot(0, qApp, [] {
        if (auto* note = qobject_cast<CopiedFrm*>(QApplication::activeModalWidget()))
            note->accept();
        else
            okTheNote(); // not shown yet
    });
}

MotherFrm* mainWindow = nullptr;

// One menu click, measured, then checked: the document's length and the undo step.
void command(const std::string& name, const QString& action, int32_t lengthAfter, const QString& undoName)
{
    const qsizetype boxes = answers->shown.size();
    Sample s;
    s.doc = true;
    s.memBefore = doc().Store().MemoryUsed();
    const WorkFiles before = workFiles();
    const bench::Timed t = bench::timedWithIo([&] { mainWindow->MenuAction(action)->trigger(); });
    s.ms = 1000 * t.seconds;
    s.io = t.io;
    s.memAfter = doc().Store().MemoryUsed();
    std::tie(s.blockFileBytes, s.descriptorBytes) = written(before, workFiles());
    s.notInPlace = blocksNotInPlace();
    record(name, s);
    if (answers->shown.size() != boxes)
        throw std::runtime_error(name + " showed " + answers->shown.back().toStdString());
    if (doc().WavWaveINos != lengthAfter || doc().LenL() != lengthAfter || doc().LenR() != lengthAfter)
        throw std::runtime_error(name + " left " + std::to_string(doc().WavWaveINos) + " samples, expected "
                                 + std::to_string(lengthAfter));
    if (undoName.isEmpty() ? doc().HasUndoData() : doc().UndoNameNewest() != undoName)
        throw std::runtime_error(name + ": the undo step is not " + undoName.toStdString());
}

// A sample of the document against the WAV it reads (both channels).
void checkSamples(int srcFd, const std::vector<std::pair<int32_t, int64_t>>& docPosToFrame, const std::string& when)
{
    for (const auto& [p, frame] : docPosToFrame) {
        unsigned char b[4];
        if (::pread(srcFd, b, 4, off_t(bench::WavHeaderBytes + 4 * frame)) != 4)
            throw std::runtime_error("short read of the WAV");
        if (doc().WaveL(p) != int16_t(uint16_t(b[0] | b[1] << 8)) || doc().WaveR(p) != int16_t(uint16_t(b[2] | b[3] << 8)))
            throw std::runtime_error("after " + when + ": sample " + std::to_string(p) + " is not the file's");
    }
}

// ---------------------------------------------------------------- sox

std::string at(int64_t frames) { return "=" + std::to_string(frames) + "s"; }

void sox(const std::string& name, std::vector<std::vector<std::string>> calls, const char* out, int64_t expected)
{
    Sample s;
    const bench::Timed t = bench::timedWithIo([&] {
        for (std::vector<std::string>& args : calls) {
            args.insert(args.begin(), {"sox", "-D", "-R"});
            if (bench::runQuiet(args) != 0)
                throw std::runtime_error(name + " failed");
        }
    });
    s.ms = 1000 * t.seconds;
    s.io = t.io;
    record(name, s);
    std::string soxi;
    if (bench::runProgram({"soxi", "-s", path(out)}, &soxi) != 0 || std::strtoll(soxi.c_str(), nullptr, 10) != expected)
        throw std::runtime_error(name + " made " + soxi + " samples, expected " + std::to_string(expected));
}

// ---------------------------------------------------------------- report

std::string size(int64_t bytes)
{
    char b[32];
    if (bytes < 10 * 1024)
        std::snprintf(b, sizeof b, "%lld B", static_cast<long long>(bytes));
    else if (bytes < 10 * 1024 * 1024)
        std::snprintf(b, sizeof b, "%.1f KiB", double(bytes) / 1024.0);
    else
        std::snprintf(b, sizeof b, "%.1f MiB", double(bytes) / 1048576.0);
    return b;
}

void printTable()
{
    std::printf("\n%d rounds. Times: median (min..max) of the rounds; the other figures are the median round's.\n\n",
                runs);
    std::printf("%-22s %9s %17s %10s %10s %10s %10s %10s %10s %9s %6s\n", "step", "median ms", "min..max ms", "rchar",
                "read_bytes", "wchar", "writ_bytes", "blockfile", "descript.", "mem b>a", "!inpl");
    for (const auto& [name, v] : steps) {
        double lo = v.front().ms, hi = v.front().ms;
        for (const Sample& s : v) {
            lo = std::min(lo, s.ms);
            hi = std::max(hi, s.ms);
        }
        const Sample& m = bench::medianOf(v);
        char range[40];
        std::snprintf(range, sizeof range, "%.1f..%.1f", lo, hi);
        std::printf("%-22s %9.1f %17s %10s %10s %10s %10s", name.c_str(), m.ms, range, size(m.io.rchar).c_str(),
                    size(m.io.readBytes).c_str(), size(m.io.wchar).c_str(), size(m.io.writeBytes).c_str());
        if (m.doc) {
            const std::string mem = std::to_string(m.memBefore) + ">" + std::to_string(m.memAfter);
            std::printf(" %10s %10s %9s %6d\n", size(m.blockFileBytes).c_str(), size(m.descriptorBytes).c_str(),
                        mem.c_str(), m.notInPlace);
        } else {
            std::printf(" %10s %10s %9s %6s\n", "-", "-", "-", "-");
        }
    }
    std::printf("\nrchar/wchar: all read()/write() bytes; read_bytes/writ_bytes: storage traffic. blockfile: bytes written\n"
                "to the work folder's block files; descript.: bytes of the clip's descriptor files written; mem b>a:\n"
                "the store's MemoryUsed() before>after; !inpl: blocks of the document's lists not read in place from\n"
                "the WAV after the step.\n\nratios of the medians (ours / sox, and how many times faster):\n");
    for (const char* c : {"Delete", "Cut", "Paste Insert", "Paste Replace", "Trim"}) {
        const std::vector<Sample>* a = bench::stepNamed(steps, c);
        const std::vector<Sample>* b = bench::stepNamed(steps, std::string("sox ") + c);
        if (a && b && bench::medianOf(*a).ms > 0)
            std::printf("  %-14s %10.5f  %8.0fx\n", c, bench::medianOf(*a).ms / bench::medianOf(*b).ms,
                        bench::medianOf(*b).ms / bench::medianOf(*a).ms);
    }
}

// ---------------------------------------------------------------- the rounds

void round(int srcFd)
{
    const QString del = QStringLiteral("Edit_Delete_Mnu");
    const QString undo = ControlName("Undo_Mnu", 1);
    const std::string wav = path("src/hour.wav");

    select(MidFrom, MidTo);
    command("Delete", del, N - L, QStringLiteral("Delete"));
    checkSamples(srcFd, {{MidFrom - 1, MidFrom - 2}, {MidFrom, MidTo}, {N - L, N - 1}}, "Delete");
    command("Undo Delete", undo, N, QString());
    sox("sox Delete", {{wav, path("out/out.wav"), "trim", "0", at(MidFrom - 1), at(MidTo)}}, "out/out.wav", N - L);

    select(MidFrom, MidTo);
    okTheNote();
    command("Cut", QStringLiteral("Edit_Cut_Mnu"), N - L, QStringLiteral("Cut"));
    command("Undo Cut", undo, N, QString());
    sox("sox Cut",
        {{wav, path("out/clip.wav"), "trim", at(MidFrom - 1), at(MidTo)},
         {wav, path("out/out.wav"), "trim", "0", at(MidFrom - 1), at(MidTo)}},
        "out/out.wav", N - L);

    select(1, 1);
    command("Paste Insert", ControlName("Edit_Paste_Mnu", 2), N + L, QStringLiteral("Paste Insert"));
    checkSamples(srcFd, {{1, MidFrom - 1}, {L, MidTo - 1}, {L + 1, 0}, {N + L, N - 1}}, "Paste Insert");
    command("Undo Paste Insert", undo, N, QString());
    sox("sox Paste Insert", {{path("out/clip.wav"), wav, path("out/out.wav")}}, "out/out.wav", N + L);

    select(ReplaceAt, ReplaceAt);
    command("Paste Replace", ControlName("Edit_Paste_Mnu", 1), N, QStringLiteral("Paste Replace"));
    checkSamples(srcFd, {{ReplaceAt - 1, ReplaceAt - 2}, {ReplaceAt, MidFrom - 1}, {ReplaceAt + L, ReplaceAt + L - 1}},
                 "Paste Replace");
    command("Undo Paste Replace", undo, N, QString());
    // The document, the clip and the document again, kept where the result needs them.
    sox("sox Paste Replace",
        {{wav, path("out/clip.wav"), wav, path("out/out.wav"), "trim", "0", at(ReplaceAt - 1), at(N), at(N + L),
          at(int64_t(N) + L + ReplaceAt - 1 + L)}},
        "out/out.wav", N);

    select(MidFrom, MidTo);
    command("Trim", QStringLiteral("Edit_Trim_Mnu"), L, QStringLiteral("Trim"));
    checkSamples(srcFd, {{1, MidFrom - 1}, {L, MidTo - 1}}, "Trim");
    command("Undo Trim", undo, N, QString());
    sox("sox Trim", {{wav, path("out/out.wav"), "trim", at(MidFrom - 1), at(MidTo)}}, "out/out.wav", L);

    QFile::remove(scratchPath(QStringLiteral("out/out.wav")));
    QFile::remove(scratchPath(QStringLiteral("out/clip.wav")));
    checkSamples(srcFd, {{1, 0}, {MidFrom, MidFrom - 1}, {N, N - 1}}, "the undos");
}

void runBench()
{
    const QString root = bench::setUpProgram("edit_commands_bench", bench::editorBudget());

    std::printf("sox writing a one-hour 44.1 kHz 16-bit stereo WAV under %s ...\n", qPrintable(root));
    std::fflush(stdout);
    // A saw per channel: every sample differs from its neighbour, so a misplaced piece shows.
    if (bench::runQuiet({"sox", "-D", "-R", "-r", "44100", "-c", "2", "-n", "-b", "16", path("src/hour.wav"), "synth",
                         "3600", "sawtooth", "3", "sawtooth", "5"})
        != 0)
        throw std::runtime_error("sox could not make the WAV");
    if (QFileInfo(scratchPath(QStringLiteral("src/hour.wav"))).size() != bench::WavHeaderBytes + 4 * int64_t(N))
        throw std::runtime_error("sox's WAV does not have the plain 44-byte header");
    const int srcFd = ::open(path("src/hour.wav").c_str(), O_RDONLY | O_CLOEXEC);
    if (srcFd < 0)
        throw std::runtime_error("cannot open the WAV");

    MotherFrm main;
    mainWindow = &main;
    program::Services().mainWindow = &main;
    main.Load();
    editing::Services().host = &ProgramEditingHost::Instance();
    InstallEditingCommands(main);
    main.resize(PictureWidth + 400, 900);
    main.show();

    slot = bench::openActive(QStringLiteral("hour.wav"));
    WaveEditor_Frm* frm = Monks[size_t(slot)].EditorFrm;
    QWidget* sub = frm->parentWidget();
    while (sub && !qobject_cast<QMdiSubWindow*>(sub))
        sub = sub->parentWidget();
    if (sub)
        sub->resize(sub->size() + QSize(PictureWidth - frm->width(), 0));
    else
        frm->resize(PictureWidth, frm->height());
    QCoreApplication::processEvents();
    frm->Refresh_Wave_View();
    if (doc().WavWaveINos != N || blocksNotInPlace() != 0)
        throw std::runtime_error("the WAV was not read in place");
    bench::warm(scratchPath(QStringLiteral("src/hour.wav")));

    std::printf("budget %.0f MiB (the editor's for this machine), blocks of %d samples, %zu per channel; window %d px "
                "wide, channel picture %d px\n",
                double(doc().Store().MemorySizeToUse()) / 1048576.0, doc().Store().Block(doc().BlocksL().front()).Len,
                doc().BlocksL().size(), frm->width(), frm->Wave_Pic(1)->width());
    std::fflush(stdout);

    for (int r = 0; r < runs; ++r) {
        round(srcFd);
        std::printf("round %d of %d done\n", r + 1, runs);
        std::fflush(stdout);
    }
    ::close(srcFd);
    printTable();

    doc().DataChanged = false;
    DocumentWindowClose(slot);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ClipboardReleaseOwn();
    editing::Services().host = nullptr;
    program::Services().mainWindow = nullptr;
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
    const int rc = bench::runReported("edit_commands_bench", runBench);
    platform::Services().dialogs = nullptr;
    return rc;
}
