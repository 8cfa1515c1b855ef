// File writing and opening benchmark: a 1 GiB 16-bit stereo WAV opened in place and
// saved as a new WAV, beside cp and sox making the same copy, and beside sox reading
// the header and the whole file. Run by hand, never from ctest:
//
//   ./build/bin/file_io_bench            # source file warm in the page cache
//   ./build/bin/file_io_bench --cold     # its pages dropped before every run
//   ./build/bin/file_io_bench --runs 5   # repetitions of each row (default 3)
//
// Needs about 2 GiB free under $TMPDIR (else /tmp): the source WAV and one copy at a
// time, all deleted at exit. Rows whose program is missing are skipped. The save
// includes its fsync, so "cp + fsync" and "sox + fsync" are the like-for-like rows.
// I/O figures come from /proc/self/io, which also counts reaped children.

#include "formats/OpenSaveClass.h"
#include "storage/BlockCarrBuffClass.h"
#include "storage/FileMemoClass.h"
#include "storage/STD1.h"
#include "storage/WaveBlockMod.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int64_t Rate = 44100;
constexpr int64_t WavHeaderBytes = 44;
constexpr int64_t WavFrames = int64_t(1) << 28; // 1 GiB of 16-bit stereo
constexpr int64_t WavBytes = WavHeaderBytes + 4 * WavFrames;

bool cold = false;
int runs = 3;

// ---------------------------------------------------------------- scratch files

std::unique_ptr<QTemporaryDir> scratch;
char cleanupPaths[2][4096]; // for the signal handler: the source WAV and the current copy

void removeFilesOnSignal(int sig)
{
    for (const char* p : cleanupPaths)
        if (p[0])
            ::unlink(p);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void noteForCleanup(int slot, const QString& path)
{
    std::snprintf(cleanupPaths[slot], sizeof cleanupPaths[slot], "%s", QFile::encodeName(path).constData());
}

QString scratchPath(const QString& name) { return scratch->path() + QLatin1Char('/') + name; }

int16_t patternSample(int64_t frame, int channel) { return int16_t(channel == 0 ? frame * 7 : ~(frame * 13)); }

void putLe32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void putLe16(unsigned char* p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void writeAll(int fd, const void* buf, size_t n)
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

QString makeBigWav()
{
    const QString path = scratchPath(QStringLiteral("src/big.wav"));
    noteForCleanup(0, path);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path.toStdString());
    unsigned char h[WavHeaderBytes] = {};
    std::memcpy(h, "RIFF", 4);
    putLe32(h + 4, uint32_t(WavBytes - 8));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    putLe32(h + 16, 16);
    putLe16(h + 20, 1);
    putLe16(h + 22, 2);
    putLe32(h + 24, uint32_t(Rate));
    putLe32(h + 28, uint32_t(Rate * 4));
    putLe16(h + 32, 4);
    putLe16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    putLe32(h + 40, uint32_t(4 * WavFrames));
    writeAll(fd, h, sizeof h);

    constexpr int64_t chunkFrames = 1 << 21;
    std::vector<unsigned char> buf(size_t(4 * chunkFrames));
    for (int64_t f0 = 0; f0 < WavFrames; f0 += chunkFrames) {
        for (int64_t i = 0; i < chunkFrames; ++i) {
            putLe16(&buf[size_t(4 * i)], uint16_t(patternSample(f0 + i, 0)));
            putLe16(&buf[size_t(4 * i + 2)], uint16_t(patternSample(f0 + i, 1)));
        }
        writeAll(fd, buf.data(), buf.size());
    }
    // Clean pages are the only ones DONTNEED can drop.
    ::fdatasync(fd);
    ::close(fd);
    return path;
}

void dropFromCache(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

void warm(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    std::vector<char> buf(size_t(8) << 20);
    while (::read(fd, buf.data(), buf.size()) > 0) {
    }
    ::close(fd);
}

bool fsyncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// True when both files hold the same bytes.
bool sameBytes(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    constexpr qint64 piece = qint64(8) << 20;
    while (!fa.atEnd())
        if (fa.read(piece) != fb.read(piece))
            return false;
    return true;
}

// ---------------------------------------------------------------- measuring

struct IoCounters {
    int64_t rchar = 0, wchar = 0, readBytes = 0, writeBytes = 0;
};

IoCounters readIo()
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

// Runs a program with an argument list (no shell), output discarded; its exit status.
int runProgram(const std::vector<std::string>& args)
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
    const int rc = ::posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool haveProgram(const char* name) { return runProgram({name, "--version"}) == 0; }

struct Row {
    std::string name;
    std::vector<double> seconds;
    IoCounters io; // of the last run
    bool ok = true;
    std::string note;

    double best() const { return seconds.empty() ? 0 : *std::min_element(seconds.begin(), seconds.end()); }
    double median() const
    {
        if (seconds.empty())
            return 0;
        std::vector<double> s = seconds;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    }
};

// Times step `runs` times; before each run (untimed) prepare; after it (untimed) check.
Row measure(const std::string& name, const std::function<void()>& prepare, const std::function<bool()>& step,
            const std::function<bool()>& check = [] { return true; })
{
    Row row{name, {}, {}, true, {}};
    for (int i = 0; i < runs; ++i) {
        prepare();
        ::sync();
        const IoCounters before = readIo();
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = step();
        const auto t1 = std::chrono::steady_clock::now();
        const IoCounters after = readIo();
        row.seconds.push_back(std::chrono::duration<double>(t1 - t0).count());
        row.io = {after.rchar - before.rchar, after.wchar - before.wchar, after.readBytes - before.readBytes,
                  after.writeBytes - before.writeBytes};
        if (!ok || !check()) {
            row.ok = false;
            break;
        }
    }
    return row;
}

double mib(int64_t bytes) { return double(bytes) / 1048576.0; }

void printRows(const char* title, const std::vector<Row>& rows, const Row* reference)
{
    std::printf("\n%s (%s source, %d runs; I/O of the last run in MiB)\n", title, cold ? "cold" : "warm", runs);
    std::printf("  %-28s %10s %10s %9s %9s %9s %9s %9s\n", "", "best ms", "median ms", "x ref", "rchar", "wchar",
                "read", "written");
    for (const Row& r : rows) {
        if (!r.ok) {
            std::printf("  %-28s FAILED %s\n", r.name.c_str(), r.note.c_str());
            continue;
        }
        const double ratio = reference && reference->ok && reference->best() > 0 ? r.best() / reference->best() : 0;
        std::printf("  %-28s %10.2f %10.2f %9.2f %9.3f %9.3f %9.3f %9.3f %s\n", r.name.c_str(), 1000 * r.best(),
                    1000 * r.median(), ratio, mib(r.io.rchar), mib(r.io.wchar), mib(r.io.readBytes),
                    mib(r.io.writeBytes), r.note.c_str());
    }
}

// What the editor would use: 1/8 of physical memory, at most 2 GiB.
int64_t editorBudget()
{
    const int64_t phys = int64_t(::sysconf(_SC_PHYS_PAGES)) * int64_t(::sysconf(_SC_PAGE_SIZE));
    return std::min<int64_t>(phys / 8, int64_t(2) << 30);
}

bool allInPlace(FileMemoClass& doc)
{
    for (const auto* list : {&doc.BlocksL(), &doc.BlocksR()})
        for (int32_t b : *list)
            if (doc.Store().Block(b).Type != BlkOrg)
                return false;
    return !doc.BlocksL().empty() && doc.Store().MemoryUsed() == 0;
}

// The document as the WAV reader leaves it, built by hand: the file registered as a
// source and cut into left/right block pairs read in place.
void loadInPlaceByHand(FileMemoClass& doc, const QString& wav, int32_t blockSize)
{
    WaveBlockMod& s = doc.Store();
    const int32_t entry = s.OrgFileRegister(wav, 2, 16);
    if (entry == 0)
        throw std::runtime_error("cannot register the WAV");
    std::vector<int32_t> lb, rb;
    const int32_t blockLen = blockSize / 2;
    for (int64_t f = 0; f < WavFrames; f += blockLen) {
        const int32_t len = int32_t(std::min<int64_t>(blockLen, WavFrames - f));
        const int32_t l = s.BlockCreate(len, BlkSilence);
        s.BlockPlaceInFile(l, BlkOrg, entry, WavHeaderBytes + 1 + 4 * f);
        s.BlockMutable(l).WavPos = int32_t(f + 1);
        const int32_t r = s.BlockCreate(len, BlkSilence);
        s.BlockPlaceInFile(r, BlkOrg, entry, WavHeaderBytes + 3 + 4 * f);
        s.BlockMutable(r).WavPos = int32_t(f + 1);
        s.OrgFilePairAdd(l, r);
        lb.push_back(l);
        rb.push_back(r);
    }
    BlockCarrBuffClass left(s), right(s);
    left.BuffBlocksPutFresh(lb);
    right.BuffBlocksPutFresh(rb);
    doc.StorageReset();
    doc.WavFmtChannel = 2;
    doc.WavFmtBits = 16;
    doc.WavFmtFreq = int32_t(Rate);
    doc.SwitchUndoOff = true;
    doc.WaveDataInsert(1, 0, &left, &right, QString(), true);
    doc.SwitchUndoOff = false;
    doc.DataChanged = false;
    doc.OrgRoFileInUse = entry;
}

int run()
{
    scratch = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/file_io_bench-XXXXXX"));
    if (!scratch->isValid())
        throw std::runtime_error("cannot make a folder under " + QDir::tempPath().toStdString());
    for (const char* sub : {"work", "src", "out"})
        QDir(scratch->path()).mkpath(QString::fromLatin1(sub));
    std::signal(SIGINT, removeFilesOnSignal);
    std::signal(SIGTERM, removeFilesOnSignal);

    std::printf("making a %.0f MiB 16-bit stereo WAV under %s ...\n", mib(WavBytes), qPrintable(scratch->path()));
    const QString src = makeBigWav();
    const std::string srcC = QFile::encodeName(src).toStdString();
    const QString out = scratchPath(QStringLiteral("out/copy.wav"));
    const std::string outC = QFile::encodeName(out).toStdString();
    noteForCleanup(1, out);

    // Kept apart from the source file: the store deletes unreferenced files inside it.
    WaveBlockMod store;
    store.SetWorkDir(scratchPath(QStringLiteral("work")));
    store.SetMemorySizeToUse(editorBudget());
    TempRootDir = scratchPath(QStringLiteral("work")); // where the reader checks free space
    OpenSaveClass probe(store);
    std::printf("memory budget %.0f MiB, BlockSize %d samples (writes of %.0f MiB)\n", mib(editorBudget()),
                probe.BlockSize, mib(2 * int64_t(probe.BlockSize)));

    auto prepareSource = [&] {
        if (cold)
            dropFromCache(src);
        else
            warm(src);
    };
    const bool haveSox = haveProgram("sox");

    // ---- opening
    std::vector<Row> opening;
    auto doc = std::make_unique<FileMemoClass>(store);
    Row load = measure("FileLoadWave (in place)", prepareSource, [&] {
        doc = std::make_unique<FileMemoClass>(store); // drops the previous load first
        OpenSaveClass os(store);
        return os.FileLoadWave(*doc, src);
    }, [&] { return doc->WavWaveINos == WavFrames && allInPlace(*doc); });
    opening.push_back(load);
    if (!load.ok) {
        opening.back().note = "(reader failed; the document is built by hand below)";
    }
    Row byHand = measure("register in place by hand", prepareSource, [&] {
        doc = std::make_unique<FileMemoClass>(store);
        loadInPlaceByHand(*doc, src, probe.BlockSize);
        return true;
    }, [&] { return doc->WavWaveINos == WavFrames && allInPlace(*doc); });
    opening.push_back(byHand);
    if (haveSox) {
        opening.push_back(measure("sox --i", prepareSource, [&] { return runProgram({"sox", "--i", srcC}) == 0; }));
        opening.push_back(
            measure("sox file -n stat", prepareSource, [&] { return runProgram({"sox", srcC, "-n", "stat"}) == 0; }));
    }
    printRows(haveSox ? "Opening the 1 GiB WAV (x ref: sox --i)" : "Opening the 1 GiB WAV", opening,
              haveSox ? &opening[2] : nullptr);
    if (load.ok) {
        doc = std::make_unique<FileMemoClass>(store);
        OpenSaveClass os(store);
        if (!os.FileLoadWave(*doc, src) || !allInPlace(*doc))
            throw std::runtime_error("FileLoadWave did not leave the document in place");
    } else if (!byHand.ok) {
        throw std::runtime_error("the document could not be built");
    }

    // ---- saving as a new WAV
    std::vector<Row> saving;
    auto prepareCopy = [&] {
        QFile::remove(out);
        prepareSource();
    };
    Row cp = measure("cp in.wav out.wav", prepareCopy, [&] { return runProgram({"cp", srcC, outC}) == 0; });
    saving.push_back(cp);
    saving.push_back(measure("cp + fsync", prepareCopy,
                             [&] { return runProgram({"cp", srcC, outC}) == 0 && fsyncFile(out); }));
    if (haveSox) {
        saving.push_back(
            measure("sox in.wav out.wav", prepareCopy, [&] { return runProgram({"sox", srcC, outC}) == 0; }));
        saving.push_back(measure("sox + fsync", prepareCopy,
                                 [&] { return runProgram({"sox", srcC, outC}) == 0 && fsyncFile(out); }));
    }
    Row save = measure("FileWriteWave (with fsync)", prepareCopy, [&] {
        OpenSaveClass os(store);
        return os.FileWriteWave(*doc, out);
    }, [&] { return allInPlace(*doc); });
    if (save.ok && !sameBytes(src, out)) {
        save.ok = false;
        save.note = "(the copy differs from the source)";
    }
    saving.push_back(save);
    printRows("Save As of the WAV read in place to a new WAV (x ref: cp)", saving, &cp);
    const Row& cpSync = saving[1];
    if (save.ok && cpSync.ok)
        std::printf("  FileWriteWave / (cp + fsync): %.2f\n", save.best() / cpSync.best());
    QFile::remove(out);
    doc.reset();
    return save.ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cold") == 0) {
            cold = true;
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--cold] [--runs N]\n", argv[0]);
            return 2;
        }
    }
    int rc = 0;
    try {
        rc = run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "file_io_bench: %s\n", e.what());
        rc = 1;
    }
    scratch.reset(); // removes the source, the copy and the work folder
    return rc;
}
