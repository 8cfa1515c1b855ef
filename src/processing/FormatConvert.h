#pragma once
// The sample math of the format, Channel Mix and generate commands, over block
// lists. Every pass streams through the block-list reader and writer, moves the
// shared progress bar on by its share from where it stands (neither showing nor
// hiding it), and throws on a store failure with nothing made kept.

#include "processing/Stretches.h"
#include "storage/BlockCarrBuffClass.h"
#include "storage/WaveBlockMod.h"

#include <QString>

#include <cstdint>
#include <memory>

// A list holding copies of the source's blocks (no sample is read); the source
// stays as it was.
std::unique_ptr<BlockCarrBuffClass> BlockCopy(const BlockCarrBuffClass& source);

// Converts one channel between 8 and 16 bits (toBits 0: DefaultBits, and toBits is
// set to it). Equal depths copy the blocks; other pairs leave result empty. Lists of
// two stretches of stretchMinimum or more run in stretches at once.
void BitsConvert(const BlockCarrBuffClass& source, int32_t fromBits, std::unique_ptr<BlockCarrBuffClass>& result,
                 int32_t& toBits, float share, int32_t stretchMinimum = processing::StretchMinimum);

// One channel to a new rate, its length pct % of the source's: the samples of
// ResampleSpeed at pct % throughout. Long lists run in stretches at once, each taking
// up the one pass exactly where it stands.
void RateConvert(const BlockCarrBuffClass& source, int32_t bits, double pct,
                 std::unique_ptr<BlockCarrBuffClass>& result, float share,
                 int32_t stretchMinimum = processing::StretchMinimum);

// BitsConvert's per-sample maps over one chunk, in to out (not overlapping):
// 16 to 8 bits rounds s / 256 half to even and keeps at most 127; 8 to 16 is s x 256.
void To8BitChunk(const int16_t* in, int16_t* out, int32_t n);
void To16BitChunk(const int16_t* in, int16_t* out, int32_t n);

// Channel Mix source codes, as stored under ChannelMix/LeftSrc and RightSrc.
enum ChannelMixSource : int32_t {
    MixLeft = 0,
    MixRight = 1,
    MixAverage = 2,
    MixSum = 3,
    MixLeftMinusRight = 4,
    MixRightMinusLeft = 5,
    MixSilence = 6,
};
inline constexpr int32_t ChannelMixSourceCount = 7;

// A stored source code: rounded half to even; outside 0..6 reads 2 (Average).
int32_t ChannelMixCodeRead(const QString& stored);

// One output channel of Channel Mix from equal-length inputs: codes 0, 1 and 6 move
// no sample (block copies, silence blocks), codes 2..5 are clamped to the depth.
std::unique_ptr<BlockCarrBuffClass> ChannelMix(const BlockCarrBuffClass& left, const BlockCarrBuffClass& right,
                                               int32_t code, int32_t bits, float share);

// The "Merge Both Channels" mono: (l + r) x 0.666, rounded, clamped to the depth.
std::unique_ptr<BlockCarrBuffClass> MonoMerge(const BlockCarrBuffClass& left, const BlockCarrBuffClass& right,
                                              int32_t bits, float share);

// A list of n silent samples (silence blocks; n 0 gives an empty list).
std::unique_ptr<BlockCarrBuffClass> SilenceList(int32_t n, WaveBlockMod& store = WaveBlockMod::Default());

// The noise generator's clamped random walk from the program-wide generator, before
// its equalising: step round(full x 0.3), limits +-round(limit x 0.3).
std::unique_ptr<BlockCarrBuffClass> NoiseWalk(int32_t n, int32_t bits, float share,
                                              WaveBlockMod& store = WaveBlockMod::Default());
// The walk's step, and so its upper limit (38 for 8-bit, 9830 for 16-bit).
int32_t NoiseStep(int32_t bits);
// The sine generator's peak (89 for 8-bit, 22937 for 16-bit).
int32_t SineAmplitude(int32_t bits);
