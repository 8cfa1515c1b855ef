/*
 * Copies the start of the selection, splits it into bands and sends one band to the playback
 * server. Collect, SplitBands and Play build on each other in that order: Collected gates the
 * split, and Split together with the band lists gates playing. Collect also fills the shared play
 * settings, of which PlayChanMode later decides the sides that are split and played. Exceptions in
 * Collect and SplitBands end there and show in the flags.
 */
#include "effects/equalizer/EqBandPreview.h"

#include "audio_io/PlayControlState.h"
#include "effects/BandEngine.h"
#include "editing/RangeCommand.h"
#include "play_control/PlayControl.h"
#include "platform/WaitCursor.h"
#include "storage/FileMemoClass.h"
#include "storage/Progress.h"

#include <algorithm>

EqBandPreview::EqBandPreview(MotherFrm* main) : main_(main) {}

EqBandPreview::~EqBandPreview()
{
    BandsL.clear();
    BandsR.clear();
    try {
        StopPlay();
    } catch (...) {
        // A lost server must not stop the window from going.
    }
}

void EqBandPreview::StopPlay()
{
    // Nothing can be playing while the driver is off, and the dispatcher would
    // answer a stop with its driver box.
    if (SoundDriverState != 0)
        PlayControl(PlayCmdStop, 0, main_);
}

void EqBandPreview::Collect()
{
    try {
        StopPlay();
        WaitCursor wait;
        if (Collected)
            return;
        const ActiveDoc doc = ActiveDocument();
        if (doc.slot == 0)
            return;
        EffectRange r;
        if (!EffectRangeChoose(doc, 2, QStringLiteral("Band split preview"), r))
            return;
        FileMemoClass& memo = *doc.memo;
        const int32_t rate = memo.WavFmtFreq;
        // The sum is made in 64 bits because it can pass int32_t near the end of a long file. Both
        // ends are inclusive: from sample 1000 at 44100 Hz the last one is 1000 + 88200 - 1 =
        // 89199, a length of 88200.
        r.SelTo = int32_t(std::min<int64_t>(r.SelTo, int64_t(r.SelFrom) + 2 * int64_t(rate) - 1));
        PreviewL.reset();
        PreviewR.reset();
        memo.WaveCollectData(r.SelFrom, r.SelTo, r.WorkChn, PreviewL, PreviewR);
        PlayBits = memo.WavFmtBits;
        PlayRate = rate;
        // Working channel 0 plays with the document's own channel count; a single side plays as
        // mono.
        PlayChannels = r.WorkChn == 0 ? memo.WavFmtChannel : 1;
        PlayChanMode = r.WorkChn;
        PlayStartPos = r.SelFrom;
        PlayEndPos = r.SelTo;
        PlayLength = r.SelTo - r.SelFrom + 1;
        Collected = true;
    } catch (const std::exception&) {
        // A half-read preview is dropped and the flag cleared, so the next Collect starts afresh.
        PreviewL.reset();
        PreviewR.reset();
        Collected = false;
        progress::Hide();
    }
}

void EqBandPreview::SplitBands(int32_t count)
{
    try {
        StopPlay();
        WaitCursor wait;
        // Cleared before the early returns: Split may still be true from an earlier call, and Play
        // then refuses because the lists are empty.
        BandsL.clear();
        BandsR.clear();
        if (!Collected)
            return;
        const ActiveDoc doc = ActiveDocument();
        if (doc.slot == 0)
            return;
        const int32_t rate = doc.memo->WavFmtFreq, bits = doc.memo->WavFmtBits;
        if ((PlayChanMode == 0 || PlayChanMode == 1) && PreviewL)
            BandSplit(*PreviewL, rate, bits, count, BandsL, 0, true);
        if ((PlayChanMode == 0 || PlayChanMode == 2) && PreviewR)
            BandSplit(*PreviewR, rate, bits, count, BandsR, 0, true);
        Split = true;
    } catch (const std::exception&) {
        BandsL.clear();
        BandsR.clear();
        Split = false;
        progress::Hide();
    }
}

namespace {

// A copy of a band's list whose every block the server can read.
std::unique_ptr<BlockCarrBuffClass> PlayableCopy(BlockCarrBuffClass& band)
{
    // Blocks not yet readable by the server are written out before the copy takes over the block
    // list; silent ones are skipped.
    WaveBlockMod& store = band.Store();
    for (int32_t b : band.BuffBlocksGet())
        if (store.Block(b).Type != BlkSilence)
            store.BlockWriteToFile(b);
    auto copy = std::make_unique<BlockCarrBuffClass>(store);
    copy->BuffBlocksPutFresh(band.BuffBlocksGetCopy());
    return copy;
}

} // namespace

bool EqBandPreview::Play(int32_t band)
{
    const size_t i = size_t(band - 1);
    const bool left = PlayChanMode == 0 || PlayChanMode == 1;
    const bool right = PlayChanMode == 0 || PlayChanMode == 2;
    if (!Split || band < 1 || (left && i >= BandsL.size()) || (right && i >= BandsR.size()))
        return false;
    // Both go, or a right side left from stereo playing would remain beside a single-sided band.
    PlayBuffL.reset();
    PlayBuffR.reset();
    if (PlayChanMode == 0) {
        PlayBuffL = PlayableCopy(*BandsL[i]);
        PlayBuffR = PlayableCopy(*BandsR[i]);
    } else {
        // A single side goes into the left buffer even when it is the right channel, in keeping
        // with PlayChannels being 1.
        PlayBuffL = PlayableCopy(left ? *BandsL[i] : *BandsR[i]);
    }
    LastPlayedBand = band;
    PlayControl(PlayCmdResend, 0, main_);
    return true;
}
