#pragma once
// The looping buffer between a player's owner, which writes regions of the ring,
// and the sound callback, which plays it through a TempoResampler. Frames are
// counted since the last rewind, across passes of the ring: the callback never
// plays a frame that has not been written for the pass it is on (it waits in
// silence instead, its cursor staying), and it plays only silence from the data
// end on.
//
// Reset, Clear, Rewind, Write and Render must not overlap: the owner calls the
// first four under the device lock, and SDL holds that lock around the callback.
// The rest may be called at any time from the owner's thread.

#include "platform/TempoResampler.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <vector>

class PlayRing {
public:
    static constexpr int64_t NoEnd = std::numeric_limits<int64_t>::max();

    // A silent ring of ringFrames frames of channels 16-bit samples. Cursor and
    // written region are left as they are (the owner rewinds).
    void Reset(int channels, int64_t ringFrames);
    // No ring and not playing; only silence plays.
    void Clear();
    int Channels() const { return channels_; }
    int64_t RingFrames() const { return ringFrames_; }

    // Cursor to 0, nothing written, no end.
    void Rewind();
    // Copies frames into the ring at offsetFrames, for the first pass of that region
    // that has not begun; returns the frame (counted since Rewind) where they begin,
    // or 0 when the region does not lie inside the ring.
    int64_t Write(int64_t offsetFrames, const int16_t* samples, int64_t frames);

    void SetDataEnd(int64_t frame) { endFrame_.store(frame < 0 ? 0 : frame, std::memory_order_release); }
    int64_t DataEnd() const { return endFrame_.load(std::memory_order_acquire); }
    // Ring frames per device frame, as TempoResampler::StepFor gives it.
    void SetStep(uint64_t step) { step_.store(step, std::memory_order_relaxed); }
    void SetPlaying(bool playing) { playing_.store(playing, std::memory_order_release); }
    // Ring frames consumed since Rewind, never past the data end.
    int64_t Cursor() const { return cursor_.load(std::memory_order_acquire); }

    // The callback: fills frames interleaved device frames at out.
    void Render(int16_t* out, int64_t frames);

private:
    int channels_ = 0;
    int64_t ringFrames_ = 0;
    std::vector<int16_t> ring_;
    TempoResampler reader_;
    std::atomic<bool> playing_{false};
    std::atomic<uint64_t> step_{TempoResampler::FracOne};
    std::atomic<int64_t> cursor_{0};
    std::atomic<int64_t> validUpTo_{0}; // frames before this have been written for their pass
    std::atomic<int64_t> endFrame_{NoEnd};
};
