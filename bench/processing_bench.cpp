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

#include "BenchSupport.h"

#include "processing/TransformEngines.h"
#include "processing/VolumeEngines.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: processing_bench [--seconds S] [--runs N]\n");
            return 2;
        }
    }
    int rc = 0;
    try {
        rc = run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "processing_bench: %s\n", e.what());
        rc = 1;
    }
    bench::removeScratch();
    return rc;
}
