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
#include "effects/SilenceDelete.h"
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

constexpr int32_t Rate = 44100;
constexpr int32_t Seconds = 600;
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

struct Row {
    std::string name;
    std::vector<double> ours, theirs;
};

void print(const Row& r, const char* soxName)
{
    const double samples = 2.0 * Rate * Seconds;
    std::printf("  %-28s %7.2f s %7.1f M samples/s | %-40s %7.2f s | ours/sox %.2f\n", r.name.c_str(),
                median(r.ours), samples / median(r.ours) / 1e6, soxName, median(r.theirs),
                median(r.ours) / median(r.theirs));
}

int run()
{
    bench::makeScratch("resample_bench", {"work"});
    if (!bench::haveProgram("sox"))
        throw std::runtime_error("sox is needed");
    const std::string in = path("in.wav"), out = path("out.wav");
    std::printf("making %d s of 44.1 kHz 16-bit stereo (a tone switched on and off) with sox ...\n", Seconds);
    sox({"-D", "-R", "-r", "44100", "-c", "2", "-n", "-b", "16", in, "synth", std::to_string(Seconds), "sine", "440",
         "synth", "square", "amod", "0.3", "vol", "0.4"});

    WaveBlockMod store;
    store.SetWorkDir(scratchPath(QStringLiteral("work")));
    store.SetMemorySizeToUse(bench::editorBudget());
    TempRootDir = scratchPath(QStringLiteral("work"));
    FileMemoClass doc(store);
    bench::openWav(doc, QString::fromStdString(in));
    std::unique_ptr<BlockCarrBuffClass> left, right;
    doc.WaveCollectData(1, doc.WavWaveINos, 0, left, right);
    bench::warm(QString::fromStdString(in));

    const double pct = 10000.0 / 150.0;
    const SilenceParams silence{16, Rate, 0.01, 0.1, 1, 0.5, 0, 0, 0};
    Row speed{"ResampleSpeed, speed 150 %", {}, {}}, quiet{"SilenceDeleteStereo", {}, {}},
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
            sox({"-D", "-R", "-r", "44100", "-c", "2", "-n", "-b", "16", out, "synth", std::to_string(Seconds), "sine",
                 "200-1000", "vol", "0.4577"});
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
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: resample_bench [--runs N]\n");
            return 2;
        }
    }
    int rc = 0;
    try {
        rc = run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "resample_bench: %s\n", e.what());
        rc = 1;
    }
    bench::removeScratch();
    return rc;
}
