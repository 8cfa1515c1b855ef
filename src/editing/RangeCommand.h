#pragma once
// The one path of every command that rewrites a range of samples: the command
// frame with its failure box and rollback, the range from the selection step, the
// range collected as block lists, the command's disk estimate, an optional
// preparation pass, one engine run per worked channel on its own share of the
// progress bar, and the results written back as one undo group named after the
// command, then the redraw.
//
//     EffectCommandRun(QStringLiteral("Echo Error"), CommandScope::EditsSamples, [&](CommandScope& cmd) {
//         EffectRange r;
//         if (!EffectRangeChoose(cmd.Doc(), 2, QStringLiteral("Echo"), r)) return false;
//         cmd.Busy();
//         return EffectReplaceRange(cmd.Doc(), r, {QStringLiteral("Echo")}, engine);
//     });
//
// Any failure (disk check declined, an engine or a store write throwing) leaves the
// document, its undo stack, the block store and the work folder as they were: the
// results made so far are let go before the frame's undo group takes back what was
// written, and the frame shows the one box titled after the command.

#include "editor_window/CommandScope.h"
#include "storage/BlockCarrBuffClass.h"
#include "storage/Progress.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class FileMemoClass;

// SelFrom..SelTo (1-based, both ends in) on the channels of WorkChn (0 both, 1 left, 2 right).
struct EffectRange {
    int32_t SelFrom = 0;
    int32_t SelTo = 0;
    int32_t WorkChn = 0;
    int32_t Length() const { return SelTo - SelFrom + 1; }
};

bool EffectLeftWorked(int32_t workChn);
bool EffectRightWorked(const FileMemoClass& memo, int32_t workChn);

// The selection step with need and the operation's name, the range brought inside
// the document (a selection keeps its numbers when an edit shortens the document).
// False: the command ends without a message.
bool EffectRangeChoose(const ActiveDoc& doc, int32_t need, const QString& operationName, EffectRange& range);

// One channel's engine: a new list from the source; its pass owns `share` of the bar.
using EffectChannelEngine =
    std::function<std::unique_ptr<BlockCarrBuffClass>(const BlockCarrBuffClass& source, float share)>;

struct EffectReplaceOptions {
    QString undoName;
    // Bytes the command writes per collected sample for the disk check; 0: no check.
    int64_t diskBytesPerSample = 2;
    uint32_t progressColor = ProgressColorProcess;
};

// The same-length shape: collects the range, checks the disk, runs the engine on
// the left list (WorkChn 0 or 1) and the right one (0 or 2 of a stereo document),
// each on an equal share of the bar, writes the results back at SelFrom as one undo
// group and redraws the window. False when the user declined the disk check
// (nothing changed).
bool EffectReplaceRange(const ActiveDoc& doc, const EffectRange& range, const EffectReplaceOptions& options,
                        const EffectChannelEngine& engine);

// The range as the disk estimate, the question and the preparation see it. The
// lists are those collected from the document: null for a channel not worked, and
// null for both while the command checks the disk before collecting.
struct RangeCollected {
    const EffectRange* range = nullptr;
    bool leftWorked = false;
    bool rightWorked = false;
    const BlockCarrBuffClass* left = nullptr;
    const BlockCarrBuffClass* right = nullptr;
    int32_t bits = 16;
    int32_t rate = 0;

    int32_t WorkedChannels() const { return (leftWorked ? 1 : 0) + (rightWorked ? 1 : 0); }
    // Samples over the worked channels: the lists' lengths once collected, else the range's.
    int64_t Samples() const;
};

// Everything one channel's engine reads, passed in: the two channels' calls share
// nothing they write, so they could run side by side.
struct RangeChannel {
    int32_t channel = 1;                          // 1 left, 2 right
    const BlockCarrBuffClass* source = nullptr;   // this channel's range
    const BlockCarrBuffClass* other = nullptr;    // the other worked channel's range, or null
    const BlockCarrBuffClass* second = nullptr;   // the command's second source (carrier, clip), or null
    int32_t bits = 16;
    int32_t rate = 0;
    float base = 0;  // where this channel's part of the bar starts
    float share = 1; // how much of the bar it owns

    // Shows base + share x fraction (0..1): the only way an engine reports.
    void Progress(double fraction) const;
};

// Runs on a thread of its own, beside the other channel's: it reads only what `in`
// passes, writes only the list it returns, and reports only through in.Progress or
// progress::Set (which then reach the bar through the channel's lane).
using RangeChannelEngine = std::function<std::unique_ptr<BlockCarrBuffClass>(const RangeChannel& in)>;

// For an engine with a part that must keep the one-thread order (draws from the
// program's generator, the window's state): that part runs on the calling thread,
// channel by channel, and returns the rest, which runs as an engine does.
using RangeChannelWork = std::function<std::unique_ptr<BlockCarrBuffClass>()>;
using RangeChannelPlan = std::function<RangeChannelWork(const RangeChannel& in)>;

// One channel's work on a thread of its own, owning `share` of the bar from `start`.
using RangeLaneWork = ProgressLaneWork;

// progress::RunAtOnce for the channels' works; with channelsAtOnce off (tests), the
// works run one after the other on the calling thread instead.
void RangeRunAtOnce(const std::vector<RangeLaneWork>& works);

// The results, one per worked channel, before they are written.
struct RangeResults {
    std::unique_ptr<BlockCarrBuffClass> left;
    std::unique_ptr<BlockCarrBuffClass> right;
};

// How the results go back into the document.
enum class RangeWrite {
    Over,    // written from SelFrom at their own lengths (same length, or growing past the range)
    Instead, // the range taken out and the results put in its place (a new length)
    Insert,  // nothing read or taken out: the results put in before SelFrom (engines get no source)
    Remove,  // nothing read or put in: the range taken out
};

// A command's full request; EffectReplaceRange(doc, range, request) runs it.
struct RangeRequest {
    QString undoName;
    uint32_t progressColor = ProgressColorProcess;
    // Bytes the command will write, given what was collected; empty: no check.
    std::function<int64_t(const RangeCollected&)> diskEstimate;
    // True: the range is collected before the disk check, so the estimate sees the
    // lists; false: the check comes first and the collection after the question.
    bool collectFirst = false;
    // The command's question between the disk check and the collection (its dialog);
    // false ends the command with nothing changed. Empty: no question.
    std::function<bool()> ask;
    // A second source the command makes once before the engines (Modulate's
    // carrier), on the first prepareShare of the bar; it reaches every channel as
    // RangeChannel::second and is let go before the write.
    std::function<std::unique_ptr<BlockCarrBuffClass>(const RangeCollected&, float share)> prepare;
    float prepareShare = 0;
    // A second source the command already holds (a clip); used when prepare is empty.
    const BlockCarrBuffClass* second = nullptr;
    // The right channel's own second source (a stereo clip's right list); null:
    // the right channel gets `second` too.
    const BlockCarrBuffClass* secondRight = nullptr;
    // One engine per worked channel, each on an equal share of what is left of the
    // bar, the channels at once (left then right with ownBar)...
    RangeChannelEngine engine;
    // ...or the same made through a plan...
    RangeChannelPlan plan;
    // ...or, for a result that must weigh both channels together (silence found in
    // both), one engine for all worked channels on the rest of the bar.
    std::function<void(const RangeCollected&, float share, RangeResults&)> jointEngine;
    // After the engines, before the write, with the sources let go (Echo's mix with
    // the dry signal, padding the channels to one length).
    std::function<void(const ActiveDoc&, const EffectRange&, RangeResults&)> finish;
    // The end of the bar kept for a finish that does work of its own; the engines
    // share what is left, so finish starts at 1 - finishShare.
    float finishShare = 0;
    RangeWrite write = RangeWrite::Over;
    // With neither engine, the collected lists themselves are the results (a move,
    // a channel kept through a layout change).

    // True: the pipeline shows no bar; the command's own passes show and hide theirs.
    bool ownBar = false;
    // True: each worked channel is read on its own once the bar is up (before its
    // engine when the channels run one after the other); the disk estimate sees no
    // lists and the engines no other channel.
    bool collectPerChannel = false;
    // In place of the write shape, for results that go elsewhere (another channel, a
    // second place, under a new layout): the command writes them, with undoName,
    // and closes the undo group.
    std::function<void(FileMemoClass&, RangeResults&)> writeWith;
    // True: the bar is hidden once the results are written and redrawn; a failure
    // leaves it to the frame.
    bool hideBar = false;
};

// The one pipeline: collect, disk check, question, preparation, engines, finish,
// write as one undo group, redraw. False when the disk check was declined or the
// question answered no (nothing changed). Runs inside EffectCommandRun with
// EditsSamples, whose group takes back a write that fails half-way.
bool EffectReplaceRange(const ActiveDoc& doc, const EffectRange& range, const RangeRequest& request);

// The disk estimate most commands give: 2 bytes per sample of `length` on each worked channel.
int64_t RangeDiskBytes(const RangeCollected& collected, int64_t length);

// The command frame: an undo group when flags say so, the failure box titled
// errorTitle, the progress window repainted at most about 30 times a second.
// Does nothing without an active document. Returns the body's answer.
bool EffectCommandRun(const QString& errorTitle, int flags, const std::function<bool(CommandScope&)>& body);
