// The echo, reverb and dynamic level engines on ten minutes of 44.1 kHz 16-bit stereo
// made by sox and read in place, beside sox doing the like: Echo with 5 repeats beside
// `echo` with the same taps, Reverb 0.3 s / 30 % (18 taps) and 2 s / 100 % (401 taps)
// beside `reverb`, DynamicLevelApply beside `compand`. One core: the two channels run
// one after the other. Medians of the runs. Run by hand, never from ctest:
//
//   ./build/bin/time_effects_bench [--runs N]
//
// Needs about 300 MB free under $TMPDIR (else /tmp), deleted at exit.

#include "BenchSupport.h"

#include "effects/dynamic_level/DynamicLevel.h"
#include "effects/echo/Echo.h"
#include "effects/reverb/Reverb.h"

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

void print(const bench::SoxRow& r, const char* soxName) { bench::printSoxRow(r, Samples, soxName, 34, 34, 8); }

int run()
{
    bench::makeScratch("time_effects_bench", {"work"});
    bench::needSox();
    const std::string in = bench::scratchFile("in.wav"), out = bench::scratchFile("out.wav");
    std::printf("making %d s of 44.1 kHz 16-bit stereo (pink noise under two tones) with sox ...\n", Seconds);
    bench::soxSynthStereo(in, Seconds, {"pinknoise", "sine", "440", "sine", "661", "vol", "0.4"});

    bench::OpenedStereo opened(QString::fromStdString(in), scratchPath(QStringLiteral("work")));
    const std::unique_ptr<BlockCarrBuffClass>& left = opened.left, &right = opened.right;

    uint32_t state = 12345;
    const effects::UniformDraw uniform = [&state] {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1 << 24);
    };
    auto both = [&](auto&& engine) {
        return bench::wallSeconds([&] {
            std::unique_ptr<BlockCarrBuffClass> l, r;
            engine(*left, l);
            engine(*right, r);
        });
    };

    const EchoRecord echoPlain{0.08f, 0.06f, 5, 80, 0, 100};
    std::vector<std::string> soxEcho{"-D", in, out, "echo", "1", "1"};
    float g = 1;
    for (int k = 1; k <= 5; ++k) {
        g *= 0.8f;
        soxEcho.push_back(std::to_string(80 + 60 * (k - 1)));
        soxEcho.push_back(std::to_string(g));
    }
    EchoRecord echoTone = echoPlain;
    echoTone.HiFi = 150;

    bench::SoxRow echo{"Echo, 5 repeats", {}, {}}, tone{"Echo, 5 repeats, HiFi 150", {}, {}},
        rev18{"Reverb 0.3 s / 30 % (18 taps)", {}, {}}, rev401{"Reverb 2 s / 100 % (401 taps)", {}, {}},
        dyn{"DynamicLevelApply 0.3 s, 100 %", {}, {}}, dyn4{"DynamicLevelApply 4 s, 100 %", {}, {}};
    for (int i = 0; i < runs; ++i) {
        echo.ours.push_back(both([&](auto& s, auto& r) { EchoApply(s, Rate, 16, echoPlain, r, 0.5f, uniform); }));
        echo.theirs.push_back(bench::wallSeconds([&] { sox(soxEcho); }));
        tone.ours.push_back(both([&](auto& s, auto& r) { EchoApply(s, Rate, 16, echoTone, r, 0.5f, uniform); }));
        rev18.ours.push_back(both([&](auto& s, auto& r) { ReverbApply(s, Rate, 16, 0.3f, 30, r, 0.5f, uniform); }));
        rev401.ours.push_back(both([&](auto& s, auto& r) { ReverbApply(s, Rate, 16, 2.0f, 100, r, 0.5f, uniform); }));
        rev18.theirs.push_back(bench::wallSeconds([&] { sox({"-D", in, out, "reverb"}); }));
        dyn.ours.push_back(both([&](auto& s, auto& r) { DynamicLevelApply(s, Rate, 16, 0.3f, 100, 3, r, 0.5f); }));
        dyn4.ours.push_back(both([&](auto& s, auto& r) { DynamicLevelApply(s, Rate, 16, 4.0f, 100, 3, r, 0.5f); }));
        dyn.theirs.push_back(bench::wallSeconds(
            [&] { sox({"-D", in, out, "compand", "0.1,0.3", "-60,-60,-30,-15,0,-10", "-5"}); }));
    }
    tone.theirs = echo.theirs;
    rev401.theirs = rev18.theirs;
    dyn4.theirs = dyn.theirs;

    std::printf("\n%d s of stereo (%d frames), %d runs each, one core, medians:\n", Seconds, Seconds * Rate, runs);
    print(echo, "sox echo, same 5 taps");
    print(tone, "sox echo, same 5 taps");
    print(rev18, "sox reverb");
    print(rev401, "sox reverb");
    print(dyn, "sox compand");
    print(dyn4, "sox compand");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (!bench::parseArgs(argc, argv, "--runs", runs))
        return 2;
    return bench::runReported("time_effects_bench", run);
}
