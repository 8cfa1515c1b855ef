// Ten minutes of 44.1 kHz 16-bit stereo captured through the real SoundIn on SDL's
// disk driver at 10 ms a chunk (ten times real time) into a recording, drained by
// a Qt event loop: the FIFO's high-water mark against its size, the chunks lost
// (the recording must be one contiguous run of the frame-counter input) and the
// wall and CPU time. Run by hand:
//   capture_fifo_bench [--minutes N]

#include "BenchSupport.h"

#include "platform/SoundIn.h"
#include "recording/CaptureEngine.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <sys/resource.h>

namespace {

int minutes = 10;
constexpr int Rate = 44100;

struct NoWindow : CaptureHost {
    CaptureEngine* engine = nullptr;
    WaveBlockMod* store = nullptr;
    QStringList messages;
    QEventLoop* loop = nullptr;
    void RecordStart() override { engine->BeginRecording(*store); }
    void RecordStop() override { engine->EndRecording(); }
    void RecordPause() override { engine->PauseRecording(); }
    void RecordContinue() override { engine->ContinueRecording(); }
    void CaptureMessage(const QString& text) override
    {
        messages << text;
        loop->quit();
    }
};

int16_t expected(int channel, int64_t i) { return int16_t(channel == 0 ? i % 30000 + 1000 : -(i / 30000) - 1000); }

// Little-endian, as SDL's disk driver hands the file over byte for byte.
void makeInput(const std::string& path, int64_t frames)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + path);
    std::vector<unsigned char> buf;
    const int64_t run = 65536;
    for (int64_t at = 0; at < frames; at += run) {
        const int64_t n = std::min(run, frames - at);
        buf.resize(size_t(n) * 4);
        for (int64_t i = 0; i < n; ++i) {
            bench::putLe16(&buf[size_t(i) * 4], uint16_t(expected(0, at + i)));
            bench::putLe16(&buf[size_t(i) * 4 + 2], uint16_t(expected(1, at + i)));
        }
        if (std::fwrite(buf.data(), 1, buf.size(), f) != buf.size())
            throw std::runtime_error("cannot write " + path);
    }
    if (std::fclose(f) != 0)
        throw std::runtime_error("cannot write " + path);
}

// Frames from the start of the carrier that match the input, before the first that does not.
int64_t contiguousFrames(FileCarrBuffClass& carrier, int channel, int64_t count)
{
    QFile f(carrier.FileName1());
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the recording");
    std::vector<int16_t> s(size_t(1) << 20);
    int64_t at = 0;
    while (at < count) {
        const qint64 got = f.read(reinterpret_cast<char*>(s.data()), qint64(s.size() * 2));
        if (got <= 0)
            break;
        for (int64_t i = 0; i < got / 2 && at < count; ++i, ++at)
            if (s[size_t(i)] != expected(channel, at))
                return at;
    }
    return at;
}

double cpuSeconds()
{
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

int run()
{
    bench::makeScratch("capture_fifo_bench", {"work"});
    const QString in = bench::scratchPath(QStringLiteral("in.raw"));
    const int64_t frames = int64_t(minutes) * 60 * Rate;
    std::printf("making %d min of 44.1 kHz 16-bit stereo frame counter ...\n", minutes);
    makeInput(in.toStdString(), frames);
    bench::warm(in);

    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILEIN", QFile::encodeName(in).constData(), 1);
    ::setenv("SDL_DISKAUDIOFILE", QFile::encodeName(bench::scratchPath(QStringLiteral("out.raw"))).constData(), 1);
    ::setenv("SDL_DISKAUDIODELAY", "10", 1);

    WaveBlockMod store;
    store.SetWorkDir(bench::scratchPath(QStringLiteral("work")));
    store.SetMemorySizeToUse(bench::editorBudget());
    NoWindow host;
    CaptureEngine engine(host);
    host.engine = &engine;
    host.store = &store;
    SoundIn sound;
    QString why;
    const QStringList devices = sound.Devices(&why);
    if (devices.isEmpty())
        throw std::runtime_error("no capture device: " + why.toStdString());
    if (!sound.Open(devices.first(), 16, Rate, 2, &why))
        throw std::runtime_error("cannot open the capture device: " + why.toStdString());
    engine.SetFormat(16, Rate, 2);
    engine.LevelMeterScaleSet(200, 20);
    engine.Attach(&sound);
    engine.RecState = CaptureEngine::Ready;
    host.RecordStart();

    // An idle event loop between wake-ups, as under the recorder window, so the
    // CPU figure is the draining alone (SDL's capture thread included).
    QEventLoop loop;
    host.loop = &loop;
    QObject::connect(&engine, &CaptureEngine::DurationText, &loop, [&](int index, const QString&) {
        if (index == 0 && engine.RecordedSamples >= frames)
            loop.quit();
    });
    bool hung = false;
    // A chunk every 10 ms is ten times real time; allow three times that.
    QTimer::singleShot(std::chrono::milliseconds(int64_t(minutes) * 60 * 1000 / 10 * 3 + 30000), &loop, [&] {
        hung = true;
        loop.quit();
    });
    const double cpu0 = cpuSeconds();
    const double wall = bench::wallSeconds([&] {
        sound.Start();
        loop.exec();
        sound.Stop();
        engine.CaptureDrain();
    });
    const double cpu = cpuSeconds() - cpu0;
    if (hung)
        throw std::runtime_error("the capture hung");
    sound.Close();
    if (engine.RecState == CaptureEngine::Recording)
        host.RecordStop();
    for (const QString& m : host.messages)
        std::printf("  message: %s\n", m.toLocal8Bit().constData());

    const int chunkFrames = sound.ChunkFrames();
    const int64_t recorded = engine.RecordedSamples;
    // Past the input's end the driver delivers silence, so only the input's length is compared.
    const int64_t compared = std::min(recorded, frames);
    const int64_t goodL = contiguousFrames(*engine.CarrierL, 0, compared);
    const int64_t goodR = contiguousFrames(*engine.CarrierR, 1, compared);
    const int64_t good = std::min(goodL, goodR);
    const int64_t lost = (frames - good + chunkFrames - 1) / chunkFrames;
    std::printf("  captured %.1f min in %.2f s wall (%.1fx real time), process CPU %.2f s\n",
                double(recorded) / Rate / 60, wall, double(recorded) / Rate / wall, cpu);
    std::printf("  FIFO high water %lld of %lld chunks (%.1f s of %.1f s)\n", static_cast<long long>(sound.HighWater()),
                static_cast<long long>(sound.Capacity()), double(sound.HighWater()) * chunkFrames / Rate,
                double(sound.Capacity()) * chunkFrames / Rate);
    std::printf("  %lld chunks recorded, contiguous run of the input: %lld of %lld frames; chunks lost: %lld\n",
                static_cast<long long>(recorded / chunkFrames), static_cast<long long>(good),
                static_cast<long long>(frames), static_cast<long long>(lost));
    engine.CarrierL.reset();
    engine.CarrierR.reset();
    bench::removeScratch();
    return lost == 0 && host.messages.isEmpty() && recorded % chunkFrames == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return bench::mainWithMinutes(argc, argv, "capture_fifo_bench", minutes, run);
}
