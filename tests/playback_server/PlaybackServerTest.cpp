// The real playback server, driven through its D-Bus interface as the editor
// drives it. The disk audio driver writes every frame the server plays to a raw
// file; test audio never holds an all-zero frame, so the zero frames (the
// device's silence) are stripped and the rest is compared sample for sample.

#include "PlayServerClient.h"

#include "../support/LongPaths.h"
#include "../support/FileWatch.h"
#include "../support/QtPrinters.h"

#include "platform/FileIdentity.h"
#include "platform/HeldFolder.h"
#include "platform/ServerHandshake.h"
#include "storage/BlockListDesc.h"
#include "storage/WaveBlockMod.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <SDL.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <set>

namespace {

using Samples = std::vector<int16_t>;
using Frames = std::vector<int16_t>; // interleaved 16-bit frames as the device takes them

constexpr int Handshake = 1234567891;
const QString Stereo = QStringLiteral("sine 300 sine 450 vol 0.8 dcshift 0.05");
const QString Mono = QStringLiteral("sine 300 vol 0.8 dcshift 0.05");
// Never reaches zero, not even between two samples: for tempo (interpolated) output.
const QString Tone200 = QStringLiteral("sine 200 vol 0.4 dcshift 0.5");

// ---------------------------------------------------------------- audio helpers

struct Wave {
    QString path;
    int rate = 0;
    int channels = 0;
    int bits = 0;
    int32_t frames = 0;
    int64_t dataPos = 0;      // 1-based byte of the first sample
    std::vector<Samples> ch;  // per channel, as the block store reads them (8-bit: byte - 128)
};

// Interleaves channels (all the same length) as the server sends them: 8-bit x 256.
Frames Interleave(const std::vector<Samples>& chans, int bits)
{
    const int scale = bits == 8 ? 256 : 1;
    Frames out;
    const size_t n = chans.empty() ? 0 : chans[0].size();
    for (size_t i = 0; i < n; ++i)
        for (const Samples& c : chans)
            out.push_back(int16_t(c[i] * scale));
    return out;
}

size_t FrameCount(const Frames& f, int channels) { return f.size() / size_t(channels); }

Frames Slice(const Frames& f, int channels, size_t from, size_t to) // frames [from, to)
{
    return Frames(f.begin() + ptrdiff_t(from * channels), f.begin() + ptrdiff_t(to * channels));
}

Frames Reversed(const Frames& f, int channels)
{
    Frames out;
    for (size_t i = FrameCount(f, channels); i-- > 0;)
        out.insert(out.end(), f.begin() + ptrdiff_t(i * channels), f.begin() + ptrdiff_t((i + 1) * channels));
    return out;
}

Frames Concat(std::initializer_list<Frames> parts)
{
    Frames out;
    for (const Frames& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Frames StripZeroFrames(const Frames& f, int channels)
{
    Frames out;
    for (size_t i = 0; i + size_t(channels) <= f.size(); i += size_t(channels))
        if (std::any_of(f.begin() + ptrdiff_t(i), f.begin() + ptrdiff_t(i + channels), [](int16_t v) { return v != 0; }))
            out.insert(out.end(), f.begin() + ptrdiff_t(i), f.begin() + ptrdiff_t(i + channels));
    return out;
}

bool HasZeroFrame(const Frames& f, int channels) { return StripZeroFrames(f, channels).size() != f.size(); }

::testing::AssertionResult SameFrames(const Frames& got, const Frames& want, int channels)
{
    if (got == want)
        return ::testing::AssertionSuccess();
    const size_t n = std::min(got.size(), want.size());
    size_t i = 0;
    while (i < n && got[i] == want[i])
        ++i;
    return ::testing::AssertionFailure() << "played " << FrameCount(got, channels) << " frames, expected "
                                         << FrameCount(want, channels) << "; first difference at frame "
                                         << i / size_t(channels);
}

// Rising crossings of the middle level per frame, times the rate.
double PitchHz(const Frames& mono, int rate)
{
    if (mono.size() < 2)
        return 0;
    const auto [lo, hi] = std::minmax_element(mono.begin(), mono.end());
    const double mid = (double(*lo) + *hi) / 2;
    int crossings = 0;
    for (size_t i = 1; i < mono.size(); ++i)
        crossings += mono[i - 1] < mid && mono[i] >= mid;
    return double(crossings) * rate / double(mono.size());
}

// True when /proc shows no such process, or only its zombie.
bool ProcessGone(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return true;
    const QByteArray stat = f.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    return close >= 0 && stat.size() > close + 2 && stat[close + 2] == 'Z';
}

// Canonical paths of the files a process holds open.
std::set<QString> OpenFiles(qint64 pid)
{
    std::set<QString> out;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        out.insert(QFile::symLinkTarget(fds.filePath(fd)));
    return out;
}

QString Canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

std::string Joined(const QStringList& l) { return l.join(QStringLiteral(" | ")).toStdString(); }

QList<int> ToList(const std::vector<int32_t>& v) { return QList<int>(v.begin(), v.end()); }

// ---------------------------------------------------------------- fixture

class PlaybackServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(work.isValid());
        store.SetWorkDir(work.path());
        store.SetMemorySizeToUse(int64_t(1) << 30);
        outputPath = dir.filePath(QStringLiteral("device.raw"));
    }

    // The server's environment: the disk driver writing to outputPath, one device
    // buffer per delayMs (several times real time by default).
    QProcessEnvironment Env(bool waveOut = false, int delayMs = 4) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
        env.insert(QStringLiteral("SDL_DISKAUDIOFILE"), outputPath);
        env.insert(QStringLiteral("SDL_DISKAUDIODELAY"), QString::number(delayMs));
        if (waveOut)
            env.insert(QStringLiteral("SONVERA_PLAYER"), QStringLiteral("waveout"));
        else
            env.remove(QStringLiteral("SONVERA_PLAYER"));
        return env;
    }

    // handshakeLine: by default the value with the work folder's identity.
    void StartServer(const QProcessEnvironment& env, bool connect = true, const QByteArray& handshakeLine = {})
    {
        PlayServerClient::Options o;
        o.listenDir = dir.path();
        o.handshakeLine =
            handshakeLine.isEmpty() ? sys::ServerHandshakeLine(Handshake, heldWork->Identity()) : handshakeLine;
        o.environment = env;
        o.connect = connect;
        o.errorFile = errorFile;
        QString why;
        ASSERT_TRUE(client.Start(o, &why)) << why.toStdString();
    }

    // The editor's start-up calls; returns the driver DxObj chose.
    int Configure(bool accept = true)
    {
        CallOk(QStringLiteral("SetMemorySizeToUse"), {64 << 20});
        const QDBusMessage r = Call(QStringLiteral("SetConfig"), {accept ? Handshake : Handshake + 1});
        EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage);
        EXPECT_EQ(r.arguments().value(0).toBool(), accept);
        CallOk(QStringLiteral("SetAppTmpDir"), {work.path()});
        CallOk(QStringLiteral("SetLoopPlayON"), {false});
        return DriverOn();
    }

    int DriverOn() { return CallOk(QStringLiteral("DxObj"), {1}).arguments().value(0).toInt(); }

    QDBusMessage Call(const QString& method, const QList<QVariant>& args = {}) { return client.Call(method, args); }

    QDBusMessage CallOk(const QString& method, const QList<QVariant>& args = {})
    {
        const QDBusMessage r = Call(method, args);
        EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage) << method.toStdString() << ": " << r.errorMessage().toStdString();
        return r;
    }

    int Position() { return CallOk(QStringLiteral("PlayCurrentPosition")).arguments().value(0).toInt(); }
    int State() { return CallOk(QStringLiteral("PlayRunningDx7State")).arguments().value(0).toInt(); }

    // A WAV made by sox with exactly frames frames.
    Wave Sox(const QString& name, int rate, int channels, int bits, int32_t frames, const QString& synth)
    {
        Wave w;
        w.path = dir.filePath(name);
        const QStringList fmt{QStringLiteral("-r"), QString::number(rate), QStringLiteral("-c"), QString::number(channels)};
        QStringList args = QStringList{QStringLiteral("-D")} + fmt + QStringList{QStringLiteral("-n")} + fmt;
        args << QStringLiteral("-b") << QString::number(bits) << QStringLiteral("-e")
             << (bits == 8 ? QStringLiteral("unsigned-integer") : QStringLiteral("signed-integer")) << w.path
             << QStringLiteral("synth") << QString::number(frames) + QStringLiteral("s");
        args += synth.split(QLatin1Char(' '));
        if (QProcess::execute(QStringLiteral("sox"), args) != 0) {
            ADD_FAILURE() << "sox failed for " << name.toStdString();
            return w;
        }
        QFile f(w.path);
        if (!f.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "cannot read " << name.toStdString();
            return w;
        }
        const QByteArray b = f.readAll();
        const auto u8 = [&](qsizetype i) { return uint8_t(b[i]); };
        const auto le32 = [&](qsizetype i) { return uint32_t(u8(i) | u8(i + 1) << 8 | u8(i + 2) << 16 | u8(i + 3) << 24); };
        qsizetype data = -1;
        for (qsizetype at = 12; at + 8 <= b.size(); at += 8 + ((le32(at + 4) + 1) & ~1u))
            if (b.mid(at, 4) == "data") {
                data = at + 8;
                break;
            }
        const int bpv = bits / 8;
        if (data < 0 || data + qsizetype(frames) * channels * bpv > b.size()) {
            ADD_FAILURE() << "no complete data chunk in " << name.toStdString();
            return w;
        }
        w.rate = rate;
        w.channels = channels;
        w.bits = bits;
        w.frames = frames;
        w.dataPos = data + 1;
        w.ch.assign(size_t(channels), {});
        for (int32_t k = 0; k < frames; ++k)
            for (int c = 0; c < channels; ++c) {
                const qsizetype at = data + (qsizetype(k) * channels + c) * bpv;
                w.ch[size_t(c)].push_back(bits == 8 ? int16_t(u8(at) - 128) : int16_t(uint16_t(u8(at) | u8(at + 1) << 8)));
            }
        return w;
    }

    // Frames first..first+len-1 (1-based) of one channel, read in place, at list position wavPos.
    int32_t InPlace(const Wave& w, int channel, int32_t first, int32_t len, int32_t wavPos)
    {
        const int32_t e = store.OrgFileRegister(w.path, w.channels, w.bits);
        EXPECT_NE(e, 0);
        const int32_t b = store.BlockCreate(len, BlkSilence);
        const int bpv = w.bits / 8;
        store.BlockPlaceInFile(b, BlkOrg, e, w.dataPos + (int64_t(first - 1) * w.channels + channel) * bpv);
        store.BlockMutable(b).WavPos = wavPos;
        return b;
    }
    int32_t InPlace(const Wave& w, int channel, int32_t first, int32_t len) { return InPlace(w, channel, first, len, first); }

    // Samples written to a temporary block file of this test's store.
    int32_t Temp(const Samples& s, int32_t wavPos)
    {
        const int32_t b = store.BlockCreate(int32_t(s.size()), BlkMem);
        store.BlockMutable(b).Samples = SampleBuffer(s);
        store.BlockMutable(b).WavPos = wavPos;
        store.BlockWriteToFile(b);
        return b;
    }
    int32_t Temp(const Wave& w, int channel, int32_t first, int32_t len)
    {
        const Samples& c = w.ch[size_t(channel)];
        return Temp(Samples(c.begin() + first - 1, c.begin() + first - 1 + len), first);
    }

    int32_t Silence(int32_t len, int32_t wavPos)
    {
        const int32_t b = store.BlockCreate(len, BlkSilence);
        store.BlockMutable(b).WavPos = wavPos;
        return b;
    }

    QList<int> Encode(const std::vector<int32_t>& blocks)
    {
        const std::vector<int32_t> d = BlockListEncode(store, blocks);
        EXPECT_FALSE(d.empty());
        return ToList(d);
    }

    // WriteWaveMemo's last two arguments: every source file the test's store reads in
    // place with the identity it registered, and files named by hand in extra.
    QList<QVariant> Sources(const QStringList& extra = {}) const
    {
        QStringList names;
        QList<qlonglong> ids;
        const auto add = [&](const QString& name, const sys::FileIdentity& id) {
            if (names.contains(name))
                return;
            names << name;
            ids << qlonglong(id.Dev) << qlonglong(id.Ino) << id.Size << id.MtimeNs << id.CtimeNs;
        };
        for (int32_t e = 1; e <= store.OrgFileCount(); ++e)
            if (!store.OrgFile(e).Name.isEmpty())
                add(store.OrgFile(e).Name, store.OrgFile(e).Identity);
        for (const QString& name : extra)
            add(name, sys::FileIdentityAt(name));
        return {QVariant(names), QVariant::fromValue(ids)};
    }

    // Both channels whole, read in place, as a stereo (or mono) hand-over.
    void HandOverWhole(const Wave& w)
    {
        const QList<int> l = Encode({InPlace(w, 0, 1, w.frames)});
        const QList<int> r = w.channels == 2 ? Encode({InPlace(w, 1, 1, w.frames)}) : QList<int>{1, 0};
        HandOver(w.bits, w.channels, w.rate, w.frames, l, r);
    }

    void HandOver(int bits, int channels, int rate, int frames, const QList<int>& l, const QList<int>& r)
    {
        const int mark = client.Mark();
        CallOk(QStringLiteral("WriteWaveMemo"),
               QList<QVariant>{bits, channels, rate, frames, QVariant::fromValue(l), QVariant::fromValue(r)} + Sources());
        // Between them the player may say it stopped.
        const QStringList s = client.StatusesFrom(mark);
        EXPECT_EQ(s.value(0), QStringLiteral("Writing to Play Buffer")) << Joined(s);
        EXPECT_EQ(s.value(s.size() - 1), QStringLiteral("Done")) << Joined(s);
    }

    // What the device played so far, without its silence. Switching the driver
    // off closes the device, which completes the file; switch it on again and hand
    // a wave over before playing more.
    Frames Recorded(int channels)
    {
        CallOk(QStringLiteral("DxObj"), {0});
        QFile f(outputPath);
        if (!f.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "no device output";
            return {};
        }
        const QByteArray b = f.readAll();
        Frames all(size_t(b.size() / 2));
        std::memcpy(all.data(), b.constData(), all.size() * 2);
        return StripZeroFrames(all, channels);
    }

    // Starts play with a member and waits for its end.
    void PlayToEnd(const QString& method, const QList<QVariant>& args = {})
    {
        const int mark = client.Mark();
        CallOk(method, args);
        EXPECT_TRUE(client.WaitForStatus(QStringLiteral("Play Done"), mark))
            << method.toStdString() << ": " << Joined(client.StatusesFrom(mark));
    }

    // Polls the position until pred holds; false when play stopped first.
    bool WaitForPosition(const std::function<bool(int)>& pred)
    {
        QDeadlineTimer guard(30000);
        while (!guard.hasExpired()) {
            const int pos = Position();
            if (pred(pos))
                return true;
            if (State() == 0)
                return false;
            QThread::msleep(2);
        }
        return false;
    }

    QTemporaryDir dir;  // mode 0700: the listen folder, test audio, device output
    QTemporaryDir work; // block files; the store would take a WAV in its work folder for its own
    // Held as the editor holds its own; the server is told its device and inode.
    std::unique_ptr<sys::HeldFolder> heldWork{sys::FolderHold(work.path(), nullptr, nullptr)};
    WaveBlockMod store{StoreMode::Editor};
    PlayServerClient client;
    QString outputPath;
    QString errorFile; // the server's standard error; empty: the test's own
};

const char* PlayerName(bool waveOut) { return waveOut ? "WaveOut" : "DirectSound"; }

// ---------------------------------------------------------------- what is played

enum class Lists { InPlace, RightOnly, TempFiles, Mixed };

struct ContentCase {
    const char* name;
    int bits;
    int dir; // 1 PlayAgain, -1 PlayAgainRev
    Lists lists;
};

const ContentCase ContentCases[] = {
    {"InPlace16", 16, 1, Lists::InPlace},
    {"InPlace16Reverse", 16, -1, Lists::InPlace},
    {"InPlace8", 8, 1, Lists::InPlace},
    {"RightChannelOnly", 16, 1, Lists::RightOnly},
    {"TempFilesReverse", 16, -1, Lists::TempFiles},
    {"MixedWithSilence", 16, 1, Lists::Mixed},
    {"MixedWithSilence8Reverse", 8, -1, Lists::Mixed},
};

void PrintTo(const ContentCase& c, std::ostream* os) { *os << c.name; }

class PlaysContent : public PlaybackServer, public ::testing::WithParamInterface<std::tuple<ContentCase, bool>> {};

TEST_P(PlaysContent, SampleForSample)
{
    const auto& [c, waveOut] = GetParam();
    // Five seconds at 2000 Hz: two four-second chunks, the end inside the second.
    const Wave w = Sox(QStringLiteral("w.wav"), 2000, 2, c.bits, 10000, Stereo);
    ASSERT_EQ(w.frames, 10000);
    const int32_t n = w.frames;
    const Samples& l = w.ch[0];
    const Samples& r = w.ch[1];

    int channels = 2;
    QList<int> dl, dr;
    std::vector<Samples> want;
    switch (c.lists) {
    case Lists::InPlace:
        dl = Encode({InPlace(w, 0, 1, 2999), InPlace(w, 0, 3000, 5501), InPlace(w, 0, 8501, 1500)});
        dr = Encode({InPlace(w, 1, 1, 7000), InPlace(w, 1, 7001, 3000)});
        want = {l, r};
        break;
    case Lists::RightOnly:
        // One channel plays: a mono hand-over whose second array is ignored, however bad.
        channels = 1;
        dl = Encode({InPlace(w, 1, 1, 4500), InPlace(w, 1, 4501, 5500)});
        dr = {3, 1, 2, 9};
        want = {r};
        break;
    case Lists::TempFiles:
        dl = Encode({Temp(w, 0, 1, 4000), Temp(w, 0, 4001, 6000)});
        dr = Encode({Temp(w, 1, 1, 7000), Temp(w, 1, 7001, 3000)});
        want = {l, r};
        break;
    case Lists::Mixed: {
        // Left: in place, silence, temporary file; right: shorter than the wave.
        dl = Encode({InPlace(w, 0, 1, 3000), Silence(1000, 3001), Temp(w, 0, 4001, 6000)});
        dr = Encode({Temp(w, 1, 1, 2000), InPlace(w, 1, 2001, 6000)});
        Samples left = l, right = r;
        std::fill(left.begin() + 3000, left.begin() + 4000, int16_t(0));
        std::fill(right.begin() + 8000, right.end(), int16_t(0));
        want = {left, right};
        break;
    }
    }
    Frames expected = Interleave(want, c.bits);
    if (c.dir == -1)
        expected = Reversed(expected, channels);
    ASSERT_FALSE(HasZeroFrame(expected, channels)) << "the test audio must not hold a silent frame";

    ASSERT_NO_FATAL_FAILURE(StartServer(Env(waveOut)));
    EXPECT_EQ(Configure(), waveOut ? 2 : 1);
    HandOver(c.bits, channels, w.rate, n, dl, dr);
    PlayToEnd(c.dir == 1 ? QStringLiteral("PlayAgain") : QStringLiteral("PlayAgainRev"));
    EXPECT_EQ(State(), 0);
    EXPECT_TRUE(SameFrames(Recorded(channels), expected, channels));
}

INSTANTIATE_TEST_SUITE_P(Lists, PlaysContent, ::testing::Combine(::testing::ValuesIn(ContentCases), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + PlayerName(std::get<1>(info.param));
                         });

// Waves that end exactly at a half, or one frame after: only silence follows
// the last frame, never a stale half.
class EndsWithSilence : public PlaybackServer, public ::testing::WithParamInterface<std::tuple<int32_t, int, bool>> {};

TEST_P(EndsWithSilence, NothingAfterTheLastFrame)
{
    const auto& [frames, dir, waveOut] = GetParam();
    const Wave w = Sox(QStringLiteral("w.wav"), 1000, 2, 16, frames, Stereo);
    ASSERT_EQ(w.frames, frames);
    Frames expected = Interleave(w.ch, 16);
    if (dir == -1)
        expected = Reversed(expected, 2);
    ASSERT_FALSE(HasZeroFrame(expected, 2));

    ASSERT_NO_FATAL_FAILURE(StartServer(Env(waveOut)));
    Configure();
    HandOverWhole(w);
    PlayToEnd(dir == 1 ? QStringLiteral("PlayAgain") : QStringLiteral("PlayAgainRev"));
    // Time for stale audio to show, were there any.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    EXPECT_TRUE(SameFrames(Recorded(2), expected, 2));
}

INSTANTIATE_TEST_SUITE_P(Lengths, EndsWithSilence,
                         ::testing::Combine(::testing::Values(4000, 8000, 8001), ::testing::Values(1, -1), ::testing::Bool()),
                         [](const auto& info) {
                             return std::to_string(std::get<0>(info.param)) + "Frames"
                                  + (std::get<1>(info.param) == 1 ? "Forward" : "Reverse") + PlayerName(std::get<2>(info.param));
                         });

class PerPlayer : public PlaybackServer, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(Players, PerPlayer, ::testing::Bool(),
                         [](const auto& info) { return std::string(PlayerName(info.param)); });

TEST_P(PerPlayer, PauseAndContinueInTheLastHalf)
{
    const bool waveOut = GetParam();
    const Wave w = Sox(QStringLiteral("w.wav"), 1000, 2, 16, 5000, Stereo);
    // Twice real time, so the pause surely comes before the end.
    ASSERT_NO_FATAL_FAILURE(StartServer(Env(waveOut, 32)));
    Configure();
    HandOverWhole(w);
    const int mark = client.Mark();
    CallOk(QStringLiteral("PlayAgain"));
    ASSERT_TRUE(WaitForPosition([](int p) { return p >= 4200; })) << "play ended before the pause";
    CallOk(QStringLiteral("PlayPause"));
    EXPECT_EQ(State(), 3);
    const int paused = Position();
    for (int i = 0; i < 10; ++i) {
        QThread::msleep(10);
        EXPECT_EQ(Position(), paused) << "the position moved while paused";
    }
    EXPECT_FALSE(client.StatusesFrom(mark).contains(QStringLiteral("Play Done")));
    CallOk(QStringLiteral("PlayContinue"));
    EXPECT_EQ(State(), 1);
    EXPECT_TRUE(client.WaitForStatus(QStringLiteral("Play Done"), mark));
    EXPECT_TRUE(SameFrames(Recorded(2), Interleave(w.ch, 16), 2));
}

// The position counts every frame played, however many times the ring wraps.
TEST_P(PerPlayer, PositionCountsThroughSeveralPassesOfTheBuffer)
{
    const bool waveOut = GetParam();
    // 2.5 passes of the two-half buffer.
    const Wave w = Sox(QStringLiteral("w.wav"), 1000, 1, 16, 20000, Mono);
    ASSERT_NO_FATAL_FAILURE(StartServer(Env(waveOut)));
    Configure();
    HandOverWhole(w);
    for (const int dir : {1, -1}) {
        SCOPED_TRACE(dir);
        const int mark = client.Mark();
        CallOk(dir == 1 ? QStringLiteral("PlayAgain") : QStringLiteral("PlayAgainRev"));
        int last = dir == 1 ? 0 : 20001;
        QDeadlineTimer guard(30000);
        while (!client.StatusesFrom(mark).contains(QStringLiteral("Play Done"))) {
            ASSERT_FALSE(guard.hasExpired()) << Joined(client.StatusesFrom(mark));
            const int p = Position();
            EXPECT_TRUE(dir == 1 ? p >= last : p <= last) << last << " then " << p;
            last = p;
            QThread::msleep(3);
        }
        EXPECT_EQ(Position(), dir == 1 ? 20000 : 1);
    }
}

TEST_P(PerPlayer, LoopRestartsFromTheStartWithCountedStatuses)
{
    const bool waveOut = GetParam();
    const Wave w = Sox(QStringLiteral("w.wav"), 2000, 2, 16, 1000, Stereo);
    const Frames all = Interleave(w.ch, 16);
    for (const int32_t startAt : {0, 400}) {
        SCOPED_TRACE(startAt);
        if (startAt == 0) {
            ASSERT_NO_FATAL_FAILURE(StartServer(Env(waveOut)));
        }
        Configure();
        HandOverWhole(w);
        CallOk(QStringLiteral("SetLoopPlayON"), {true});
        const int mark = client.Mark();
        if (startAt == 0)
            CallOk(QStringLiteral("PlayAgain"));
        else
            CallOk(QStringLiteral("PlayAtPos"), {startAt});
        EXPECT_EQ(State(), 2);
        ASSERT_TRUE(client.WaitForStatus(QStringLiteral("Playing Loop2"), mark));
        CallOk(QStringLiteral("SetLoopPlayON"), {false});
        ASSERT_TRUE(client.WaitForStatus(QStringLiteral("Play Done"), mark));

        const QStringList s = client.StatusesFrom(mark);
        const QString first = startAt == 0 ? QStringLiteral("Playing Loop") : QStringLiteral("Playing Loop0");
        QStringList want{first};
        int restarts = 0;
        while (want.size() + 1 < s.size()) {
            ++restarts;
            want << QStringLiteral("Playing Loop") << QStringLiteral("Playing Loop%1").arg(restarts);
        }
        want << QStringLiteral("Play Done");
        EXPECT_EQ(s, want);
        EXPECT_GE(restarts, 2);

        // A restart begins at the start of the hand-over, not where play began.
        Frames expected = Slice(all, 2, size_t(std::max(startAt, 1) - 1), 1000);
        for (int i = 0; i < restarts; ++i)
            expected = Concat({expected, all});
        EXPECT_TRUE(SameFrames(Recorded(2), expected, 2));
        CallOk(QStringLiteral("DxObj"), {1});
    }
}

// A U-turn plays back from the frame that was playing, crossing chunks.
class UTurn : public PlaybackServer, public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(UTurn, TurnsAtTheFramePlaying)
{
    const auto& [dir, waveOut] = GetParam();
    const Wave w = Sox(QStringLiteral("w.wav"), 1000, 2, 16, 9000, Stereo);
    const Frames all = Interleave(w.ch, 16);
    ASSERT_NO_FATAL_FAILURE(StartServer(Env(waveOut, 16)));
    Configure();
    HandOverWhole(w);
    const int mark = client.Mark();
    CallOk(dir == 1 ? QStringLiteral("PlayAgain") : QStringLiteral("PlayAgainRev"));
    // Into the second chunk of the direction played.
    ASSERT_TRUE(WaitForPosition([dir = dir](int p) { return dir == 1 ? p >= 5000 : p <= 4500; }));
    CallOk(QStringLiteral("PlayUTurn"));
    EXPECT_TRUE(client.WaitForStatus(QStringLiteral("Play Done"), mark));

    // What played before the turn, then the same frames backwards.
    const Frames got = Recorded(2);
    const size_t frames = FrameCount(got, 2);
    ASSERT_EQ(frames % 2, 0u) << frames;
    const size_t half = frames / 2;
    const Frames before = dir == 1 ? Slice(all, 2, 0, half) : Reversed(Slice(all, 2, 9000 - half, 9000), 2);
    EXPECT_TRUE(SameFrames(got, Concat({before, Reversed(before, 2)}), 2));
    EXPECT_GT(half, 4000u);
}

INSTANTIATE_TEST_SUITE_P(Directions, UTurn, ::testing::Combine(::testing::Values(1, -1), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == 1 ? "Forward" : "Reverse")
                                  + PlayerName(std::get<1>(info.param));
                         });

struct AtCase {
    const char* name;
    int32_t pos;
    int dir;
    int32_t first, last; // frames played, 1-based, in play order
};

const AtCase AtCases[] = {
    {"FromTheMiddle", 2500, 1, 2500, 6000},       {"FromTheLastFrame", 6000, 1, 6000, 6000},
    {"BeyondTheEnd", 6005, 1, 6000, 6000},        {"FromZero", 0, 1, 1, 6000},
    {"FromMostNegative", INT_MIN, 1, 1, 6000},    {"BackFromTheEnd", 6000, -1, 6000, 1},
    {"BackFromTheMiddle", 2500, -1, 2500, 1},     {"BackFromZero", 0, -1, 1, 1},
    {"BackFromBeyond", INT_MAX, -1, 6000, 1},
};

void PrintTo(const AtCase& c, std::ostream* os) { *os << c.name; }

class PlayAtPosition : public PlaybackServer, public ::testing::WithParamInterface<std::tuple<AtCase, bool>> {};

TEST_P(PlayAtPosition, PlaysFromTheFrameLimitedToTheWave)
{
    const auto& [c, waveOut] = GetParam();
    const Wave w = Sox(QStringLiteral("w.wav"), 2000, 2, 16, 6000, Stereo);
    const Frames all = Interleave(w.ch, 16);
    ASSERT_NO_FATAL_FAILURE(StartServer(Env(waveOut)));
    Configure();
    HandOverWhole(w);
    PlayToEnd(c.dir == 1 ? QStringLiteral("PlayAtPos") : QStringLiteral("PlayAtPosRev"), {c.pos});
    const Frames want = c.dir == 1 ? Slice(all, 2, size_t(c.first - 1), size_t(c.last))
                                   : Reversed(Slice(all, 2, size_t(c.last - 1), size_t(c.first)), 2);
    EXPECT_TRUE(SameFrames(Recorded(2), want, 2));
}

INSTANTIATE_TEST_SUITE_P(Positions, PlayAtPosition, ::testing::Combine(::testing::ValuesIn(AtCases), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + PlayerName(std::get<1>(info.param));
                         });

// ---------------------------------------------------------------- tempo

struct TempoCase {
    const char* name;
    int rate;
    int32_t frames;
    const char* tempoMember; // set after the hand-over, unless priorRate
    double tempo;
    int dir;
    double factor;     // expected speed-up
    bool pitch;        // long enough to measure the pitch
    int priorRate = 0; // the tempo is set after a hand-over at this rate, before the wave's
};

const TempoCase TempoCases[] = {
    {"Faster", 2000, 12000, "SetPlayTempoFor", 1.5, 1, 1.5, true},
    {"SlowerBackwards", 2000, 6000, "SetPlayTempoRev", 0.75, -1, 0.75, true},
    {"ZeroTakesTheLowestFrequency", 2000, 200, "SetPlayTempoFor", 0.0, 1, 100.0 / 2000, false},
    {"NegativeTakesTheLowestFrequency", 2000, 200, "SetPlayTempoRev", -3.0, -1, 100.0 / 2000, false},
    {"LimitedAgainstTheWavePlayed", 2000, 6000, "SetPlayTempoFor", 1.5, 1, 1.5, true, 100000},
};

void PrintTo(const TempoCase& c, std::ostream* os) { *os << c.name; }

class Tempo : public PlaybackServer, public ::testing::WithParamInterface<TempoCase> {};

TEST_P(Tempo, LengthAndPitch)
{
    const TempoCase& c = GetParam();
    const Wave w = Sox(QStringLiteral("w.wav"), c.rate, 1, 16, c.frames, Tone200);
    ASSERT_NO_FATAL_FAILURE(StartServer(Env()));
    Configure();
    if (c.priorRate) {
        const Wave prior = Sox(QStringLiteral("prior.wav"), c.priorRate, 1, 16, 1000, Tone200);
        HandOverWhole(prior);
        CallOk(QString::fromLatin1(c.tempoMember), {c.tempo});
        HandOverWhole(w);
    } else {
        HandOverWhole(w);
        CallOk(QString::fromLatin1(c.tempoMember), {c.tempo});
    }
    PlayToEnd(c.dir == 1 ? QStringLiteral("PlayAgain") : QStringLiteral("PlayAgainRev"));
    const Frames got = Recorded(1);
    const double want = c.frames / c.factor;
    EXPECT_NEAR(double(got.size()), want, want * 0.01);
    if (c.pitch) {
        EXPECT_NEAR(PitchHz(got, c.rate), 200 * c.factor, 200 * c.factor * 0.01);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Tempo, ::testing::ValuesIn(TempoCases), [](const auto& info) { return info.param.name; });

TEST_F(PlaybackServer, TempoOneAboveTheOldUpperLimitPlaysEveryFrame)
{
    const Wave w = Sox(QStringLiteral("w.wav"), 200000, 2, 16, 12000, Stereo);
    const Frames expected = Interleave(w.ch, 16);
    ASSERT_FALSE(HasZeroFrame(expected, 2));
    ASSERT_NO_FATAL_FAILURE(StartServer(Env()));
    Configure();
    HandOverWhole(w);
    CallOk(QStringLiteral("SetPlayTempoFor"), {1.0});
    PlayToEnd(QStringLiteral("PlayAgain"));
    EXPECT_TRUE(SameFrames(Recorded(2), expected, 2));
}

TEST_F(PlaybackServer, ContinueAppliesATempoSetWhilePaused)
{
    const Wave w = Sox(QStringLiteral("w.wav"), 2000, 1, 16, 12000, Tone200);
    ASSERT_NO_FATAL_FAILURE(StartServer(Env(false, 8)));
    Configure();
    HandOverWhole(w);
    const int mark = client.Mark();
    CallOk(QStringLiteral("PlayAgain"));
    ASSERT_TRUE(WaitForPosition([](int p) { return p >= 3000; }));
    CallOk(QStringLiteral("PlayPause"));
    const int paused = Position();
    CallOk(QStringLiteral("SetPlayTempoFor"), {2.0});
    CallOk(QStringLiteral("PlayContinue"));
    ASSERT_TRUE(client.WaitForStatus(QStringLiteral("Play Done"), mark));
    const double want = paused + (12000 - paused) / 2.0;
    EXPECT_NEAR(double(Recorded(1).size()), want, want * 0.01) << "paused at " << paused;
}

TEST_F(PlaybackServer, WaveOutPlaysAtTheWavesOwnRate)
{
    const Wave w = Sox(QStringLiteral("w.wav"), 2000, 2, 16, 4000, Stereo);
    ASSERT_NO_FATAL_FAILURE(StartServer(Env(true)));
    EXPECT_EQ(Configure(), 2);
    HandOverWhole(w);
    CallOk(QStringLiteral("SetPlayTempoFor"), {1.5});
    PlayToEnd(QStringLiteral("PlayAgain"));
    EXPECT_TRUE(SameFrames(Recorded(2), Interleave(w.ch, 16), 2));
}

// ---------------------------------------------------------------- refusals and texts

TEST_F(PlaybackServer, RefusalsAndStatusTexts)
{
    const Wave w = Sox(QStringLiteral("w.wav"), 2000, 2, 16, 2000, Stereo);
    ASSERT_NO_FATAL_FAILURE(StartServer(Env()));
    CallOk(QStringLiteral("SetConfig"), {Handshake});
    using Msgs = QList<QPair<QString, QString>>;
    const auto after = [&](int mark) { return client.Messages().mid(mark); };
    const auto s2 = [](const char* t) { return qMakePair(QStringLiteral("S2"), QString::fromLatin1(t)); };
    const auto notReady = qMakePair(QStringLiteral("Not ready"), QStringLiteral("Do \"Play New\" first"));

    // Nothing handed over, no driver.
    int m = client.Mark();
    CallOk(QStringLiteral("PlayAgain"));
    CallOk(QStringLiteral("PlayAgainRev"));
    CallOk(QStringLiteral("PlayContinue"));
    EXPECT_EQ(after(m), (Msgs{s2("Play Again - Failed"), notReady, s2("Play Again Rev. - Failed"), notReady,
                              s2("Nothing to Continue")}));
    EXPECT_EQ(Position(), 0);

    EXPECT_EQ(DriverOn(), 1);
    // Zero frames, an unknown format: refused, and the earlier hand-over (none yet) kept.
    const QList<int> l = Encode({InPlace(w, 0, 1, w.frames)});
    const QList<int> r = Encode({InPlace(w, 1, 1, w.frames)});
    m = client.Mark();
    CallOk(QStringLiteral("WriteWaveMemo"), QList<QVariant>{16, 2, 2000, 0, QVariant::fromValue(l), QVariant::fromValue(r)} + Sources());
    CallOk(QStringLiteral("WriteWaveMemo"), QList<QVariant>{24, 2, 2000, 2000, QVariant::fromValue(l), QVariant::fromValue(r)} + Sources());
    CallOk(QStringLiteral("WriteWaveMemo"), QList<QVariant>{16, 3, 2000, 2000, QVariant::fromValue(l), QVariant::fromValue(r)} + Sources());
    const auto zero = qMakePair(QStringLiteral("Zero size wave found"), QStringLiteral("Play wave error"));
    const auto format = qMakePair(QStringLiteral("Format not Known to write wave file"), QStringLiteral("Play wave error"));
    EXPECT_EQ(after(m), (Msgs{s2("Writing to Play Buffer"), zero, s2("Sound Buffer Failed"), s2("Writing to Play Buffer"),
                              format, s2("Sound Buffer Failed"), s2("Writing to Play Buffer"), format,
                              s2("Sound Buffer Failed")}));
    m = client.Mark();
    CallOk(QStringLiteral("PlayAgain"));
    EXPECT_EQ(after(m), (Msgs{s2("Play Again - Failed"), notReady}));

    // A hand-over, then refused ones keep it playable.
    HandOver(16, 2, 2000, w.frames, l, r);
    CallOk(QStringLiteral("WriteWaveMemo"), QList<QVariant>{16, 2, 2000, 0, QVariant::fromValue(l), QVariant::fromValue(r)} + Sources());
    CallOk(QStringLiteral("WriteWaveMemo"), QList<QVariant>{8, 4, 2000, 2000, QVariant::fromValue(l), QVariant::fromValue(r)} + Sources());
    PlayToEnd(QStringLiteral("PlayAgain"));
    EXPECT_TRUE(SameFrames(Recorded(2), Interleave(w.ch, 16), 2)); // leaves the driver off

    m = client.Mark();
    CallOk(QStringLiteral("PlayAgain"));
    CallOk(QStringLiteral("PlayUTurn"));
    CallOk(QStringLiteral("PlayAtPos"), {5});
    CallOk(QStringLiteral("PlayPause"));
    EXPECT_EQ(after(m), (Msgs{s2("Driver is Off"), s2("Driver is Off"), s2("U-Turn Failed"), s2("Driver is Off"),
                              s2("Play at.. failed"), s2("Driver is Off")}));
    EXPECT_EQ(Position(), 0);

    // Without a sound buffer the streaming player fails inside the member.
    EXPECT_EQ(DriverOn(), 1);
    const QDBusMessage e = Call(QStringLiteral("PlayAtPos"), {5});
    EXPECT_EQ(e.type(), QDBusMessage::ErrorMessage);
    EXPECT_FALSE(e.errorMessage().isEmpty());

    // After the files are released a play from a position ends at once.
    HandOver(16, 2, 2000, w.frames, l, r);
    CallOk(QStringLiteral("ReleaseFiles"));
    m = client.Mark();
    CallOk(QStringLiteral("PlayContinue"));
    EXPECT_EQ(client.StatusesFrom(m), QStringList{QStringLiteral("Nothing to Continue")});
    PlayToEnd(QStringLiteral("PlayAtPos"), {5});
    EXPECT_EQ(State(), 0);
}

struct DriverCase {
    const char* name;
    const char* audioDriver;
    bool forceWaveOut;
    int driver;
    const char* handOverEnd;
    bool noAlsaDevice; // alsa-lib reads an empty configuration: no device at all
};

const DriverCase DriverCases[] = {
    {"Disk", "disk", false, 1, "Done", false},
    {"Dummy", "dummy", false, 1, "Done", false},
    {"ForcedWaveOut", "disk", true, 2, "Done", false},
    {"NoDevice", "no-such-driver", false, 2, "Sound Buffer Failed", false},
    {"AlsaWithoutDevice", "alsa", false, 2, "Sound Buffer Failed", true},
};

void PrintTo(const DriverCase& c, std::ostream* os) { *os << c.name; }

// What SDL itself says when this process asks the driver for its default output
// device as the server does; empty when the device opens.
QString SdlOwnWords(const char* driver, const QString& alsaConfig)
{
    const QByteArray savedAlsa = qgetenv("ALSA_CONFIG_PATH");
    if (!alsaConfig.isEmpty())
        qputenv("ALSA_CONFIG_PATH", alsaConfig.toUtf8());
    QString words;
    SDL_ClearError();
    if (SDL_AudioInit(driver) != 0) {
        words = QString::fromUtf8(SDL_GetError());
    } else {
        SDL_AudioSpec want{};
        want.freq = 2000;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 256;
        SDL_ClearError();
        const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        if (dev != 0)
            SDL_CloseAudioDevice(dev);
        else
            words = QString::fromUtf8(SDL_GetError());
        SDL_AudioQuit();
    }
    if (!alsaConfig.isEmpty()) {
        if (savedAlsa.isNull())
            qunsetenv("ALSA_CONFIG_PATH");
        else
            qputenv("ALSA_CONFIG_PATH", savedAlsa);
    }
    return words;
}

class DriverChoice : public PlaybackServer, public ::testing::WithParamInterface<DriverCase> {};

// Without a device, Play fails with a box giving SDL's reason and what to do, and
// the reason is in the server's log.
TEST_P(DriverChoice, FallsBackToWaveOutAndNamesWhyADeviceIsMissing)
{
    const DriverCase& c = GetParam();
    QProcessEnvironment env = Env(c.forceWaveOut);
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QString::fromLatin1(c.audioDriver));
    QString alsaConfig;
    if (c.noAlsaDevice) {
        alsaConfig = dir.filePath(QStringLiteral("empty-alsa.conf"));
        QFile conf(alsaConfig);
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        env.insert(QStringLiteral("ALSA_CONFIG_PATH"), alsaConfig);
    }
    errorFile = dir.filePath(QStringLiteral("server.log"));
    ASSERT_NO_FATAL_FAILURE(StartServer(env));
    EXPECT_EQ(Configure(), c.driver);
    const Wave w = Sox(QStringLiteral("w.wav"), 2000, 1, 16, 500, Mono);
    int m = client.Mark();
    const QList<int> l = Encode({InPlace(w, 0, 1, 500)});
    CallOk(QStringLiteral("WriteWaveMemo"),
           QList<QVariant>{16, 1, 2000, 500, QVariant::fromValue(l), QVariant::fromValue(QList<int>{1, 0})} + Sources());
    QStringList s = client.StatusesFrom(m);
    EXPECT_EQ(s.value(s.size() - 1), QString::fromLatin1(c.handOverEnd)) << Joined(s);

    const bool fails = QLatin1String(c.handOverEnd) != QLatin1String("Done");
    const QString sdlWords = fails ? SdlOwnWords(c.audioDriver, alsaConfig) : QString();
    ASSERT_EQ(sdlWords.isEmpty(), !fails) << "SDL itself finds no fault";
    m = client.Mark();
    CallOk(QStringLiteral("PlayAgain"));
    s = client.StatusesFrom(m);
    QStringList boxes;
    for (const auto& [msg, ttl] : client.Messages().mid(m))
        if (msg != QLatin1String("S2"))
            boxes << ttl + QStringLiteral(": ") + msg;
    if (fails) {
        EXPECT_EQ(s.value(s.size() - 1), QStringLiteral("Play Failed")) << Joined(s);
        ASSERT_EQ(boxes.size(), 1) << Joined(boxes);
        EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Play Failed: "))) << Joined(boxes);
        EXPECT_TRUE(boxes[0].contains(sdlWords)) << Joined(boxes);
        EXPECT_TRUE(boxes[0].contains(QStringLiteral("Options"))) << Joined(boxes);
    } else {
        EXPECT_TRUE(s.contains(QStringLiteral("Playing")) && !s.contains(QStringLiteral("Play Failed"))) << Joined(s);
        EXPECT_TRUE(boxes.isEmpty()) << Joined(boxes);
        CallOk(QStringLiteral("StopPlay"));
    }
    EXPECT_EQ(CallOk(QStringLiteral("DxObj"), {0}).arguments().value(0).toInt(), 0);

    QFile log(errorFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    if (fails) {
        EXPECT_TRUE(logged.contains(sdlWords)) << logged.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, DriverChoice, ::testing::ValuesIn(DriverCases), [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------- what the peer sends

TEST_F(PlaybackServer, BadHandOversGetAnErrorAndChangeNothing)
{
    const Wave w = Sox(QStringLiteral("w.wav"), 2000, 2, 16, 2000, Stereo);
    const Wave other = Sox(QStringLiteral("other.wav"), 2000, 2, 16, 100, Stereo);
    ASSERT_NO_FATAL_FAILURE(StartServer(Env()));
    Configure();
    const QList<int> l = Encode({InPlace(w, 0, 1, w.frames)});
    const QList<int> r = Encode({InPlace(w, 1, 1, w.frames)});
    HandOver(16, 2, 2000, w.frames, l, r);

    // Descriptors the block store encodes, and ones made by hand.
    const auto byHand = [](const QString& name, int32_t len, int32_t code, int32_t wavPos, int32_t filePos,
                           int32_t channels, int32_t bits) {
        std::vector<int32_t> d{0, 1};
        const std::vector<int32_t> packed = StringToLongArray(name);
        d.insert(d.end(), packed.begin(), packed.end());
        d.insert(d.end(), {len, code, wavPos, filePos, channels, bits});
        d[0] = int32_t(d.size()) - 1;
        return ToList(d);
    };
    QList<int> wordZero = l;
    wordZero[0] += 1;
    QList<int> truncated = l.mid(0, l.size() - 1);
    truncated[0] = int(truncated.size()) - 1;
    const QString fifo = work.filePath(QStringLiteral("fifo.tmp"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int32_t gone = Temp(Samples(50, 7), 1);
    const QString goneName = store.TmpFile(store.Block(gone).FileNo).Name;
    const QList<int> goneList = Encode({gone});
    ASSERT_TRUE(QFile::remove(goneName));
    const int32_t shortTemp = Temp(Samples(100, 9), 1);
    const QString shortName = store.TmpFile(store.Block(shortTemp).FileNo).Name;
    const QString otherName = Canonical(other.path);

    const struct {
        const char* what;
        int rate, frames;
        QList<int> l, r;
        const char* error;
    } cases[] = {
        {"word 0 is not the last index", 2000, 2000, wordZero, r, "Left list"},
        {"an empty array", 2000, 2000, QList<int>{}, r, "Left list"},
        {"a truncated descriptor", 2000, 2000, l, truncated, "Right list"},
        {"blocks reach past the wave", 2000, 1999, l, r, "beyond the wave"},
        {"overlapping blocks", 2000, 2000, Encode({InPlace(w, 0, 1, 1500), InPlace(w, 0, 1000, 1001, 1000)}), r,
         "before the end"},
        {"a block at position 0", 2000, 2000, Encode({InPlace(w, 0, 1, 100, 0)}), r, "before the end"},
        {"a missing block file", 2000, 2000, goneList, r, "No such file"},
        {"a FIFO as a block file", 2000, 2000, byHand(fifo, 100, 3, 1, 1, 0, 0), r, "not an ordinary file"},
        {"a block file too short", 2000, 2000, byHand(shortName, 101, 3, 1, 1, 0, 0), r, "needs 202 bytes"},
        {"a source file too short", 2000, 2000, l, byHand(otherName, 101, 4, 1, int32_t(other.dataPos), 2, 16),
         "has changed on disk."},
        {"a source file with 3 channels", 2000, 2000, byHand(otherName, 10, 4, 1, 45, 3, 16), r, "channels"},
        {"a rate below 1000 Hz", 999, 2000, l, r, "999 Hz"},
        {"a rate above 200000 Hz", 200001, 2000, l, r, "200001 Hz"},
        {"a negative length", 2000, -5, l, r, "-5"},
        {"the largest length", 2000, INT_MAX, l, r, "out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int mark = client.Mark();
        const QDBusMessage reply = Call(QStringLiteral("WriteWaveMemo"),
                                        QList<QVariant>{16, 2, c.rate, c.frames, QVariant::fromValue(c.l), QVariant::fromValue(c.r)}
                                            + Sources({otherName}));
        ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_TRUE(reply.errorMessage().contains(QString::fromLatin1(c.error))) << reply.errorMessage().toStdString();
        EXPECT_FALSE(client.StatusesFrom(mark).contains(QStringLiteral("Done")));
    }
    // Nothing of a refused hand-over stays open.
    EXPECT_EQ(OpenFiles(client.Process().processId()).count(otherName), 0u);
    EXPECT_EQ(OpenFiles(client.Process().processId()).count(Canonical(fifo)), 0u);

    PlayToEnd(QStringLiteral("PlayAgain"));
    EXPECT_TRUE(SameFrames(Recorded(2), Interleave(w.ch, 16), 2));
}

// Five words a source: a peer that gives more or fewer is refused before any file is looked at.
TEST_F(PlaybackServer, IdentitiesOfAnotherLengthAreRefused)
{
    const Wave w = Sox(QStringLiteral("w.wav"), 2000, 1, 16, 2000, Mono);
    ASSERT_NO_FATAL_FAILURE(StartServer(Env()));
    Configure();
    const QList<int> l = Encode({InPlace(w, 0, 1, w.frames)});
    const QList<QVariant> sources = Sources();
    const QList<qlonglong> five = sources[1].value<QList<qlonglong>>();
    ASSERT_EQ(five.size(), 5);
    for (const qsizetype words : {4, 6}) {
        SCOPED_TRACE(words);
        QList<qlonglong> ids = five.mid(0, words);
        while (ids.size() < words)
            ids << 0;
        const QDBusMessage reply = Call(QStringLiteral("WriteWaveMemo"),
                                        QList<QVariant>{16, 1, 2000, w.frames, QVariant::fromValue(l),
                                                        QVariant::fromValue(QList<int>{1, 0}), sources[0],
                                                        QVariant::fromValue(ids)});
        ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorMessage(), QStringLiteral("%1 identity words were given for 1 source files").arg(words));
    }
    HandOver(16, 1, 2000, w.frames, l, QList<int>{1, 0});
}

// A descriptor of one block of len frames read in place from name, made by hand.
QList<int> SourceBlock(const QString& name, int32_t len, int32_t filePos, int32_t channels, int32_t bits)
{
    std::vector<int32_t> d{0, 1};
    const std::vector<int32_t> packed = StringToLongArray(name);
    d.insert(d.end(), packed.begin(), packed.end());
    d.insert(d.end(), {len, 4, 1, filePos, channels, bits});
    d[0] = int32_t(d.size()) - 1;
    return ToList(d);
}

TEST_F(PlaybackServer, SourceFilesThatAreNotOrdinaryFilesAreRefusedUnopened)
{
    const Wave w = Sox(QStringLiteral("w.wav"), 2000, 1, 16, 2000, Mono);
    ASSERT_NO_FATAL_FAILURE(StartServer(Env()));
    Configure();
    const QList<int> good = Encode({InPlace(w, 0, 1, w.frames)});
    const QList<int> none{1, 0};
    HandOver(16, 1, 2000, w.frames, good, none);

    const QString fifo = dir.filePath(QStringLiteral("source.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("source.folder"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const qint64 pid = client.Process().processId();
    const struct {
        const char* what;
        QString name;
        bool watch; // private to this test, so any open of it is the server's
    } cases[] = {
        {"a FIFO", fifo, true},
        {"/dev/zero", QStringLiteral("/dev/zero"), false},
        {"a folder", folder, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpenWatch opens(c.name);
        ASSERT_TRUE(!c.watch || opens.Watching());
        const QDBusMessage reply = Call(QStringLiteral("WriteWaveMemo"),
                                        QList<QVariant>{16, 1, 2000, 100, QVariant::fromValue(SourceBlock(c.name, 100, 1, 1, 16)),
                                                        QVariant::fromValue(none)}
                                            + Sources({c.name}));
        ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_TRUE(reply.errorMessage().contains(QStringLiteral("not an ordinary file")))
            << reply.errorMessage().toStdString();
        EXPECT_EQ(State(), 0) << "the server stopped answering";
        EXPECT_EQ(OpenFiles(pid).count(c.name), 0u);
        if (c.watch) {
            EXPECT_EQ(opens.Opens(), 0) << "the server opened it before refusing it";
        }
    }
    PlayToEnd(QStringLiteral("PlayAgain"));
    EXPECT_TRUE(SameFrames(Recorded(1), Interleave(w.ch, 16), 1)) << "the good hand-over was not kept";
}

// A block file swapped for a FIFO after the hand-over (which only looks at it)
// must end play with a message, not hang the server's only thread in an open.
struct SwapCase {
    const char* name;
    bool waveOut;
    bool firstChunk; // the block file is read by the first fill, else by a refill
};

void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }

class BlockFileSwap : public PlaybackServer, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(BlockFileSwap, EndsPlayWithAMessageAndTheServerGoesOn)
{
    const SwapCase& c = GetParam();
    // 2000 Hz: a chunk is 8000 frames.
    const Wave w = Sox(QStringLiteral("w.wav"), 2000, 1, 16, 12000, Mono);
    ASSERT_NO_FATAL_FAILURE(StartServer(Env(c.waveOut)));
    Configure();
    const int32_t split = c.firstChunk ? 0 : 10000;
    std::vector<int32_t> blocks;
    if (split > 0)
        blocks.push_back(InPlace(w, 0, 1, split));
    const int32_t temp = Temp(w, 0, split + 1, w.frames - split);
    blocks.push_back(temp);
    HandOver(16, 1, 2000, w.frames, Encode(blocks), QList<int>{1, 0});

    const QString name = store.TmpFile(store.Block(temp).FileNo).Name;
    ASSERT_TRUE(QFile::remove(name));
    ASSERT_EQ(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    const int mark = client.Mark();
    Call(QStringLiteral("PlayAgain"));
    const std::optional<QString> message = client.WaitForMessage(QStringLiteral("Play wave error"), mark);
    ASSERT_TRUE(message) << "no message: " << Joined(client.StatusesFrom(mark));
    EXPECT_TRUE(message->contains(QStringLiteral("not an ordinary file"))) << message->toStdString();
    EXPECT_TRUE(message->contains(name)) << message->toStdString();
    if (!c.firstChunk) {
        EXPECT_TRUE(client.WaitForStatus(QStringLiteral("Play Done"), mark)) << Joined(client.StatusesFrom(mark));
    }
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(OpenFiles(client.Process().processId()).count(name), 0u);

    client.Disconnect();
    EXPECT_TRUE(client.WaitForExit(20000)) << "the server outlived its peer";
}

const SwapCase SwapCases[] = {
    {"FirstFillDirectSound", false, true},
    {"RefillDirectSound", false, false},
    {"FirstFillWaveOut", true, true},
    {"RefillWaveOut", true, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, BlockFileSwap, ::testing::ValuesIn(SwapCases), [](const auto& info) { return info.param.name; });

// The server reads block files only in the editor's work folder, the one the
// handshake names by device and inode, held from SetAppTmpDir on: a folder put at
// its path afterwards is never read.
TEST_F(PlaybackServer, BlockFilesAreReadInTheHeldFolderWhateverItsPathLeadsTo)
{
    const Wave w = Sox(QStringLiteral("w.wav"), 2000, 1, 16, 6000, Mono);
    ASSERT_NO_FATAL_FAILURE(StartServer(Env()));
    Configure();
    const QList<int> l = Encode({Temp(w, 0, 1, w.frames)});
    const QString name = QFileInfo(store.TmpFile(1).Name).fileName();
    const QString moved = work.path() + QStringLiteral(".moved");
    ASSERT_TRUE(QDir().rename(work.path(), moved));
    ASSERT_TRUE(QDir().mkdir(work.path()));
    QFile planted(work.filePath(name));
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.write(QByteArray("\xd2\x04").repeated(w.frames));
    planted.close();

    HandOver(16, 1, 2000, w.frames, l, QList<int>{1, 0});
    PlayToEnd(QStringLiteral("PlayAgain"));
    EXPECT_TRUE(SameFrames(Recorded(1), Interleave(w.ch, 16), 1));
    ASSERT_TRUE(QDir(work.path()).removeRecursively());
    ASSERT_TRUE(QDir().rename(moved, work.path()));
}

TEST_F(PlaybackServer, AFolderOtherThanTheOneTheHandshakeNamesIsRefused)
{
    const struct {
        const char* what;
        QByteArray line;
    } cases[] = {
        {"another folder's identity", sys::ServerHandshakeLine(Handshake, sys::FolderHold(dir.path(), nullptr, nullptr)->Identity())},
        {"no identity at all", QByteArray::number(Handshake)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(StartServer(Env(), true, c.line));
        CallOk(QStringLiteral("SetMemorySizeToUse"), {64 << 20});
        EXPECT_TRUE(CallOk(QStringLiteral("SetConfig"), {Handshake}).arguments().value(0).toBool());
        const QDBusMessage r = Call(QStringLiteral("SetAppTmpDir"), {work.path()});
        ASSERT_EQ(r.type(), QDBusMessage::ErrorMessage);
        EXPECT_TRUE(r.errorMessage().startsWith(QStringLiteral("The block-file folder is not the editor's work folder")))
            << r.errorMessage().toStdString();
        // Nothing in the folder is read then.
        EXPECT_EQ(DriverOn(), 1);
        const QList<int> l = Encode({Temp(Samples(4000, 100), 1)});
        const QDBusMessage h = Call(QStringLiteral("WriteWaveMemo"),
                                    QList<QVariant>{16, 1, 2000, 4000, QVariant::fromValue(l), QVariant::fromValue(QList<int>{1, 0})}
                                        + Sources());
        EXPECT_EQ(h.type(), QDBusMessage::ErrorMessage);
        EXPECT_TRUE(h.errorMessage().contains(QStringLiteral("not in the editor's work folder"))) << h.errorMessage().toStdString();
        client.Disconnect();
        EXPECT_TRUE(client.WaitForExit(20000));
    }
}

TEST_F(PlaybackServer, BadSettingsGetAnError)
{
    ASSERT_NO_FATAL_FAILURE(StartServer(Env()));
    Configure();
    const struct {
        const char* member;
        QVariant value;
    } cases[] = {
        {"SetMemorySizeToUse", -1},
        {"SetMemorySizeToUse", INT_MIN},
        {"SetAppTmpDir", QStringLiteral("relative/folder")},
    };
    for (const auto& c : cases) {
        const QDBusMessage r = Call(QString::fromLatin1(c.member), {c.value});
        EXPECT_EQ(r.type(), QDBusMessage::ErrorMessage) << c.member << " " << c.value.toString().toStdString();
        EXPECT_FALSE(r.errorMessage().isEmpty());
    }
    EXPECT_EQ(State(), 0) << "the server went on";
}

// The interface other programs are built against: members, their order and types.
TEST_F(PlaybackServer, InterfaceMatchesTheContract)
{
    ASSERT_NO_FATAL_FAILURE(StartServer(Env()));
    QDBusMessage m = QDBusMessage::createMethodCall(QString(), PlayDllPath, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                                    QStringLiteral("Introspect"));
    const QDBusMessage r = client.Connection().call(m);
    ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
    // Each member as name(in types) and its out types; a signal's arguments all count as in.
    QXmlStreamReader xml(r.arguments().value(0).toString());
    QStringList methods, dbusSignals, ins, outs;
    QString name;
    bool inInterface = false, isSignal = false;
    while (!xml.atEnd()) {
        xml.readNext();
        const bool member = xml.name() == QLatin1String("method") || xml.name() == QLatin1String("signal");
        if (xml.isStartElement() && xml.name() == QLatin1String("interface"))
            inInterface = xml.attributes().value(QLatin1String("name")) == PlayDllInterface;
        if (!inInterface)
            continue;
        if (xml.isStartElement() && member) {
            name = xml.attributes().value(QLatin1String("name")).toString();
            isSignal = xml.name() == QLatin1String("signal");
            ins.clear();
            outs.clear();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("arg")) {
            const bool out = !isSignal && xml.attributes().value(QLatin1String("direction")) == QLatin1String("out");
            (out ? outs : ins) << xml.attributes().value(QLatin1String("type")).toString();
        } else if (xml.isEndElement() && member) {
            (isSignal ? dbusSignals : methods) << name + QLatin1Char('(') + ins.join(QLatin1Char(' ')) + QLatin1Char(')') + outs.join(QLatin1Char(' '));
        }
    }
    EXPECT_EQ(methods, (QStringList{
                           "DxObj(i)i", "PlayCurrentPosition()i", "PlayAgain()", "PlayAgainRev()",
                           "PlayRunningDx7State()i", "PlayUTurn()", "SetConfig(i)b", "StopPlay()", "PlayContinue()",
                           "UpdatePlayPosition()", "PlayPause()", "WriteWaveMemo(i i i i ai ai as ax)", "SetMemorySizeToUse(i)",
                           "SetLoopPlayON(b)", "SetPlayTempoFor(d)", "SetPlayTempoRev(d)", "SetAppTmpDir(s)",
                           "ReleaseFiles()", "PlayAtPos(i)", "PlayAtPosRev(i)", "Release()",
                       }));
    EXPECT_EQ(dbusSignals, QStringList{"MsgBoxOb(s s)"});
}

TEST_F(PlaybackServer, StopPlayLetsGoOfEveryFile)
{
    const Wave w = Sox(QStringLiteral("w.wav"), 2000, 2, 16, 20000, Stereo);
    ASSERT_NO_FATAL_FAILURE(StartServer(Env()));
    Configure();
    const int32_t temp = Temp(w, 1, 1, 10000);
    const QString tempName = Canonical(store.TmpFile(store.Block(temp).FileNo).Name);
    HandOver(16, 2, 2000, w.frames, Encode({InPlace(w, 0, 1, w.frames)}), Encode({temp, InPlace(w, 1, 10001, 10000)}));
    CallOk(QStringLiteral("PlayAgain"));
    ASSERT_TRUE(WaitForPosition([](int p) { return p > 100; }));
    const qint64 pid = client.Process().processId();
    EXPECT_EQ(OpenFiles(pid).count(Canonical(w.path)), 1u) << "reading in place holds the file open";
    CallOk(QStringLiteral("StopPlay"));
    const std::set<QString> open = OpenFiles(pid);
    EXPECT_EQ(open.count(Canonical(w.path)), 0u);
    EXPECT_EQ(open.count(tempName), 0u);
    // Play goes on after the stop, reopening what it needs.
    const int mark = client.Mark();
    CallOk(QStringLiteral("PlayContinue"));
    EXPECT_TRUE(client.WaitForStatus(QStringLiteral("Play Done"), mark));
}

TEST_F(PlaybackServer, WrongHandshakePlaysNothingUntilTheRightOne)
{
    const Wave w = Sox(QStringLiteral("w.wav"), 2000, 2, 16, 1000, Stereo);
    ASSERT_NO_FATAL_FAILURE(StartServer(Env()));
    EXPECT_EQ(Configure(/*accept=*/false), 1);
    HandOverWhole(w); // the lists are rebuilt, but no sound buffer is made
    int mark = client.Mark();
    CallOk(QStringLiteral("PlayAgain"));
    EXPECT_EQ(client.StatusesFrom(mark), (QStringList{QStringLiteral("Play Failed"), QStringLiteral("Play Failed")}));
    EXPECT_EQ(State(), 0);

    EXPECT_TRUE(CallOk(QStringLiteral("SetConfig"), {Handshake}).arguments().value(0).toBool());
    EXPECT_TRUE(CallOk(QStringLiteral("SetConfig"), {Handshake - 1}).arguments().value(0).toBool())
        << "an accepted handshake stays accepted";
    HandOverWhole(w);
    PlayToEnd(QStringLiteral("PlayAgain"));
    EXPECT_TRUE(SameFrames(Recorded(2), Interleave(w.ch, 16), 2)) << "only the second hand-over plays";
}

// ---------------------------------------------------------------- life of the process

TEST_F(PlaybackServer, ReleaseRepliesThenEnds)
{
    const Wave w = Sox(QStringLiteral("w.wav"), 2000, 2, 16, 20000, Stereo);
    ASSERT_NO_FATAL_FAILURE(StartServer(Env()));
    Configure();
    HandOverWhole(w);
    CallOk(QStringLiteral("PlayAgain"));
    const int mark = client.Mark();
    CallOk(QStringLiteral("Release"));
    EXPECT_TRUE(client.StatusesFrom(mark).contains(QStringLiteral("Stopped")));
    ASSERT_TRUE(client.WaitForExit(20000));
    EXPECT_EQ(client.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.Process().exitCode(), 0);
    EXPECT_TRUE(QDir(dir.path())
                    .entryList({QStringLiteral("dbus-*")}, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                    .isEmpty())
        << "the socket was left behind";
}

TEST_F(PlaybackServer, PeerDisconnectEndsIt)
{
    ASSERT_NO_FATAL_FAILURE(StartServer(Env()));
    Configure();
    client.Disconnect();
    EXPECT_TRUE(client.WaitForExit(20000));
}

TEST_F(PlaybackServer, KilledPeerEndsIt)
{
    ASSERT_NO_FATAL_FAILURE(StartServer(Env(), /*connect=*/false));
    QProcess peer;
    peer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/playback_peer_helper"),
               {QStringLiteral("connect"), client.Address()});
    ASSERT_TRUE(peer.waitForReadyRead(15000));
    EXPECT_EQ(peer.readLine().trimmed(), "connected");
    ::kill(pid_t(peer.processId()), SIGKILL);
    peer.waitForFinished(5000);
    EXPECT_TRUE(client.WaitForExit(20000));
}

TEST_F(PlaybackServer, ParentDeathEndsIt)
{
    QProcess parent;
    parent.setProcessEnvironment(Env());
    parent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    parent.start(QCoreApplication::applicationDirPath() + QStringLiteral("/playback_peer_helper"),
                 {QStringLiteral("spawn"), PlayServerClient::ServerProgram(), dir.path(), QString::number(Handshake)});
    ASSERT_TRUE(parent.waitForReadyRead(15000));
    const QList<QByteArray> line = parent.readLine().trimmed().split(' ');
    ASSERT_EQ(line.size(), 2);
    const qint64 serverPid = line[0].toLongLong();
    QString why;
    ASSERT_TRUE(client.ConnectTo(QString::fromUtf8(line[1]), &why)) << why.toStdString();
    EXPECT_EQ(CallOk(QStringLiteral("PlayRunningDx7State")).arguments().value(0).toInt(), 0);
    ASSERT_FALSE(ProcessGone(serverPid));

    ::kill(pid_t(parent.processId()), SIGKILL);
    parent.waitForFinished(5000);
    QDeadlineTimer guard(20000);
    while (!ProcessGone(serverPid) && !guard.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(ProcessGone(serverPid)) << "the server outlived its parent, though its peer stayed";
}

TEST_F(PlaybackServer, ASecondPeerIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(StartServer(Env()));
    Configure();
    PlayServerClient second;
    QString why;
    if (second.ConnectTo(client.Address(), &why)) {
        const QDBusMessage r = second.Call(QStringLiteral("SetConfig"), {Handshake});
        EXPECT_EQ(r.type(), QDBusMessage::ErrorMessage);
    }
    QDeadlineTimer guard(20000);
    while (second.Connection().isConnected() && !guard.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    EXPECT_FALSE(second.Connection().isConnected());
    EXPECT_EQ(CallOk(QStringLiteral("DxObj"), {1}).arguments().value(0).toInt(), 1) << "the first peer lost its server";
}

TEST_F(PlaybackServer, EndsWhenNoPeerComes)
{
    ASSERT_NO_FATAL_FAILURE(StartServer(Env(), /*connect=*/false));
    ASSERT_TRUE(client.WaitForExit(40000));
    EXPECT_NE(client.Process().exitCode(), 0);
}

TEST_F(PlaybackServer, RefusesABadStart)
{
    QTemporaryDir open;
    ASSERT_EQ(::chmod(QFile::encodeName(open.path()).constData(), 0755), 0);
    // One byte more than a socket path inside can take.
    const QString tooLong = LongFolder(dir.path(), 92);
    ASSERT_EQ(QFile::encodeName(tooLong).size(), 92);
    const struct {
        const char* what;
        QStringList args;
        QByteArray input;
        const char* told = "";
    } cases[] = {
        {"a folder others may enter", {QStringLiteral("--listen"), open.path()}, "1\n"},
        {"a folder too long for a socket", {QStringLiteral("--listen"), tooLong}, "1\n",
         "92 bytes long, too long for a socket path inside (at most 91)"},
        {"a handshake that is no number", {QStringLiteral("--listen"), dir.path()}, "one\n"},
        {"no handshake at all", {QStringLiteral("--listen"), dir.path()}, ""},
        {"no folder", {QStringLiteral("--listen")}, "1\n"},
        {"another option", {QStringLiteral("--serve"), dir.path()}, "1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QProcess p;
        p.start(PlayServerClient::ServerProgram(), c.args);
        ASSERT_TRUE(p.waitForStarted());
        p.write(c.input);
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_NE(p.exitCode(), 0);
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty()) << "an address was printed";
        const QString error = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_TRUE(error.contains(QLatin1String(c.told))) << error.toStdString();
    }
}

} // namespace
