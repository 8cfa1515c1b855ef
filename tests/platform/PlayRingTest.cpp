// The play ring between a player's writer and the sound callback, without a
// device: passes over the ring, waiting for the writer, the data end, and a
// writer and a callback on two threads.

#include "platform/PlayRing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

using Samples = std::vector<int16_t>;

// Frame i of a test stream: never silent, and no two nearby frames alike.
int16_t Value(int64_t i, int channel = 0) { return int16_t(1 + (i * 7919 + channel * 4999) % 30000); }

Samples Stream(int64_t first, int64_t frames, int channels)
{
    Samples s;
    for (int64_t i = first; i < first + frames; ++i)
        for (int c = 0; c < channels; ++c)
            s.push_back(Value(i, c));
    return s;
}

class PlayRingTest : public ::testing::Test {
protected:
    void Make(int channels, int64_t frames)
    {
        ring.Reset(channels, frames);
        ring.Rewind();
        ring.SetPlaying(true);
    }
    // Frames first.. of the stream into the ring at offset; returns Write's answer.
    int64_t Put(int64_t offset, int64_t first, int64_t frames)
    {
        const Samples s = Stream(first, frames, ring.Channels());
        return ring.Write(offset, s.data(), frames);
    }
    Samples Play(int64_t frames)
    {
        Samples out(size_t(frames * ring.Channels()), int16_t(-1));
        ring.Render(out.data(), frames);
        return out;
    }
    static Samples Silence(int64_t frames, int channels = 1) { return Samples(size_t(frames * channels), 0); }
    static Samples Join(Samples a, const Samples& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    PlayRing ring;
};

TEST_F(PlayRingTest, PlaysOnlySilenceUntilThereIsSomethingToPlay)
{
    // A ring let go of, then a ring stopped, then playing with nothing written.
    Make(1, 8);
    Put(0, 0, 8);
    ring.Clear();
    ring.SetPlaying(true);
    EXPECT_EQ(Play(4), Silence(4));
    ring.Reset(2, 8);
    ring.Rewind();
    ring.SetPlaying(false);
    ASSERT_EQ(Put(0, 0, 8), 0);
    EXPECT_EQ(Play(4), Silence(4, 2));
    EXPECT_EQ(ring.Cursor(), 0);
    ring.Rewind();
    ring.SetPlaying(true);
    EXPECT_EQ(Play(4), Silence(4, 2));
    EXPECT_EQ(ring.Cursor(), 0);
}

TEST_F(PlayRingTest, PassesOverTheRingCountOnFromTheRewind)
{
    Make(2, 8);
    EXPECT_EQ(Put(0, 0, 8), 0);
    EXPECT_EQ(Play(6), Stream(0, 6, 2));
    EXPECT_EQ(ring.Cursor(), 6);
    // Offsets 0..5 have begun on this pass: the write is for the next one.
    EXPECT_EQ(Put(0, 8, 6), 8);
    // Offset 6 is still due on this pass, and then the new frames follow.
    EXPECT_EQ(Play(10), Join(Stream(6, 8, 2), Silence(2, 2)));
    EXPECT_EQ(ring.Cursor(), 14);
    EXPECT_EQ(Put(6, 14, 2), 14);
    EXPECT_EQ(Put(0, 16, 6), 16);
    EXPECT_EQ(Play(9), Join(Stream(14, 8, 2), Silence(1, 2)));
    EXPECT_EQ(ring.Cursor(), 22);
}

TEST_F(PlayRingTest, AnUnderrunWaitsInSilenceAndLosesNothing)
{
    Make(1, 8);
    Put(0, 0, 3);
    EXPECT_EQ(Play(5), Join(Stream(0, 3, 1), Silence(2)));
    EXPECT_EQ(ring.Cursor(), 3);
    EXPECT_EQ(Play(4), Silence(4));
    EXPECT_EQ(ring.Cursor(), 3);
    Put(3, 3, 5);
    EXPECT_EQ(Play(5), Stream(3, 5, 1));
}

TEST_F(PlayRingTest, AFullRingPlaysOnceThenWaitsForTheNextPass)
{
    Make(1, 4);
    Put(0, 0, 4);
    EXPECT_EQ(Play(6), Join(Stream(0, 4, 1), Silence(2)));
    EXPECT_EQ(ring.Cursor(), 4);
    // The old frames are not played again.
    EXPECT_EQ(Play(3), Silence(3));
    EXPECT_EQ(Put(0, 4, 4), 4);
    EXPECT_EQ(Play(4), Stream(4, 4, 1));
}

TEST_F(PlayRingTest, AWriteAheadOfTheWrittenFramesDoesNotPlayYet)
{
    // Frames 4..7 written before 0..3: nothing may play past the gap.
    Make(1, 8);
    EXPECT_EQ(Put(4, 4, 4), 4);
    EXPECT_EQ(Play(3), Silence(3));
    EXPECT_EQ(ring.Cursor(), 0);
    EXPECT_EQ(Put(0, 0, 4), 0);
    EXPECT_EQ(Play(4), Stream(0, 4, 1));
}

TEST_F(PlayRingTest, ARegionOutsideTheRingIsRefusedUntouched)
{
    struct Case {
        int64_t offset, frames;
    };
    Make(1, 8);
    Put(0, 0, 8);
    const Samples junk(16, int16_t(-5));
    for (const Case& c : {Case{-1, 2}, Case{0, -1}, Case{7, 2}, Case{8, 1}, Case{0, 9}})
        EXPECT_EQ(ring.Write(c.offset, junk.data(), c.frames), 0) << c.offset << "+" << c.frames;
    EXPECT_EQ(Play(9), Join(Stream(0, 8, 1), Silence(1)));

    PlayRing none;
    EXPECT_EQ(none.Write(0, junk.data(), 0), 0);
}

TEST_F(PlayRingTest, PlaysSilenceFromTheDataEndAndTheCursorStopsThere)
{
    Make(1, 8);
    Put(0, 0, 8);
    ring.SetDataEnd(5);
    EXPECT_EQ(Play(7), Join(Stream(0, 5, 1), Silence(2)));
    EXPECT_EQ(ring.Cursor(), 5);
    // An end set behind the cursor: the cursor is held at it.
    Make(1, 8);
    Put(0, 0, 8);
    EXPECT_EQ(Play(6), Stream(0, 6, 1));
    ring.SetDataEnd(2);
    EXPECT_EQ(Play(1), Silence(1));
    EXPECT_EQ(ring.Cursor(), 2);
    ring.SetDataEnd(-3);
    EXPECT_EQ(ring.DataEnd(), 0);
}

TEST_F(PlayRingTest, StoppingHoldsTheCursorAndPlayingGoesOn)
{
    Make(2, 8);
    Put(0, 0, 8);
    EXPECT_EQ(Play(3), Stream(0, 3, 2));
    ring.SetPlaying(false);
    EXPECT_EQ(Play(2), Silence(2, 2));
    EXPECT_EQ(ring.Cursor(), 3);
    ring.SetPlaying(true);
    EXPECT_EQ(Play(5), Stream(3, 5, 2));
}

TEST_F(PlayRingTest, RewindForgetsTheCursorTheWrittenFramesAndTheEnd)
{
    Make(1, 8);
    Put(0, 0, 8);
    ring.SetDataEnd(6);
    Play(7);
    ring.Rewind();
    EXPECT_EQ(ring.Cursor(), 0);
    EXPECT_EQ(ring.DataEnd(), PlayRing::NoEnd);
    EXPECT_EQ(Play(2), Silence(2));
    EXPECT_EQ(Put(0, 100, 8), 0);
    EXPECT_EQ(Play(8), Stream(100, 8, 1));
}

TEST_F(PlayRingTest, TheStepSetsTheSpeedOfTheNextCallback)
{
    Make(1, 8);
    const Samples s{100, 200, 300, 400, 500, 600, 700, 800};
    ring.Write(0, s.data(), 8);
    EXPECT_EQ(Play(2), (Samples{100, 200}));
    ring.SetStep(TempoResampler::FracOne / 2);
    EXPECT_EQ(Play(3), (Samples{300, 350, 400}));
    EXPECT_EQ(ring.Cursor(), 3);
    ring.SetStep(TempoResampler::FracOne * 2);
    EXPECT_EQ(Play(4), (Samples{450, 650, 0, 0})); // 3.5, 5.5, then frame 7.5 needs frame 8
    EXPECT_EQ(ring.Cursor(), 7);
}

// ---------------------------------------------------------------- two threads

struct Schedule {
    int channels;
    int64_t ringFrames;
    int hz; // on a device at 8000
    int64_t frames;
};

void PrintTo(const Schedule& s, std::ostream* os)
{
    *os << s.channels << " channels, ring of " << s.ringFrames << ", " << s.hz << " Hz, " << s.frames << " frames";
}

class PlayRingThreads : public ::testing::TestWithParam<Schedule> {};

// A writer keeping the ring topped up in random pieces, and a callback taking
// random device buffers, each under the lock as the device has it; both pause at
// random. At speed 1 the silence-stripped output is the stream itself; at any
// speed it is what one uninterrupted run of the same frames plays.
TEST_P(PlayRingThreads, NoFrameIsLostOrPlayedTwice)
{
    const Schedule p = GetParam();
    const int ch = p.channels;
    const int64_t total = p.frames;
    const Samples stream = Stream(0, total, ch);
    const uint64_t step = TempoResampler::StepFor(p.hz, 8000);

    const int64_t most = total * 8000 / p.hz + 2;
    Samples want(size_t(most * ch));
    TempoResampler whole;
    want.resize(size_t(whole.Render({stream.data(), total, ch, total, total}, step, want.data(), most) * ch));
    if (p.hz == 8000) {
        ASSERT_EQ(want, stream);
    }

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    PlayRing ring;
    std::mutex device;
    ring.Reset(ch, p.ringFrames);
    ring.Rewind();
    ring.SetStep(step);
    ring.SetPlaying(true);

    auto pause = [](std::mt19937& rng) {
        const int k = std::uniform_int_distribution<int>(0, 9)(rng);
        if (k == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(1, 200)(rng)));
        else if (k < 4)
            std::this_thread::yield();
    };

    std::thread writer([&] {
        std::mt19937 rng(seed);
        int64_t written = 0;
        while (written < total) {
            const int64_t room = p.ringFrames - (written - ring.Cursor());
            const int64_t offset = written % p.ringFrames;
            int64_t n = std::min({room, total - written, p.ringFrames - offset,
                                  std::uniform_int_distribution<int64_t>(1, p.ringFrames)(rng)});
            if (n > 0) {
                std::lock_guard<std::mutex> hold(device);
                const int64_t at = ring.Write(offset, stream.data() + written * ch, n);
                if (at != written) {
                    ADD_FAILURE() << "frames for " << written << " went to " << at;
                    break;
                }
                written += n;
            }
            pause(rng);
        }
        ring.SetDataEnd(total);
    });

    Samples got;
    std::mt19937 rng(seed + 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ring.Cursor() < total && std::chrono::steady_clock::now() < deadline) {
        Samples out(size_t(std::uniform_int_distribution<int>(1, 300)(rng) * ch));
        {
            std::lock_guard<std::mutex> hold(device);
            ring.Render(out.data(), int64_t(out.size()) / ch);
        }
        for (size_t f = 0; f < out.size(); f += size_t(ch)) {
            bool silent = true;
            for (int c = 0; c < ch; ++c)
                silent = silent && out[f + size_t(c)] == 0;
            if (!silent)
                got.insert(got.end(), out.begin() + f, out.begin() + f + size_t(ch));
        }
        pause(rng);
    }
    writer.join();
    EXPECT_EQ(ring.Cursor(), total);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
    Samples after(16, int16_t(-1));
    ring.Render(after.data(), 16 / ch);
    EXPECT_EQ(after, Samples(16, 0)) << "past the data end";
}

INSTANTIATE_TEST_SUITE_P(Schedules, PlayRingThreads,
                         ::testing::Values(Schedule{1, 64, 8000, 20000}, Schedule{2, 257, 8000, 20000},
                                           Schedule{2, 100, 5513, 20000}, Schedule{1, 31, 12345, 20000},
                                           Schedule{2, 1000, 100, 1000}),
                         [](const auto& info) {
                             const Schedule& s = info.param;
                             return std::to_string(s.channels) + "ch" + std::to_string(s.ringFrames) + "ring" +
                                    std::to_string(s.hz) + "Hz";
                         });

} // namespace
