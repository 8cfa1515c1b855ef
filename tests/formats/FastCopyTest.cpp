// Saves that copy frames lying unchanged in a source file read in place inside the
// kernel: the same bytes as the path through the program and as sox makes of the
// same samples, and no read of the source from user space.

#include "formats/OpenSaveClass.h"
#include "platform/PlatformServices.h"
#include "platform/ServicesOverride.h"

#include "platform/Dialogs.h"

#include "../support/ChildProcess.h"
#include "../support/InPlaceDocs.h"
#include "../support/RawFiles.h"
#include "../support/TempStore.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

constexpr int Rate = 8000;
constexpr int BlockLen = 700; // frames per in-place block

// The frames of a document as the file holds them, edited alongside it: the
// bytes of each channel.
struct Model {
    std::vector<QByteArray> ch;
    int bps = 2;

    static Model of(const QByteArray& frames, int bits, int channels)
    {
        Model m{std::vector<QByteArray>(size_t(channels)), bits / 8};
        for (qsizetype at = 0; at < frames.size();)
            for (QByteArray& c : m.ch) {
                c.append(frames.mid(at, m.bps));
                at += m.bps;
            }
        return m;
    }
    int length() const { return int(ch[0].size() / bps); }
    // Channels 1 and 2 by workChn (0 both).
    std::vector<QByteArray*> chosen(int workChn)
    {
        std::vector<QByteArray*> v;
        for (size_t c = 0; c < ch.size(); ++c)
            if (workChn == 0 || workChn == int(c) + 1)
                v.push_back(&ch[c]);
        return v;
    }
    void erase(int from, int len, int workChn = 0)
    {
        for (QByteArray* c : chosen(workChn))
            c->remove(qsizetype(from - 1) * bps, qsizetype(len) * bps);
    }
    void insertCopy(int at, int from, int len)
    {
        for (QByteArray& c : ch)
            c.insert(qsizetype(at - 1) * bps, c.mid(qsizetype(from - 1) * bps, qsizetype(len) * bps));
    }
    // from..from+len-1 of the chosen channels, interleaved.
    QByteArray frames(int from, int len, int workChn = 0)
    {
        const std::vector<QByteArray*> v = chosen(workChn);
        QByteArray out;
        for (int i = from - 1; i < from - 1 + len; ++i)
            for (const QByteArray* c : v)
                out.append(c->mid(qsizetype(i) * bps, bps));
        return out;
    }
};

QByteArray soxWav(const QByteArray& frames, int bits, int channels, const QString& dir)
{
    const QByteArray made = SoxWavOfFrames(frames, Rate, bits, channels, dir);
    EXPECT_FALSE(made.isEmpty());
    return made;
}

std::vector<int16_t> samplesOf(const QByteArray& frames, int bits)
{
    if (bits == 16)
        return Int16sOf(frames);
    std::vector<int16_t> v;
    for (char c : frames)
        v.push_back(int16_t(int(uint8_t(c)) - 128));
    return v;
}

int blocksOfKind(FileMemoClass& d, int32_t kind)
{
    int n = 0;
    for (const auto* list : {&d.BlocksL(), &d.BlocksR()})
        for (int32_t b : *list)
            n += d.Store().Block(b).Type == kind;
    return n;
}

// ------------------------------------------------------------- system calls refused in a child

// A seccomp filter: calls is the list of system call numbers it applies to; the
// call fails with err when the argument argNo is (or with unless, is not) value.
struct Refusal {
    std::vector<int> calls;
    int argNo = -1; // -1: every call
    uint32_t value = 0;
    bool unless = false;
    int err = EPERM;
};

#if defined(__x86_64__)
constexpr uint32_t NativeArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t NativeArch = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t NativeArch = 0;
#endif

bool install(const Refusal& r)
{
    std::vector<sock_filter> f;
    auto add = [&f](sock_filter s) { f.push_back(s); };
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, NativeArch, 1, 0));
    add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    // One test per call: on a match jump to the argument check after the last test
    // and the allow that follows it.
    const size_t n = r.calls.size();
    for (size_t i = 0; i < n; ++i)
        add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, uint32_t(r.calls[i]), uint8_t(n - i), 0));
    add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    if (r.argNo >= 0) {
        // The low half of the argument: fds and lengths here are small.
        add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, uint32_t(offsetof(seccomp_data, args) + 8 * size_t(r.argNo))));
        const uint8_t refuse = r.unless ? 1 : 0;
        add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, r.value, refuse, uint8_t(1 - refuse)));
    }
    add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (uint32_t(r.err) & SECCOMP_RET_DATA)));
    add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog prog{uint16_t(f.size()), f.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
}

// Counts boxes in a child process, where the test's responder cannot report.
struct BoxCount : DialogResponder {
    int count = 0;
    QString text;
    BoxCount() { services->dialogs = this; }
    ServicesOverride<PlatformServices> services{platform::Services()};
    int msgBox(const QString& t, int style, const QString&) override
    {
        ++count;
        text = t;
        return MsgBoxDefaultAnswer(style);
    }
    std::optional<QString> inputBox(const QString&, const QString&, const QString&) override { return std::nullopt; }
};

constexpr int SavedStatus = 0, FailedStatus = 10, NoFilterStatus = 20;

// Runs the save in a child process under the refusals: SavedStatus, FailedStatus
// (after one box), NoFilterStatus, or another number when something else went wrong.
int saveWithRefusals(const std::vector<Refusal>& refusals, const std::function<bool()>& save)
{
    return RunInChild([&] {
        for (const Refusal& r : refusals)
            if (!install(r))
                return NoFilterStatus;
        BoxCount boxes;
        const bool ok = save();
        return ok ? (boxes.count == 0 ? SavedStatus : 11) : (boxes.count == 1 ? FailedStatus : 12);
    });
}

// ------------------------------------------------------------- fixture

class FastCopy : public ::testing::Test {
protected:
    // Block size 1000: chunks of 2000 bytes, so every run takes several.
    TempStore t{1000};
    QTemporaryDir user;
    FileMemoClass d{t.store};
    OpenSaveClass os{t.store};
    QString src;
    Model model;
    int bits = 16;
    int channels = 2;

    void SetUp() override { ASSERT_EQ(os.BlockSize, 1000); }
    void TearDown() override { SetFastCopyEnabled(true); }
    QString path(const char* name) const { return user.filePath(q(name)); }

    void load(int b, int c, int frames)
    {
        bits = b;
        channels = c;
        src = path("src.wav");
        ASSERT_TRUE(soxMakeWav(src, Rate, bits, channels, frames));
        loadInPlace(d, src, BlockLen);
        const QByteArray file = ReadAllBytes(src);
        const auto [dataAt, dataSize] = WavDataChunk(file);
        model = Model::of(file.mid(qsizetype(dataAt), qsizetype(dataSize)), bits, channels);
        ASSERT_EQ(d.WavWaveINos, frames);
        d.SwitchUndoOff = true;
    }

    void insertCopy(int at, int from, int len)
    {
        const int workChn = channels == 2 ? 0 : 1;
        std::unique_ptr<BlockCarrBuffClass> l, r;
        d.WaveCollectData(from, from + len - 1, workChn, l, r);
        ASSERT_TRUE(d.WaveDataInsert(at, workChn, l.get(), channels == 2 ? r.get() : nullptr, QString(), true));
        model.insertCopy(at, from, len);
    }

    // Whole blocks cut and copied out of the file's order, so blocks side by side
    // do not continue in the file; then a cut and an insert inside blocks.
    void edit()
    {
        const int workChn = channels == 2 ? 0 : 1;
        ASSERT_TRUE(d.WaveDataDelete(2101, workChn, 700, QString(), true));
        model.erase(2101, 700);
        insertCopy(1, 701, 700);
        ASSERT_TRUE(d.WaveDataDelete(3601, workChn, 400, QString(), true));
        model.erase(3601, 400);
        insertCopy(1751, 3601, 900);
        ASSERT_EQ(d.WavWaveINos, model.length());
    }

    // Whole blocks cut from each channel at different places: left and right blocks
    // side by side that come from different frames of the file.
    void editChannelsApart()
    {
        ASSERT_TRUE(d.WaveDataDelete(701, 1, 700, QString(), false));
        ASSERT_TRUE(d.WaveDataDelete(2101, 2, 700, QString(), true));
        model.erase(701, 700, 1);
        model.erase(2101, 700, 2);
        ASSERT_EQ(d.LenL(), d.LenR());
        ASSERT_EQ(d.WavWaveINos, model.length());
    }

    QByteArray expected() { return soxWav(model.frames(1, model.length()), bits, channels, user.path()); }
};

// ------------------------------------------------------------- whole documents

enum class Edit { None, Both, ChannelsApart };

struct DocCase {
    int bits;
    int channels;
    Edit edit;
};

class FastCopyDocs : public FastCopy, public ::testing::WithParamInterface<DocCase> {};

// Through the kernel copy, through the program, and over the source file itself
// (copied before the document lets go of it): the file sox makes of the samples.
TEST_P(FastCopyDocs, EveryPathWritesWhatSoxMakesOfTheSamples)
{
    const DocCase p = GetParam();
    load(p.bits, p.channels, 5000);
    if (p.edit == Edit::Both)
        edit();
    else if (p.edit == Edit::ChannelsApart)
        editChannelsApart();
    ASSERT_GT(blocksOfKind(d, BlkOrg), 0);
    const QByteArray want = expected();
    ASSERT_EQ(want.size(), 44 + model.length() * model.bps * channels) << "sox chose another header";

    ASSERT_TRUE(os.FileWriteWave(d, path("fast.wav")));
    EXPECT_EQ(ReadAllBytes(path("fast.wav")), want);

    SetFastCopyEnabled(false);
    ASSERT_TRUE(os.FileWriteWave(d, path("slow.wav")));
    EXPECT_EQ(ReadAllBytes(path("slow.wav")), want);
    SetFastCopyEnabled(true);

    ASSERT_TRUE(os.FileWriteWave(d, src));
    EXPECT_EQ(ReadAllBytes(src), want);
    EXPECT_EQ(blocksOfKind(d, BlkOrg), 0);
    EXPECT_EQ(docFrames(d), samplesOf(model.frames(1, model.length()), bits));
    EXPECT_EQ(t.store.CheckConsistency(true), std::string());
    EXPECT_EQ(QDir(user.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{q("fast.wav"), q("slow.wav"), q("src.wav")}));
}

INSTANTIATE_TEST_SUITE_P(Docs, FastCopyDocs,
                         ::testing::Values(DocCase{16, 2, Edit::None}, DocCase{16, 2, Edit::Both},
                                           DocCase{16, 2, Edit::ChannelsApart}, DocCase{16, 1, Edit::None},
                                           DocCase{16, 1, Edit::Both}, DocCase{8, 2, Edit::Both},
                                           DocCase{8, 2, Edit::ChannelsApart}, DocCase{8, 1, Edit::Both}),
                         [](const auto& info) {
                             const Edit e = info.param.edit;
                             return "b" + std::to_string(info.param.bits) + "c" + std::to_string(info.param.channels)
                                 + (e == Edit::None ? "unedited" : e == Edit::Both ? "edited" : "channelsapart");
                         });

// ------------------------------------------------------------- ranges

struct PartCase {
    int channels;
    int from, to;
    int workChn;
};

// Save Selected Part: a range starting and ending inside runs and blocks, of both
// channels or one, gives the frames of that range whichever path writes them.
TEST_F(FastCopy, PartsOfRunsAreTakenFromTheRightOffsets)
{
    const PartCase cases[] = {
        {2, 350, 4021, 0}, {2, 701, 1400, 0}, {2, 2799, 2802, 0}, {2, 1, 5500, 0}, {2, 350, 4021, 1},
        {2, 350, 4021, 2}, {1, 350, 4021, 0}, {1, 2, 2, 1},        {1, 1, 5500, 0},
    };
    for (int channels : {2, 1}) {
        d.StorageReset();
        load(16, channels, 5000);
        edit();
        ASSERT_EQ(d.WavWaveINos, 5500);
        for (const PartCase& c : cases) {
            if (c.channels != channels)
                continue;
            const QByteArray frames = model.frames(c.from, c.to - c.from + 1, c.channels == 2 ? c.workChn : 0);
            const QByteArray want = soxWav(frames, 16, c.channels == 2 && c.workChn == 0 ? 2 : 1, user.path());
            for (bool fast : {true, false}) {
                SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.from) + ".."
                             + std::to_string(c.to) + " channels chosen " + std::to_string(c.workChn)
                             + (fast ? ", kernel copy" : ", through the program"));
                SetFastCopyEnabled(fast);
                ASSERT_TRUE(os.FileWriteWavePart(d, c.from, c.to, c.workChn, path("part.wav")));
                EXPECT_EQ(ReadAllBytes(path("part.wav")), want);
                SetFastCopyEnabled(true);
            }
        }
    }
}

// ------------------------------------------------------------- in the kernel

// With every read of the source file refused, the kernel copy still saves a
// document whose runs are each a chunk long or more; the path through the program
// cannot.
TEST_F(FastCopy, SourceFramesNeverPassThroughTheProgram)
{
    if (NativeArch == 0)
        GTEST_SKIP() << "no seccomp architecture for this machine";
    load(16, 2, 5000);
    edit();
    const QByteArray want = expected();
    const int fd = t.store.OrgFileReadFd(d.OrgRoFileInUse);
    ASSERT_GE(fd, 0);
    const Refusal noSourceReads{{__NR_read, __NR_pread64, __NR_readv, __NR_preadv, __NR_preadv2}, 0, uint32_t(fd)};
    for (bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "kernel copy" : "through the program");
        QFile::remove(path("out.wav"));
        SetFastCopyEnabled(fast);
        const int status = saveWithRefusals({noSourceReads}, [&] { return os.FileWriteWave(d, path("out.wav")); });
        if (fast) {
            ASSERT_EQ(status, SavedStatus);
            EXPECT_EQ(ReadAllBytes(path("out.wav")), want);
        } else {
            EXPECT_EQ(status, FailedStatus) << "the source was read in user space unseen";
            EXPECT_FALSE(QFile::exists(path("out.wav")));
        }
    }
}

struct CopyRefusal {
    int err;
    bool lastPieceOnly; // a short piece at the end of a run
};

// Where the kernel refuses the copy (another file system, an old kernel, a file
// system that cannot), from the start or after copying part of a run, the rest goes
// through the program from the first frame not copied.
TEST_F(FastCopy, RefusedCopiesFallBackAtTheRightFrame)
{
    if (NativeArch == 0)
        GTEST_SKIP() << "no seccomp architecture for this machine";
    // One run of 4999 frames: nine whole chunks of 500 frames and a short piece.
    load(16, 2, 4999);
    const QByteArray want = expected();
    const CopyRefusal cases[] = {{EXDEV, false}, {ENOSYS, false}, {EOPNOTSUPP, false}, {EINVAL, false},
                                 {EXDEV, true},  {EIO, true}};
    for (const CopyRefusal& c : cases) {
        for (const auto& [from, to] : {std::pair{1, 4999}, {123, 4876}}) {
            SCOPED_TRACE(std::string(std::strerror(c.err)) + (c.lastPieceOnly ? " on the last piece" : " always")
                         + ", frames " + std::to_string(from) + ".." + std::to_string(to));
            QFile::remove(path("out.wav"));
            Refusal r{{__NR_copy_file_range}, -1, 0, false, c.err};
            if (c.lastPieceOnly)
                r = {{__NR_copy_file_range}, 4, 2000, true, c.err};
            const int status =
                saveWithRefusals({r}, [&] { return os.FileWriteWavePart(d, from, to, 0, path("out.wav")); });
            ASSERT_EQ(status, SavedStatus);
            const QByteArray made = ReadAllBytes(path("out.wav"));
            EXPECT_EQ(made.mid(44), model.frames(from, to - from + 1));
            if (from == 1) {
                EXPECT_EQ(made, want);
            }
        }
    }
}

} // namespace
