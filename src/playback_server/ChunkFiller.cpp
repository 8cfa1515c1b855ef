/*
 * Fills a two-half ring of 16-bit samples from the play lists, one half per call. ChunkGeometrySet
 * must run first, because FillPlayChunk refuses to fill unless the buffers match the stored
 * geometry. ChunkReadPos counts frames in play order from 1, so it rises in both directions.
 */
#include "playback_server/ChunkFiller.h"

#include <algorithm>
#include <cmath>

void ChunkGeometrySet(PlayServerState& s)
{
    // At 44100 Hz stereo a half is 176400 frames, 352800 samples or 705600 bytes; the ring is
    // twice that.
    s.ChunkFrames = s.FmtFriq * 4;
    s.RingFrames = s.ChunkFrames * 2;
    s.ChunkSamples = s.ChunkFrames * s.FmtChannal;
    s.PlayBufferLen = s.ChunkSamples * 2;
    s.ChunkBytes = s.ChunkSamples * 2;
    s.RingBytes = s.ChunkBytes * 2;
    s.PlayBuffer.assign(size_t(std::max(s.PlayBufferLen, 0)), 0);
    s.WorkL.assign(size_t(std::max(s.ChunkFrames, 0)), 0);
    s.WorkR.assign(size_t(std::max(s.ChunkFrames, 0)), 0);
}

bool FillPlayChunk(PlayServerState& s, int half)
{
    const bool ready = s.ChunkFrames > 0 && s.PlayBuffer.size() == size_t(s.PlayBufferLen)
                    && s.WorkL.size() == size_t(s.ChunkFrames) && (half == 1 || half == 2);
    if (ready) {
        const size_t base = half == 1 ? 0 : size_t(s.ChunkSamples);
        std::fill_n(s.PlayBuffer.begin() + ptrdiff_t(base), s.ChunkSamples, int16_t(0));
    }

    int64_t n = s.ChunkFrames;
    s.EndDelayMs = 0;
    if (int64_t(s.ChunkReadPos) + s.ChunkFrames - 1 > s.WaveNos) {
        // With 23600 frames left at 44100 Hz, EndDelayMs becomes 536. A wave that ends exactly
        // with the chunk leaves it 0, and the next call returns false with 1.
        n = int64_t(s.WaveNos) - s.ChunkReadPos + 1;
        if (n >= 1 && s.FmtFriq > 0)
            s.EndDelayMs = int32_t(std::nearbyint(double(n) * 1000.0 / s.FmtFriq + 1.0));
    }
    s.FillFrames = int32_t(std::max<int64_t>(n, 0));
    if (n < 1 || !ready) {
        s.FillFrames = 0;
        s.EndDelayMs = 1;
        s.FillBytes = 0;
        return false;
    }

    // The same n frames of the wave in wave order, whichever way they play.
    const int32_t from = s.PlayDir == -1 ? int32_t(int64_t(s.WaveNos) - s.ChunkReadPos - n + 2) : s.ChunkReadPos;
    const int32_t count = int32_t(n);
    const bool stereo = s.FmtChannal == 2;
    std::fill_n(s.WorkL.begin(), count, int16_t(0));
    s.PlayListL->QuickBuffGet(from, s.WorkL.data(), count);
    if (stereo) {
        std::fill_n(s.WorkR.begin(), count, int16_t(0));
        s.PlayListR->QuickBuffGet(from, s.WorkR.data(), count);
    }

    const int scale = s.FmtBits == 8 ? 256 : 1;
    int16_t* out = s.PlayBuffer.data() + (half == 1 ? 0 : s.ChunkSamples);
    const bool reverse = s.PlayDir == -1;
    for (int32_t i = 0; i < count; ++i) {
        // Reverse play mirrors within the chunk: with WaveNos 10, ChunkReadPos 1 and 4 frames,
        // from is 7 and frames 10, 9, 8, 7 go out.
        const int32_t k = reverse ? count - 1 - i : i;
        if (stereo) {
            out[2 * i] = int16_t(s.WorkL[size_t(k)] * scale);
            out[2 * i + 1] = int16_t(s.WorkR[size_t(k)] * scale);
        } else {
            out[i] = int16_t(s.WorkL[size_t(k)] * scale);
        }
    }

    s.FillBytes = count * (stereo ? 4 : 2);
    // Advanced only after the reads, so a throw leaves the position unchanged.
    s.ChunkReadPos += count;
    return true;
}
