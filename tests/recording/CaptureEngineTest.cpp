// The per-chunk processing fed with chunks of our own: the order of its rules,
// the meters, the limits and a full disk.

#include "RecordingHost.h"

#include "../support/ChildProcess.h"
#include "../support/TempStore.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <sys/resource.h>

namespace {

// At this rate a chunk lasts 0.1 s, so an option of 0.2 s in the cases below means two chunks.
constexpr int Rate = 1000;   // 100 frames a chunk
constexpr int Frames = 100;

// The member order matters: the host is built on the store and the engine on the host, so each
// must be declared after what it uses and is destroyed before it.
struct Rig {
    TempStore temp;
    RecordingHost host{temp.store};
    CaptureEngine engine{host};
    explicit Rig(int bits = 16, int channels = 1)
    {
        host.engine = &engine;
        engine.SetFormat(bits, Rate, channels);
        engine.LevelMeterScaleSet(100, 20);
        // Set by hand, since no device is opened here. Chunks fed in this state move the meter but
        // are not recorded until RecordStart.
        engine.RecState = CaptureEngine::Ready;
        // 1 % of full scale is about 327 in 16 bits, far above the few units the silent chunks
        // carry.
        engine.Silenthreshold = 0.01f;
    }
    // One mono or stereo chunk, every sample equal to v (right: -v).
    void chunk(int16_t v, int64_t frames = Frames)
    {
        std::vector<int16_t> s;
        for (int64_t i = 0; i < frames; ++i) {
            s.push_back(v);
            if (engine.RecChannels == 2)
                s.push_back(int16_t(-v));
        }
        // The length is passed in bytes, two a sample: 100 stereo frames make 400.
        engine.ProcessDeviceChunk(reinterpret_cast<const uint8_t*>(s.data()), int64_t(s.size()) * 2);
    }
    // The value of each recorded chunk, in order.
    std::vector<int16_t> recordedChunks()
    {
        // Takes the first left sample of every 100 recorded, which stands for its chunk only while
        // chunks are fed at the default length and kept whole.
        std::vector<int16_t> out;
        const auto s = CarrierSamples(*engine.CarrierL, engine.RecordedSamples);
        for (size_t i = 0; i < s.size(); i += Frames)
            out.push_back(s[i]);
        return out;
    }
};

// Sound chunks carry 10000 + their index, silent ones their index + 1 (below
// the 1 % threshold), so the recording shows which chunks it kept.

struct RuleCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table can't capture anything.
    void (*setup)(CaptureEngine&);
    const char* pattern;   // one letter per chunk: S sound, . silence
    std::vector<int> kept; // indexes of the chunks recorded
    // The host calls the chunks caused, in order and joined by spaces.
    const char* calls;
};

class ChunkRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ChunkRules, KeepExactlyTheChunksTheOrderAllows)
{
    const RuleCase& c = GetParam();
    Rig rig;
    c.setup(rig.engine);
    rig.host.RecordStart();
    // RecordStart itself logs "Start"; clearing it leaves only what the chunks bring about.
    rig.host.calls.clear();
    const std::string pattern = c.pattern;
    for (size_t i = 0; i < pattern.size(); ++i)
        rig.chunk(int16_t(pattern[i] == 'S' ? 10000 + int(i) : int(i) + 1));
    std::vector<int16_t> expected;
    for (int k : c.kept)
        expected.push_back(int16_t(pattern[size_t(k)] == 'S' ? 10000 + k : k + 1));
    EXPECT_EQ(rig.recordedChunks(), expected);
    // Checked apart from the values, because reading one sample a chunk would not notice a last
    // chunk kept in part.
    EXPECT_EQ(rig.engine.RecordedSamples, int64_t(expected.size()) * Frames);
    EXPECT_EQ(rig.host.calls.join(' ').toStdString(), c.calls);
    EXPECT_TRUE(rig.host.messages.isEmpty());
}

// A chunk is judged before it is stored, so the one that completes a time limit is itself dropped.
// In StopOnSilence the sound in chunk 3 restarts the count begun by chunk 2; chunks 4 and 5 then
// make 0.2 s, and only chunk 4 is kept.
INSTANTIATE_TEST_SUITE_P(Table, ChunkRules, ::testing::Values(
    RuleCase{"NoOptionsKeepsAll", [](CaptureEngine&) {}, "SS..S", {0, 1, 2, 3, 4}, ""},
    // 0.5 s at 0.1 s a chunk: the sixth chunk sees 0.5 s elapsed and is not kept;
    // later chunks stop again while ready.
    RuleCase{"StopAfterDuration", [](CaptureEngine& e) { e.StopAfterRecfor = true; e.RecordTime = 0.5f; },
             "SSSSSSSS", {0, 1, 2, 3, 4}, "Stop Stop Stop"},
    RuleCase{"StopOnSilence", [](CaptureEngine& e) { e.StopIfSilentfor = true; e.StopTime = 0.2f; },
             "SS.S..SS", {0, 1, 2, 3, 4}, "Stop"},
    RuleCase{"PauseThenContinueOnSound", [](CaptureEngine& e) {
                 // Chunk 2 completes 0.2 s of silence and pauses, chunk 3 is dropped while paused,
                 // and chunk 4 both resumes the recording and is kept. Without ContinWhenNotSilen,
                 // as in the next case, later sound is dropped too.
                 e.PauseIfSilentfor = true; e.PauseTime = 0.2f; e.ContinWhenNotSilen = true; },
             "S...SS", {0, 1, 4, 5}, "Pause Continue"},
    RuleCase{"PauseStaysWithoutContinue", [](CaptureEngine& e) { e.PauseIfSilentfor = true; e.PauseTime = 0.2f; },
             "S..SS", {0, 1}, "Pause"},
    RuleCase{"StopWinsOverPause", [](CaptureEngine& e) {
                 // With both options on, the shorter pause time has no effect: chunks 1 and 2 are
                 // still recorded, and chunk 3 stops at 0.3 s of silence.
                 e.PauseIfSilentfor = true; e.PauseTime = 0.1f; e.StopIfSilentfor = true; e.StopTime = 0.3f; },
             "S....S", {0, 1, 2}, "Stop"},
    // The pause counts towards the duration: 0.5 s elapsed, of which 0.2 s paused.
    RuleCase{"DurationCountsPauses", [](CaptureEngine& e) {
                 e.PauseIfSilentfor = true; e.PauseTime = 0.1f; e.ContinWhenNotSilen = true;
                 // Chunks 3 and 4 resume and are kept; chunk 5 finds 0.5 s elapsed although only
                 // three chunks were stored.
                 e.StopAfterRecfor = true; e.RecordTime = 0.5f; },
             "S..SSSSS", {0, 3, 4}, "Pause Continue Stop Stop Stop"}),
    [](const auto& info) { return std::string(info.param.name); });

// The start time is met from 100 up to and including 101, one second late. At 101.5 the moment has
// passed and the engine stays ready.
TEST(CaptureEngine, TimedStartBeginsWithTheChunkAfterTheOneThatSawTheTime)
{
    struct Case { float clock; bool starts; };
    for (const Case c : {Case{100.5f, true}, Case{101.0f, true}, Case{101.5f, false}, Case{99.5f, false}}) {
        Rig rig;
        rig.engine.StartRecordAt = true;
        rig.engine.StartRecAtTime = 100;
        rig.engine.Clock = [&] { return c.clock; };
        rig.chunk(5000);
        rig.chunk(6000);
        SCOPED_TRACE(c.clock);
        ASSERT_EQ(rig.engine.RecState, c.starts ? CaptureEngine::Recording : CaptureEngine::Ready);
        if (c.starts) {
            // The chunk of 5000 only triggers the start, so it is missing from the recording.
            EXPECT_EQ(rig.recordedChunks(), std::vector<int16_t>{6000});
        }
    }
}

TEST(CaptureEngine, MeterReadsOnlyTheFourProbePositions)
{
    // n = 10: probes at 2 (2.5 to even), 5, 8 (7.5 to even) and 10.
    struct Case { int pos; int peak; };
    // One loud frame is placed at a 1-based position in a silent chunk; the meter shows it only if
    // a probe lands there, so position 3 reads 0.
    for (const Case c : {Case{2, 20000}, Case{3, 0}, Case{5, 20000}, Case{7, 0}, Case{8, 20000}, Case{10, 20000}, Case{1, 0}}) {
        Rig rig(16, 2);
        std::vector<std::pair<int, int>> bars;
        QObject::connect(&rig.engine, &CaptureEngine::LevelMeterDraw,
                         [&](int ch, int peak, double, uint32_t) { bars.emplace_back(ch, peak); });
        std::vector<int16_t> s(20, 0);
        // Opposite signs on the two channels, yet both bars expect +20000: the peak is a
        // magnitude.
        s[size_t(2 * (c.pos - 1))] = -20000;   // left
        s[size_t(2 * (c.pos - 1) + 1)] = 20000; // right
        rig.engine.ProcessDeviceChunk(reinterpret_cast<const uint8_t*>(s.data()), 40);
        SCOPED_TRACE(c.pos);
        EXPECT_EQ(bars, (std::vector<std::pair<int, int>>{{0, c.peak}, {1, c.peak}}));
    }
}

TEST(CaptureEngine, HalfScaleIsHalfTheMeterAndCountsAsSoundAtHalfThreshold)
{
    Rig rig;
    rig.engine.Silenthreshold = 0.5f;
    rig.engine.StopIfSilentfor = true;
    // One silent chunk is enough to stop, so the state after each chunk tells how it was judged.
    rig.engine.StopTime = 0.1f;
    double top = -1;
    uint32_t colour = 0;
    QObject::connect(&rig.engine, &CaptureEngine::LevelMeterDraw,
                     [&](int, int, double t, uint32_t col) { top = t; colour = col; });
    rig.chunk(16384);
    // 16384 / 32767 is a hair over one half, which puts the bar's top at about 49.998 on the
    // 100-pixel meter, hence the tolerance.
    EXPECT_NEAR(top, 50.0, 0.01);
    EXPECT_EQ(colour, CaptureEngine::BarReady);
    rig.host.RecordStart();
    rig.chunk(16384);
    EXPECT_EQ(colour, CaptureEngine::BarRecording);
    EXPECT_EQ(rig.engine.RecState, CaptureEngine::Recording);
    rig.chunk(16383); // 16383 / 32767 is just below one half
    EXPECT_EQ(rig.engine.RecState, CaptureEngine::Ready);
}

TEST(CaptureEngine, EightBitBytesAreCentredAndStereoSplitsInOrder)
{
    Rig rig(8, 2);
    rig.host.RecordStart();
    // Three left-right pairs. 128 is the zero level and is subtracted without scaling up to 16
    // bits: 0 becomes -128, 255 becomes 127.
    const uint8_t bytes[] = {0, 255, 128, 127, 129, 1};
    rig.engine.ProcessDeviceChunk(bytes, 6);
    EXPECT_EQ(CarrierSamples(*rig.engine.CarrierL, 3), (std::vector<int16_t>{-128, 0, 1}));
    EXPECT_EQ(CarrierSamples(*rig.engine.CarrierR, 3), (std::vector<int16_t>{127, -1, -127}));
}

TEST(CaptureEngine, StopsBeforeTheDocumentWouldPassTheLongestLength)
{
    Rig rig(16, 2);
    // Leaves room for 250 samples. Two chunks fit; the third would reach 300 and is refused whole
    // instead of being cut to 50.
    rig.engine.ReservedSamples = INT_MAX - 250;
    rig.host.RecordStart();
    for (int i = 0; i < 4; ++i)
        rig.chunk(int16_t(1000 + i));
    EXPECT_EQ(rig.engine.RecordedSamples, 200);
    EXPECT_EQ(rig.recordedChunks(), (std::vector<int16_t>{1000, 1001}));
    EXPECT_EQ(rig.host.calls.join(' '), QStringLiteral("Start Stop"));
    // The fourth chunk comes after the stop and brings no second message.
    ASSERT_EQ(rig.host.messages.size(), 1);
    EXPECT_EQ(rig.engine.RecState, CaptureEngine::Ready);
}

// Runs in a child process because the file size limit holds for the whole process and, once its
// hard value is lowered, can't normally be raised again.
TEST(CaptureEngine, FullDiskStopsAndKeepsTheChunksWritten)
{
    // Whatever fails inside the child is reported through its exit status.
    const int status = RunInChild([] {
        ::signal(SIGXFSZ, SIG_IGN);
        // The signal sent on passing the limit would end the process by default; ignored, it lets
        // the write fail with an error the engine can handle.
        Rig rig(16, 2);
        rig.host.RecordStart();
        const rlimit lim{25000, 25000}; // 12500 samples a carrier file
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0)
            return 10;
        for (int i = 0; i < 200; ++i)
            rig.chunk(int16_t(1000 + i));
        if (rig.engine.RecState != CaptureEngine::Ready || rig.host.messages.size() != 1
            || rig.host.calls.join(' ') != QStringLiteral("Start Stop"))
            return 11;
        // 12500 samples are 125 whole chunks, so chunks 0 to 124 must survive out of the 200 fed.
        if (rig.engine.RecordedSamples != 12500 / Frames * Frames)
            return 12;
        // Asks for more than was recorded, so that samples left in a carrier beyond
        // RecordedSamples would show in its size.
        const auto l = CarrierSamples(*rig.engine.CarrierL, 20000);
        const auto r = CarrierSamples(*rig.engine.CarrierR, 20000);
        if (int64_t(l.size()) != rig.engine.RecordedSamples || r.size() != l.size())
            return 13;
        // Chunk 124 carries 1124 on the left and -1124 on the right; a channel out of step would
        // break the pairing.
        for (size_t i = 0; i < l.size(); ++i)
            if (l[i] != 1000 + int(i / Frames) || r[i] != -l[i])
                return 14;
        return 0;
    });
    EXPECT_EQ(status, 0);
}

TEST(CaptureEngine, ThresholdSliderAndPointer)
{
    Rig rig;
    rig.engine.Silenthreshold = 0.237f;
    // The slider works in whole percent: 23.7 rounds to 24, and scrolling to 24 sets the threshold
    // to exactly 0.24.
    EXPECT_EQ(rig.engine.SilenthresSliderValue(), 24);
    rig.engine.SilenthresSliderScroll(24);
    EXPECT_FLOAT_EQ(rig.engine.Silenthreshold, 0.24f);
    // A 100-pixel meter at 10 px: a bar at 24 % reaches y = 86; the 10-pixel arrow's
    // middle sits 2 px below it.
    EXPECT_EQ(rig.engine.SilenceThresholdPointerTop(10, 100, 10), 83);
}

} // namespace
