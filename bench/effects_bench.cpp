// The effect engines on ten minutes of 44.1 kHz 16-bit stereo made by sox and read in
// place, beside sox doing the like: EqualizeBands with 8 (and 50) bands beside eight
// `equalizer` effects, NoiseFilterApply beside `noisered` with a profile from
// `noiseprof` (both profiles from the first 20 s), and one band-level meter call.
// One core: the two channels run one after the other. Medians of the runs.
// Run by hand, never from ctest:
//
//   ./build/bin/effects_bench [--runs N]
//
// Needs about 300 MB free under $TMPDIR (else /tmp), deleted at exit.

#include "BenchSupport.h"

#include "effects/BandEngine.h"
#include "effects/noise_filter/FFTKelmoMod.h"
#include "storage/BlockListReader.h"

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

void print(const bench::SoxRow& r, const char* soxName) { bench::printSoxRow(r, Samples, soxName, 30, 34, 8); }

int run()
{
    bench::makeScratch("effects_bench", {"work"});
    bench::needSox();
    const std::string in = bench::scratchFile("in.wav"), out = bench::scratchFile("out.wav");
    std::printf("making %d s of 44.1 kHz 16-bit stereo (pink noise under two tones) with sox ...\n", Seconds);
    bench::soxSynthStereo(in, Seconds, {"pinknoise", "sine", "440", "sine", "661", "vol", "0.4"});

    bench::OpenedStereo opened(QString::fromStdString(in), scratchPath(QStringLiteral("work")));
    FileMemoClass& doc = *opened.doc;
    const std::unique_ptr<BlockCarrBuffClass>& left = opened.left, &right = opened.right;

    auto eqRun = [&](int bands) {
        EqGainsRecord g;
        g.Count = bands;
        for (int i = 0; i < bands; ++i)
            g.Bands.push_back((i * 37) % 41 - 20);
        return bench::wallSeconds([&] {
            std::unique_ptr<BlockCarrBuffClass> l, r;
            EqualizeBands(*left, Rate, 16, g, l, 0.5f);
            EqualizeBands(*right, Rate, 16, g, r, 0.5f);
        });
    };
    std::vector<std::string> eight{in, out};
    for (int32_t e : band::Edges(8)) {
        eight.push_back("equalizer");
        eight.push_back(std::to_string(std::min(e * 2, 20000)));
        eight.push_back("1.5o");
        eight.push_back("3");
    }

    // Noise profiles from the first 20 s.
    std::unique_ptr<BlockCarrBuffClass> noiseL, noiseR;
    doc.WaveCollectData(1, 20 * Rate, 1, noiseL, noiseR);
    FFTKelmoMod::NoiseProfile profile;
    FFTKelmoMod::NoiseProfileDefine(profile, 1024, *noiseL, 16, Rate);
    const std::string prof = bench::scratchFile("noise.prof");
    sox({in, "-n", "trim", "0", "20", "noiseprof", prof});

    bench::SoxRow eq8{"EqualizeBands, 8 bands", {}, {}}, eq50{"EqualizeBands, 50 bands", {}, {}},
        noise{"NoiseFilterApply", {}, {}};
    for (int i = 0; i < runs; ++i) {
        eq8.ours.push_back(eqRun(8));
        eq50.ours.push_back(eqRun(50));
        eq8.theirs.push_back(bench::wallSeconds([&] { sox(eight); }));
        noise.ours.push_back(bench::wallSeconds([&] {
            std::unique_ptr<BlockCarrBuffClass> l, r;
            FFTKelmoMod::NoiseFilterApply(profile, *left, l, 0.5f);
            FFTKelmoMod::NoiseFilterApply(profile, *right, r, 0.5f);
        }));
        noise.theirs.push_back(bench::wallSeconds([&] { sox({in, out, "noisered", prof, "0.21"}); }));
    }
    eq50.theirs = eq8.theirs;

    std::vector<int16_t> block(4096);
    BlockListReader(*left).Read(100001, 100000 + 4096, block.data());
    std::vector<int32_t> levels;
    const int calls = 2000;
    const double meter = bench::wallSeconds([&] {
        for (int i = 0; i < calls; ++i)
            BandLevelsAnalyse(block, 10, Rate, 16, levels);
    });

    std::printf("\n%d s of stereo (%d frames), %d runs each, one core, medians:\n", Seconds, Seconds * Rate, runs);
    print(eq8, "sox with 8 equalizer effects");
    print(eq50, "sox with 8 equalizer effects");
    print(noise, "sox noisered 0.21");
    std::printf("  BandLevelsAnalyse, 4096 samples, 10 bands: %.3f ms a call\n", meter / calls * 1e3);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (!bench::parseArgs(argc, argv, "--runs", runs))
        return 2;
    return bench::runReported("effects_bench", run);
}
