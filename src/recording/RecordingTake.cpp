/*
 * Collects the marks made during a recording and later writes the recording, its silences and its
 * bookmarks into a document. HotKey() stores positions while samples arrive, Reserve() passes the
 * space they need to the engine, and InsertInto() uses them when the capture is over. Silence
 * positions count recorded samples only, while bookmark positions also include the silences marked
 * so far; the insertion order depends on this difference.
 */
#include "recording/RecordingTake.h"

#include "processing/FormatConvert.h"
#include "recording/CaptureEngine.h"
#include "recording/RecordSettings.h"
#include "storage/BlockCarrBuffClass.h"
#include "storage/BookmarkRec.h"
#include "storage/FileMemoClass.h"
#include "storage/Numbers.h"

#include <stdexcept>

// Defined here because unique_ptr needs the complete BlockCarrBuffClass to delete it, and the
// header only declares that class.
RecordingTake::RecordingTake() = default;
RecordingTake::~RecordingTake() = default;

void RecordingTake::Reset()
{
    // InsertPos and InsertChn are left alone, so a restarted recording goes to the same place.
    Release();
    SilenceMarkPos.clear();
    SilenceMarkSecs.clear();
    SilenceMarkSamples = 0;
    HotMarkFrom.clear();
    HotMarkTo.clear();
}

void RecordingTake::Release()
{
    recordedL_.reset();
    recordedR_.reset();
}

void RecordingTake::Reserve(CaptureEngine& engine, int64_t documentLength) const
{
    engine.ReservedSamples = documentLength + SilenceMarkSamples;
}

bool RecordingTake::HotKey(int key, const RecordSettings& settings, const CaptureEngine& engine)
{
    if (key >= Qt::Key_1 && key <= Qt::Key_5) {
        // The digit keys have consecutive codes, so Key_3 gives index 2.
        const size_t k = size_t(key - Qt::Key_1);
        if (!settings.InsSilen[k])
            return false;
        // Seconds times rate, rounded: 0.5 s at 44100 Hz adds 22050 samples.
        const int64_t add = int64_t(RoundHalfEven(double(settings.InsSilenVal[k]) * engine.RecRate));
        // A silence that would take the document past its limit is not marked.
        if (engine.ReservedSamples + engine.RecordedSamples + add > CaptureEngine::MaxChannelSamples)
            return false;
        SilenceMarkPos.push_back(engine.RecordedSamples);
        SilenceMarkSecs.push_back(settings.InsSilenVal[k]);
        SilenceMarkSamples += add;
        // True asks the caller to call Reserve() again; until then the limit check above does not
        // count this silence.
        return true;
    }
    if (key == Qt::Key_B) {
        if (!settings.HotBkMrkB)
            return false;
        // Both ends start equal, making a point. After 1000 recorded samples and 500 of silence,
        // both are 1500.
        HotMarkFrom.push_back(engine.RecordedSamples + SilenceMarkSamples);
        HotMarkTo.push_back(engine.RecordedSamples + SilenceMarkSamples);
    } else if (key == Qt::Key_N) {
        if (!settings.HotBkMrkN || HotMarkTo.empty())
            return false;
        HotMarkTo.back() = engine.RecordedSamples + SilenceMarkSamples;
    }
    return false;
}

void RecordingTake::InsertInto(FileMemoClass& memo, BookmarkSet& bookmarks, const CaptureEngine& engine,
                               int32_t colour)
{
    WaveBlockMod& store = memo.Store();
    const bool stereo = engine.RecChannels == 2;
    // Lists left from a failed try are used again, so the carrier is not read twice.
    if (!recordedL_)
        recordedL_ = RecordFileToBlocks(*engine.CarrierL, store);
    if (stereo && !recordedR_)
        recordedR_ = RecordFileToBlocks(*engine.CarrierR, store);
    // A mono recording goes to the one channel asked for; the other gets an empty list.
    const auto none = std::make_unique<BlockCarrBuffClass>(store);
    // A mono capture sits in recordedL_ even when it is meant for the right channel, so with
    // InsertChn 2 that list is passed as the right one.
    BlockCarrBuffClass* toL = stereo || InsertChn == 1 ? recordedL_.get() : none.get();
    BlockCarrBuffClass* toR = stereo ? recordedR_.get() : InsertChn == 1 ? none.get() : recordedL_.get();
    const bool left = stereo || InsertChn == 1;
    const bool right = stereo || InsertChn != 1;
    const auto marks = int32_t(SilenceMarkPos.size());
    auto insert = [&](int32_t pos, BlockCarrBuffClass* l, BlockCarrBuffClass* r, bool last) {
        // The exception skips the remaining silences and the bookmarks, which are appended only
        // after every insert has succeeded.
        if (!memo.WaveDataInsert(pos, InsertChn, l, r, QStringLiteral("Record"), last))
            throw std::runtime_error("The recording could not be inserted.");
    };
    insert(InsertPos, toL, toR, marks == 0);
    // From the last back, so each position is still one in the recording as inserted.
    for (int32_t k = marks; k >= 1; --k) {
        // Must round as HotKey() does, or bookmarks after a silence would be off.
        const auto n = int32_t(RoundHalfEven(double(SilenceMarkSecs[size_t(k - 1)]) * engine.RecRate));
        auto l = left ? SilenceList(n, store) : std::make_unique<BlockCarrBuffClass>(store);
        auto r = right ? SilenceList(n, store) : std::make_unique<BlockCarrBuffClass>(store);
        // With InsertPos 1 and silences after 1000 and 3000 samples, the inserts go to 3001 and
        // then 1001. In the other order the first silence would shift the second position.
        insert(int32_t(InsertPos + SilenceMarkPos[size_t(k - 1)]), l.get(), r.get(), k == 1);
    }
    for (size_t i = 0; i < HotMarkFrom.size(); ++i) {
        BookmarkRec b;
        b.Name = QStringLiteral("Recorded-") + QString::number(i + 1);
        b.MarkFrom = int32_t(HotMarkFrom[i] + InsertPos);
        b.MarkTo = int32_t(HotMarkTo[i] + InsertPos);
        // Equal ends give type 1, a point; a mark ended later with N gives type 2, a range.
        b.MarkType = b.MarkFrom == b.MarkTo ? 1 : 2;
        b.MarkFloating = 1;
        b.Height = 60;
        b.Color = colour;
        bookmarks.Append(b);
    }
}
