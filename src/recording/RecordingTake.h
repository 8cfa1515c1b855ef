#pragma once
// One recording on its way into a document: the insert point, the silences and
// bookmarks the hot keys marked while it ran, and Done's insertion of all of it.
// The carriers' files pass to the block store once and are kept as lists, so a
// Done whose edits were taken back can be tried again with nothing lost.

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class BlockCarrBuffClass;
class CaptureEngine;
class FileMemoClass;
struct BookmarkSet;
struct RecordSettings;

class RecordingTake {
public:
    RecordingTake();
    ~RecordingTake();
    RecordingTake(const RecordingTake&) = delete;
    RecordingTake& operator=(const RecordingTake&) = delete;

    // Sample the recording goes in before (1-based), and its channels: 0 both, 1 left, 2 right.
    int32_t InsertPos = 0;
    int32_t InsertChn = 0;
    // Silences to insert: recorded samples before each, and its seconds.
    std::vector<int64_t> SilenceMarkPos;
    std::vector<float> SilenceMarkSecs;
    int64_t SilenceMarkSamples = 0; // all of them, per channel
    // Bookmarks, as positions in the recording with the silences before them.
    std::vector<int64_t> HotMarkFrom, HotMarkTo;

    // A new recording: no marks, nothing handed to the store.
    void Reset();
    // Lets go of what was handed to the store.
    void Release();
    // Tells the engine the room the document (documentLength samples) and the marked
    // silences take.
    void Reserve(CaptureEngine& engine, int64_t documentLength) const;
    // A hot key (a Qt key code) while recording: 1..5 mark a silence, B a bookmark,
    // N ends the last one; each only when its setting is on. True when a silence was
    // marked (the reserve has grown).
    bool HotKey(int key, const RecordSettings& settings, const CaptureEngine& engine);

    // Inserts the recording, then the silences from the last back, each an undo record
    // named "Record" (the last one ends the group), and appends a floating bookmark
    // "Recorded-n" in colour for each mark. Throws when an insert fails.
    void InsertInto(FileMemoClass& memo, BookmarkSet& bookmarks, const CaptureEngine& engine, int32_t colour);

private:
    std::unique_ptr<BlockCarrBuffClass> recordedL_, recordedR_;
};
