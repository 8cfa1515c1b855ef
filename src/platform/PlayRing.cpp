/*
 * Write copies samples in and turns the ring offset into a frame count across passes, raising
 * validUpTo_ when the region joins what is already written. Render passes that bound, the end and
 * the step to reader_, publishes the new cursor and fills the rest with silence. Reset leaves the
 * counters alone, so a new stream needs Rewind as well.
 */
#include "platform/PlayRing.h"

#include <algorithm>
#include <cstring>

void PlayRing::Reset(int channels, int64_t ringFrames)
{
    channels_ = channels;
    ring_.assign(size_t(ringFrames * channels), 0);
    ringFrames_ = ringFrames;
}

void PlayRing::Clear()
{
    playing_ = false;
    ringFrames_ = 0;
    ring_.clear();
}

void PlayRing::Rewind()
{
    reader_.Rewind();
    cursor_ = 0;
    validUpTo_ = 0;
    endFrame_ = NoEnd;
}

int64_t PlayRing::Write(int64_t offsetFrames, const int16_t* samples, int64_t frames)
{
    const int64_t r = ringFrames_;
    if (r == 0 || offsetFrames < 0 || frames < 0 || offsetFrames + frames > r)
        return 0;
    const int64_t cursor = reader_.Frame();
    int64_t at = offsetFrames;
    // Rounds up to whole passes: cursor 250, ring 100, offset 30 adds 300, giving 330.
    if (at < cursor)
        at += (cursor - at + r - 1) / r * r;
    if (frames > 0)
        std::memcpy(ring_.data() + offsetFrames * channels_, samples, size_t(frames * channels_) * sizeof(int16_t));
    const int64_t valid = validUpTo_.load(std::memory_order_relaxed);
    // A region starting beyond the bound would leave a gap, so the bound stays.
    if (at <= valid)
        validUpTo_.store(std::max(valid, at + frames), std::memory_order_release);
    return at;
}

void PlayRing::Render(int16_t* out, int64_t frames)
{
    const int ch = channels_;
    int64_t f = 0;
    if (playing_.load(std::memory_order_acquire) && ringFrames_ > 0) {
        const int64_t valid = validUpTo_.load(std::memory_order_acquire);
        const int64_t end = endFrame_.load(std::memory_order_acquire);
        const uint64_t step = step_.load(std::memory_order_relaxed);
        f = reader_.Render({ring_.data(), ringFrames_, ch, valid, end}, step, out, frames);
        cursor_.store(std::min(reader_.Frame(), end), std::memory_order_release);
    }
    if (f < frames)
        std::memset(out + f * ch, 0, size_t((frames - f) * ch) * sizeof(int16_t));
}
