// The range pipeline with engines of the test's own, whose results the test works
// out on plain vectors: three result shapes (same length, a new length, two
// sources) on a mono document, both channels of a stereo one and one channel of
// two, each run to the end or failed at one step. A failed run must leave the
// samples, the undo stack, the block store and the work folder as they were, with
// one box titled after the command.

#include "ClipboardFixture.h"

#include "../support/BlockLists.h"
#include "../support/RunLog.h"

#include "editing/EditingServices.h"
#include "editing/RangeCommand.h"
#include "platform/ServicesOverride.h"
#include "storage/BlockListReader.h"
#include "storage/BlockListWriter.h"
#include "storage/Progress.h"
#include "storage/StorageServices.h"

#include <QDir>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <stdexcept>
#include <utility>

namespace {

using List = std::unique_ptr<BlockCarrBuffClass>;

// Same negates the range and keeps its length. NewLength keeps every second sample, so it has to
// be written with RangeWrite::Instead. TwoSources mixes the range with a list that the request's
// preparation step makes, and with the other channel when both are worked.
enum class Shape { Same, NewLength, TwoSources };
// In the order a run meets them: the disk check, then the command's dialog, then the last worked
// channel's engine, which either throws or loses its store between the two halves of its output.
enum class Failure { None, DiskDeclined, Cancelled, EngineThrows, StoreWriteFails };

const char* ShapeName(Shape s)
{
    // The default stands for TwoSources, so a further shape needs its own case here to be named
    // rightly in the trace.
    switch (s) {
    case Shape::Same: return "same length";
    case Shape::NewLength: return "new length";
    default: return "two sources";
    }
}

const char* FailureName(Failure f)
{
    switch (f) {
    case Failure::None: return "no failure";
    case Failure::DiskDeclined: return "disk check declined";
    case Failure::Cancelled: return "dialog cancelled";
    case Failure::EngineThrows: return "engine throws";
    default: return "store write fails";
    }
}

Samples Read(const BlockCarrBuffClass& l)
{
    // Copies a whole list out. Positions start at 1, and an empty list is not read at all, because
    // there is no position 1 in it.
    Samples v(size_t(l.WaveINos));
    if (!v.empty())
        BlockListReader(l).Read(1, l.WaveINos, v.data());
    return v;
}

// Takes an int so that results outside 16 bits arrive whole: negating -32768 gives 32768, which
// becomes 32767.
int16_t Clamp(int v) { return int16_t(std::clamp(v, -32768, 32767)); }

// The engines' sample math, used by the engines and by the models alike.
Samples Negated(const Samples& x)
{
    Samples y;
    for (int16_t s : x)
        y.push_back(Clamp(-int(s)));
    return y;
}

Samples EveryOther(const Samples& x)
{
    // Starts with the first sample, so n samples give (n + 1) / 2: the 1400 of the test's range
    // become 700.
    Samples y;
    for (size_t i = 0; i < x.size(); i += 2)
        y.push_back(x[i]);
    return y;
}

// The second source: a saw the preparation makes.
int16_t Saw(size_t k) { return int16_t(int(k % 50) * 100 - 2500); }

// x / 2 + saw, with a quarter of the other channel when both are worked.
Samples Blended(const Samples& x, const Samples* other)
{
    // Divisions are on ints and drop the fraction toward zero. For k = 1, x = 1000 and other = 400
    // the sum is 500 - 2400 + 100 = -1800. The largest possible size is 16384 + 2500 + 8192 =
    // 27076, so the clamp never changes a value here.
    Samples y;
    for (size_t k = 0; k < x.size(); ++k)
        y.push_back(Clamp(x[k] / 2 + Saw(k) + (other ? (*other)[k] / 4 : 0)));
    return y;
}

// While alive, blocks beyond a one-byte budget must go to a folder that is not there:
// the next block the store makes cannot be written.
class StoreCannotWrite {
public:
    // The current settings are saved in the initializer list, before the body overwrites them. The
    // object must not be made while another engine is writing, because the settings belong to the
    // store that all of them share.
    StoreCannotWrite()
        : dir_(WaveBlockMod::Default().WorkDir())
        , budget_(WaveBlockMod::Default().MemorySizeToUse())
    {
        WaveBlockMod::Default().SetWorkDir(dir_ + QStringLiteral("/gone/deeper"));
        WaveBlockMod::Default().SetMemorySizeToUse(1);
    }
    // Also runs when the failed write unwinds the engine, so the pipeline's clean-up and the next
    // case find the real folder and budget again.
    ~StoreCannotWrite()
    {
        WaveBlockMod::Default().SetWorkDir(dir_);
        WaveBlockMod::Default().SetMemorySizeToUse(budget_);
    }
    // A copy would put the settings back a second time, at a moment of its own.
    StoreCannotWrite(const StoreCannotWrite&) = delete;
    StoreCannotWrite& operator=(const StoreCannotWrite&) = delete;

private:
    QString dir_;
    int64_t budget_;
};

// Installs itself as the disk space dialog for as long as it lives and puts the earlier one back
// at its end, so these objects must end in the reverse order of their making. It answers no to
// each question and counts them, which lets a test tell a declined check from one that was never
// asked.
class DeclineDisk : public DiskSpaceDialog {
public:
    DeclineDisk() : previous_(std::exchange(storage::Services().diskSpaceDialog, this)) {}
    ~DeclineDisk() override { storage::Services().diskSpaceDialog = previous_; }
    bool AskToContinue(int64_t, int64_t, int64_t, int64_t) override
    {
        ++asked;
        return false;
    }
    int asked = 0;

private:
    DiskSpaceDialog* previous_;
};

// Command turns a Shape and a Failure into a full RangeRequest, runs it on the selection and hands
// back what the engines and the estimate were given. LiveBlocks and WorkFiles are snapshots that
// tests take before a run and compare after a failed one.
class RangeCommandTest : public ClipboardTest {
protected:
    struct Run {
        bool done = false;
        std::vector<float> bases, shares; // each channel engine's part of the bar, left first
        // Stays -1 when the estimate is never called, which no real sample count can be mistaken
        // for.
        int64_t estimateSamples = -1;     // what the disk estimate was given
    };

    // Runs a command "Shape" of the given shape on the active document's selection.
    Run Command(Shape shape, Failure failure)
    {
        Run run;
        std::mutex mu; // the engines may run at once
        std::map<int32_t, std::pair<float, float>> parts;
        // The store's settings change only while no other engine uses the store.
        std::condition_variable otherDone;
        // Guarded by mu once the engines run. True while a left engine that the right one must
        // wait for may still be using the store.
        bool otherRunning = false;
        // Writes v in two halves into a new list in the same store as the source. The failures
        // strike between the halves, so a partly written list exists that has to be cleared away
        // again.
        const auto write = [&](const BlockCarrBuffClass& like, const Samples& v, int32_t channel) {
            // The last channel fails half-way through its writes.
            const bool last = channel == lastChannel;
            BlockListWriter w(like.Store());
            const int32_t half = int32_t(v.size() / 2);
            w.Append(v.data(), half);
            if (last && failure == Failure::EngineThrows)
                throw std::runtime_error("engine failed");
            // Declared after the writer and so destroyed before it: by the time the writer goes,
            // the store has its real settings back. It must live through the second Append and
            // Finish, where the write is meant to fail.
            std::unique_ptr<StoreCannotWrite> broken;
            if (last && failure == Failure::StoreWriteFails) {
                std::unique_lock lk(mu);
                // The left engine clears the flag once its list is finished. Without the wait, its
                // writes could fail in place of the right channel's. With a single worked channel
                // the flag is false from the start and there is no wait.
                otherDone.wait(lk, [&] { return !otherRunning; });
                broken = std::make_unique<StoreCannotWrite>();
            }
            w.Append(v.data() + half, int32_t(v.size()) - half);
            return w.Finish();
        };
        run.done = EffectCommandRun(q("Shape Error"), CommandScope::EditsSamples, [&](CommandScope& cmd) {
            EffectRange r;
            if (!EffectRangeChoose(cmd.Doc(), 2, q("Shape"), r))
                return false;
            // Both values must be set before EffectReplaceRange starts the engines, which read
            // them. Mono and left alone give channel 1 and nobody to wait for; both give channel 2
            // and a left engine running; right alone gives channel 2 and no other.
            lastChannel = EffectRightWorked(cmd.Memo(), r.WorkChn) ? 2 : 1;
            otherRunning = lastChannel == 2 && EffectLeftWorked(r.WorkChn);
            cmd.Busy();
            RangeRequest request;
            request.undoName = q("Shape");
            request.diskEstimate = [&](const RangeCollected& got) {
                // Noted here because this runs before the disk check can decline, so the figure is
                // there for failed runs as well.
                run.estimateSamples = got.Samples();
                return RangeDiskBytes(got, r.Length());
            };
            // The command's dialog, after the disk check.
            request.ask = [failure] { return failure != Failure::Cancelled; };
            if (shape == Shape::TwoSources) {
                // The preparation takes the first fifth of the bar, so the channels start at 0.2
                // and divide the remaining 0.8.
                request.prepareShare = 0.2f;
                request.prepare = [n = r.Length()](const RangeCollected& got, float) {
                    Samples saw;
                    for (size_t k = 0; k < size_t(n); ++k)
                        saw.push_back(Saw(k));
                    // With only the right channel worked there is no left list, so the store comes
                    // from whichever side was collected.
                    BlockListWriter w(got.left ? got.left->Store() : got.right->Store());
                    w.Append(saw.data(), int32_t(saw.size()));
                    return w.Finish();
                };
            }
            request.engine = [&](const RangeChannel& in) {
                {
                    std::lock_guard lk(mu);
                    // Keyed by channel, so the order in which engines arrive does not matter.
                    parts[in.channel] = {in.base, in.share};
                }
                const Samples x = Read(*in.source);
                Samples y;
                if (shape == Shape::Same)
                    y = Negated(x);
                else if (shape == Shape::NewLength)
                    y = EveryOther(x);
                else {
                    const Samples other = in.other ? Read(*in.other) : Samples();
                    // The saw is worked out again to show that the engine was handed the list the
                    // preparation made, at full length and in order.
                    Samples saw;
                    for (size_t k = 0; k < x.size(); ++k)
                        saw.push_back(Saw(k));
                    EXPECT_EQ(Read(*in.second), saw);
                    y = Blended(x, in.other ? &other : nullptr);
                }
                List out = write(*in.source, y, in.channel);
                // Only a left engine with a right one after it gets here. The flag may fall only
                // after write has returned, since until then this engine still uses the store.
                if (in.channel != lastChannel) {
                    std::lock_guard lk(mu);
                    otherRunning = false;
                    otherDone.notify_all();
                }
                in.Progress(1.0);
                return out;
            };
            // The result is shorter than the range, so it takes the range's place instead of going
            // over it sample by sample.
            if (shape == Shape::NewLength)
                request.write = RangeWrite::Instead;
            return EffectReplaceRange(cmd.Doc(), r, request);
        });
        // The map runs in channel order, which puts the left channel first in both vectors.
        for (const auto& [channel, part] : parts) {
            run.bases.push_back(part.first);
            run.shares.push_back(part.second);
        }
        return run;
    }

    // Live blocks of the program's store.
    static int32_t LiveBlocks()
    {
        const WaveBlockMod& s = WaveBlockMod::Default();
        int32_t n = 0;
        // Block numbers start at 1. Blocks marked free are left out, so a released block that
        // still has a number does not look like a leftover.
        for (int32_t b = 1; b <= s.BlockCount(); ++b)
            n += BlockKindName(s, b) != "free" ? 1 : 0;
        return n;
    }

    QStringList WorkFiles() const
    {
        // Sorted by name, so two snapshots compare equal when the folder holds the same files.
        return QDir(WaveBlockMod::Default().WorkDir()).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }

    // The channel whose engine is made to fail. Command sets it on each run, once the range is
    // chosen.
    int32_t lastChannel = 1;
};

// What one channel of the document holds after the command, worked or not.
Samples ChannelModel(Shape shape, const Samples& before, int32_t from, int32_t to, bool worked,
                     const Samples* otherBefore, bool otherWorked, size_t docLength)
{
    if (!worked)
        return before;
    // Turns the range, counted from 1 with both ends included, into a half-open pair: 1001 to 2400
    // becomes offsets 1000 up to but not including 2400, which is 1400 samples.
    const auto a = before.begin() + (from - 1), b = before.begin() + to;
    const Samples x(a, b);
    Samples mid;
    if (shape == Shape::Same)
        mid = Negated(x);
    else if (shape == Shape::NewLength)
        mid = EveryOther(x);
    else {
        Samples other;
        if (otherWorked)
            other.assign(otherBefore->begin() + (from - 1), otherBefore->begin() + to);
        mid = Blended(x, otherWorked ? &other : nullptr);
    }
    Samples out(before.begin(), a);
    out.insert(out.end(), mid.begin(), mid.end());
    out.insert(out.end(), b, before.end());
    // With one of two channels shortened, 1000 + 700 + 600 = 2300 samples remain and 700 zeros
    // bring it back to 3000. With both shortened the document is 2300 long itself and nothing is
    // added. The max keeps the resize from cutting samples off.
    out.resize(std::max(out.size(), docLength), 0); // a stereo document stays even
    return out;
}

// Runs 2 x 3 x 3 x 5 = 90 combinations, each on a fresh document. A successful run is compared
// with ChannelModel and then undone, so the checks at the end of the loop hold for success and
// failure alike.
TEST_F(RangeCommandTest, EachShapeOnEachChannelChoiceGivesTheModelOrChangesNothing)
{
    const struct Channels {
        const char* what;
        int channels;
        int32_t workChn;
    } choices[] = {{"mono", 1, 1}, {"stereo, both", 2, 0}, {"stereo, right of two", 2, 2}};
    constexpr int32_t Frames = 3000, From = 1001, To = 2400;
    int k = 0;
    for (bool atOnce : {true, false})
    for (Shape shape : {Shape::Same, Shape::NewLength, Shape::TwoSources})
        for (const Channels& c : choices)
            for (Failure failure : {Failure::None, Failure::DiskDeclined, Failure::Cancelled, Failure::EngineThrows,
                                    Failure::StoreWriteFails}) {
                SCOPED_TRACE(std::string(atOnce ? "at once, " : "one after the other, ") + ShapeName(shape) + ", "
                             + c.what + ", " + FailureName(failure));
                ServicesOverride mode(editing::Services());
                // The override ends with the loop's body, so each combination sets its own mode.
                // Running at once and in turn must give the same samples.
                mode->channelsAtOnce = atOnce;
                const int32_t slot = openSynth(q("doc%1.wav").arg(++k), 22050, c.channels, 16, Frames);
                // One edit already on the stack, so a failure has something to keep.
                {
                    const List first = ListOf(WaveBlockMod::Default(), Ramp(10), 10);
                    Doc(slot).WaveDataReplace(1, 1, first.get(), nullptr, q("Nothing"), true);
                }
                // This and the snapshots below are taken after the first edit, so they describe
                // the state that a failure or an Undo has to bring back.
                const int32_t depth = Doc(slot).UndoCount();
                const Samples left = Channel(slot, 1), right = c.channels == 2 ? Channel(slot, 2) : Samples();
                const int32_t blocks = LiveBlocks();
                const QStringList files = WorkFiles();
                Select(slot, From, To, c.workChn);

                ScriptedResponder boxes;
                std::unique_ptr<DeclineDisk> disk;
                if (failure == Failure::DiskDeclined) {
                    disk = std::make_unique<DeclineDisk>();
                    // No free space makes the pipeline put its question to the dialog, which then
                    // declines.
                    storage::Services().diskFreeSpace = [] { return int64_t(0); };
                } else if (failure != Failure::None && failure != Failure::Cancelled) {
                    // One answer for the error box. Declining and cancelling end the command
                    // quietly, so they get none.
                    boxes.answer(vbOK);
                }
                const Run run = Command(shape, failure);
                // Room again, in each case and straight after the run, so the edits and documents
                // that follow are not stopped by the check.
                storage::Services().diskFreeSpace = [] { return int64_t(1) << 50; };

                const int worked = c.channels == 1 ? 1 : (c.workChn == 0 ? 2 : 1);
                // One worked channel counts 2400 - 1001 + 1 = 1400 samples, two count 2800,
                // whether or not the run went on to succeed.
                EXPECT_EQ(run.estimateSamples, int64_t(worked) * (To - From + 1));
                EXPECT_FALSE(progress::Visible());
                if (failure == Failure::None) {
                    ASSERT_TRUE(run.done);
                    EXPECT_TRUE(boxes.shown().empty());
                    // Only growth is checked here; that it is a single step shows below, where one
                    // Undo returns to the old depth.
                    EXPECT_GT(Doc(slot).UndoCount(), depth);
                    EXPECT_EQ(Doc(slot).UndoNameNewest(), q("Shape"));
                    // The channels share what the preparation leaves of the bar.
                    const float prep = shape == Shape::TwoSources ? 0.2f : 0.0f;
                    // With a preparation and two channels this is (1 - 0.2) / 2 = 0.4, giving
                    // bases 0.2 and 0.6. The floats are compared exactly, so the order of the
                    // operations here matters: another order could round differently from the
                    // pipeline.
                    const float share = (1 - prep) / float(worked);
                    EXPECT_EQ(run.shares, std::vector<float>(size_t(worked), share));
                    const std::vector<float> bases =
                        worked == 2 ? std::vector<float>{prep, prep + share} : std::vector<float>{prep};
                    EXPECT_EQ(run.bases, bases);
                    const bool leftWorked = c.workChn != 2, rightWorked = c.channels == 2 && c.workChn != 1;
                    // Read after the command, because the model needs the document's new length to
                    // know how far to pad.
                    const size_t length = size_t(Doc(slot).WavWaveINos);
                    EXPECT_EQ(Channel(slot, 1),
                              ChannelModel(shape, left, From, To, leftWorked, &right, rightWorked, length));
                    if (c.channels == 2) {
                        EXPECT_EQ(Channel(slot, 2),
                                  ChannelModel(shape, right, From, To, rightWorked, &left, leftWorked, length));
                    }
                    // Only when no channel is left out does the document shrink, here to 3000 -
                    // 700 = 2300. An unworked channel keeps its 3000 and the document with it.
                    if (shape == Shape::NewLength && worked == c.channels) {
                        EXPECT_EQ(Doc(slot).WavWaveINos, Frames - (To - From + 1) / 2);
                    }
                    // One step takes it all back.
                    Doc(slot).Undo();
                    EXPECT_EQ(Doc(slot).UndoCount(), depth);
                    EXPECT_EQ(Doc(slot).UndoNameNewest(), q("Nothing"));
                } else {
                    EXPECT_FALSE(run.done);
                    if (failure == Failure::DiskDeclined || failure == Failure::Cancelled) {
                        if (disk) {
                            EXPECT_EQ(disk->asked, 1);
                        }
                        // Neither a declined check nor a cancelled dialog may let an engine start.
                        EXPECT_TRUE(run.bases.empty());
                        EXPECT_TRUE(boxes.shown().empty());
                    } else {
                        ASSERT_EQ(boxes.shown().size(), 1u);
                        EXPECT_EQ(boxes.shown()[0].title, q("Shape Error"));
                        // One after the other, the failing right channel ran second; at
                        // once, the left one may have been stopped or never reached.
                        if (atOnce) {
                            EXPECT_GE(int(run.bases.size()), 1);
                            EXPECT_LE(int(run.bases.size()), worked);
                        } else {
                            EXPECT_EQ(int(run.bases.size()), worked);
                        }
                    }
                    EXPECT_EQ(Doc(slot).UndoCount(), depth);
                    EXPECT_EQ(Doc(slot).UndoNameNewest(), q("Nothing"));
                }
                EXPECT_EQ(Channel(slot, 1), left);
                if (c.channels == 2) {
                    EXPECT_EQ(Channel(slot, 2), right);
                }
                EXPECT_EQ(Doc(slot).WavWaveINos, Frames);
                // A run that succeeded and was undone is not held to this; leaving no blocks or
                // files behind is what a failure has to keep to.
                if (failure != Failure::None) {
                    EXPECT_EQ(LiveBlocks(), blocks);
                    EXPECT_EQ(WorkFiles(), files);
                }
                // An answer still waiting would mean the expected box never came up.
                EXPECT_EQ(boxes.pending(), 0u);
            }
}

// What each channel's engine reads: its own range, the other worked channel's, and
// the command's second source, per channel when it gives the right one its own.
TEST_F(RangeCommandTest, EachChannelEngineReadsItsOwnSourcesOnly)
{
    const int32_t slot = openSynth(q("doc.wav"), 22050, 2, 16, 3000);
    const Samples left = Channel(slot, 1, 101, 600), right = Channel(slot, 2, 101, 600);
    // The two ramps differ, so a right engine given the left channel's list would be noticed.
    const Samples a = Ramp(500, 1), b = Ramp(500, 1000);
    // The test owns both lists through all the cases; the request below holds plain pointers to
    // them.
    const auto clipLeft = ListOf(WaveBlockMod::Default(), a, 300);
    const auto clipRight = ListOf(WaveBlockMod::Default(), b, 300);
    const struct {
        const char* what;
        int32_t workChn;
        bool ownRight;
        // In channel order, left before right. An empty vector stands for no other channel.
        std::vector<std::array<Samples, 3>> want; // per call: source, other, second
    } cases[] = {
        {"both, one clip list", 0, false, {{left, right, a}, {right, left, a}}},
        {"both, a list per channel", 0, true, {{left, right, a}, {right, left, b}}},
        {"right only, a list per channel", 2, true, {{right, {}, b}}},
        {"left only", 1, true, {{left, {}, a}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Select(slot, 101, 600, c.workChn);
        std::mutex mu;
        std::map<int32_t, std::array<Samples, 3>> byChannel;
        ScriptedResponder none;
        ASSERT_TRUE(EffectCommandRun(q("Shape Error"), CommandScope::EditsSamples, [&](CommandScope& cmd) {
            EffectRange r;
            if (!EffectRangeChoose(cmd.Doc(), 2, q("Shape"), r))
                return false;
            RangeRequest request;
            request.undoName = q("Shape");
            request.second = clipLeft.get();
            // With no list of its own the right channel is given the one in second, as the first
            // case expects.
            request.secondRight = c.ownRight ? clipRight.get() : nullptr;
            request.engine = [&](const RangeChannel& in) {
                // The reading is done before the lock is taken, so mu is held just for storing the
                // result.
                std::array<Samples, 3> saw{Read(*in.source), in.other ? Read(*in.other) : Samples(), Read(*in.second)};
                std::lock_guard lk(mu);
                byChannel[in.channel] = std::move(saw);
                // Hands back the source's own samples: this test is about what the engines read,
                // not what they write.
                return ListOf(in.source->Store(), Read(*in.source), 500);
            };
            return EffectReplaceRange(cmd.Doc(), r, request);
        }));
        std::vector<std::array<Samples, 3>> got;
        for (auto& [channel, saw] : byChannel)
            got.push_back(saw);
        EXPECT_EQ(got, c.want);
        // Each case selects on the same document, so it must be back as it was before the next
        // one.
        Doc(slot).Undo();
    }
}

// The request's other shapes, each run to the end or failed half-way: results put
// in without taking anything out, a range only taken out, each channel read under
// the bar already shown, a command that keeps the bar to itself, and collected
// lists written by the command at a second place.
enum class Option { Insert, Remove, PerChannel, OwnBar, WriteElsewhere, HideBar };
enum class Fault { None, DiskDeclined, EngineThrows, WriteThrows };

// Half the 1400 samples of the range, so an insert sized by the range instead of by the result
// would show.
constexpr int32_t Inserted = 700;

// Gives one channel's expected samples. It is called for each channel alike, as these cases work
// the whole document's channels.
Samples OptionModel(Option o, const Samples& before, int32_t from, int32_t to)
{
    const auto a = before.begin() + (from - 1), b = before.begin() + to;
    Samples out(before.begin(), a);
    switch (o) {
    case Option::Insert: {
        // The new samples go in front of the range and the range itself stays: 1000 + 700 + 2000 =
        // 3700.
        const Samples add = Ramp(Inserted, 7);
        out.insert(out.end(), add.begin(), add.end());
        out.insert(out.end(), a, before.end());
        return out;
    }
    case Option::Remove:
        // What follows the range closes up to what came before it: 3000 - 1400 = 1600 samples.
        out.insert(out.end(), b, before.end());
        return out;
    case Option::WriteElsewhere: {
        out = before;
        // The range is written over the start of the channel. Offsets 0 to 1399 and 1000 to 2399
        // overlap, so the copy reads from before, not from the vector being changed.
        std::copy(a, b, out.begin());
        return out;
    }
    // The remaining options differ in how they read or show the bar, not in the samples, so they
    // share the negated model.
    default: {
        const Samples mid = Negated(Samples(a, b));
        out.insert(out.end(), mid.begin(), mid.end());
        out.insert(out.end(), b, before.end());
        return out;
    }
    }
}

TEST_F(RangeCommandTest, OtherShapesGiveTheModelOrChangeNothing)
{
    const struct {
        const char* what;
        Option option;
        // Only the faults a shape can meet: removing has no engine to throw, the command with its
        // own bar gives no disk estimate to decline, and WriteThrows needs a write of the
        // command's own.
        std::vector<Fault> faults;
    } cases[] = {
        {"insert", Option::Insert, {Fault::None, Fault::DiskDeclined, Fault::EngineThrows}},
        {"remove", Option::Remove, {Fault::None, Fault::DiskDeclined}},
        {"read per channel", Option::PerChannel, {Fault::None, Fault::DiskDeclined, Fault::EngineThrows}},
        {"own bar", Option::OwnBar, {Fault::None, Fault::EngineThrows}},
        {"write elsewhere", Option::WriteElsewhere, {Fault::None, Fault::DiskDeclined, Fault::WriteThrows}},
        {"bar hidden after the write", Option::HideBar, {Fault::None, Fault::EngineThrows}},
    };
    constexpr int32_t Frames = 3000, From = 1001, To = 2400;
    int k = 0;
    for (const auto& c : cases)
        for (int channels : {1, 2})
            for (Fault fault : c.faults) {
                SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(channels) + " channel(s), fault "
                             + std::to_string(int(fault)));
                const int32_t slot = openSynth(q("other%1.wav").arg(++k), 22050, channels, 16, Frames);
                {
                    const List first = ListOf(WaveBlockMod::Default(), Ramp(10), 10);
                    Doc(slot).WaveDataReplace(1, 1, first.get(), nullptr, q("Nothing"), true);
                }
                const int32_t depth = Doc(slot).UndoCount();
                const Samples left = Channel(slot, 1), right = channels == 2 ? Channel(slot, 2) : Samples();
                const int32_t blocks = LiveBlocks();
                const QStringList files = WorkFiles();
                Select(slot, From, To, channels == 2 ? 0 : 1);

                // Set up before the command so that it records the bar's events from the start;
                // the counts below are made on it.
                RunLog log;
                ScriptedResponder boxes;
                std::unique_ptr<DeclineDisk> disk;
                if (fault == Fault::DiskDeclined)
                    disk = std::make_unique<DeclineDisk>();
                else if (fault != Fault::None)
                    boxes.answer(vbOK);
                std::atomic<int> engines = 0;
                std::mutex mu; // the engines may run at once
                std::vector<bool> sawSource;
                const bool done =
                    EffectCommandRun(q("Shape Error"), CommandScope::EditsSamples, [&](CommandScope& cmd) {
                        EffectRange r;
                        if (!EffectRangeChoose(cmd.Doc(), 2, q("Shape"), r))
                            return false;
                        // Mono or both channels are selected, so this is at once the number of
                        // worked channels and the number of the last one, which is the one that
                        // throws.
                        const int worked = channels;
                        RangeRequest request;
                        request.undoName = q("Shape");
                        // Without an estimate the own-bar command has no disk check. The lambda
                        // refers to r, which stays alive until EffectReplaceRange has returned.
                        if (c.option != Option::OwnBar)
                            request.diskEstimate = [&](const RangeCollected& got) {
                                return RangeDiskBytes(got, r.Length());
                            };
                        const auto engine = [&](const RangeChannel& in) {
                            ++engines;
                            {
                                std::lock_guard lk(mu);
                                sawSource.push_back(in.source != nullptr);
                            }
                            // Only a range read whole shows an engine the other channel.
                            const bool whole = c.option == Option::OwnBar || c.option == Option::HideBar;
                            EXPECT_EQ(in.other != nullptr, whole && channels == 2);
                            // An insert collects nothing, so there is no source whose store could
                            // be used and the list goes into the default one.
                            List out = c.option == Option::Insert
                                ? ListOf(WaveBlockMod::Default(), Ramp(Inserted, 7), 300)
                                : ListOf(in.source->Store(), Negated(Read(*in.source)), 300);
                            // The throw comes after the result list is made, so its blocks must be
                            // released for the count to match afterwards.
                            if (fault == Fault::EngineThrows && in.channel == worked)
                                throw std::runtime_error("engine failed");
                            return out;
                        };
                        switch (c.option) {
                        case Option::Insert:
                            request.write = RangeWrite::Insert;
                            request.engine = engine;
                            break;
                        // A removal has nothing to compute, so it sets no engine.
                        case Option::Remove:
                            request.write = RangeWrite::Remove;
                            break;
                        case Option::PerChannel:
                            request.collectPerChannel = true;
                            request.engine = engine;
                            break;
                        case Option::OwnBar:
                            request.ownBar = true;
                            request.engine = engine;
                            break;
                        case Option::HideBar:
                            request.hideBar = true;
                            request.engine = engine;
                            break;
                        case Option::WriteElsewhere:
                            request.writeWith = [&](FileMemoClass& memo, RangeResults& got) {
                                EXPECT_EQ(got.left->WaveINos, r.Length());
                                // The range collected at 1001 is written at position 1. For the
                                // fault the throw follows this call, so a write that has already
                                // changed the document must be taken back as well.
                                memo.WaveDataReplace(1, r.WorkChn, got.left.get(), got.right.get(), q("Shape"),
                                                     fault != Fault::WriteThrows);
                                if (fault == Fault::WriteThrows)
                                    throw std::runtime_error("write failed");
                            };
                            break;
                        }
                        return EffectReplaceRange(cmd.Doc(), r, request);
                    });

                EXPECT_FALSE(progress::Visible());
                // Compares whole event names, so "show read" does not count as a "show".
                const auto count = [&](const char* e) { return std::count(log.events.begin(), log.events.end(), e); };
                // Insert and Remove don't need the range's samples; the other shapes collect them.
                const bool reads = c.option != Option::Insert && c.option != Option::Remove;
                if (fault != Fault::DiskDeclined) {
                    // A shape that writes where nothing was read reads nothing.
                    EXPECT_EQ(count("show read"), reads ? (c.option == Option::PerChannel ? channels : 1) : 0);
                    EXPECT_EQ(count("show"), c.option == Option::OwnBar ? 0 : 1);
                    for (bool saw : sawSource)
                        EXPECT_EQ(saw, reads);
                }
                if (fault != Fault::DiskDeclined) {
                    // Reading hides its own bar and the frame hides at the end (and
                    // before its box); the pipeline hides only when asked and only
                    // after a write.
                    const bool hidden = c.option == Option::HideBar && fault == Fault::None;
                    // For example, a hidden bar that succeeds gives 1 + 1 + 1 = 3, and a stereo
                    // read per channel whose engine throws gives 2 + 2 + 0 = 4.
                    EXPECT_EQ(count("hide"), count("show read") + (fault == Fault::None ? 1 : 2) + (hidden ? 1 : 0));
                }
                if (c.option == Option::PerChannel && fault == Fault::None) {
                    // The bar is up before the first channel is read.
                    ASSERT_GE(log.events.size(), 3u);
                    EXPECT_EQ(log.events[1], "show");
                    EXPECT_EQ(log.events[2], "show read");
                }
                if (fault == Fault::None) {
                    ASSERT_TRUE(done);
                    EXPECT_TRUE(boxes.shown().empty());
                    EXPECT_EQ(Doc(slot).UndoNameNewest(), q("Shape"));
                    EXPECT_EQ(Channel(slot, 1), OptionModel(c.option, left, From, To));
                    if (channels == 2) {
                        EXPECT_EQ(Channel(slot, 2), OptionModel(c.option, right, From, To));
                    }
                    Doc(slot).Undo();
                } else {
                    EXPECT_FALSE(done);
                    if (disk) {
                        EXPECT_EQ(disk->asked, 1);
                        // The check comes before any engine, so a no must leave the counter at
                        // zero.
                        EXPECT_EQ(engines, 0);
                        EXPECT_TRUE(boxes.shown().empty());
                    } else {
                        ASSERT_EQ(boxes.shown().size(), 1u);
                        EXPECT_EQ(boxes.shown()[0].title, q("Shape Error"));
                    }
                    EXPECT_EQ(LiveBlocks(), blocks);
                    EXPECT_EQ(WorkFiles(), files);
                }
                // Reached after the Undo of a successful run and directly after a failed one: both
                // must end at the state recorded before the command.
                EXPECT_EQ(Doc(slot).UndoCount(), depth);
                EXPECT_EQ(Doc(slot).UndoNameNewest(), q("Nothing"));
                EXPECT_EQ(Channel(slot, 1), left);
                if (channels == 2) {
                    EXPECT_EQ(Channel(slot, 2), right);
                }
                EXPECT_EQ(Doc(slot).WavWaveINos, Frames);
                EXPECT_EQ(boxes.pending(), 0u);
            }
}

} // namespace
