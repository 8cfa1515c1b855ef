#pragma once
// The echo engine: a train of delayed copies, each quieter than the one before, and
// with a tone other than 100 each copy passed once more through the band equaliser.
// The result holds the echoes only, from the source's first sample on.

#include "effects/TimeEffectsCommon.h"
#include "storage/BlockCarrBuffClass.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct EchoRecord {
    float FirstDelay = 0.08f;    // seconds, 0 < x <= 100
    float NextDelay = 0.06f;     // seconds, 0 < x <= 100
    int32_t Repeats = 5;         // 1..100
    int32_t VolReduction = 80;   // percent of the previous echo's gain, 1..200
    int32_t DelayVariation = 10; // percent of NextDelay, 0..100
    int32_t HiFi = 100;          // tone of the echoes in percent, 1..200; 100 = plain copies
};

namespace echo {

// Where each echo lands and how loud it is; echo k is offsets[k - 1] samples late.
struct Plan {
    std::vector<int64_t> offsets;
    std::vector<float> gains;
    int64_t length = 0; // the result's length: the source's plus the largest offset
};

// Draws the delays of echoes 2.. (two numbers each) from uniform.
Plan MakePlan(int64_t n, int32_t rate, const EchoRecord& p, const effects::UniformDraw& uniform);

// The band gains the equaliser gets for a tone setting, lowest band first.
std::vector<int32_t> ToneGains(int32_t hiFi);

// The longest result the command can get for a selection of len samples: every
// later echo taken half its variation late. In 64 bits, so no setting overflows it.
int64_t LengthEstimate(int64_t len, int32_t rate, const EchoRecord& p);

// Empty when the estimate fits a channel, else the message refusing the command.
QString LengthRefusal(int64_t len, int32_t rate, const EchoRecord& p);

// The value the engine mixes into the generator's state at each call.
inline double SeedValue(const EchoRecord& p) { return double(p.NextDelay) + double(p.DelayVariation); }

} // namespace echo

// The command's output: dry + echo, limited to the depth, over dry's length; past it
// the echo alone; the whole padded with silence to n samples. A new list. done, when
// given, hears the fraction mixed (0..1) as the pass goes.
std::unique_ptr<BlockCarrBuffClass> EchoMixDry(const BlockCarrBuffClass& dry, const BlockCarrBuffClass& echo,
                                               int32_t n, int32_t bits,
                                               const std::function<void(double)>& done = {});

// result gets a new list of the echoes (the source plus the largest offset long); the
// source is not changed. reseed, when given, gets SeedValue(params) before any draw.
// A result past 2^31 - 1 samples throws std::length_error before any work; store
// errors throw, and nothing made is kept then.
void EchoApply(const BlockCarrBuffClass& source, int32_t rate, int32_t bits, const EchoRecord& params,
               std::unique_ptr<BlockCarrBuffClass>& result, float share, const effects::UniformDraw& uniform,
               const std::function<void(double)>& reseed = {});

// EchoApply's two steps: the plan for a source of n samples (reseeded, then drawn,
// refused as EchoApply refuses), and the echoes made from it, which draw nothing.
echo::Plan EchoDraw(int64_t n, int32_t rate, const EchoRecord& params, const effects::UniformDraw& uniform,
                    const std::function<void(double)>& reseed = {});
void EchoApplyPlan(const BlockCarrBuffClass& source, int32_t rate, int32_t bits, const EchoRecord& params,
                   const echo::Plan& plan, std::unique_ptr<BlockCarrBuffClass>& result, float share);
