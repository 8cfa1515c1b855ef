/*
 * Plays 16-bit sound through SDL in two ways. SoundRing has the audio callback render from a
 * shared PlayRing, while a timer on the owner's thread compares the cursor with the wanted
 * positions and emits the signals. SoundQueue uses no callback: SDL holds the queue, and the
 * position is what was written less what still waits. CreateBuffer() or Open() must succeed first,
 * as writing does nothing without a device. In SoundRing, generation_ tells a running poll() that
 * a signal handler has rewound or released the ring.
 */
#include "platform/SoundOut.h"

#include "platform/PlayRing.h"

#include <SDL.h>

#include <algorithm>
#include <limits>

namespace {

constexpr int PollMs = 5;

// About 20 ms per device buffer: short enough for a responsive cursor.
int DeviceFramesFor(int rate)
{
    // Doubles from 64 up to at least a fiftieth of a second: 44100 / 50 = 882 gives 1024 frames,
    // about 23 ms.
    int n = 64;
    while (n < rate / 50)
        n *= 2;
    return n;
}

// What SDL said about the call that just failed, after our own words.
QString WithSdlError(const QString& what)
{
    const QString sdl = QString::fromUtf8(SDL_GetError());
    return sdl.isEmpty() ? what : what + QStringLiteral(": ") + sdl;
}

SDL_AudioDeviceID OpenDevice(int channels, int rate, SDL_AudioCallback callback, void* user, int* deviceFrames,
                             QString* why)
{
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = Uint8(channels);
    want.samples = Uint16(DeviceFramesFor(rate));
    want.callback = callback;
    want.userdata = user;
    SDL_AudioSpec have{};
    // Clears any older message, so that WithSdlError() cannot report one from an earlier call.
    SDL_ClearError();
    // No changes allowed: SDL converts to whatever the hardware takes.
    const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev == 0) {
        if (why)
            *why = WithSdlError(QStringLiteral("The sound device could not be opened"));
        return 0;
    }
    if (deviceFrames)
        *deviceFrames = have.samples;
    return dev;
}

} // namespace

// ---------------------------------------------------------------- session

SoundOutSession::~SoundOutSession()
{
    if (started_)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SoundOutSession::Start(QString* why)
{
    // SDL counts starts and quits of a subsystem, so several sessions can coexist as long as each
    // one starts once and quits once.
    if (started_)
        return true;
    SDL_ClearError();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (why)
            *why = WithSdlError(QStringLiteral("Sound output could not be started"));
        return false;
    }
    started_ = true;
    return true;
}

bool SoundOutSession::HasOutputDevice(QString* why) const
{
    // -1 means the driver cannot count its devices: its default may still open.
    if (SDL_GetNumAudioDevices(0) != 0)
        return true;
    if (why)
        *why = QStringLiteral("No sound output device was found");
    return false;
}

// ---------------------------------------------------------------- ring

namespace {
// SDL holds the device lock around this.
void RingCallback(void* user, Uint8* stream, int len)
{
    auto* ring = static_cast<PlayRing*>(user);
    // len is in bytes and Render() takes frames: 4096 bytes of stereo are 1024 frames.
    ring->Render(reinterpret_cast<int16_t*>(stream), len / (2 * ring->Channels()));
}
} // namespace

SoundRing::SoundRing(QObject* parent)
    : QObject(parent)
    , play_(std::make_unique<PlayRing>())
{
    poll_.setInterval(PollMs);
    poll_.setTimerType(Qt::PreciseTimer);
    connect(&poll_, &QTimer::timeout, this, &SoundRing::poll);
}

// Closes the device before play_ is freed, because the callback holds a bare pointer to it.
SoundRing::~SoundRing() { ReleaseBuffer(); }

void SoundRing::lock() const { SDL_LockAudioDevice(device_); }
void SoundRing::unlock() const { SDL_UnlockAudioDevice(device_); }

bool SoundRing::CreateBuffer(int channels, int rate, int64_t ringFrames, QString* why)
{
    if (channels < 1 || channels > 2 || rate < 1 || ringFrames < 1) {
        if (why)
            *why = QStringLiteral("The sound buffer format is not supported");
        return false;
    }
    if (!session_.Start(why))
        return false;
    if (device_ && (channels != channels_ || rate != rate_))
        ReleaseBuffer();
    if (!device_) {
        // The callback reads the channel count from the ring, so it is set before the device
        // opens. No lock is needed while there is no device.
        play_->SetPlaying(false);
        play_->Reset(channels, 0);
        device_ = OpenDevice(channels, rate, &RingCallback, play_.get(), &deviceFrames_, why);
        if (!device_)
            return false;
        channels_ = channels;
        rate_ = rate;
        // The device runs from here until it is closed; Play() and Stop() switch the ring's own
        // playing flag instead.
        SDL_PauseAudioDevice(device_, 0);
    }
    Stop();
    lock();
    // A kept device may be calling back right now, so the ring is replaced under the lock.
    play_->Reset(channels, ringFrames);
    unlock();
    Rewind();
    SetFrequency(rate);
    return true;
}

void SoundRing::ReleaseBuffer()
{
    poll_.stop();
    playingOwner_ = false;
    if (device_)
        SDL_CloseAudioDevice(device_);
    device_ = 0;
    channels_ = rate_ = 0;
    // Needs no lock, as closing the device has ended the callbacks.
    play_->Clear();
    ++generation_;
}

int64_t SoundRing::RingFrames() const { return play_->RingFrames(); }

void SoundRing::SetNotificationPositions(std::vector<int64_t> positions)
{
    positions_ = std::move(positions);
    // Counts restart at 0, so positions the cursor has already passed are signalled by the next
    // poll.
    reached_.assign(positions_.size(), 0);
}

void SoundRing::Rewind()
{
    if (device_)
        lock();
    play_->Rewind();
    if (device_)
        unlock();
    reached_.assign(positions_.size(), 0);
    endSignalled_ = false;
    ++generation_;
}

int64_t SoundRing::Write(int64_t offsetFrames, const int16_t* samples, int64_t frames)
{
    if (!device_)
        return 0;
    lock();
    const int64_t at = play_->Write(offsetFrames, samples, frames);
    unlock();
    return at;
}

void SoundRing::SetDataEnd(int64_t frame) { play_->SetDataEnd(frame); }

void SoundRing::SetFrequency(int hz)
{
    // Without a buffer the call is ignored, so a frequency has to be set after CreateBuffer(),
    // which itself sets it back to rate.
    if (rate_ <= 0 || hz <= 0)
        return;
    play_->SetStep(TempoResampler::StepFor(hz, rate_));
}

void SoundRing::Play()
{
    if (!device_)
        return;
    play_->SetPlaying(true);
    playingOwner_ = true;
    // Playing again after the end tells the end again.
    endSignalled_ = false;
    poll_.start();
}

void SoundRing::Stop()
{
    if (device_) {
        // Under the lock: no callback is half-way through when this returns.
        lock();
        play_->SetPlaying(false);
        unlock();
    }
    playingOwner_ = false;
    poll_.stop();
}

int64_t SoundRing::FramesPlayed() const { return play_->Cursor(); }

int SoundRing::LatencyMs() const
{
    if (rate_ <= 0)
        return 1;
    // Rounds up: 1024 frames at 44100 Hz are 23.2 ms and give 24. The 64-bit product avoids
    // overflow.
    return std::max(1, int((int64_t(deviceFrames_) * 1000 + rate_ - 1) / rate_));
}

void SoundRing::poll()
{
    const int64_t r = play_->RingFrames();
    if (!device_ || r == 0)
        return;
    const int64_t c = FramesPlayed();
    struct Reached {
        int64_t at;
        int index;
    };
    std::vector<Reached> due;
    for (size_t i = 0; i < positions_.size(); ++i) {
        const int64_t p = positions_[i];
        if (c < p)
            continue;
        // Number of times the cursor has reached p since the rewind. With r = 1000, p = 250 and c
        // = 2300 it is 2050 / 1000 + 1 = 3, for frames 250, 1250 and 2250; if one was already
        // signalled, the other two are now due, so a late timer loses none.
        const int64_t passes = (c - p) / r + 1;
        for (int64_t k = reached_[i]; k < passes; ++k)
            due.push_back({p + k * r, int(i)});
        reached_[i] = passes;
    }
    // The list was built position by position; sorting by frame puts the signals in playing order,
    // and equal frames keep their index order.
    std::stable_sort(due.begin(), due.end(), [](const Reached& a, const Reached& b) { return a.at < b.at; });
    const uint64_t gen = generation_;
    for (const Reached& d : due) {
        emit PositionNotify(d.index);
        // A handler may rewind, release or stop the ring; the notifications left over then belong
        // to the old run and are dropped.
        if (gen != generation_ || !playingOwner_)
            return;
    }
    if (!endSignalled_ && c >= play_->DataEnd()) {
        // Set before the signal, so that a handler calling Play() can clear it again and have the
        // next end reported.
        endSignalled_ = true;
        emit DataEndReached();
    }
}

// ---------------------------------------------------------------- queue

SoundQueue::~SoundQueue() { Close(); }

bool SoundQueue::Open(int channels, int rate, QString* why)
{
    if (channels < 1 || channels > 2 || rate < 1) {
        if (why)
            *why = QStringLiteral("The sound device format is not supported");
        return false;
    }
    if (!session_.Start(why))
        return false;
    if (device_ && channels == channels_ && rate == rate_) {
        Reset();
        return true;
    }
    Close();
    // A null callback puts the device in SDL's queue mode, which SDL_QueueAudio() in Write()
    // depends on.
    device_ = OpenDevice(channels, rate, nullptr, nullptr, nullptr, why);
    if (!device_)
        return false;
    channels_ = channels;
    rate_ = rate;
    written_ = 0;
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SoundQueue::Close()
{
    if (device_)
        SDL_CloseAudioDevice(device_);
    device_ = 0;
    channels_ = rate_ = 0;
    written_ = 0;
}

bool SoundQueue::Write(const int16_t* samples, int64_t frames)
{
    if (!device_ || frames < 0)
        return false;
    const int64_t bytes = frames * channels_ * int64_t(sizeof(int16_t));
    // SDL takes a 32-bit byte count, so a larger block is refused whole. written_ grows only after
    // SDL has accepted the data, which keeps Position() right after a failure.
    if (bytes > std::numeric_limits<Uint32>::max() || SDL_QueueAudio(device_, samples, Uint32(bytes)) != 0)
        return false;
    written_ += frames;
    return true;
}

int64_t SoundQueue::Position() const
{
    if (!device_)
        return 0;
    // SDL reports bytes still queued: with 4800 stereo frames written and 4800 bytes waiting, 1200
    // frames remain and the position is 3600.
    return written_ - int64_t(SDL_GetQueuedAudioSize(device_)) / (channels_ * int64_t(sizeof(int16_t)));
}

void SoundQueue::Pause()
{
    if (device_)
        SDL_PauseAudioDevice(device_, 1);
}

void SoundQueue::Restart()
{
    if (device_)
        SDL_PauseAudioDevice(device_, 0);
}

void SoundQueue::Reset()
{
    if (!device_)
        return;
    SDL_ClearQueuedAudio(device_);
    // Must go with clearing the queue; otherwise Position() would count the dropped frames as
    // taken.
    written_ = 0;
    SDL_PauseAudioDevice(device_, 0);
}
