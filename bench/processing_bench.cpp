// The volume and transform engines on a long 44.1 kHz 16-bit stereo WAV of pink
// noise made by sox and read in place under the editor's budget, each beside sox
// doing the like on the same file in the same run: Change 50 % beside `vol 0.5`,
// Fade Out beside `fade t`, Invert beside `vol -1`, Maximize beside `gain -n`,
// Reverse beside `reverse`; Silence (block-only) timed alone. Both channels, one
// after the other. Medians of the runs. Run by hand:
//
//   ./build/bin/processing_bench [--seconds S] [--runs N]
//
// Needs about 4 x S x 176 kB free under $TMPDIR (else /tmp), deleted at exit.
//
//   ./build/bin/processing_bench --loops [--seconds S] [--runs N]
//
// times only the per-sample maps on S seconds of stereo in memory (about 3 x S x
// 176 kB), chunk by chunk as the engines run them, each beside the scalar loop it
// replaced, interleaved run by run: wall and CPU medians, and the outputs compared.

#include "BenchSupport.h"

#include "effects/EffectsCommon.h"
#include "processing/FormatConvert.h"
#include "processing/SampleMap.h"
#include "processing/TransformEngines.h"
#include "processing/VolumeEngines.h"

#include <time.h>

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bench::scratchPath;

constexpr int32_t Rate = 44100;
int seconds = 3600;
int runs = 3;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string path(const char* name) { return QFile::encodeName(scratchPath(QString::fromLatin1(name))).toStdString(); }

void sox(const std::vector<std::string>& args)
{
    std::vector<std::string> all{"sox"};
    all.insert(all.end(), args.begin(), args.end());
    if (bench::runQuiet(all) != 0)
        throw std::runtime_error("sox failed: " + args.back());
}

// The scalar loops as they were before they were made to vectorise, kept to time
// beside the engines' maps (noinline: each stays a loop of its own, as in its engine).
namespace before {

// The rounding as it was, still the effects' own.
using effects::RoundHalfEven;
using effects::ClampRound;

[[gnu::noinline]] void volume(double a, double step, int32_t lo, int32_t hi, int64_t first, int16_t* s, int32_t n)
{
    for (int32_t k = 0; k < n; ++k)
        s[k] = int16_t(ClampRound((a + step * double(first + k)) * s[k], lo, hi));
}

[[gnu::noinline]] void invert(int32_t hi, int16_t* s, int32_t n)
{
    for (int32_t k = 0; k < n; ++k)
        s[k] = int16_t(std::min(hi, -int32_t(s[k])));
}

[[gnu::noinline]] void to8(const int16_t* in, int16_t* out, int32_t n)
{
    for (int32_t j = 0; j < n; ++j) {
        const double y = RoundHalfEven(double(in[j]) / 256.0);
        out[j] = int16_t(y >= 128 ? 127 : int32_t(y));
    }
}

[[gnu::noinline]] void to16(const int16_t* in, int16_t* out, int32_t n)
{
    for (int32_t j = 0; j < n; ++j)
        out[j] = int16_t(int32_t(in[j]) * 256);
}

} // namespace before

double cpuNow()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

int runLoops()
{
    const int64_t total = int64_t(seconds) * Rate * 2;
    if (total > INT32_MAX)
        throw std::runtime_error("--seconds too large for one list");
    std::printf("%d s of stereo in memory: %lld samples of noise at about 0.3 of full scale\n", seconds,
                (long long)total);
    std::vector<int16_t> src(static_cast<size_t>(total)), outA(src.size()), outB(src.size());
    uint64_t state = 12345;
    for (int16_t& v : src) {
        int32_t sum = 0;
        for (int i = 0; i < 4; ++i) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            sum += int32_t((state >> 33) & 0x3fff) - 0x2000;
        }
        v = int16_t(sum * 3 / 4);
    }
    // Each map chunk by chunk as the engines run it: copied into the chunk (the
    // engines' read), then mapped in place, or mapped into the output.
    using ChunkFn = std::function<void(const int16_t* in, int16_t* out, int64_t first, int32_t n)>;
    const int32_t full = 32767, m = int32_t(total / 2); // a channel's length, as the ramp's divisor
    int32_t peak = 1;
    for (int16_t v : src)
        peak = std::max(peak, std::abs(int32_t(v)));
    // As the peak pass makes it: a float gain that brings the peak to full scale.
    const double fadeStep = (0.0 - 1.0) / m, maxGain = double(float(double(full) / double(peak)));
    auto inPlace = [](auto fn) {
        return ChunkFn([fn](const int16_t* in, int16_t* out, int64_t first, int32_t n) {
            std::memcpy(out, in, size_t(n) * 2);
            fn(out, first, n);
        });
    };
    const struct {
        const char* name;
        ChunkFn old, now;
    } rows[] = {
        {"chunk copy only", inPlace([](int16_t*, int64_t, int32_t) {}), inPlace([](int16_t*, int64_t, int32_t) {})},
        {"Change 50 %", inPlace([](int16_t* s, int64_t f, int32_t n) { before::volume(0.5, 0, -32768, full, f, s, n); }),
         inPlace([](int16_t* s, int64_t f, int32_t n) { processing::VolumeRampChunk(0.5, 0, -32768, full, f, s, n); })},
        {"Change 200 %", inPlace([](int16_t* s, int64_t f, int32_t n) { before::volume(2, 0, -32768, full, f, s, n); }),
         inPlace([](int16_t* s, int64_t f, int32_t n) { processing::VolumeRampChunk(2, 0, -32768, full, f, s, n); })},
        {"Maximize", inPlace([=](int16_t* s, int64_t f, int32_t n) { before::volume(maxGain, 0, -32768, full, f, s, n); }),
         inPlace([=](int16_t* s, int64_t f, int32_t n) {
             processing::VolumeRampChunk(maxGain, 0, -32768, full, f, s, n);
         })},
        {"Fade Out",
         inPlace([=](int16_t* s, int64_t f, int32_t n) { before::volume(1, fadeStep, -32768, full, f % m, s, n); }),
         inPlace([=](int16_t* s, int64_t f, int32_t n) {
             processing::VolumeRampChunk(1, fadeStep, -32768, full, f % m, s, n);
         })},
        {"Invert", inPlace([](int16_t* s, int64_t, int32_t n) { before::invert(32767, s, n); }),
         inPlace([](int16_t* s, int64_t, int32_t n) { processing::InvertChunk(32767, s, n); })},
        {"Reverse",
         inPlace([](int16_t* s, int64_t, int32_t n) { std::reverse(s, s + n); }),
         ChunkFn([](const int16_t* in, int16_t* out, int64_t, int32_t n) { processing::ReverseCopy(in, out, n); })},
        {"16 -> 8 bit", ChunkFn([](const int16_t* in, int16_t* out, int64_t, int32_t n) { before::to8(in, out, n); }),
         ChunkFn([](const int16_t* in, int16_t* out, int64_t, int32_t n) { To8BitChunk(in, out, n); })},
        {"8 -> 16 bit", ChunkFn([](const int16_t* in, int16_t* out, int64_t, int32_t n) { before::to16(in, out, n); }),
         ChunkFn([](const int16_t* in, int16_t* out, int64_t, int32_t n) { To16BitChunk(in, out, n); })},
    };
    auto pass = [&](const ChunkFn& fn, std::vector<int16_t>& out, double& wall, double& cpu) {
        const double c0 = cpuNow();
        wall = bench::wallSeconds([&] {
            for (int64_t from = 0; from < total; from += processing::MapChunk) {
                const int32_t n = int32_t(std::min<int64_t>(processing::MapChunk, total - from));
                fn(src.data() + from, out.data() + from, from, n);
            }
        });
        cpu = cpuNow() - c0;
    };
    std::printf("\n%d runs, before and after interleaved, medians (s):\n", runs);
    std::printf("  %-16s %9s %9s | %9s %9s | %6s  %s\n", "map", "wall old", "cpu old", "wall new", "cpu new",
                "old/new", "outputs");
    int rc = 0;
    for (const auto& r : rows) {
        std::vector<double> wOld, cOld, wNew, cNew;
        for (int i = 0; i < runs; ++i) {
            double w, c;
            pass(r.old, outA, w, c);
            wOld.push_back(w);
            cOld.push_back(c);
            pass(r.now, outB, w, c);
            wNew.push_back(w);
            cNew.push_back(c);
        }
        const bool same = outA == outB;
        rc |= same ? 0 : 1;
        std::printf("  %-16s %9.3f %9.3f | %9.3f %9.3f | %6.2f  %s\n", r.name, median(wOld), median(cOld),
                    median(wNew), median(cNew), median(wOld) / median(wNew), same ? "equal" : "DIFFER");
    }
    return rc;
}

int run()
{
    bench::makeScratch("processing_bench", {"work"});
    bench::needSox();
    const std::string in = path("in.wav"), out = path("out.wav");
    std::printf("making %d s of 44.1 kHz 16-bit stereo pink noise with sox ...\n", seconds);
    bench::soxSynthStereo(in, seconds, {"pinknoise", "vol", "0.3"});

    WaveBlockMod store;
    store.SetWorkDir(scratchPath(QStringLiteral("work")));
    store.SetMemorySizeToUse(bench::editorBudget());
    TempRootDir = scratchPath(QStringLiteral("work"));
    FileMemoClass doc(store);
    bench::openWav(doc, QString::fromStdString(in));
    std::unique_ptr<BlockCarrBuffClass> left, right;
    doc.WaveCollectData(1, doc.WavWaveINos, 0, left, right);
    bench::warm(QString::fromStdString(in));

    using Engine = std::function<std::unique_ptr<BlockCarrBuffClass>(const BlockCarrBuffClass&)>;
    const std::string len = std::to_string(seconds);
    const struct {
        const char* name;
        Engine engine;
        std::vector<std::string> soxArgs; // empty: no sox counterpart
    } rows[] = {
        {"Change 50 %", [](const BlockCarrBuffClass& s) { return processing::VolumeRamp(s, 0.5f, 0.5f, 16, 0.5f); },
         {"vol", "0.5"}},
        {"Fade Out", [](const BlockCarrBuffClass& s) { return processing::VolumeRamp(s, 1, 0, 16, 0.5f); },
         {"fade", "t", "0", len, len}},
        {"Invert", [](const BlockCarrBuffClass& s) { return processing::InvertSamples(s, 16, 0.5f); },
         {"vol", "-1"}},
        {"Maximize", [](const BlockCarrBuffClass& s) { return processing::VolumeRampOfPeak(s, 1, 1, 16, 0.5f); },
         {"gain", "-n"}},
        {"Reverse", [](const BlockCarrBuffClass& s) { return processing::ReverseSamples(s, 0.5f); }, {"reverse"}},
        {"Silence", [](const BlockCarrBuffClass& s) { return processing::VolumeRamp(s, 0, 0, 16, 0.5f); }, {}},
    };
    std::printf("\n%d s of stereo (%d frames), %d runs each, one core, medians:\n", seconds, seconds * Rate, runs);
    for (const auto& r : rows) {
        std::vector<double> ours, theirs;
        for (int i = 0; i < runs; ++i) {
            ours.push_back(bench::wallSeconds([&] {
                auto l = r.engine(*left);
                auto rt = r.engine(*right);
            }));
            if (!r.soxArgs.empty()) {
                std::vector<std::string> args{"-D", in, out};
                args.insert(args.end(), r.soxArgs.begin(), r.soxArgs.end());
                theirs.push_back(bench::wallSeconds([&] { sox(args); }));
            }
        }
        if (r.soxArgs.empty()) {
            std::printf("  %-12s %8.4f s\n", r.name, median(ours));
        } else {
            std::string soxName = "sox";
            for (const std::string& a : r.soxArgs)
                soxName += " " + a;
            std::printf("  %-12s %8.2f s | %-28s %8.2f s | ours/sox %.2f\n", r.name, median(ours), soxName.c_str(),
                        median(theirs), median(ours) / median(theirs));
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    bool loops = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--loops") == 0) {
            loops = true;
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: processing_bench [--loops] [--seconds S] [--runs N]\n");
            return 2;
        }
    }
    int rc = 0;
    try {
        rc = loops ? runLoops() : run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "processing_bench: %s\n", e.what());
        rc = 1;
    }
    bench::removeScratch();
    return rc;
}
