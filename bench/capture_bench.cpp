// The recorder's chunk processing over an hour of 44.1 kHz 16-bit stereo made by
// sox, in 0.1 s device chunks as the capture FIFO hands them over, beside sox
// turning the same raw data into a WAV; then the recording handed to the block
// store beside cp of its two carrier files. Run by hand:
//   capture_bench [--minutes N]

#include "BenchSupport.h"

#include "recording/CaptureEngine.h"
#include "storage/BlockCarrBuffClass.h"
#include "storage/WaveBlockMod.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// Both the frame count and the duration given to sox are derived from this.
int minutes = 60;

// Stands in for the recorder window by passing each command straight to the engine. Neither
// pointer is owned, and both must be set before the first command.
struct NoWindow : CaptureHost {
    // A pointer, because the engine's constructor needs the host to exist first.
    CaptureEngine* engine = nullptr;
    WaveBlockMod* store = nullptr;
    void RecordStart() override { engine->BeginRecording(*store); }
    void RecordStop() override { engine->EndRecording(); }
    void RecordPause() override { engine->PauseRecording(); }
    void RecordContinue() override { engine->ContinueRecording(); }
    // Nobody is there to read a message, so one ends the benchmark as an error.
    void CaptureMessage(const QString& text) override { throw std::runtime_error(text.toStdString()); }
};

int run()
{
    bench::needSox();
    bench::makeScratch("capture_bench", {"work"});
    const std::string in = bench::scratchPath(QStringLiteral("in.raw")).toStdString();
    const std::string out = bench::scratchPath(QStringLiteral("out.wav")).toStdString();
    // Computed in 64 bits: 60 minutes are 158,760,000 frames.
    const int64_t frames = int64_t(minutes) * 60 * 44100;
    std::printf("making %d min of 44.1 kHz 16-bit stereo raw with sox ...\n", minutes);
    // The two sines go to one channel each, so the channels differ. Raw output has no header,
    // which makes each frame exactly 4 bytes, and -D turns dithering off.
    if (bench::runQuiet({"sox", "-D", "-R", "-r", "44100", "-c", "2", "-n", "-b", "16", "-e", "signed-integer",
                         "-t", "raw", in, "synth", std::to_string(minutes * 60), "sine", "440", "sine", "660"}) != 0)
        throw std::runtime_error("sox could not make the input");

    // Declared before the engine, so it is destroyed after it.
    WaveBlockMod store;
    store.SetWorkDir(bench::scratchPath(QStringLiteral("work")));
    store.SetMemorySizeToUse(bench::editorBudget());
    NoWindow host;
    CaptureEngine engine(host);
    host.engine = &engine;
    host.store = &store;
    engine.SetFormat(16, 44100, 2);
    engine.LevelMeterScaleSet(200, 20);
    // With no device or window to bring the engine to this state, it is set by hand before
    // recording starts.
    engine.RecState = CaptureEngine::Ready;
    host.RecordStart();

    bench::warm(QString::fromStdString(in));
    QFile raw(QString::fromStdString(in));
    if (!raw.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + in);
    // 4410 frames are 0.1 s at 44.1 kHz; at 4 bytes a frame a chunk is 17,640 bytes.
    const int64_t chunkBytes = 4410 * 4;
    std::vector<uint8_t> chunk(static_cast<size_t>(chunkBytes));
    std::vector<double> perChunk;
    // Reserved up front so the vector doesn't grow inside the timed loop. An hour gives 36,000
    // chunks.
    perChunk.reserve(size_t(frames / 4410 + 1));
    const double ours = bench::wallSeconds([&] {
        for (;;) {
            // End of file and a read error both leave the loop. An input cut short by an error is
            // caught by the length check afterwards.
            const qint64 got = raw.read(reinterpret_cast<char*>(chunk.data()), chunkBytes);
            if (got <= 0)
                break;
            const auto t0 = std::chrono::steady_clock::now();
            // The inner clock covers this call alone, while the total also includes reading the
            // input, as sox's time does.
            engine.ProcessDeviceChunk(chunk.data(), got);
            perChunk.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        // Called for its effect, with the name dropped. It stays inside the timing so that our
        // figure includes all of the writing.
        engine.CarrierL->FileName1(); // the last window written back
        engine.CarrierR->FileName1();
    });
    if (engine.RecordedSamples != frames)
        throw std::runtime_error("the recording is not the input's length");
    const double theirs = bench::wallSeconds([&] {
        if (bench::runQuiet({"sox", "-D", "-t", "raw", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed-integer",
                             in, out}) != 0)
            throw std::runtime_error("sox could not convert");
    });
    std::sort(perChunk.begin(), perChunk.end());
    // The index is rounded down: for 36,000 chunks, 35,999 x 0.99 gives element 35,639 of the
    // sorted times.
    const double p99 = perChunk[size_t(double(perChunk.size() - 1) * 0.99)];
    // Counts both channels, so the rates are in samples and not in frames.
    const double samples = double(frames) * 2;
    std::printf("  chunk processing %8.2f s %7.1f M samples/s | sox raw->wav %8.2f s %7.1f M samples/s | ours/sox %.2f\n",
                ours, samples / ours / 1e6, theirs, samples / theirs / 1e6, ours / theirs);
    std::printf("  per chunk: median %.3f ms, p99 %.3f ms, max %.3f ms over %zu chunks\n",
                perChunk[perChunk.size() / 2], p99, perChunk.back(), perChunk.size());

    // The names are fetched before the clock starts, so cp's time holds only the two copies.
    const std::string fileL = engine.CarrierL->FileName1().toStdString();
    const std::string fileR = engine.CarrierR->FileName1().toStdString();
    const std::string copyL = bench::scratchPath(QStringLiteral("copyL.raw")).toStdString();
    const std::string copyR = bench::scratchPath(QStringLiteral("copyR.raw")).toStdString();
    const double cp = bench::wallSeconds([&] {
        if (bench::runQuiet({"cp", fileL, copyL}) != 0 || bench::runQuiet({"cp", fileR, copyR}) != 0)
            throw std::runtime_error("cp failed");
    });
    std::unique_ptr<BlockCarrBuffClass> listL, listR;
    const double done = bench::wallSeconds([&] {
        listL = RecordFileToBlocks(*engine.CarrierL, store);
        listR = RecordFileToBlocks(*engine.CarrierR, store);
    });
    std::printf("  carriers to blocks %.4f s | cp of the carrier files %.2f s | ours/cp %.4f\n", done, cp, done / cp);
    // The block lists go first, then the carriers they were made from, and the folder is deleted
    // last.
    listL.reset();
    listR.reset();
    engine.CarrierL.reset();
    engine.CarrierR.reset();
    bench::removeScratch();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Created before run() so that a Qt application object exists while the engine works.
    QCoreApplication app(argc, argv);
    return bench::mainWithMinutes(argc, argv, "capture_bench", minutes, run);
}
