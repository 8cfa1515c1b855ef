// The process's real memory through a sequence of whole-file commands and their
// undos, in a child process set up by the program's start-up step for memory: a
// stereo WAV made by sox read in place, each command's two channels made at once
// (each split into stretches) under a budget well below the document, written back
// as an undo step; then every step undone. The peak resident size must stay near
// the budget: block buffers freed by one command must go back to the system rather
// than stay in the heap beside the next command's, and the store must count every
// block buffer it holds, on every thread.

#include "../support/ChildProcess.h"
#include "../support/RawFiles.h"

#include "effects/Resample.h"
#include "formats/OpenSaveClass.h"
#include "processing/VolumeEngines.h"
#include "program/StartUp.h"
#include "storage/FileMemoClass.h"
#include "storage/Progress.h"
#include "storage/STD1.h"
#include "storage/WaveBlockMod.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int64_t Budget = int64_t(8) << 20;
constexpr int32_t BlockSamples = 1 << 19; // 1 MiB, the editor's smallest standard block
constexpr int Seconds = 100;
constexpr int Commands = 12;
// What the commands' four threads hold besides blocks (chunk and read buffers,
// stacks) comes to under 2 MiB.
constexpr int64_t Margin = int64_t(3) << 20;

// Runs in the child: 0 when the peak stayed within the bound, else 1 with the figures.
int SequenceWithinBudget(const QString& wav, const QString& work)
{
    MemorySizeSetup();
    WaveBlockMod store;
    store.SetWorkDir(work);
    store.SetMemorySizeToUse(Budget);
    store.SetBlockSizeOverride(BlockSamples);
    TempRootDir = work;
    FileMemoClass doc(store);
    OpenSaveClass reader(store);
    if (!reader.FileLoadWave(doc, wav))
        return 2;

    const int64_t start = PeakFromHereWithin(int64_t(1) << 30) * 1024;

    // Volume keeps the length; rate changes up and down give blocks of other lengths.
    const double percents[] = {0, 48000.0 / 44100 * 100, 0, 32000.0 / 48000 * 100, 0, 44100.0 / 32000 * 100};
    for (int k = 0; k < Commands; ++k) {
        const int32_t n = doc.WavWaveINos;
        const double pct = percents[k % 6];
        std::unique_ptr<BlockCarrBuffClass> in[2], out[2];
        doc.WaveCollectData(1, n, 0, in[0], in[1]);
        std::vector<ProgressLaneWork> works;
        for (int c = 0; c < 2; ++c)
            works.push_back({0.5f * float(c), 0.5f, [&, c] {
                                 if (pct > 0)
                                     ResampleSpeed(*in[c], 16, pct, pct, out[c], 0.5f);
                                 else
                                     out[c] = processing::VolumeRamp(*in[c], 0.9f, 0.9f, 16, 0.5f);
                             }});
        progress::RunAtOnce(works);
        in[0].reset();
        in[1].reset();
        doc.WaveDataDelete(1, 0, n, QStringLiteral("Command"), false);
        doc.WaveDataInsert(1, 0, out[0].get(), out[1].get(), QStringLiteral("Command"), true,
                           FileMemoClass::Lists::Taken);
    }
    while (doc.HasUndoData())
        doc.Undo();

    // Under a sanitizer only the run itself is checked, by the sanitizer.
    const int64_t peak = StatusKiB("VmHWM") * 1024;
    if (!ResidentFiguresHold || peak - start <= Budget + Margin)
        return 0;
    std::fprintf(stderr, "resident %.1f MiB at the start, %.1f MiB at the peak; budget %lld MiB\n",
                 double(start) / 1048576, double(peak) / 1048576, static_cast<long long>(Budget >> 20));
    return 1;
}

TEST(MemoryInUse, CommandsAndUndosStayNearTheBudget)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = dir.filePath(QStringLiteral("long.wav"));
    ASSERT_TRUE(RunTool(QStringLiteral("sox"),
                        {QStringLiteral("-D"), QStringLiteral("-R"), QStringLiteral("-r"), QStringLiteral("44100"),
                         QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-n"), QStringLiteral("-b"),
                         QStringLiteral("16"), wav, QStringLiteral("synth"), QString::number(Seconds),
                         QStringLiteral("pinknoise"), QStringLiteral("vol"), QStringLiteral("0.3")}));
    EXPECT_EQ(RunInChild([&] { return SequenceWithinBudget(wav, dir.path()); }), 0);
}

} // namespace
