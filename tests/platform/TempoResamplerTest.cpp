// The tempo interpolation: the step for a speed, the rounding of one blend, and
// whole runs against values worked out by hand from those two rules.

#include "platform/TempoResampler.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

namespace {

constexpr uint64_t One = TempoResampler::FracOne;
constexpr int64_t NoEnd = std::numeric_limits<int64_t>::max();

TEST(TempoStep, IsTheSpeedInFixedPointTruncated)
{
    struct Case {
        int hz, rate;
        uint64_t step;
    };
    const Case cases[] = {
        {8000, 8000, One},
        {4000, 8000, One / 2},
        {6000, 8000, One / 4 * 3},
        {1, 3, 1431655765},            // (2^32 - 1) / 3: three steps stay short of frame 1
        {100, 200000, 2147483},        // the lowest speed on a fast device
        {100000, 2000, 50 * One},      // the highest speed on a slow one
        {100000, 30000, 14316557653},  // 3.33.. frames per device frame
    };
    for (const Case& c : cases)
        EXPECT_EQ(TempoResampler::StepFor(c.hz, c.rate), c.step) << c.hz << " Hz at " << c.rate;
}

TEST(TempoBlend, RoundsHalfUpAndSpansTheWholeRange)
{
    struct Case {
        int16_t a, b;
        uint64_t frac;
        int16_t want;
    };
    const Case cases[] = {
        {100, 200, 0, 100},
        {100, 200, One / 4, 125},
        {0, 3, One / 2, 2},        // 1.5 up
        {0, -3, One / 2, -1},      // -1.5 up, not away from zero
        {0, 1, One / 2, 1},
        {0, -1, One / 2, 0},
        {-7, -7, One - 1, -7},     // equal neighbours never drift
        {-32768, 32767, One - 1, 32767},
        {32767, -32768, One / 2, 0},
        {32767, -32768, 1, 32767},
        {-32768, 32767, 1, -32768},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TempoResampler::Blend(c.a, c.b, c.frac), c.want) << c.a << " to " << c.b << " at " << c.frac;
}

// ---------------------------------------------------------------- whole runs

struct RunCase {
    const char* name;
    int channels;
    std::vector<int16_t> source; // interleaved
    int64_t ringFrames;          // 0: the source's own length
    int64_t readable;
    int64_t end;
    int hz, rate;
    std::vector<int16_t> want;   // everything the run plays when asked for plenty
    int64_t lastFrame;           // where the position stays
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

const RunCase RunCases[] = {
    // 0, .75, 1.5, 2.25, 3, 3.75, 4.5 (the last frame is not blended onward), then 5.25 is past the end.
    {"ThreeQuarters", 1, {0, 100, -100, 50, 7}, 0, 5, 5, 6000, 8000, {0, 75, 0, -62, 50, 18, 7}, 5},
    // Channels blend each on its own; the last frame repeats at 1.5 instead of fading to nothing.
    {"HalfStereo", 2, {0, 1000, 100, -1000}, 0, 2, 2, 4000, 8000, {0, 1000, 50, 0, 100, -1000, 100, -1000}, 2},
    // Three truncated steps end just short of frame 10, so frame 9 plays; exact thirds would stop before it.
    {"FastStepStopsShortOfTheEnd", 1, {1, 301, 601, 901, 1201, 1501, 1801, 2101, 2401, 2701}, 0, 10, 10, 100000, 30000,
     {1, 1001, 2001, 2701}, 13},
    {"FiftyFramesAStep", 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
                             27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50,
                             51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74,
                             75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98,
                             99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118,
                             119, 120},
     0, 120, 120, 100000, 2000, {1, 51, 101}, 150},
    // Read through a ring of three: frame i is ring frame i % 3, and blending crosses the seam.
    {"AcrossTheRingSeam", 1, {10, 20, 30}, 3, 6, 6, 4000, 8000, {10, 15, 20, 25, 30, 20, 10, 15, 20, 25, 30, 30}, 6},
    // The writer has not got past frame 2: 1.5 needs it, so the run waits there.
    {"WaitsForTheFrameABlendNeeds", 1, {10, 20, 30, 40}, 0, 2, NoEnd, 4000, 8000, {10, 15, 20}, 1},
    // A frame exactly on a readable frame needs only that one.
    {"PlaysUpToTheLastReadableFrame", 1, {10, 20, 30, 40}, 0, 2, NoEnd, 8000, 8000, {10, 20}, 2},
    {"NothingReadable", 2, {1, 2}, 0, 0, NoEnd, 8000, 8000, {}, 0},
    {"EndAtTheStart", 1, {1, 2}, 0, 2, 0, 8000, 8000, {}, 0},
};

class TempoRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(TempoRun, PlaysTheHandWorkedFrames)
{
    const RunCase& c = GetParam();
    const int64_t ring = c.ringFrames ? c.ringFrames : int64_t(c.source.size()) / c.channels;
    TempoResampler r;
    std::vector<int16_t> out(64 * size_t(c.channels), int16_t(-12345));
    const int64_t n = r.Render({c.source.data(), ring, c.channels, c.readable, c.end},
                               TempoResampler::StepFor(c.hz, c.rate), out.data(), 64);
    ASSERT_EQ(n * c.channels, int64_t(c.want.size()));
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + n * c.channels), c.want);
    EXPECT_EQ(out[size_t(n * c.channels)], -12345) << "wrote past the frames it played";
    EXPECT_EQ(r.Frame(), c.lastFrame);
}

INSTANTIATE_TEST_SUITE_P(Cases, TempoRun, ::testing::ValuesIn(RunCases), [](const auto& info) { return info.param.name; });

TEST(TempoRunSpeedOne, IsTheIdentitySampleForSample)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    for (int channels : {1, 2}) {
        std::vector<int16_t> source(size_t(5000 * channels));
        for (int16_t& s : source)
            s = int16_t(sample(rng));
        TempoResampler r;
        std::vector<int16_t> out(source.size());
        const uint64_t step = TempoResampler::StepFor(44100, 44100);
        int64_t done = 0;
        // In device-buffer sized pieces, as the callback asks.
        while (done < 5000) {
            const int64_t n = std::min<int64_t>(441, 5000 - done);
            ASSERT_EQ(r.Render({source.data(), 5000, channels, 5000, 5000}, step, out.data() + done * channels, n), n);
            done += n;
        }
        EXPECT_EQ(out, source) << channels << " channels";
        EXPECT_EQ(r.Position(), uint64_t(5000) << TempoResampler::FracBits);
    }
}

TEST(TempoRunPieces, AWaitOrASplitKeepsThePhase)
{
    // A run cut into pieces of any size, with waits for the writer between them,
    // plays exactly what one uninterrupted run plays.
    std::vector<int16_t> source(400);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = int16_t(int(i * 977 % 20000) - 10000);
    for (int hz : {3000, 4410, 7999, 8001, 13337}) {
        const uint64_t step = TempoResampler::StepFor(hz, 8000);
        TempoResampler whole;
        std::vector<int16_t> want(2000);
        want.resize(size_t(whole.Render({source.data(), 400, 1, 400, 400}, step, want.data(), 2000)));

        std::mt19937 rng{uint32_t(hz)};
        TempoResampler pieces;
        std::vector<int16_t> got;
        int64_t readable = 0;
        for (int round = 0; round < 10000 && got.size() < want.size(); ++round) {
            readable = std::min<int64_t>(400, readable + std::uniform_int_distribution<int64_t>(0, 7)(rng));
            std::vector<int16_t> out(16);
            const int64_t n = pieces.Render({source.data(), 400, 1, readable, 400}, step, out.data(),
                                            std::uniform_int_distribution<int64_t>(0, 16)(rng));
            got.insert(got.end(), out.begin(), out.begin() + n);
        }
        EXPECT_EQ(got, want) << hz << " Hz";
        EXPECT_EQ(pieces.Position(), whole.Position()) << hz << " Hz";
    }
}

TEST(TempoRunLowestSpeed, HoldsEachFrameForTheTruncatedStepCount)
{
    // 100 Hz on a 200000 Hz device: 2000 device frames a source frame, and one more
    // for the first because the step is truncated.
    const std::vector<int16_t> source{0, 20000};
    TempoResampler r;
    std::vector<int16_t> out(5000);
    const int64_t n = r.Render({source.data(), 2, 1, 2, 2}, TempoResampler::StepFor(100, 200000), out.data(), 5000);
    ASSERT_EQ(n, 4001);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1000], 10000);
    EXPECT_EQ(out[1999], 19990);
    EXPECT_EQ(out[2000], 20000); // still frame 0, a hair short of frame 1
    for (int64_t i = 1; i < n; ++i)
        ASSERT_LE(out[size_t(i - 1)], out[size_t(i)]) << i;
    for (int64_t i = 2000; i < n; ++i)
        ASSERT_EQ(out[size_t(i)], 20000) << i;
}

} // namespace
