/*
 * Runs an editing operation over a sample range of a document: the chosen range is read into block
 * lists, passed through engines and written back under an undo name. A command wraps its body in
 * EffectCommandRun, which installs the throttled bar, settles the range with EffectRangeChoose and
 * hands it with a request to EffectReplaceRange. The request's callbacks decide which stages run,
 * and the bar from 0 to 1 is split among preparing, channel work and finishing. Refusals come
 * before the first write, so a false result leaves the document's samples as they were.
 */
#include "editing/RangeCommand.h"

#include "editing/EditingServices.h"
#include "editing/SelectionStep.h"
#include "storage/DiskSpace.h"
#include "storage/FileMemoClass.h"
#include "storage/StorageServices.h"

#include <QElapsedTimer>

#include <algorithm>
#include <utility>

namespace {

using List = std::unique_ptr<BlockCarrBuffClass>;

// Passes the bar on to the installed view, but repaints at most every 33 ms:
// engines report far more often than anyone can see. Show and hide pass at once.
class ThrottledProgress : public ProgressView {
public:
    // Takes the installed view's place and keeps it as next_, which may be null; the destructor
    // puts it back, so nested instances must end in reverse order.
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
        // Zero and the first value after a hide get through whatever the clock says, so a new bar
        // doesn't open on the old position. With a paint at 0 ms, a report at 20 ms is dropped and
        // one at 33 ms is painted.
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

// Engines that take their share from where the bar stands start at their base.
void BarTo(float base)
{
    if (progress::Get() != base)
        progress::Set(base);
}

// The works on the calling thread, each from its own start of the bar.
void OneAfterAnother(const std::vector<RangeLaneWork>& works)
{
    for (const RangeLaneWork& w : works) {
        BarTo(w.start);
        w.work();
    }
}

} // namespace

bool EffectLeftWorked(int32_t workChn) { return workChn != 2; }

// Channel 2 counts as worked without a look at the channel count; only choice 0 asks whether a
// second channel exists.
bool EffectRightWorked(const FileMemoClass& memo, int32_t workChn)
{
    return workChn == 2 || (workChn == 0 && memo.WavFmtChannel == 2);
}

// Clamps the selection to the document's end and makes channel choice 1 of anything that isn't
// stereo. In a document of 1000 samples, 900..1200 becomes 900..1000, while 1001..1200 becomes
// 1001..1000 and is refused as empty.
bool EffectRangeChoose(const ActiveDoc& doc, int32_t need, const QString& operationName, EffectRange& range)
{
    if (!SelectionForOperation(range.SelFrom, range.SelTo, range.WorkChn, need, operationName))
        return false;
    range.SelTo = std::min(range.SelTo, doc.memo->WavWaveINos);
    if (doc.memo->WavFmtChannel != 2)
        range.WorkChn = 1;
    return range.SelFrom >= 1 && range.SelFrom <= range.SelTo;
}

// Counts a collected list by its own size and a worked channel not yet read by the range's length,
// so an estimate works before and after collecting. Two unread channels over 1000 samples give
// 2000.
int64_t RangeCollected::Samples() const
{
    const int64_t len = range ? range->Length() : 0;
    const auto one = [&](bool worked, const BlockCarrBuffClass* list) -> int64_t {
        if (!worked)
            return 0;
        return list ? int64_t(list->WaveINos) : len;
    };
    return one(leftWorked, left) + one(rightWorked, right);
}

// Two bytes a sample for each worked channel: 1000 samples on both channels need 4000. The length
// is passed in because a result need not be as long as the range.
int64_t RangeDiskBytes(const RangeCollected& collected, int64_t length)
{
    return 2 * length * collected.WorkedChannels();
}

void RangeRunAtOnce(const std::vector<RangeLaneWork>& works)
{
    if (!editing::Services().channelsAtOnce) {
        OneAfterAnother(works);
        return;
    }
    if (!works.empty())
        BarTo(works.front().start);
    progress::RunAtOnce(works);
}

// Maps a channel's own 0..1 onto its slice of the bar: base 0.5, share 0.5 and fraction 0.5 give
// 0.75.
void RangeChannel::Progress(double fraction) const { progress::Set(base + float(double(share) * fraction)); }

bool EffectReplaceRange(const ActiveDoc& doc, const EffectRange& range, const RangeRequest& request)
{
    FileMemoClass& memo = *doc.memo;
    RangeCollected got;
    got.range = &range;
    got.leftWorked = EffectLeftWorked(range.WorkChn);
    got.rightWorked = EffectRightWorked(memo, range.WorkChn);
    got.bits = memo.WavFmtBits;
    got.rate = memo.WavFmtFreq;

    // Insert and Remove use none of the range's old samples, so nothing is read for them.
    const bool reads = request.write != RangeWrite::Insert && request.write != RangeWrite::Remove;
    const bool together = reads && !request.collectPerChannel;
    List c1, c2;
    const auto collect = [&] {
        memo.WaveCollectData(range.SelFrom, range.SelTo, range.WorkChn, c1, c2);
        got.left = got.leftWorked ? c1.get() : nullptr;
        got.right = got.rightWorked ? c2.get() : nullptr;
    };
    // Collecting first lets the estimate count the lists really read; otherwise reading waits
    // until the disk check and the question have passed, so a refusal costs no reading.
    if (request.collectFirst && together)
        collect();
    if (request.diskEstimate && !DiskSpaceCheck(request.diskEstimate(got), memo.Store()))
        return false;
    if (request.ask && !request.ask())
        return false;
    if (!request.collectFirst && together)
        collect();

    if (!request.ownBar)
        progress::Show(request.progressColor);
    // One channel's range alone, read when its pass comes.
    const auto collectOne = [&](int32_t channel) {
        List l, r;
        memo.WaveCollectData(range.SelFrom, range.SelTo, channel, l, r);
        return channel == 1 ? std::move(l) : std::move(r);
    };
    List made;
    const BlockCarrBuffClass* second = request.second;
    float base = 0;
    if (request.prepare) {
        // The prepared list takes the place of request.second and must live until the works have
        // run, since the channels hold only a raw pointer to it.
        made = request.prepare(got, request.prepareShare);
        second = made.get();
        base = request.prepareShare;
    }
    // With 0.2 for preparing and 0.1 for finishing, 0.7 is left; two channels get 0.35 each,
    // starting at 0.2 and 0.55.
    const float rest = 1.0f - base - request.finishShare;
    RangeResults results;
    if (request.jointEngine) {
        BarTo(base);
        request.jointEngine(got, rest, results);
    } else if (request.engine || request.plan) {
        const float share = got.leftWorked && got.rightWorked ? rest / 2 : rest;
        const auto channelIn = [&](int32_t channel, const BlockCarrBuffClass* source, const BlockCarrBuffClass* other,
                                   float at) {
            RangeChannel in;
            in.channel = channel;
            in.source = source;
            in.other = other;
            // A prepared list serves both channels; secondRight counts only when nothing was
            // prepared.
            in.second = channel == 2 && request.secondRight && !made ? request.secondRight : second;
            in.bits = got.bits;
            in.rate = got.rate;
            in.base = at;
            in.share = share;
            return in;
        };
        const auto workFor = [&](const RangeChannel& in) -> RangeChannelWork {
            // A plan is called here, on the calling thread, before any work starts; only the work
            // it returns may run beside the other channel's.
            if (request.plan)
                return request.plan(in);
            return [&engine = request.engine, in] { return engine(in); };
        };
        // Each channel read under the bar already shown, one after the other,
        // before any engine runs.
        List ownLeft, ownRight;
        // These lists outlive the works below, which hold raw pointers into them.
        if (reads && request.collectPerChannel) {
            ownLeft = got.leftWorked ? collectOne(1) : nullptr;
            ownRight = got.rightWorked ? collectOne(2) : nullptr;
        }
        std::vector<RangeLaneWork> works;
        const auto add = [&](int32_t channel, const BlockCarrBuffClass* source, const BlockCarrBuffClass* other,
                             List& into) {
            if (reads && request.collectPerChannel) {
                source = channel == 1 ? ownLeft.get() : ownRight.get();
                other = nullptr;
            }
            RangeChannelWork work = workFor(channelIn(channel, source, other, base));
            // Each work writes to a result of its own, so two running at once don't share a
            // target. The start is stored before base moves on to the next channel.
            works.push_back({base, share, [&into, work = std::move(work)] { into = work(); }});
            base += share;
        };
        if (got.leftWorked)
            add(1, got.left, got.right, results.left);
        if (got.rightWorked)
            add(2, got.right, got.left, results.right);
        // A command with bars of its own keeps the channels one after the other.
        if (request.ownBar)
            OneAfterAnother(works);
        else
            RangeRunAtOnce(works);
    } else if (reads) {
        // With no engine the samples read become the results unchanged, for finish or the write
        // step to use.
        if (request.collectPerChannel) {
            c1 = got.leftWorked ? collectOne(1) : nullptr;
            c2 = got.rightWorked ? collectOne(2) : nullptr;
        }
        if (got.leftWorked)
            results.left = std::move(c1);
        if (got.rightWorked)
            results.right = std::move(c2);
    }
    // The sources' blocks are shared with the document: let them go before the
    // replacement so it need not keep them apart.
    made.reset();
    c1.reset();
    c2.reset();
    // Cleared with the lists they pointed into, so nothing captured from here on can follow a
    // dangling pointer.
    got.left = got.right = nullptr;
    if (request.finish) {
        if (request.finishShare > 0 && !request.ownBar)
            BarTo(1.0f - request.finishShare);
        request.finish(doc, range, results);
    }

    // The results are the pipeline's alone: the document takes their blocks.
    constexpr FileMemoClass::Lists Taken = FileMemoClass::Lists::Taken;
    // A writer of the request's own takes precedence over the write mode.
    if (request.writeWith) {
        request.writeWith(memo, results);
    } else if (request.write == RangeWrite::Remove) {
        memo.WaveDataDelete(range.SelFrom, range.WorkChn, range.Length(), request.undoName, true);
    } else if (request.write == RangeWrite::Insert) {
        memo.WaveDataInsert(range.SelFrom, range.WorkChn, results.left.get(), results.right.get(), request.undoName,
                            true, Taken);
    } else if (request.write == RangeWrite::Instead) {
        // Deleting and then inserting at the same start lets the result differ in length: 100
        // samples replaced by 150 lengthen the channel by 50. Both calls carry the same undo name,
        // and only the closing insert passes true.
        memo.WaveDataDelete(range.SelFrom, range.WorkChn, range.Length(), request.undoName, false);
        memo.WaveDataInsert(range.SelFrom, range.WorkChn, results.left.get(), results.right.get(), request.undoName,
                            true, Taken);
    } else {
        memo.WaveDataReplace(range.SelFrom, range.WorkChn, results.left.get(), results.right.get(),
                             request.undoName, true, Taken);
    }
    RedrawDocument(doc.slot);
    if (request.hideBar)
        progress::Hide();
    return true;
}

// Adapts a plain engine, which sees only its source and share, to the full request. The engine is
// captured by reference, which holds because the works finish before this call returns. Without a
// byte rate above 0 no disk check is made.
bool EffectReplaceRange(const ActiveDoc& doc, const EffectRange& range, const EffectReplaceOptions& options,
                        const EffectChannelEngine& engine)
{
    RangeRequest request;
    request.undoName = options.undoName;
    request.progressColor = options.progressColor;
    request.collectFirst = true;
    if (options.diskBytesPerSample > 0)
        request.diskEstimate = [bytes = options.diskBytesPerSample](const RangeCollected& got) {
            return bytes * got.Samples();
        };
    request.engine = [&engine](const RangeChannel& in) { return engine(*in.source, in.share); };
    return EffectReplaceRange(doc, range, request);
}

bool EffectCommandRun(const QString& errorTitle, int flags, const std::function<bool(CommandScope&)>& body)
{
    // Declared before the command scope so that it is destroyed after it: progress calls made
    // while the scope closes still reach the throttled view.
    ThrottledProgress throttle;
    CommandScope cmd(errorTitle, flags);
    if (!cmd.HasDocument())
        return false;
    return cmd.Run([&] { return body(cmd); });
}
