/*
 * Turns a ring of source frames into device frames. The position in pos_ carries over from one
 * Render call to the next, so a run can be played in blocks of differing size and with a step that
 * changes between calls.
 */
#include "platform/TempoResampler.h"

#include <cstddef>

int64_t TempoResampler::Render(const Source& src, uint64_t step, int16_t* out, int64_t count)
{
    const int ch = src.channels;
    const int64_t r = src.ringFrames;
    uint64_t pos = pos_;
    int64_t f = 0;
    for (; f < count; ++f) {
        const int64_t ip = int64_t(pos >> FracBits);
        const uint64_t frac = pos & (FracOne - 1);
        if (ip >= src.end)
            break;
        // A position exactly on a frame, or within the run's last frame, uses that frame alone and
        // so does not wait for a following one to become readable.
        const bool blend = frac != 0 && ip + 1 < src.end;
        // Waiting for the writer: the position stays.
        if (ip >= src.readable || (blend && ip + 1 >= src.readable))
            break;
        const int16_t* a = src.frames + size_t((ip % r) * ch);
        const int16_t* b = blend ? src.frames + size_t(((ip + 1) % r) * ch) : a;
        for (int c = 0; c < ch; ++c)
            out[f * ch + c] = Blend(a[c], b[c], frac);
        pos += step;
    }
    pos_ = pos;
    return f;
}
