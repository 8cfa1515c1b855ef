#pragma once
// The frame the effect commands share: the command frame with its failure box and
// rollback, the range from the selection step, the range collected as block lists,
// the disk check, one engine run per worked channel on its own share of the
// progress bar, and the results written back as one undo group named after the
// command.
//
//     EffectCommandRun(QStringLiteral("Echo Error"), [&](CommandScope& cmd) {
//         EffectRange r;
//         if (!EffectRangeChoose(cmd.Doc(), 2, QStringLiteral("Echo"), r)) return false;
//         cmd.Busy();
//         return EffectReplaceRange(cmd.Doc(), r, {QStringLiteral("Echo")}, engine);
//     });

#include "editor_window/CommandScope.h"
#include "storage/BlockCarrBuffClass.h"
#include "storage/Progress.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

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

// Collects the range, checks the disk, runs the engine on the left list (WorkChn 0
// or 1) and the right one (0 or 2 of a stereo document), each on an equal share of
// the bar, writes the results back at SelFrom as one undo group and redraws the
// window. False when the user declined the disk check (nothing changed).
bool EffectReplaceRange(const ActiveDoc& doc, const EffectRange& range, const EffectReplaceOptions& options,
                        const EffectChannelEngine& engine);

// The command frame: an undo group when flags say so, the failure box titled
// errorTitle, the progress window repainted at most about 30 times a second.
// Does nothing without an active document. Returns the body's answer.
bool EffectCommandRun(const QString& errorTitle, int flags, const std::function<bool(CommandScope&)>& body);
