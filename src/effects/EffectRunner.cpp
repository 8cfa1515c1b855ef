/*
 * Runs a sample-changing command from start to end: EffectCommandRun sets up the throttled bar and
 * the command scope, and its body picks a range with EffectRangeChoose and hands an engine to
 * EffectReplaceRange. There the worked channels are collected, passed through the engine one after
 * the other and put back in a single replacement. A refusal on the way returns false before the
 * document's samples are replaced.
 */
#include "effects/EffectRunner.h"

#include "editing/SelectionStep.h"
#include "editor_window/WaveEditor_Frm.h"
#include "storage/DiskSpace.h"
#include "storage/FileMemoClass.h"
#include "storage/StorageServices.h"

#include <QElapsedTimer>

#include <algorithm>
#include <utility>

namespace {

// Passes the bar on to the installed view, but repaints at most every 33 ms:
// engines report far more often than anyone can see. Show and hide pass at once.
class ThrottledProgress : public ProgressView {
public:
    // Takes the installed view's place and keeps it in next_, which the destructor puts back;
    // nested objects must therefore go in reverse order of their making.
    ThrottledProgress() : next_(std::exchange(storage::Services().progress, this)) { clock_.start(); }
    ~ThrottledProgress() override { storage::Services().progress = next_; }
    ThrottledProgress(const ThrottledProgress&) = delete;
    ThrottledProgress& operator=(const ThrottledProgress&) = delete;

    void ShowProgress(uint32_t barColor) override
    {
        if (next_)
            next_->ShowProgress(barColor);
    }
    void SetProgress(float v) override
    {
        if (!next_)
            return;
        // A value of 0 and the first value after a hide pass at once; others within 33 ms are
        // dropped, not kept for later.
        if (v != 0 && painted_ && clock_.elapsed() < 33)
            return;
        next_->SetProgress(v);
        painted_ = true;
        clock_.restart();
    }
    void HideProgress() override
    {
        painted_ = false;
        if (next_)
            next_->HideProgress();
    }

private:
    ProgressView* next_;
    QElapsedTimer clock_;
    bool painted_ = false;
};

} // namespace

bool EffectLeftWorked(int32_t workChn) { return workChn != 2; }

bool EffectRightWorked(const FileMemoClass& memo, int32_t workChn)
{
    return workChn == 2 || (workChn == 0 && memo.WavFmtChannel == 2);
}

bool EffectRangeChoose(const ActiveDoc& doc, int32_t need, const QString& operationName, EffectRange& range)
{
    if (!SelectionForOperation(range.SelFrom, range.SelTo, range.WorkChn, need, operationName))
        return false;
    range.SelTo = std::min(range.SelTo, doc.memo->WavWaveINos);
    if (doc.memo->WavFmtChannel != 2)
        range.WorkChn = 1;
    // Positions are 1-based and inclusive. With 100 samples, a selection from 101 to 120 becomes
    // 101 to 100 and is refused here as empty.
    return range.SelFrom >= 1 && range.SelFrom <= range.SelTo;
}

bool EffectReplaceRange(const ActiveDoc& doc, const EffectRange& range, const EffectReplaceOptions& options,
                        const EffectChannelEngine& engine)
{
    FileMemoClass& memo = *doc.memo;
    const bool left = EffectLeftWorked(range.WorkChn);
    const bool right = EffectRightWorked(memo, range.WorkChn);
    std::unique_ptr<BlockCarrBuffClass> c1, c2;
    memo.WaveCollectData(range.SelFrom, range.SelTo, range.WorkChn, c1, c2);
    if (options.diskBytesPerSample > 0) {
        const int64_t samples = (left ? int64_t(c1->WaveINos) : 0) + (right ? int64_t(c2->WaveINos) : 0);
        if (!DiskSpaceCheck(options.diskBytesPerSample * samples, memo.Store()))
            return false;
    }
    progress::Show(options.progressColor);
    // With two channels each engine run owns half of the bar. An unworked channel's list is not
    // dereferenced and gives a null result.
    const float share = left && right ? 0.5f : 1.0f;
    std::unique_ptr<BlockCarrBuffClass> r1 = left ? engine(*c1, share) : nullptr;
    std::unique_ptr<BlockCarrBuffClass> r2 = right ? engine(*c2, share) : nullptr;
    // The sources' blocks are shared with the document: let them go before the
    // replacement so it need not keep them apart.
    c1.reset();
    c2.reset();
    memo.WaveDataReplace(range.SelFrom, range.WorkChn, r1.get(), r2.get(), options.undoName, true);
    if (WaveEditor_Frm* frm = DocumentIn(doc.slot).window)
        frm->Refresh_Wave_View();
    return true;
}

bool EffectCommandRun(const QString& errorTitle, int flags, const std::function<bool(CommandScope&)>& body)
{
    // Made before the scope, so it is destroyed after it and still stands while the scope closes.
    ThrottledProgress throttle;
    CommandScope cmd(errorTitle, flags);
    if (!cmd.HasDocument())
        return false;
    return cmd.Run([&] { return body(cmd); });
}
