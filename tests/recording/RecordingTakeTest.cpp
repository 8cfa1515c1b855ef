// A recording on its way into a document: the hot keys' marks at the document's
// limit and in whole samples, and Done's insertion into each channel layout with
// its silences and bookmarks.

#include "RecordingHost.h"

#include "recording/RecordSettings.h"
#include "recording/RecordingTake.h"
#include "storage/BookmarkRec.h"
#include "storage/DocumentMarks.h"

#include "../support/BlockLists.h"
#include "../support/DocumentSamples.h"
#include "../support/TempStore.h"

#include <gtest/gtest.h>

namespace {

using Samples = std::vector<int16_t>;
// Highest sample count a channel may hold; the first two table rows place a silence exactly at
// this limit and one sample past it.
constexpr int64_t Max = CaptureEngine::MaxChannelSamples;

struct KeyCase {
    const char* name;
    int64_t reserved;
    int key;
    bool marked;
    int64_t samples; // the silence's, when marked
};

class SilenceKeys : public ::testing::TestWithParam<KeyCase> {};

// Recorded, reserved and silence samples count together against the limit. With Max - 1000 - 11025
// reserved and 1000 recorded, one second at 11025 Hz ends exactly at Max and is accepted; one more
// reserved sample has it refused, and then neither list nor total may change.
TEST_P(SilenceKeys, MarkWholeSamplesWithinTheDocumentsLimit)
{
    const KeyCase& c = GetParam();
    TempStore temp;
    RecordingHost host{temp.store};
    CaptureEngine engine{host};
    engine.SetFormat(16, 11025, 1);
    engine.RecordedSamples = 1000;
    engine.ReservedSamples = c.reserved;
    RecordSettings s;
    // The slots belong to keys 1 to 5 in order, and key 2 is switched off although it has a
    // length. Key 3 asks for 0.5 s, which is 5512.5 samples and becomes 5512; key 4 asks for 1.5
    // s, which is 16537.5 and becomes 16538.
    s.InsSilen = {true, false, true, true, false};
    s.InsSilenVal = {1, 2, 0.5f, 1.5f, 10};
    RecordingTake take;
    EXPECT_EQ(take.HotKey(c.key, s, engine), c.marked);
    if (!c.marked) {
        EXPECT_TRUE(take.SilenceMarkPos.empty());
        EXPECT_EQ(take.SilenceMarkSamples, 0);
        return;
    }
    // The silence's place is the recorded count alone; its length is kept apart in the running
    // total.
    EXPECT_EQ(take.SilenceMarkPos, std::vector<int64_t>{1000});
    EXPECT_EQ(take.SilenceMarkSamples, c.samples);
    // A bookmark after it counts the silence.
    s.HotBkMrkB = true;
    // The B key sets a mark and still returns false, so the result tells of silences only.
    EXPECT_FALSE(take.HotKey(Qt::Key_B, s, engine));
    EXPECT_EQ(take.HotMarkFrom, std::vector<int64_t>{1000 + c.samples});
}

INSTANTIATE_TEST_SUITE_P(Table, SilenceKeys, ::testing::Values(
    KeyCase{"EndingAtTheLimit", Max - 1000 - 11025, Qt::Key_1, true, 11025},
    KeyCase{"OneSamplePastTheLimit", Max - 1000 - 11025 + 1, Qt::Key_1, false, 0},
    KeyCase{"HalfSampleDownToEven", 0, Qt::Key_3, true, 5512},
    KeyCase{"HalfSampleUpToEven", 0, Qt::Key_4, true, 16538},
    KeyCase{"SlotOff", 0, Qt::Key_2, false, 0},
    KeyCase{"NotAHotKey", 0, Qt::Key_6, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct InsertCase {
    const char* name;
    int docChannels;
    int recChannels;
    int32_t insertChn; // 0 both, 1 left, 2 right
};

class TakeInsert : public ::testing::TestWithParam<InsertCase> {};

// 200 recorded samples go in at 31 with 50 samples of silence after the first 100
// and 20 after the last; only the channels the recording was made for change.
TEST_P(TakeInsert, PutsTheRecordingAndItsSilencesIntoItsChannelsOnly)
{
    const InsertCase& c = GetParam();
    TempStore temp(8);
    DocumentMarks slot;
    FileMemoClass doc(temp.store);
    doc.ThisMonkNo = 1;
    doc.AttachSlot(&slot);
    doc.WavFmtChannel = c.docChannels;
    const Samples origL = Ramp(60, 1), origR = Ramp(60, -100);
    {
        // The original samples go in with SwitchUndoOff set; it is cleared before the take goes
        // in, since the insertion's undo name is checked below.
        doc.SwitchUndoOff = true;
        auto l = ListOf(temp.store, origL, 8);
        auto r = c.docChannels == 2 ? ListOf(temp.store, origR, 8) : nullptr;
        ASSERT_TRUE(doc.WaveDataInsert(1, c.docChannels == 2 ? 0 : 1, l.get(), r.get(), QString(), true));
        doc.SwitchUndoOff = false;
    }

    RecordingHost host{temp.store};
    CaptureEngine engine{host};
    // Must come before RecordStart, which calls through this pointer, null until now.
    host.engine = &engine;
    engine.SetFormat(16, 1000, c.recChannels);
    engine.RecState = CaptureEngine::Ready;
    host.RecordStart();
    Samples recL, recR;
    // Four chunks of 50 frames carry the values 1000 to 1199. The right channel holds the negated
    // value, interleaved after the left, so swapped channels would show.
    for (int k = 0; k < 4; ++k) {
        std::vector<int16_t> frames;
        for (int i = 0; i < 50; ++i) {
            const auto v = int16_t(1000 + 50 * k + i);
            recL.push_back(v);
            frames.push_back(v);
            if (c.recChannels == 2) {
                recR.push_back(int16_t(-v));
                frames.push_back(int16_t(-v));
            }
        }
        engine.ProcessDeviceChunk(reinterpret_cast<const uint8_t*>(frames.data()), int64_t(frames.size()) * 2);
    }
    host.RecordStop();
    ASSERT_EQ(engine.RecordedSamples, 200);

    RecordingTake take;
    // Positions count from 1: inserting at 31 leaves 30 original samples in front.
    take.InsertPos = 31;
    take.InsertChn = c.insertChn;
    // Marks count recorded samples without silences. At 1000 Hz, 0.05 s gives 50 samples and 0.02
    // s gives 20.
    take.SilenceMarkPos = {100, 200};
    take.SilenceMarkSecs = {0.05f, 0.02f};
    // These offsets do include silences: 150 is 100 recorded samples plus the first 50 of silence.
    // Added to InsertPos, 30 becomes 61, and 150 to 180 becomes 181 to 211.
    take.HotMarkFrom = {30, 150};
    take.HotMarkTo = {30, 180};
    BookmarkSet marks;
    take.InsertInto(doc, marks, engine, 0x123456);

    auto expected = [](const Samples& orig, const Samples& rec) {
        Samples e(orig.begin(), orig.begin() + 30);
        e.insert(e.end(), rec.begin(), rec.begin() + 100);
        e.insert(e.end(), 50, 0);
        e.insert(e.end(), rec.begin() + 100, rec.end());
        e.insert(e.end(), 20, 0);
        e.insert(e.end(), orig.begin() + 30, orig.end());
        return e;
    };
    // The channel left alone is padded with silence to the other's length.
    auto untouched = [](Samples orig) {
        orig.resize(60 + 200 + 50 + 20, 0);
        return orig;
    };
    const bool toLeft = c.insertChn != 2;
    const bool toRight = c.docChannels == 2 && c.insertChn != 1;
    EXPECT_EQ(channel(doc, 1), toLeft ? expected(origL, recL) : untouched(origL));
    if (c.docChannels == 2) {
        // A mono recording has only recL, so that is what must arrive on the right as well.
        EXPECT_EQ(channel(doc, 2), toRight ? expected(origR, c.recChannels == 2 ? recR : recL) : untouched(origR));
    }
    EXPECT_EQ(doc.UndoNameNewest(), QStringLiteral("Record"));
    EXPECT_EQ(doc.CheckConsistency(), std::string());

    ASSERT_EQ(marks.Count, 2);
    // Equal ends make a mark of type 1, differing ends one of type 2; Item counts from 1.
    const BookmarkRec& flag = marks.Item(1);
    EXPECT_EQ(flag.Name, QStringLiteral("Recorded-1"));
    EXPECT_EQ(flag.MarkType, 1);
    EXPECT_EQ(flag.MarkFrom, 61);
    EXPECT_EQ(flag.MarkTo, 61);
    const BookmarkRec& range = marks.Item(2);
    EXPECT_EQ(range.Name, QStringLiteral("Recorded-2"));
    EXPECT_EQ(range.MarkType, 2);
    EXPECT_EQ(range.MarkFrom, 181);
    EXPECT_EQ(range.MarkTo, 211);
    for (const BookmarkRec* b : {&flag, &range}) {
        EXPECT_EQ(b->MarkFloating, 1);
        EXPECT_EQ(b->Height, 60);
        EXPECT_EQ(b->Color, 0x123456);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TakeInsert, ::testing::Values(
    InsertCase{"MonoIntoMono", 1, 1, 1},
    InsertCase{"MonoIntoLeftOfStereo", 2, 1, 1},
    InsertCase{"MonoIntoRightOfStereo", 2, 1, 2},
    InsertCase{"StereoIntoStereo", 2, 2, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
