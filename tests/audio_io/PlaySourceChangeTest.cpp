// A sox-made WAV read in place by the editor's store, played through the real
// playback server, and changed on disk by another program. The server reads the
// file only while it is the one the editor registered; the disk driver records
// what it plays.

#include "ServerFixture.h"
#include "../support/ScriptedResponder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t Rate = 8000;
constexpr int32_t Frames = 4000;
// Neither synth ever makes an all-zero frame, so the device's silence can be told apart.
const QString Tone = QStringLiteral("sine 300 sine 450 vol 0.8 dcshift 0.05");
const QString OtherTone = QStringLiteral("sine 700 sine 220 vol 0.5 dcshift -0.1");

using Samples = std::vector<int16_t>; // interleaved stereo frames

struct Wav {
    QString path;
    int64_t dataPos = 0; // 1-based byte of the first sample
    Samples frames;
};

bool Sox(const QString& path, const QString& synth)
{
    const QStringList fmt{QStringLiteral("-r"), QString::number(Rate), QStringLiteral("-c"), QStringLiteral("2")};
    QStringList args = QStringList{QStringLiteral("-D")} + fmt + QStringList{QStringLiteral("-n")} + fmt;
    args << QStringLiteral("-b") << QStringLiteral("16") << QStringLiteral("-e") << QStringLiteral("signed-integer")
         << path << QStringLiteral("synth") << QString::number(Frames) + QStringLiteral("s");
    args += synth.split(QLatin1Char(' '));
    return QProcess::execute(QStringLiteral("sox"), args) == 0;
}

// The data chunk of a 16-bit stereo WAV.
bool ReadWav(Wav& w)
{
    QFile f(w.path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray b = f.readAll();
    const auto le32 = [&](qsizetype i) {
        return uint32_t(uint8_t(b[i]) | uint8_t(b[i + 1]) << 8 | uint8_t(b[i + 2]) << 16 | uint8_t(b[i + 3]) << 24);
    };
    for (qsizetype at = 12; at + 8 <= b.size(); at += 8 + ((le32(at + 4) + 1) & ~1u)) {
        if (b.mid(at, 4) != "data")
            continue;
        if (at + 8 + qsizetype(Frames) * 4 > b.size())
            return false;
        w.dataPos = at + 9;
        w.frames.resize(size_t(Frames) * 2);
        std::memcpy(w.frames.data(), b.constData() + at + 8, w.frames.size() * 2);
        return true;
    }
    return false;
}

// Another program changes the file after the editor registered it.
// OverwriteTimesKept: the file's owner writes in place and sets the old times back.
enum class Change { None, Rename, Overwrite, OverwriteTimesKept, Truncate, Remove };

struct ChangeCase {
    const char* name;
    Change change;
    bool afterHandOver; // between the hand-over and play, when the server opens it again
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class PlaySourceChange : public ServerFixture, public ::testing::WithParamInterface<ChangeCase> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ServerFixture::SetUp());
        output = work.filePath(QStringLiteral("device.raw"));
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(output));
        qputenv("SDL_DISKAUDIODELAY", "4");
    }
    void TearDown() override
    {
        ServerFixture::TearDown();
        qunsetenv("SDL_DISKAUDIOFILE");
        qunsetenv("SDL_DISKAUDIODELAY");
    }

    // A sox WAV with a modification time well in the past, so any later write
    // shows, however soon it comes.
    bool MakeSource(Wav& w, const QString& synth)
    {
        w.path = sources.filePath(QStringLiteral("song.wav"));
        if (!Sox(w.path, synth) || !ReadWav(w))
            return false;
        const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
        return ::utimensat(AT_FDCWD, QFile::encodeName(w.path).constData(), past, 0) == 0;
    }

    // Both channels of the file read in place, as the editor's opener registers them.
    int32_t Register(const Wav& w)
    {
        const int32_t entry = store.OrgFileRegister(w.path, 2, 16);
        EXPECT_NE(entry, 0);
        return entry;
    }
    std::unique_ptr<BlockCarrBuffClass> Channel(const Wav& w, int32_t entry, int c)
    {
        const int32_t b = store.BlockCreate(Frames, BlkSilence);
        store.BlockPlaceInFile(b, BlkOrg, entry, w.dataPos + 2 * c);
        store.BlockMutable(b).WavPos = 1;
        auto list = std::make_unique<BlockCarrBuffClass>(store);
        list->BuffBlocksPutFresh({b});
        return list;
    }
    void HandOver(DsPlayClass& ds, const Wav& w, int32_t entry)
    {
        ASSERT_TRUE(ds.HandOver(16, 2, Rate, Frames, Channel(w, entry, 0), Channel(w, entry, 1)));
    }

    // Plays the wave handed over to its end.
    void PlayToEnd(DsPlayClass& ds)
    {
        ds.Dll->PlayAgain();
        QDeadlineTimer guard(30000); // against a hang, not a measure
        while (ds.Dll->PlayRunningDx7State() != 0 && !guard.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        EXPECT_EQ(ds.Dll->PlayRunningDx7State(), 0) << "still playing";
    }

    // Everything the device played, without its silence. Switching the driver off
    // completes the file.
    Samples Played(DsPlayClass& ds)
    {
        ds.Dll->DxObj(0);
        QFile f(output);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray b = f.readAll();
        Samples all(size_t(b.size() / 2));
        std::memcpy(all.data(), b.constData(), all.size() * 2);
        Samples out;
        for (size_t i = 0; i + 2 <= all.size(); i += 2)
            if (all[i] != 0 || all[i + 1] != 0)
                out.insert(out.end(), {all[i], all[i + 1]});
        return out;
    }

    DsPlayClass& StartWithDriver()
    {
        DsPlayClass& ds = StartDsPlay();
        EXPECT_EQ(ds.Dll->DxObj(1), 1) << "the disk driver was not found";
        return ds;
    }

    QString output;
};

void Apply(Change change, const Wav& w)
{
    const QByteArray path = QFile::encodeName(w.path);
    switch (change) {
    case Change::None:
        break;
    case Change::Rename: {
        // Same length, so only the file itself tells them apart.
        const QString fresh = QFileInfo(w.path).absolutePath() + QStringLiteral("/fresh.wav");
        ASSERT_TRUE(Sox(fresh, OtherTone));
        ASSERT_EQ(::rename(QFile::encodeName(fresh).constData(), path.constData()), 0);
        break;
    }
    case Change::Overwrite:
    case Change::OverwriteTimesKept: {
        struct stat was {};
        ASSERT_EQ(::stat(path.constData(), &was), 0);
        if (change == Change::OverwriteTimesKept)
            ::usleep(20000); // the coarse clock that stamps the change time moves on
        const int fd = ::open(path.constData(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const QByteArray other(qsizetype(Frames) * 4, '\x33');
        EXPECT_EQ(::pwrite(fd, other.constData(), size_t(other.size()), off_t(w.dataPos - 1)), other.size());
        ::close(fd);
        if (change == Change::OverwriteTimesKept) {
            const struct timespec times[2] = {was.st_atim, was.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
            struct stat now {};
            ASSERT_EQ(::stat(path.constData(), &now), 0);
            ASSERT_EQ(now.st_mtim.tv_sec, was.st_mtim.tv_sec);
            ASSERT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
            ASSERT_EQ(now.st_size, was.st_size);
        }
        break;
    }
    case Change::Truncate:
        ASSERT_EQ(::truncate(path.constData(), off_t(w.dataPos - 1 + Frames * 2)), 0);
        break;
    case Change::Remove:
        ASSERT_EQ(::unlink(path.constData()), 0);
        break;
    }
}

TEST_P(PlaySourceChange, OnlyTheRegisteredFilePlays)
{
    const ChangeCase& c = GetParam();
    Wav w;
    ASSERT_TRUE(MakeSource(w, Tone));
    const int32_t entry = Register(w);
    const QString changed = store.OrgFile(entry).Name + QStringLiteral(" has changed on disk.");
    DsPlayClass& ds = StartWithDriver();

    if (c.change == Change::None) {
        HandOver(ds, w, entry);
        PlayToEnd(ds);
        EXPECT_EQ(Played(ds), w.frames);
        return;
    }
    ScriptedResponder boxes;
    if (c.afterHandOver) {
        HandOver(ds, w, entry);
        ASSERT_NO_FATAL_FAILURE(Apply(c.change, w));
        boxes.answer(vbOK);
        ds.Dll->PlayAgain();
        EXPECT_EQ(boxes.texts(), changed);
    } else {
        ASSERT_NO_FATAL_FAILURE(Apply(c.change, w));
        try {
            HandOver(ds, w, entry);
            ADD_FAILURE() << "handed over";
        } catch (const ServerError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), changed);
        }
        EXPECT_EQ(PlayBuffL, nullptr);
    }
    EXPECT_EQ(ds.Dll->PlayRunningDx7State(), 0);
    EXPECT_TRUE(Played(ds).empty()) << "something played";
}

const ChangeCase ChangeCases[] = {
    {"Unchanged", Change::None, false},
    {"ReplacedByRename", Change::Rename, false},
    {"OverwrittenInPlace", Change::Overwrite, false},
    {"OverwrittenInPlaceTimesKept", Change::OverwriteTimesKept, false},
    {"Truncated", Change::Truncate, false},
    {"Removed", Change::Remove, false},
    {"ReplacedByRenameBeforePlay", Change::Rename, true},
    {"OverwrittenInPlaceBeforePlay", Change::Overwrite, true},
    {"OverwrittenInPlaceTimesKeptBeforePlay", Change::OverwriteTimesKept, true},
    {"TruncatedBeforePlay", Change::Truncate, true},
    {"RemovedBeforePlay", Change::Remove, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, PlaySourceChange, ::testing::ValuesIn(ChangeCases),
                         [](const auto& info) { return info.param.name; });

class PlaySourceReopened : public PlaySourceChange {};

// Opened again after it was replaced, the file plays its new samples: the server
// does not keep reading through what it knew of the old one.
TEST_F(PlaySourceReopened, PlaysTheNewFileWhileTheOldEntryIsStillInUse)
{
    Wav w;
    ASSERT_TRUE(MakeSource(w, Tone));
    const int32_t oldEntry = Register(w);
    DsPlayClass& ds = StartWithDriver();
    HandOver(ds, w, oldEntry);

    ASSERT_NO_FATAL_FAILURE(Apply(Change::Rename, w));
    Wav fresh;
    fresh.path = w.path;
    ASSERT_TRUE(ReadWav(fresh));
    const int32_t newEntry = Register(fresh);
    ASSERT_NE(newEntry, oldEntry);
    HandOver(ds, fresh, newEntry);
    PlayToEnd(ds);
    EXPECT_EQ(Played(ds), fresh.frames);
}

// Blocks of the old file and of the new one under the same name cannot both be
// read by name: the hand-over is refused.
TEST_F(PlaySourceReopened, OneListReadingTheOldAndTheNewFileIsRefused)
{
    Wav w;
    ASSERT_TRUE(MakeSource(w, Tone));
    const int32_t oldEntry = Register(w);
    auto oldRight = Channel(w, oldEntry, 1);
    ASSERT_NO_FATAL_FAILURE(Apply(Change::Rename, w));
    const int32_t newEntry = Register(w);
    ASSERT_NE(newEntry, oldEntry);
    const QString changed = store.OrgFile(newEntry).Name + QStringLiteral(" has changed on disk.");
    DsPlayClass& ds = StartWithDriver();
    try {
        // The new file's identity comes first: it alone would let the old blocks read the new file.
        ds.HandOver(16, 2, Rate, Frames, Channel(w, newEntry, 0), std::move(oldRight));
        ADD_FAILURE() << "handed over";
    } catch (const ServerError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), changed);
    }
    EXPECT_TRUE(Played(ds).empty());
}

} // namespace
