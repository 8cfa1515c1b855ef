#pragma once
// Playing a run of 16-bit frames at a speed other than the device's rate: the
// reader keeps a 32.32 fixed-point frame position that advances by a step per
// device frame, and each device frame blends the two source frames around the
// position linearly. The device keeps the source's own rate; only the step
// changes, so a new speed takes effect at the next frame without a new device.

#include <cstdint>

class TempoResampler {
public:
    static constexpr int FracBits = 32;
    static constexpr uint64_t FracOne = uint64_t(1) << FracBits;

    // The step that plays hz source frames per second on a device at rate frames
    // per second, truncated to the fixed point.
    static uint64_t StepFor(int hz, int rate) { return (uint64_t(hz) << FracBits) / uint64_t(rate); }

    // The sample frac / FracOne of the way from a to b, rounded half up.
    static int16_t Blend(int16_t a, int16_t b, uint64_t frac)
    {
        const int64_t d = int64_t(b) - a;
        return int16_t(a + ((d * int64_t(frac) + int64_t(FracOne / 2)) >> FracBits));
    }

    // The source: frame i of the run is at frames + (i % ringFrames) * channels.
    struct Source {
        const int16_t* frames = nullptr;
        int64_t ringFrames = 0;
        int channels = 0;
        int64_t readable = 0; // frames of the run before this may be read
        int64_t end = 0;      // the run stops here; the frame before it is not blended onward
    };

    // Writes up to count interleaved frames to out, advancing by step per frame.
    // Stops early, leaving the position on the frame it could not play, at the end
    // or where a frame it needs is not readable yet. Returns the frames written.
    int64_t Render(const Source& src, uint64_t step, int16_t* out, int64_t count);

    uint64_t Position() const { return pos_; }
    int64_t Frame() const { return int64_t(pos_ >> FracBits); }
    void Rewind() { pos_ = 0; }

private:
    uint64_t pos_ = 0;
};
