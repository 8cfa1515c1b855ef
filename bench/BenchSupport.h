// Helpers shared by the benchmarks, which are run by hand.

#pragma once

#include "document/Monks.h"
#include "formats/OpenSaveClass.h"
#include "platform/Dialogs.h"
#include "platform/System.h"
#include "program/StartUp.h"
#include "storage/BlockCarrBuffClass.h"
#include "storage/FileMemoClass.h"
#include "storage/STD1.h"
#include "storage/WaveBlockMod.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <spawn.h>
#include <stdexcept>
#include <type_traits>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace bench {

// ---------------------------------------------------------------- scratch folder

namespace detail {

inline std::unique_ptr<QTemporaryDir> scratch;
inline char scratchRoot[4096]; // for the signal handler

// Only system calls: a handler may not allocate, so no QDir or opendir here.
inline void removeTreeAt(int parentFd, const char* name, int depth)
{
    if (::unlinkat(parentFd, name, 0) == 0 || errno != EISDIR)
        return;
    const int fd = depth > 0 ? ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
    if (fd >= 0) {
        // Deleting while listing may skip entries, so list again until nothing is left.
        for (int pass = 0; pass < 8; ++pass) {
            ::lseek(fd, 0, SEEK_SET);
            bool removed = false;
            alignas(8) char buf[2048];
            long n;
            while ((n = ::syscall(SYS_getdents64, fd, buf, sizeof buf)) > 0) {
                for (long at = 0; at < n;) {
                    unsigned short reclen;
                    std::memcpy(&reclen, buf + at + 16, sizeof reclen); // linux_dirent64: d_reclen
                    const char* entry = buf + at + 19;                  // d_name
                    if (std::strcmp(entry, ".") != 0 && std::strcmp(entry, "..") != 0) {
                        removeTreeAt(fd, entry, depth - 1);
                        removed = true;
                    }
                    at += reclen;
                }
            }
            if (!removed)
                break;
        }
        ::close(fd);
    }
    ::unlinkat(parentFd, name, AT_REMOVEDIR);
}

inline void removeScratchOnSignal(int sig)
{
    if (scratchRoot[0])
        removeTreeAt(AT_FDCWD, scratchRoot, 8);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

} // namespace detail

// $TMPDIR/<prefix>-XXXXXX with the given subfolders, removed by removeScratch() or,
// as a killed process runs no destructors, on SIGINT/SIGTERM.
inline QString makeScratch(const char* prefix, std::initializer_list<const char*> subfolders)
{
    auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QLatin1Char('/') + QLatin1String(prefix)
                                               + QStringLiteral("-XXXXXX"));
    if (!dir->isValid())
        throw std::runtime_error("cannot make a folder under " + QDir::tempPath().toStdString());
    for (const char* sub : subfolders)
        QDir(dir->path()).mkpath(QString::fromLatin1(sub));
    std::snprintf(detail::scratchRoot, sizeof detail::scratchRoot, "%s", QFile::encodeName(dir->path()).constData());
    detail::scratch = std::move(dir);
    std::signal(SIGINT, detail::removeScratchOnSignal);
    std::signal(SIGTERM, detail::removeScratchOnSignal);
    return detail::scratch->path();
}

inline bool haveScratch() { return detail::scratch != nullptr; }

inline QString scratchPath(const QString& name) { return detail::scratch->path() + QLatin1Char('/') + name; }

inline void removeScratch()
{
    detail::scratch.reset();
    detail::scratchRoot[0] = 0;
}

// ---------------------------------------------------------------- 16-bit stereo WAV

constexpr int64_t WavHeaderBytes = 44;

inline void putLe16(unsigned char* p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

inline void putLe32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline void writeAll(int fd, const void* buf, size_t n)
{
    const auto* p = static_cast<const char*>(buf);
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error(std::string("writing the WAV: ") + std::strerror(errno));
        }
        p += w;
        n -= size_t(w);
    }
}

// sample(frame, channel) gives the 0-based frame's sample; a template so the
// billion calls inline. syncToDisk leaves the pages clean, the only ones
// posix_fadvise DONTNEED can drop.
template <class Sample>
void writeWav16Stereo(const QString& path, int64_t frames, int64_t rate, Sample sample, bool syncToDisk)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path.toStdString());
    unsigned char h[WavHeaderBytes] = {};
    std::memcpy(h, "RIFF", 4);
    putLe32(h + 4, uint32_t(WavHeaderBytes + 4 * frames - 8));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    putLe32(h + 16, 16);
    putLe16(h + 20, 1);
    putLe16(h + 22, 2);
    putLe32(h + 24, uint32_t(rate));
    putLe32(h + 28, uint32_t(rate * 4));
    putLe16(h + 32, 4);
    putLe16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    putLe32(h + 40, uint32_t(4 * frames));
    try {
        writeAll(fd, h, sizeof h);
        constexpr int64_t chunkFrames = 1 << 20;
        std::vector<unsigned char> buf(size_t(4 * chunkFrames));
        for (int64_t f0 = 0; f0 < frames; f0 += chunkFrames) {
            const int64_t n = std::min(chunkFrames, frames - f0);
            for (int64_t i = 0; i < n; ++i) {
                putLe16(&buf[size_t(4 * i)], uint16_t(sample(f0 + i, 0)));
                putLe16(&buf[size_t(4 * i + 2)], uint16_t(sample(f0 + i, 1)));
            }
            writeAll(fd, buf.data(), size_t(4 * n));
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (syncToDisk)
        ::fdatasync(fd);
    ::close(fd);
}

// ---------------------------------------------------------------- page cache

// The next read of the file comes from the disk (its own cache aside).
inline void dropFromCache(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fdatasync(fd); // dirty pages would stay
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

inline void warm(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    std::vector<char> buf(size_t(8) << 20);
    while (::read(fd, buf.data(), buf.size()) > 0) {
    }
    ::close(fd);
}

// ---------------------------------------------------------------- /proc/self/io

struct IoCounters {
    int64_t rchar = 0, wchar = 0, readBytes = 0, writeBytes = 0;

    IoCounters operator-(const IoCounters& o) const
    {
        return {rchar - o.rchar, wchar - o.wchar, readBytes - o.readBytes, writeBytes - o.writeBytes};
    }
};

// Counts reaped children too, so a waited-for sox is included.
inline IoCounters readIo()
{
    IoCounters io;
    const int fd = ::open("/proc/self/io", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return io;
    char buf[1024];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0)
        return io;
    buf[n] = 0;
    auto field = [&](const char* key) -> int64_t {
        const char* p = std::strstr(buf, key);
        return p ? std::strtoll(p + std::strlen(key), nullptr, 10) : 0;
    };
    io.rchar = field("rchar: ");
    io.wchar = field("wchar: ");
    io.readBytes = field("\nread_bytes: ");
    io.writeBytes = field("\nwrite_bytes: ");
    return io;
}

// ---------------------------------------------------------------- timing

template <class F>
double wallSeconds(F&& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Timed {
    double seconds = 0;
    IoCounters io;
};

template <class F>
Timed timedWithIo(F&& f)
{
    const IoCounters before = readIo();
    const double s = wallSeconds(f);
    return {s, readIo() - before};
}

// ---------------------------------------------------------------- child processes

namespace detail {

inline int spawnAndWait(const std::vector<std::string>& args, std::string* out, bool quiet)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pipeFd[2] = {-1, -1};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (quiet) {
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    } else if (out) {
        if (::pipe2(pipeFd, O_CLOEXEC) != 0) {
            posix_spawn_file_actions_destroy(&fa);
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_adddup2(&fa, pipeFd[1], STDOUT_FILENO);
    }
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (pipeFd[1] >= 0) {
        ::close(pipeFd[1]);
        char buf[4096];
        ssize_t k;
        while ((k = ::read(pipeFd[0], buf, sizeof buf)) > 0 || (k < 0 && errno == EINTR))
            if (k > 0)
                out->append(buf, size_t(k));
        ::close(pipeFd[0]);
    }
    if (rc != 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace detail

// Runs args[0] from PATH with its own argument list (no shell); its exit status, -1
// when it could not run. Standard output is captured when out is given.
inline int runProgram(const std::vector<std::string>& args, std::string* out = nullptr)
{
    return detail::spawnAndWait(args, out, false);
}

// The same with all three standard streams on /dev/null.
inline int runQuiet(const std::vector<std::string>& args) { return detail::spawnAndWait(args, nullptr, true); }

inline bool haveProgram(const char* name) { return runQuiet({name, "--version"}) == 0; }

// The benches make their files with sox and time it beside the editor.
inline void needSox()
{
    if (!haveProgram("sox"))
        throw std::runtime_error("sox is needed");
}

// ---------------------------------------------------------------- the store

// The round whose time (its member ms) is the median of a step's rounds.
template <class Sample>
const Sample& medianOf(const std::vector<Sample>& v)
{
    std::vector<const Sample*> sorted;
    for (const Sample& s : v)
        sorted.push_back(&s);
    std::sort(sorted.begin(), sorted.end(), [](const Sample* a, const Sample* b) { return a->ms < b->ms; });
    return *sorted[sorted.size() / 2];
}

// The rounds of the step of that name in a list of (name, rounds); nullptr when none.
template <class Sample>
const std::vector<Sample>* stepNamed(const std::vector<std::pair<std::string, std::vector<Sample>>>& steps,
                                     const std::string& name)
{
    for (const auto& s : steps)
        if (s.first == name)
            return &s.second;
    return nullptr;
}

// The budget the editor gives its store on this machine (its start-up rule).
inline int64_t editorBudget() { return MemorySizeFor(sys::PhysicalMemoryBytes()); }

// A size as "2GiB", "512MiB", "64M" or plain bytes (K, M and G count 1024s); -1 when
// it cannot be read.
inline int64_t parseBytes(const std::string& text)
{
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !(v > 0))
        return -1;
    std::string unit(end);
    for (const char* suffix : {"iB", "B"})
        if (unit.size() > std::strlen(suffix) && unit.ends_with(suffix)) {
            unit.resize(unit.size() - std::strlen(suffix));
            break;
        }
    double scale = 1;
    if (unit == "K" || unit == "k")
        scale = 1024.0;
    else if (unit == "M")
        scale = 1024.0 * 1024.0;
    else if (unit == "G")
        scale = 1024.0 * 1024.0 * 1024.0;
    else if (!unit.empty() && unit != "B")
        return -1;
    return int64_t(v * scale);
}

// The budget a "--budget=SIZE" argument names, or the editor's; -1 when arg is some
// other argument, and a message and exit on a bad size.
inline int64_t budgetArg(const char* arg)
{
    if (std::strncmp(arg, "--budget=", 9) != 0)
        return -1;
    const int64_t b = parseBytes(arg + 9);
    if (b < 1) {
        std::fprintf(stderr, "cannot read the size in %s\n", arg);
        std::exit(2);
    }
    return b;
}

// Frames per block the WAV reader cuts a 16-bit stereo file into under a budget.
inline int32_t readerPairFrames(int64_t budget)
{
    WaveBlockMod store;
    store.SetMemorySizeToUse(budget);
    return OpenSaveClass(store).BlockSize / 2;
}

// The WAV opened by the editor's reader (blocks read in place, as the reader cuts
// them); throws when it is not left wholly in place. The store's budget decides the
// blocks, and TempRootDir is where the reader checks free space.
inline void openWav(FileMemoClass& doc, const QString& wav)
{
    OpenSaveClass os(doc.Store());
    if (!os.FileLoadWave(doc, wav))
        throw std::runtime_error("the WAV reader refused " + wav.toStdString());
    for (const auto* list : {&doc.BlocksL(), &doc.BlocksR()})
        for (int32_t b : *list)
            if (doc.Store().Block(b).Type != BlkOrg)
                throw std::runtime_error("the WAV reader did not leave the file in place");
}

// A new document slot holding the WAV opened by openWav from the store; its number.
inline int32_t openInNewSlot(WaveBlockMod& store, const QString& wav)
{
    const int32_t slot = MonkAppend();
    MonkRecord& rec = Monks[size_t(slot)];
    rec.SlotFree = false;
    rec.FileMemo = std::make_shared<FileMemoClass>(store);
    rec.FileMemo->ThisMonkNo = slot;
    rec.FileMemo->AttachSlot(&rec);
    openWav(*rec.FileMemo, wav);
    return slot;
}

struct InPlaceBlocks {
    int32_t entry = 0; // the file's source entry in the store
    std::vector<int32_t> left, right;
};

// A 16-bit stereo WAV with a 44-byte header registered as a source and cut into
// left/right block pairs of blockLen frames read in place (the reader's blocks are
// readerPairFrames long).
inline InPlaceBlocks placeWavInPlace(WaveBlockMod& store, const QString& wav, int64_t frames, int32_t blockLen)
{
    InPlaceBlocks out;
    out.entry = store.OrgFileRegister(wav, 2, 16);
    if (out.entry == 0)
        throw std::runtime_error("cannot register the WAV");
    for (int64_t f = 0; f < frames; f += blockLen) {
        const int32_t len = int32_t(std::min<int64_t>(blockLen, frames - f));
        for (int side : {0, 1}) {
            const int32_t b = store.BlockCreate(len, BlkSilence);
            store.BlockPlaceInFile(b, BlkOrg, out.entry, WavHeaderBytes + 1 + 2 * side + 4 * f);
            store.BlockMutable(b).WavPos = int32_t(f + 1);
            (side ? out.right : out.left).push_back(b);
        }
        store.OrgFilePairAdd(out.left.back(), out.right.back());
    }
    return out;
}

// ---------------------------------------------------------------- rounds and medians

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Stats {
    double min = 0, median = 0, mean = 0, max = 0;
};

inline Stats statsOf(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    Stats s;
    s.min = ms.front();
    s.max = ms.back();
    s.median = ms[ms.size() / 2];
    for (double v : ms)
        s.mean += v / double(ms.size());
    return s;
}

// n rounds of step, in milliseconds.
inline Stats timeRuns(int n, const std::function<void()>& step)
{
    std::vector<double> ms;
    for (int i = 0; i < n; ++i)
        ms.push_back(1000 * wallSeconds(step));
    return statsOf(std::move(ms));
}

inline void printStatsRow(int nameWidth, const char* name, const Stats& s)
{
    std::printf("%-*s %9.3f %9.3f %9.3f %9.3f\n", nameWidth, name, s.min, s.median, s.mean, s.max);
}

// ---------------------------------------------------------------- beside sox

// A scratch file's name as sox takes it.
inline std::string scratchFile(const char* name)
{
    return QFile::encodeName(scratchPath(QString::fromLatin1(name))).toStdString();
}

inline void sox(const std::vector<std::string>& args)
{
    std::vector<std::string> all{"sox"};
    all.insert(all.end(), args.begin(), args.end());
    if (runQuiet(all) != 0)
        throw std::runtime_error("sox failed: " + args.back());
}

// seconds of 44.1 kHz 16-bit stereo synthesised by sox: the synth effects and any
// after them.
inline void soxSynthStereo(const std::string& out, int seconds, const std::vector<std::string>& effects)
{
    std::vector<std::string> args{"-D", "-R", "-r", "44100", "-c", "2", "-n", "-b", "16", out, "synth",
                                  std::to_string(seconds)};
    args.insert(args.end(), effects.begin(), effects.end());
    sox(args);
}

// Two tones under a slow deep tremolo, 44.1 kHz 16-bit stereo, made by sox: the
// source the keyboard and mouse benches draw.
inline void soxTonesUnderTremolo(const QString& path, const char* seconds)
{
    soxSynthStereo(QFile::encodeName(path).toStdString(), std::atoi(seconds),
                   {"sine", "440", "sine", "661", "tremolo", "0.05", "90"});
}

// Seconds per round, ours and sox's.
struct SoxRow {
    std::string name;
    std::vector<double> ours, theirs;
};

inline void printSoxRow(const SoxRow& r, double samples, const char* soxName, int nameWidth, int soxWidth,
                        int secondsWidth)
{
    const double ours = median(r.ours), theirs = median(r.theirs);
    std::printf("  %-*s %*.2f s %7.1f M samples/s | %-*s %*.2f s | ours/sox %.2f\n", nameWidth, r.name.c_str(),
                secondsWidth, ours, samples / ours / 1e6, soxWidth, soxName, secondsWidth, theirs, ours / theirs);
}

// A 16-bit stereo WAV opened in place by the editor's reader under the editor's
// budget, its whole length collected per channel; work is the store's folder.
struct OpenedStereo {
    WaveBlockMod store;
    std::unique_ptr<FileMemoClass> doc;
    std::unique_ptr<BlockCarrBuffClass> left, right;

    OpenedStereo(const QString& wav, const QString& work)
    {
        store.SetWorkDir(work);
        store.SetMemorySizeToUse(editorBudget());
        TempRootDir = work;
        doc = std::make_unique<FileMemoClass>(store);
        openWav(*doc, wav);
        doc->WaveCollectData(1, doc->WavWaveINos, 0, left, right);
        warm(wav);
    }
};

// ---------------------------------------------------------------- boxes

// Notes each box a driven command shows ("title: text", "input: prompt") and gives
// it its default answer; input boxes are cancelled.
class NotedAnswers : public DialogResponder {
public:
    int msgBox(const QString& text, int style, const QString& title) override
    {
        shown.push_back(title + QStringLiteral(": ") + text);
        return MsgBoxDefaultAnswer(style);
    }
    std::optional<QString> inputBox(const QString& prompt, const QString&, const QString&) override
    {
        shown.push_back(QStringLiteral("input: ") + prompt);
        return std::nullopt;
    }
    QStringList shown;
};

// Yes to every question, OK to every notice; input boxes are not expected. Every
// box is noted, so an unexpected one shows in the run's report.
class YesAnswers : public DialogResponder {
public:
    int msgBox(const QString& text, int style, const QString& title) override
    {
        shown.push_back(title + QStringLiteral(": ") + text);
        const int buttons = style & 7;
        return buttons == vbYesNo || buttons == vbYesNoCancel ? vbYes : vbOK;
    }
    std::optional<QString> inputBox(const QString& prompt, const QString&, const QString&) override
    {
        shown.push_back(QStringLiteral("input: ") + prompt);
        return std::nullopt;
    }
    QStringList shown;
};

// A figure in kB from this process's /proc status ("VmRSS:", "VmHWM:"); -1 when unread.
inline int64_t statusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').front().toLongLong();
    return -1;
}

// ---------------------------------------------------------------- main

// Reads "countFlag N" (at least 1) and, when budget is given, "--budget=SIZE"; false
// after the usage line on anything else.
inline bool parseArgs(int argc, char** argv, const char* countFlag, int& count, int64_t* budget = nullptr)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], countFlag) == 0 && i + 1 < argc) {
            count = std::max(1, std::atoi(argv[++i]));
        } else if (const int64_t b = budget ? budgetArg(argv[i]) : -1; b > 0) {
            *budget = b;
        } else {
            std::fprintf(stderr, "usage: %s [%s N]%s\n", argv[0], countFlag, budget ? " [--budget=SIZE]" : "");
            return false;
        }
    }
    return true;
}

// Widget benches run offscreen unless told otherwise.
inline void preferOffscreen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The bench's exit status: run's own (0 when it returns nothing), 1 with the message
// under the bench's name when it throws. The scratch folder goes either way.
template <class F>
int runReported(const char* name, F&& run)
{
    int rc = 0;
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<F>>)
            run();
        else
            rc = run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
        rc = 1;
    }
    removeScratch();
    return rc;
}

// A bench's main(): reads "--minutes N" into minutes, runs run() and turns an
// exception into a message, the scratch folder removed and exit status 1.
inline int mainWithMinutes(int argc, char** argv, const char* name, int& minutes, const std::function<int()>& run)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--minutes") == 0 && i + 1 < argc) {
            minutes = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--minutes N]\n", name);
            return 2;
        }
    }
    try {
        return run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
        removeScratch();
        return 1;
    }
}

} // namespace bench
