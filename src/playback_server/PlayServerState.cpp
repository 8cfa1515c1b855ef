/*
 * Holds the position arithmetic the players share. StartFrameAtPlayPos turns PlayPos into a read
 * position, which counts along the direction of play, and SetPlayPosFromFrames goes back from
 * frames played to PlayPos. The remaining code limits the play frequency, closes the store's read
 * handles and logs device errors.
 */
#include "playback_server/PlayServerState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

PlayServerState::PlayServerState()
    : PlayListL(std::make_unique<BlockCarrBuffClass>(Store))
    , PlayListR(std::make_unique<BlockCarrBuffClass>(Store))
{
}

int32_t PlayServerState::PlayFreqFor(double tempo) const
{
    const int32_t highest = std::max(PlayFreqHighest, FmtFriq);
    // Written this way round so that NaN gives the lowest frequency too.
    if (!(tempo > 0))
        return PlayFreqLowest;
    // A rate of 11025 at tempo 0.5 is 5512.5 and rounds to 5512.
    const double f = std::nearbyint(double(FmtFriq) * tempo); // the default mode: half to even
    if (!(f >= PlayFreqLowest))
        return PlayFreqLowest;
    if (f > highest)
        return highest;
    return int32_t(f);
}

void PlayServerState::StartFrameAtPlayPos(bool uTurn)
{
    if (uTurn)
        PlayDir = PlayDir == -1 ? 1 : -1;
    // In a wave of 1000 frames, a turn at 300 while going forward gives 1000 - 300 + 1 = 701.
    int64_t start = PlayDir == 1 ? int64_t(PlayPos) : int64_t(WaveNos) - PlayPos + 1;
    start = std::min<int64_t>(start, WaveNos);
    start = std::max<int64_t>(start, 1);
    ChunkReadPos = int32_t(start);
}

void PlayServerState::SetPlayPosFromFrames(int64_t framesPlayed)
{
    const int64_t played = int64_t(PlayStartOffset) + framesPlayed;
    // After that turn the offset is 700, so 50 frames later PlayPos is 1000 - 750 + 1 = 251.
    const int64_t pos = PlayDir == -1 ? int64_t(WaveNos) - played + 1 : played;
    PlayPos = int32_t(std::clamp<int64_t>(pos, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

void PlayServerState::CloseReadHandles()
{
    for (int32_t e = 1; e <= Store.OrgFileCount(); ++e)
        Store.OrgFileReadClose(e);
    for (int32_t e = 1; e <= Store.TmpFileCount(); ++e)
        Store.TmpFileReadClose(e);
}

void PlayServerState::SoundDeviceFailed(const QString& why)
{
    // An empty reason is replaced because TellSoundDeviceProblem shows nothing for an empty text.
    SoundDeviceWhy = why.isEmpty() ? QStringLiteral("The sound device could not be opened") : why;
    ServerLog(SoundDeviceWhy);
}

void ServerLog(const QString& text)
{
    std::fprintf(stderr, "sonvera-wave-editor-server: %s\n", qUtf8Printable(text));
    std::fflush(stderr);
}
