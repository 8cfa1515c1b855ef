// The time-domain engines on ten minutes of 44.1 kHz 16-bit stereo made by sox and
// read in place, beside sox doing the like: ResampleSpeed at speed 150 % beside
// `speed 1.5`, SilenceDeleteStereo beside `silence -l 1 0.1 1% -1 0.5 1%` (a tone
// switched on and off every 1.7 s), and SineSweepGenerate for both channels beside
// `synth sine`. One core: the two channels run one after the other (the block
// store is not shared between threads). Medians of the runs. Run by hand:
//
//   ./build/bin/resample_bench [--runs N]
//
// Needs about 250 MB free under $TMPDIR (else /tmp), deleted at exit.

#include "BenchSupport.h"

#include "effects/Resample.h"
#include "effects/silence_delete/SilenceDelete.h"
#include "effects/SineSweep.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bench::scratchPath;
using bench::sox;

constexpr int32_t Rate = 44100;
constexpr int32_t Seconds = 600;
int runs = 3;

// Samples in both channels of the file.
constexpr double Samples = 2.0 * Rate * Seconds;

void print(const bench::SoxRow& r, const char* soxName) { bench::printSoxRow(r, Samples, soxName, 28, 40, 7); }

int run()
{
    bench::makeScratch("resample_bench", {"work"});
    bench::needSox();
    const std::string in = bench::scratchFile("in.wav"), out = bench::scratchFile("out.wav");
    std::printf("making %d s of 44.1 kHz 16-bit stereo (a tone switched on and off) with sox ...\n", Seconds);
    bench::soxSynthStereo(in, Seconds, {"sine", "440", "synth", "square", "amod", "0.3", "vol", "0.4"});

    bench::OpenedStereo opened(QString::fromStdString(in), scratchPath(QStringLiteral("work")));
    WaveBlockMod& store = opened.store;
    const std::unique_ptr<BlockCarrBuffClass>& left = opened.left, &right = opened.right;

    const double pct = 10000.0 / 150.0;
    const SilenceParams silence{16, Rate, 0.01, 0.1, 1, 0.5, 0, 0, 0};
    bench::SoxRow speed{"ResampleSpeed, speed 150 %", {}, {}}, quiet{"SilenceDeleteStereo", {}, {}},
        sweep{"SineSweepGenerate x 2", {}, {}};
    int32_t speedLen = 0, quietLen = 0;
    for (int i = 0; i < runs; ++i) {
        speed.ours.push_back(bench::wallSeconds([&] {
            std::unique_ptr<BlockCarrBuffClass> l, r;
            ResampleSpeed(*left, 16, pct, pct, l, 0.5f);
            ResampleSpeed(*right, 16, pct, pct, r, 0.5f);
            speedLen = l->WaveINos;
        }));
        speed.theirs.push_back(bench::wallSeconds([&] { sox({in, out, "speed", "1.5"}); }));
        quiet.ours.push_back(bench::wallSeconds([&] {
            std::unique_ptr<BlockCarrBuffClass> l, r;
            SilenceDeleteStereo(*left, *right, silence, l, r, 1.0f);
            quietLen = l->WaveINos;
        }));
        quiet.theirs.push_back(
            bench::wallSeconds([&] { sox({in, out, "silence", "-l", "1", "0.1", "1%", "-1", "0.5", "1%"}); }));
        sweep.ours.push_back(bench::wallSeconds([&] {
            std::unique_ptr<BlockCarrBuffClass> l, r;
            SineSweepGenerate(l, Seconds * Rate, 15000, 200, 1000, Rate, 0.5f, store);
            SineSweepGenerate(r, Seconds * Rate, 15000, 200, 1000, Rate, 0.5f, store);
        }));
        sweep.theirs.push_back(bench::wallSeconds([&] {
            bench::soxSynthStereo(out, Seconds, {"sine", "200-1000", "vol", "0.4577"});
        }));
    }

    std::printf("\n%d s of stereo (%d frames), %d runs each, one core, medians:\n", Seconds, Seconds * Rate, runs);
    print(speed, "sox speed 1.5");
    print(quiet, "sox silence -l 1 0.1 1% -1 0.5 1%");
    print(sweep, "sox synth 600 sine 200-1000 (stereo)");
    std::printf("  result lengths: speed %d frames, silence deleted %d frames\n", speedLen, quietLen);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (!bench::parseArgs(argc, argv, "--runs", runs))
        return 2;
    return bench::runReported("resample_bench", run);
}
