// Memory through a day's use: a random sequence of whole-file commands from the
// Volume, Transform, Effects and Format menus (fixed seed), each a menu click on
// the whole of a 44.1 kHz 16-bit stereo WAV (pink noise made by sox, opened in
// place), then Undo clicked until every one is taken back, in one editor process
// set up by the program's own start-up steps (its budget and block size, work
// folder, progress window, command frame; offscreen platform). Each step waits
// until the editor is idle. Reports the process's peak resident size (VmHWM) over
// the whole sequence against the budget + 64 MB, and for each step its own peak and
// the most the block store held, then VmRSS, the store's resident block bytes and
// the malloc heap once it is idle. Run by hand, never from ctest:
//
//   ./build/bin/command_sequence_bench                     # 10 minutes, 50 commands, seed 1
//   ./build/bin/command_sequence_bench --steps=12 --seed=7
//   ./build/bin/command_sequence_bench --minutes=1 --steps=5   # smoke size
//
// Needs about 10 x the source's size free under $TMPDIR (else /tmp), deleted at exit.

#include "MenuDriver.h"

#include "platform/ControlName.h"
#include "platform/System.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace bench::menu;
using bench::scratchPath;

int minutes = 10;
int steps = 50;
unsigned seed = 1;

const std::vector<int> EqSteps{20, 10, 7, 0, -10, 7, 15, 30};

struct Command {
    std::string name;
    QString item;
    std::function<void()> prepare;
    std::function<bool(const FileMemoClass&)> applies; // empty: always
};

// Every whole-file command of the four menus that runs without typing, with the
// format items that change the document.
std::vector<Command> pool()
{
    std::vector<Command> all;
    const char* percents[] = {"200%", "160%", "120%", "85%", "70%", "50%", "25%"};
    for (int i = 11; i <= 17; ++i) {
        all.push_back({std::string("Volume Change ") + percents[i - 11], ControlName("Volume_Change_Mnu", i), {}, {}});
        all.push_back(
            {std::string("Volume Simple Compress/Expand ") + percents[i - 11], ControlName("Volume_SimpComp_Mnu", i),
             {}, {}});
    }
    all.push_back({"Volume Maximize", QStringLiteral("Volume_Maximize_Mnu"), {}, {}});
    all.push_back({"Volume Fade In", QStringLiteral("Volume_FadeIn_Mnu"), {}, {}});
    all.push_back({"Volume Fade Out", QStringLiteral("Volume_FadeOut_Mnu"), {}, {}});
    all.push_back({"Transform Reverse", QStringLiteral("Wave_Reverse_Mnu"), {}, {}});
    all.push_back({"Transform Invert", QStringLiteral("Wave_Invert_Mnu"), {}, {}});
    all.push_back({"Transform Interchange", QStringLiteral("Interchange_Mnu"), {}, {}});
    all.push_back({"Effects Echo", QStringLiteral("Echo_Mnu"), prepareEcho, {}});
    all.push_back({"Effects Reverb", QStringLiteral("Reverb_Mnu"), prepareReverb, {}});
    all.push_back({"Effects Equalizer", ControlName("Equalize_Mnu", 0), [] { prepareEqualizer(EqSteps); }, {}});
    all.push_back({"Format 8 Bit", ControlName("Format_Bit_Menu", 0), {},
                   [](const FileMemoClass& d) { return d.WavFmtBits != 8; }});
    all.push_back({"Format 16 Bit", ControlName("Format_Bit_Menu", 1), {},
                   [](const FileMemoClass& d) { return d.WavFmtBits != 16; }});
    const int32_t rates[] = {11025, 22050, 44100, 8000, 12000, 16000, 24000, 32000, 48000};
    for (int i = 0; i < 9; ++i) {
        const int32_t rate = rates[i];
        all.push_back({"Format " + std::to_string(rate) + " Hz", ControlName("Format_FrQ_Menu", i), {},
                       [rate](const FileMemoClass& d) { return d.WavFmtFreq != rate; }});
    }
    return all;
}

constexpr double MB = 1048576.0;

void printHeader()
{
    std::printf("%4s %-38s %7s | %7s %7s | %7s %7s %7s %7s | %9s %6s %5s\n", "step", "command", "idle s", "peak MB",
                "RSS MB", "st.peak", "store", "heap", "mmap", "frames", "rate", "bits");
}

void printStep(int step, const std::string& name, const ClickRun& r)
{
    const FileMemoClass& d = document();
    const struct mallinfo2 mi = mallinfo2();
    std::printf("%4d %-38s %7.2f | %7.0f %7.0f | %7.1f %7.1f %7.1f %7.1f | %9d %6d %5d\n", step, name.c_str(),
                r.wall, r.hwmMB, rssMB(), double(d.Store().MemoryHeldPeak()) / MB, double(d.Store().MemoryUsed()) / MB,
                double(mi.arena) / MB, double(mi.hblkhd) / MB, d.WavWaveINos, d.WavFmtFreq, d.WavFmtBits);
    std::fflush(stdout);
}

void run()
{
    bench::makeScratch("command_sequence_bench", {"src", "work", "config", "data"});
    bench::needSox();
    const int64_t budget = startUpSteps(true);

    const int64_t frames = int64_t(minutes) * 60 * 44100;
    const QString wav = scratchPath(QStringLiteral("src/in.wav"));
    std::printf("making %d min of 44.1 kHz 16-bit stereo pink noise with sox ...\n", minutes);
    std::fflush(stdout);
    bench::soxSynthStereo(QFile::encodeName(wav).toStdString(), minutes * 60, {"pinknoise", "vol", "0.3"});

    Editor editor(QStringLiteral("in.wav"));
    FileMemoClass& doc = document();
    if (doc.WavWaveINos != frames)
        throw std::runtime_error("the WAV has the wrong length");
    const double limitMB = double(budget) / MB + 64;
    std::printf("\n%d min of stereo (%lld frames), %d commands and their undos, seed %u\n", minutes,
                static_cast<long long>(frames), steps, seed);
    std::printf("editor: budget %.1f MB (start-up rule on %.1f GB), block %d samples, work folder %s\n",
                double(budget) / MB, double(sys::PhysicalMemoryBytes()) / (1024 * MB),
                WaveBlockMod::Default().BlockSize(), qPrintable(AppTmpDir));
    // Each step's peak is read with VmHWM reset before it; the run's is the highest
    // of those and of the opening's.
    double peak = hwmMB();
    std::printf("opened: VmRSS %.0f MB, VmHWM %.0f MB\n\n", rssMB(), peak);
    printHeader();

    const std::vector<Command> commands = pool();
    std::mt19937 random(seed);
    std::vector<std::string> done;
    for (int step = 1; step <= steps; ++step) {
        std::vector<const Command*> open;
        for (const Command& c : commands)
            if (!c.applies || c.applies(doc))
                open.push_back(&c);
        const Command& c = *open[std::uniform_int_distribution<size_t>(0, open.size() - 1)(random)];
        const int32_t undoBefore = doc.UndoCount();
        selectWhole();
        doc.Store().MemoryHeldPeakReset();
        const ClickRun r = click(c.item, c.prepare);
        if (doc.UndoCount() <= undoBefore)
            throw std::runtime_error(c.name + " left no undo step; boxes: "
                                     + answers.shown.join(QStringLiteral(" | ")).toStdString());
        done.push_back(c.name);
        peak = std::max(peak, r.hwmMB);
        printStep(step, c.name, r);
    }
    for (int step = steps; step >= 1; --step) {
        doc.Store().MemoryHeldPeakReset();
        const ClickRun r = click(ControlName("Undo_Mnu", 1), nullptr);
        if (!answers.shown.isEmpty())
            throw std::runtime_error("Undo of " + done[size_t(step - 1)]
                                     + " showed: " + answers.shown.join(QStringLiteral(" | ")).toStdString());
        peak = std::max(peak, r.hwmMB);
        printStep(step, "Undo " + done[size_t(step - 1)], r);
    }
    if (doc.UndoCount() != 0 || doc.WavWaveINos != frames || doc.WavFmtBits != 16 || doc.WavFmtFreq != 44100)
        throw std::runtime_error("the undos did not give the document back");

    std::printf("\nVmHWM over the sequence with undos: %.0f MB; budget + 64 MB = %.0f MB: %s\n", peak, limitMB,
                peak <= limitMB ? "within" : "ABOVE");
    std::printf(
        "idle s: menu call until the editor is idle; peak MB: VmHWM during the step (reset before it); RSS MB:\n"
        "VmRSS once idle; st.peak: the most the block store held during the step (its blocks, those being\n"
        "made, samples not yet freed); store: its resident blocks once idle; heap: malloc's main heap\n"
        "(mallinfo2 arena); mmap: malloc's mmapped chunks (hblkhd).\n");
    printTimersWaitedOn();
}

bool parse(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.starts_with("--minutes=")) {
            minutes = std::atoi(a.c_str() + 10);
            if (minutes < 1 || minutes > 60)
                return false;
        } else if (a.starts_with("--steps=")) {
            steps = std::atoi(a.c_str() + 8);
            if (steps < 1)
                return false;
        } else if (a.starts_with("--seed=")) {
            seed = unsigned(std::strtoul(a.c_str() + 7, nullptr, 10));
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (!parse(argc, argv)) {
        std::fprintf(stderr,
                     "usage: command_sequence_bench [--minutes=N (1..60, default 10)] [--steps=N (default 50)] "
                     "[--seed=N (default 1)]\n");
        return 2;
    }
    return runApplication(argc, argv, "command_sequence_bench", run);
}
