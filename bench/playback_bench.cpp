// Playback server timings, run by hand (never from ctest):
//
//   ./build/bin/playback_bench
//
// - the round trip of one D-Bus call to the real server;
// - the hand-over of 100,000 blocks (WriteWaveMemo, descriptor to sound buffer);
// - filling four-second chunks from a 60 s 44100 Hz stereo WAV read in place, from
//   temporary block files, and from a list cut into 10,000 blocks, as a multiple
//   of real time, beside cp and sox reading the same file.
// The files are warm in the page cache. The server runs with SDL's dummy driver.

#include "BenchSupport.h"
#include "PlayServerClient.h"

#include "playback_server/ChunkFiller.h"
#include "storage/BlockListDesc.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int Rate = 44100;
constexpr int Seconds = 60;
constexpr int32_t Frames = Rate * Seconds;
constexpr int Handshake = 77;

struct Wav {
    QString path;
    int64_t dataPos = 0;
};

bool MakeWav(Wav& w, const QString& path)
{
    const QStringList fmt{QStringLiteral("-r"), QString::number(Rate), QStringLiteral("-c"), QStringLiteral("2")};
    const QStringList args = QStringList{QStringLiteral("-D")} + fmt + QStringList{QStringLiteral("-n")} + fmt
                           + QStringList{QStringLiteral("-b"), QStringLiteral("16"), path, QStringLiteral("synth"),
                                         QString::number(Frames) + QStringLiteral("s"), QStringLiteral("sine"),
                                         QStringLiteral("300"), QStringLiteral("sine"), QStringLiteral("450")};
    if (QProcess::execute(QStringLiteral("sox"), args) != 0)
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(4096);
    const qsizetype data = head.indexOf("data");
    if (data < 0)
        return false;
    w = {path, data + 8 + 1};
    return true;
}

// Blocks of one channel read in place, tiling the wave in pieces of about len frames.
std::vector<int32_t> InPlace(WaveBlockMod& store, const Wav& w, int channel, int32_t pieces)
{
    const int32_t e = store.OrgFileRegister(w.path, 2, 16);
    std::vector<int32_t> out;
    for (int32_t i = 0; i < pieces; ++i) {
        const int32_t first = int32_t(int64_t(Frames) * i / pieces) + 1;
        const int32_t next = int32_t(int64_t(Frames) * (i + 1) / pieces) + 1;
        const int32_t b = store.BlockCreate(next - first, BlkSilence);
        store.BlockPlaceInFile(b, BlkOrg, e, w.dataPos + (int64_t(first - 1) * 2 + channel) * 2);
        store.BlockMutable(b).WavPos = first;
        out.push_back(b);
    }
    return out;
}

// The same samples copied into temporary block files of about len frames.
std::vector<int32_t> InTempFiles(WaveBlockMod& store, const Wav& w, int channel, int32_t len)
{
    BlockCarrBuffClass whole(store);
    whole.BuffBlocksPutFresh(InPlace(store, w, channel, 1));
    std::vector<int32_t> out;
    std::vector<int16_t> buf;
    for (int32_t first = 1; first <= Frames; first += len) {
        const int32_t n = std::min(len, Frames - first + 1);
        buf.assign(size_t(n), 0);
        whole.QuickBuffGet(first, buf);
        const int32_t b = store.BlockCreate(n, BlkMem);
        store.BlockMutable(b).Samples = SampleBuffer(buf);
        store.BlockMutable(b).WavPos = first;
        store.BlockWriteToFile(b);
        store.BlockMoveToFile(b);
        out.push_back(b);
    }
    return out;
}

// Fills halves for about a second of wall time; audio seconds per wall second.
double FillRate(PlayServerState& s, int dir)
{
    s.PlayDir = dir;
    s.ChunkReadPos = 1;
    int64_t frames = 0;
    int half = 1;
    QElapsedTimer t;
    t.start();
    while (t.nsecsElapsed() < 1'000'000'000) {
        if (!FillPlayChunk(s, half)) {
            s.ChunkReadPos = 1;
            continue;
        }
        frames += s.FillFrames;
        half = 3 - half;
    }
    return double(frames) / Rate / (double(t.nsecsElapsed()) / 1e9);
}

void FillRow(const char* what, WaveBlockMod& editor, const std::vector<int32_t>& l, const std::vector<int32_t>& r)
{
    PlayServerState s;
    QString why;
    const auto dl = BlockListDecode(s.Store, BlockListEncode(editor, l), false, &why);
    const auto dr = BlockListDecode(s.Store, BlockListEncode(editor, r), false, &why);
    if (!dl || !dr) {
        std::printf("%-44s decode failed: %s\n", what, qUtf8Printable(why));
        return;
    }
    s.PlayListL->BuffBlocksPutFresh(*dl);
    s.PlayListR->BuffBlocksPutFresh(*dr);
    s.FmtBits = 16;
    s.FmtChannal = 2;
    s.FmtFriq = Rate;
    s.WaveNos = Frames;
    ChunkGeometrySet(s);
    std::printf("%-44s %8.0fx forward  %8.0fx reverse  (%zu + %zu blocks)\n", what, FillRate(s, 1), FillRate(s, -1),
                l.size(), r.size());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;  // the WAV and the outside tools' copies
    QTemporaryDir work; // block files: a WAV in the work folder would count as the store's own
    Wav w;
    if (!dir.isValid() || !MakeWav(w, dir.filePath(QStringLiteral("w.wav")))) {
        std::fprintf(stderr, "playback_bench: could not make the test WAV with sox\n");
        return 1;
    }
    WaveBlockMod editor(StoreMode::Editor);
    editor.SetWorkDir(work.path());
    editor.SetMemorySizeToUse(int64_t(1) << 30);

    std::printf("Chunk fill, 44100 Hz 16-bit stereo, 4 s halves, multiple of real time:\n");
    FillRow("WAV read in place (524288-frame blocks)", editor, InPlace(editor, w, 0, Frames / 524288 + 1),
            InPlace(editor, w, 1, Frames / 524288 + 1));
    FillRow("temporary block files (524288 samples)", editor, InTempFiles(editor, w, 0, 524288),
            InTempFiles(editor, w, 1, 524288));
    FillRow("WAV in place cut into 10,000 blocks", editor, InPlace(editor, w, 0, 10000), InPlace(editor, w, 1, 10000));
    const double cp = bench::wallSeconds([&] {
        QProcess::execute(QStringLiteral("cp"), {w.path, dir.filePath(QStringLiteral("copy.wav"))});
    });
    const double sox = bench::wallSeconds([&] {
        QProcess::execute(QStringLiteral("sox"), {w.path, QStringLiteral("-t"), QStringLiteral("raw"),
                                                  dir.filePath(QStringLiteral("copy.raw"))});
    });
    std::printf("%-44s %8.0fx\n", "cp of the WAV (process included)", Seconds / cp);
    std::printf("%-44s %8.0fx\n", "sox WAV to raw (process included)", Seconds / sox);

    // The real server over D-Bus.
    QTemporaryDir listen;
    PlayServerClient client;
    PlayServerClient::Options o;
    o.listenDir = listen.path();
    o.handshakeLine = QByteArray::number(Handshake);
    o.environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    QString why;
    if (!client.Start(o, &why)) {
        std::fprintf(stderr, "playback_bench: %s\n", qUtf8Printable(why));
        return 1;
    }
    client.Call(QStringLiteral("SetConfig"), {Handshake});
    client.Call(QStringLiteral("DxObj"), {1});

    constexpr int Calls = 5000;
    const double rt = bench::wallSeconds([&] {
        for (int i = 0; i < Calls; ++i)
            client.Call(QStringLiteral("PlayRunningDx7State"));
    });
    std::printf("\nD-Bus round trip (PlayRunningDx7State):      %8.1f us per call\n", rt / Calls * 1e6);

    for (const bool stereo : {false, true}) {
        const QList<int> l = [&] {
            const auto d = BlockListEncode(editor, InPlace(editor, w, 0, 100000));
            return QList<int>(d.begin(), d.end());
        }();
        const QList<int> r = stereo ? [&] {
            const auto d = BlockListEncode(editor, InPlace(editor, w, 1, 100000));
            return QList<int>(d.begin(), d.end());
        }()
                                    : QList<int>{1, 0};
        // The one source file with the identity the editor's store registered for it.
        const OrgFileRecord& source = editor.OrgFile(editor.OrgFileCount());
        const QList<qlonglong> ids{qlonglong(source.Identity.Dev), qlonglong(source.Identity.Ino), source.Identity.Size,
                                   source.Identity.MtimeNs};
        QDBusMessage reply;
        const double t = bench::wallSeconds([&] {
            reply = client.Call(QStringLiteral("WriteWaveMemo"),
                                {16, stereo ? 2 : 1, Rate, Frames, QVariant::fromValue(l), QVariant::fromValue(r),
                                 QVariant(QStringList{source.Name}), QVariant::fromValue(ids)},
                                120000);
        });
        if (reply.type() != QDBusMessage::ReplyMessage)
            std::printf("hand-over failed: %s\n", qUtf8Printable(reply.errorMessage()));
        else
            std::printf("Hand-over of %s x 100,000 blocks (%lld words): %8.1f ms\n", stereo ? "2" : "1",
                        (long long)(l.size() + r.size()), t * 1e3);
    }
    client.Call(QStringLiteral("Release"));
    client.WaitForExit(10000);
    return 0;
}
