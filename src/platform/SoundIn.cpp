/*
 * Captures sound through SDL and passes it from the audio callback to the owner's thread in
 * chunks. push() fills a slot and advances written_, TakeChunk() empties one and advances read_,
 * so while the device runs the two sides share the slots without a lock. A wake-up crosses threads
 * as the queued signal woken and comes out as ChunksReady. One wake-up may stand for several
 * chunks, so the owner should call TakeChunk() until it returns false.
 */
#include "platform/SoundIn.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
QString SdlError()
{
    return QString::fromUtf8(SDL_GetError());
}
} // namespace

SoundIn::SoundIn(QObject* parent, double fifoSeconds)
    : QObject(parent), fifoSeconds_(fifoSeconds)
{
    connect(this, &SoundIn::woken, this, [this] {
        // Cleared before the owner drains: a chunk that arrives during the drain then posts a new
        // wake-up instead of being left waiting.
        wakePending_.store(false, std::memory_order_release);
        emit ChunksReady();
    }, Qt::QueuedConnection);
}

SoundIn::~SoundIn()
{
    Close();
    if (inited_)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SoundIn::Init(QString* why)
{
    if (inited_)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (why)
            *why = QStringLiteral("Sound capture could not be started: ") + SdlError();
        return false;
    }
    inited_ = true;
    return true;
}

QStringList SoundIn::Devices(QString* why)
{
    QStringList names;
    if (!Init(why))
        return names;
    // A negative count, SDL's answer when it cannot tell, skips the loop and ends as no device
    // found.
    const int n = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < n; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 1);
        names << QString::fromUtf8(name ? name : "");
    }
    if (names.isEmpty() && why)
        *why = QStringLiteral("No audio device found");
    return names;
}

bool SoundIn::Open(const QString& device, int bits, int rate, int channels, QString* why)
{
    Close();
    if ((bits != 8 && bits != 16) || (channels != 1 && channels != 2) || rate < 10 || rate > 384000) {
        if (why)
            *why = QStringLiteral("Unsupported capture format");
        return false;
    }
    if (!Init(why))
        return false;
    bits_ = bits;
    channels_ = channels;
    rate_ = rate;
    // The lower limit of 10 on rate keeps this at one frame or more; 44100 gives 4410.
    chunkFrames_ = int(std::nearbyint(rate / 10.0));

    // The default 10.5 s gives 105 slots. They are allocated at full size here, so the callback
    // need not allocate; at 44100 Hz, 16-bit stereo, a slot is 4410 * 4 = 17640 bytes.
    const int64_t chunks = std::max<int64_t>(2, int64_t(std::ceil(fifoSeconds_ * 10.0)));
    slots_.assign(size_t(chunks), std::vector<uint8_t>(size_t(chunkFrames_) * size_t(FrameBytes())));
    slotLen_.assign(size_t(chunks), 0);
    written_.store(0);
    read_.store(0);
    overflow_.store(false);
    wakePending_.store(false);
    highWater_.store(0);

    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = bits == 8 ? AUDIO_U8 : AUDIO_S16SYS;
    want.channels = Uint8(channels);
    want.samples = Uint16(std::min(chunkFrames_, 65535));
    want.callback = &SoundIn::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    const QByteArray name = device.toUtf8();
    // The final 0 allows no format changes, so SDL converts and the callback's data matches bits_,
    // rate_ and channels_.
    device_ = SDL_OpenAudioDevice(device.isEmpty() ? nullptr : name.constData(), 1, &want, &have, 0);
    if (device_ == 0) {
        if (why)
            *why = SdlError();
        return false;
    }
    return true;
}

void SoundIn::Start()
{
    if (device_ != 0)
        SDL_PauseAudioDevice(device_, 0);
}

void SoundIn::Stop()
{
    if (device_ != 0)
        SDL_PauseAudioDevice(device_, 1);
}

void SoundIn::Close()
{
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    // The device is closed by now, so moving the reader's counter cannot race with push(); unread
    // chunks are dropped.
    read_.store(written_.load());
}

void SoundIn::callback(void* self, uint8_t* stream, int len)
{
    static_cast<SoundIn*>(self)->push(stream, len);
}

void SoundIn::push(const uint8_t* data, int len)
{
    const int frameBytes = FrameBytes();
    const int maxLen = int(slots_[0].size());
    // SDL hands over one buffer of the opened size; anything else is still cut
    // into whole frames so a channel never shifts.
    while (len > 0) {
        const int take = std::min(len, maxLen) / frameBytes * frameBytes;
        if (take <= 0)
            return;
        const uint64_t w = written_.load(std::memory_order_relaxed);
        // Pairs with the release in TakeChunk(): a slot counted as free has been fully copied out.
        const uint64_t r = read_.load(std::memory_order_acquire);
        // The counters run on without wrapping at the slot count, so their difference is the
        // number waiting: with 105 slots, 205 written and 100 read is full. The flag also refuses
        // chunks when room returns, so no gap goes unnoticed.
        if (overflow_.load(std::memory_order_relaxed) || w - r >= slots_.size()) {
            overflow_.store(true, std::memory_order_release);
            wake();
            return;
        }
        const size_t slot = size_t(w % slots_.size());
        std::memcpy(slots_[slot].data(), data, size_t(take));
        slotLen_[slot] = take;
        // Published after the data and length are stored, so a reader that sees the new count sees
        // the whole chunk.
        written_.store(w + 1, std::memory_order_release);
        const int64_t waiting = int64_t(w + 1 - r);
        if (waiting > highWater_.load(std::memory_order_relaxed))
            highWater_.store(waiting, std::memory_order_relaxed);
        data += take;
        len -= take;
    }
    wake();
}

// A signal queued to a connection made on the owner's thread, rather than a functor
// made here on SDL's: what crosses is only Qt's own event, so no object of ours is
// handed over behind a lock the thread sanitizer cannot see.
void SoundIn::wake()
{
    // Just the first caller since the last delivery emits, so a slow owner does not pile up
    // events.
    if (!wakePending_.exchange(true, std::memory_order_acq_rel))
        emit woken(QPrivateSignal());
}

bool SoundIn::TakeChunk(std::vector<uint8_t>& chunk)
{
    const uint64_t r = read_.load(std::memory_order_relaxed);
    if (r == written_.load(std::memory_order_acquire))
        return false;
    const size_t slot = size_t(r % slots_.size());
    chunk.assign(slots_[slot].begin(), slots_[slot].begin() + slotLen_[slot]);
    // Advanced after the copy, since push() may overwrite the slot from this point on.
    read_.store(r + 1, std::memory_order_release);
    return true;
}
