#pragma once
// Everything the playback server's players share: the handed-over wave, where
// play stands, the speed factors and the chunk geometry with its play buffer.
// One record per server process, touched only on the server's thread.

#include "storage/BlockCarrBuffClass.h"
#include "storage/WaveBlockMod.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

// A failure inside a member; its text is what the peer is told.
class PlayError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    explicit PlayError(const QString& text)
        : std::runtime_error(text.toStdString())
    {
    }
};

// Lowest and highest buffer frequency in Hz. The highest is raised to the wave's
// rate when that is higher, so a tempo of 1 always plays.
inline constexpr int32_t PlayFreqLowest = 100;
inline constexpr int32_t PlayFreqHighest = 100000;

struct PlayServerState {
    PlayServerState();

    // The hand-over.
    int32_t FmtBits = 0;
    int32_t FmtChannal = 0;
    int32_t FmtFriq = 0;
    int32_t WaveNos = 0;
    WaveBlockMod Store{StoreMode::Server};
    std::unique_ptr<BlockCarrBuffClass> PlayListL;
    std::unique_ptr<BlockCarrBuffClass> PlayListR;

    // Play.
    int32_t PlayDir = 1;
    int32_t ChunkReadPos = 1;
    int32_t PlayStartOffset = 0;
    int32_t PlayPos = 0;
    int32_t PlayRunState = 0; // 0 stopped, 1 playing, 2 playing with loop, 3 paused
    float PlayTempoFor = 1.0f;
    float PlayTempoRev = 1.0f;
    int32_t PlayFreq = 0;
    bool LoopPlayON = false;
    int64_t MemorySizeToUse = 0;
    QString AppTmpDir;
    bool ConfigAccepted = false;
    // Why the player's last try to open the sound device failed; empty once one opens.
    QString SoundDeviceWhy;

    // Chunk geometry and play buffer.
    int32_t ChunkFrames = 0;
    int32_t RingFrames = 0;
    int32_t ChunkSamples = 0;
    int32_t PlayBufferLen = 0;
    int32_t ChunkBytes = 0;
    int32_t RingBytes = 0;
    std::vector<int16_t> PlayBuffer; // element 0 is PlayBuffer(1)
    int32_t FillFrames = 0;
    int32_t FillBytes = 0;
    bool EndReached = false;
    int32_t EndDelayMs = 0;
    bool StopTimerPaused = false;
    std::vector<int16_t> WorkL, WorkR; // the filler's per-channel reads

    // The tempo of the current direction.
    float Tempo() const { return PlayDir == -1 ? PlayTempoRev : PlayTempoFor; }
    // The buffer frequency for a tempo: the wave's rate times the tempo, rounded
    // half to even, limited to PlayFreqLowest..max(PlayFreqHighest, FmtFriq); a
    // tempo of 0 or less (or not a number) takes the lowest.
    int32_t PlayFreqFor(double tempo) const;
    // The first frame, in play order, of a play from PlayPos (PlayAtPos) or of a
    // U-turn at PlayPos (which first reverses PlayDir), limited to 1..WaveNos.
    void StartFrameAtPlayPos(bool uTurn);
    // PlayPos for frames played since the start at PlayStartOffset.
    void SetPlayPosFromFrames(int64_t framesPlayed);
    // Closes the store's cached read handle of every file, so the editor may change them.
    void CloseReadHandles();
    // Keeps why the sound device could not be opened and writes it to the log.
    void SoundDeviceFailed(const QString& why);
};

// One line on standard error, which the editor keeps as the server's log.
void ServerLog(const QString& text);
