// The range pipeline's same-length shorthand, with a small engine of the test's own
// (each sample negated, clamped): the channels it runs on and their shares of the
// bar, the undo group, the disk check, and an engine that throws.

#include "ClipboardFixture.h"
#include "platform/ServicesOverride.h"
#include "storage/StorageServices.h"

#include "editing/RangeCommand.h"
#include "storage/BlockListReader.h"
#include "storage/BlockListWriter.h"
#include "storage/Progress.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

namespace {

// Fixture that drives the two-source-free form of EffectReplaceRange, where the engine gets just a
// source list and a share of the bar. Negate chooses a range on the active document, runs the
// engine through EffectCommandRun and leaves what each engine call saw in bases and shares. The
// tests select a range first, call Negate, then compare those vectors, the document's samples and
// its undo state. Both vectors are written by engines that may run at once, so mu guards them
// until the command has returned.
class RangeCommandShorthandTest : public ClipboardTest {
protected:
    // Runs the negating engine on the active document's selection as "Negate".
    bool Negate(int64_t diskBytesPerSample = 2, bool throwOnSecond = false)
    {
        // Negate is called several times in one test, and the throw below counts the entries, so
        // leftovers from an earlier call would set it off too soon.
        bases.clear();
        shares.clear();
        return EffectCommandRun(q("Negate Error"), CommandScope::EditsSamples, [&](CommandScope& cmd) {
            EffectRange r;
            if (!EffectRangeChoose(cmd.Doc(), 2, q("Negate"), r))
                return false;
            cmd.Busy();
            return EffectReplaceRange(cmd.Doc(), r, {q("Negate"), diskBytesPerSample, ProgressColorProcess},
                                      [&](const BlockCarrBuffClass& source, float share) {
                                          // The base isn't passed in, so it is read from the bar,
                                          // and that must happen before this engine moves the bar
                                          // at its end.
                                          const float base = progress::Get();
                                          {
                                              // The channels' engines may run at once.
                                              std::lock_guard lk(mu);
                                              bases.push_back(base);
                                              // Engines may arrive in either order; sorting lets a
                                              // test expect {0, 0.5}. The shares need no sorting
                                              // because the tests expect equal ones.
                                              std::sort(bases.begin(), bases.end());
                                              shares.push_back(share);
                                              // The second engine to arrive fails, whichever
                                              // channel it has. It throws before making a writer,
                                              // and the unwinding releases the lock.
                                              if (throwOnSecond && bases.size() == 2)
                                                  throw std::runtime_error("engine failed");
                                          }
                                          std::vector<int16_t> v(size_t(source.WaveINos));
                                          BlockListReader(source).Read(1, source.WaveINos, v.data());
                                          // Only -32768 needs the limit: its negation, 32768,
                                          // doesn't fit 16 bits and becomes 32767.
                                          for (int16_t& s : v)
                                              s = int16_t(std::min(32767, -int(s)));
                                          BlockListWriter w(source.Store());
                                          w.Append(v.data(), int32_t(v.size()));
                                          // The bar ends where the next share starts: 0 + 0.5 for
                                          // the first of two channels, 0.5 + 0.5 for the second.
                                          progress::Set(base + share);
                                          return w.Finish();
                                      });
        });
    }

    std::mutex mu;
    std::vector<float> bases, shares; // bases in rising order
};

TEST_F(RangeCommandShorthandTest, TheEngineRunsOncePerWorkedChannelOnItsShareAsOneUndoStep)
{
    const struct {
        const char* what;
        int channels;
        // 0 works both channels, 1 the left or the mono one, 2 the right.
        int32_t workChn;
        std::vector<float> bases;
    } cases[] = {
        {"mono", 1, 1, {0.0f}},
        {"stereo, both", 2, 0, {0.0f, 0.5f}},
        {"stereo, left", 2, 1, {0.0f}},
        {"stereo, right", 2, 2, {0.0f}},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t slot = openSynth(q("doc%1.wav").arg(++k), 22050, c.channels, 16, 3000);
        const Samples before = DocSamples(Doc(slot));
        Select(slot, 1001, 2000, c.workChn);
        ScriptedResponder none;
        ASSERT_TRUE(Negate());
        EXPECT_EQ(bases, c.bases);
        // Two worked channels get half the bar each, a single one gets it whole. Both values are
        // exact in binary, so comparing floats for equality holds.
        EXPECT_EQ(shares, std::vector<float>(c.bases.size(), c.bases.size() == 2 ? 0.5f : 1.0f));
        EXPECT_FALSE(progress::Visible());
        EXPECT_EQ(Doc(slot).UndoNameNewest(), q("Negate"));
        const Samples after = DocSamples(Doc(slot));
        // Samples are interleaved and positions start at 1. In stereo, i = 2001 gives position
        // 2001 / 2 + 1 = 1001 and channel 2, the first worked sample on the right.
        for (size_t i = 0; i < after.size(); ++i) {
            const int32_t pos = int32_t(i) / c.channels + 1;
            const int ch = int(i) % c.channels + 1;
            const bool worked = pos >= 1001 && pos <= 2000 && (c.workChn == 0 || c.workChn == ch || c.channels == 1);
            ASSERT_EQ(after[i], worked ? int16_t(std::min(32767, -int(before[i]))) : before[i]) << i;
        }
        Doc(slot).Undo();
        EXPECT_EQ(DocSamples(Doc(slot)), before);
        // One Undo empties the stack, so two worked channels still made a single step.
        EXPECT_FALSE(Doc(slot).HasUndoData());
    }
}

TEST_F(RangeCommandShorthandTest, ADeclinedDiskCheckOrAThrowingEngineChangesNothing)
{
    const int32_t slot = openSynth(q("doc.wav"), 22050, 2, 16, 3000);
    const Samples before = DocSamples(Doc(slot));
    // Taken once the document is open, so its own blocks are part of the figure compared at the
    // end.
    const int32_t blocks = WaveBlockMod::Default().BlockCount();
    Select(slot, 1, 3000, 0);
    {
        // No room and no dialog to ask: the command ends before the engine runs.
        ServicesOverride noRoom(storage::Services());
        noRoom->diskFreeSpace = [] { return int64_t(0); };
        ScriptedResponder none;
        EXPECT_FALSE(Negate());
        EXPECT_TRUE(bases.empty());
    }
    {
        // Without a disk check the same command goes on.
        ServicesOverride noRoom(storage::Services());
        noRoom->diskFreeSpace = [] { return int64_t(0); };
        ScriptedResponder none;
        EXPECT_TRUE(Negate(0));
        // Puts the samples back and empties the undo stack, which the next run and the closing
        // checks rely on.
        Doc(slot).Undo();
    }
    {
        ScriptedResponder boxes;
        boxes.answer(vbOK);
        // Both channels are worked, so the first engine can have a finished list by the time the
        // second one throws.
        EXPECT_FALSE(Negate(2, true));
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].title, q("Negate Error"));
        EXPECT_EQ(boxes.shown()[0].text, q("engine failed"));
    }
    EXPECT_EQ(DocSamples(Doc(slot)), before);
    EXPECT_FALSE(Doc(slot).HasUndoData());
    EXPECT_EQ(WaveBlockMod::Default().BlockCount(), blocks);
    EXPECT_FALSE(progress::Visible());
}

// Counts the bar's redraws.
struct RedrawCount : ProgressView {
    int sets = 0;
    void ShowProgress(uint32_t) override {}
    void SetProgress(float) override { ++sets; }
    void HideProgress() override {}
};

TEST_F(RangeCommandShorthandTest, RedrawsAreThinnedOnlyWhileTheCommandRuns)
{
    const int32_t slot = openSynth(q("doc.wav"), 22050, 1, 16, 3000);
    Select(slot, 1, 3000, 0);
    RedrawCount view;
    ServicesOverride services(storage::Services());
    // The view must be in place before the command starts, since the command puts its own in front
    // of whatever it finds there.
    services->progress = &view;
    // Kept for comparing addresses after the command, not for calling through.
    ProgressView* during = nullptr;
    ScriptedResponder none;
    EXPECT_TRUE(EffectCommandRun(q("Steps Error"), 0, [&](CommandScope&) {
        during = storage::Services().progress;
        progress::Show(ProgressColorProcess);
        for (int i = 1; i <= 100; ++i)
            progress::Set(float(i) / 100);
        progress::Hide();
        return true;
    }));
    EXPECT_NE(during, &view) << "the throttle stands in front of the view";
    EXPECT_NE(during, nullptr);
    EXPECT_GE(view.sets, 1) << "the zero of Show passes";
    // Of the 100 steps sent in a tight loop, fewer than half may reach the view.
    EXPECT_LT(view.sets, 50);
    EXPECT_EQ(storage::Services().progress, &view);

    // Starting from zero again makes the two calls below count as exactly 2.
    view.sets = 0;
    progress::Set(0.5f);
    progress::Set(0.6f);
    EXPECT_EQ(view.sets, 2) << "outside a command every redraw passes";
}

} // namespace
