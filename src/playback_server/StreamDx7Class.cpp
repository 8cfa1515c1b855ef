/*
 * Plays the wave through one looping ring: PutONDx7Ds opens the device, CreateSoundBuffer sizes
 * the ring for the wave's format, and play can then be started, paused, turned round or stopped. A
 * start fills half 1; after that the ring's position signals pass through two event objects to
 * Refill, which gets the next chunk and copies it in. A short chunk marks where the data ends, and
 * reaching that mark arms the stop timer, whose tick loops or finishes. Direction, read position
 * and run state live in the shared PlayServerState, so the steps that write it must keep their
 * order.
 */
#include "playback_server/StreamDx7Class.h"

#include "playback_server/ChunkFiller.h"

StreamDx7Class::StreamDx7Class(PlayServerState& state, TimerFrm& timers, QObject* parent)
    : QObject(parent)
    , s_(state)
    , StopPlayTimer(timers.Timer0)
{
    connect(&ring_, &SoundRing::PositionNotify, this, [this](int index) {
        if (index == 0)
            DxEventFrm0.DXCallback(0);
        else
            DxEventFrm1.DXCallback(1);
    });
    // Half 2 depends on the signal for position 0, because a start fills half 1 alone.
    connect(&DxEventFrm0, &DxEventFrm::DxEventForward, this, [this] { Refill(2); });
    connect(&DxEventFrm1, &DxEventFrm::DxEventForward, this, [this] { Refill(1); });
    connect(&ring_, &SoundRing::DataEndReached, this, &StreamDx7Class::DataEnd);
    connect(&StopPlayTimer, &FormTimer::Timer, this, &StreamDx7Class::StopPlayTimerTick);
    s_.SoundDeviceWhy.clear();
}

StreamDx7Class::~StreamDx7Class()
{
    // After a failed open released_ is already true, so "Stopped" is not raised a second time
    // here.
    if (!released_)
        DirectSoundRelease();
}

bool StreamDx7Class::PutONDx7Ds(int /*MFrmHwnd: the device is the user's default output*/)
{
    QString why;
    const bool forcedOff = qgetenv("SONVERA_PLAYER").toLower() == "waveout";
    // When the variable forces the other player, the short circuit leaves the device unopened and
    // why empty, so nothing is logged.
    if (forcedOff || !ring_.Start(&why)) {
        if (!forcedOff)
            ServerLog(why + QStringLiteral("; trying the queue player"));
        DirectSoundRelease();
        return false;
    }
    released_ = false;
    return true;
}

void StreamDx7Class::RequireBuffer() const
{
    if (!ring_.HasBuffer())
        throw PlayError(QStringLiteral("There is no sound buffer: no wave has been handed over"));
}

bool StreamDx7Class::CreateSoundBuffer()
{
    try {
        // Play stops before the geometry changes, because the ring may still be playing halves of
        // the old size; the geometry in turn comes before the buffer, which takes its length from
        // RingFrames.
        if (s_.PlayRunState != 0)
            StopPlay();
        ChunkGeometrySet(s_);
        QString why;
        if (!ring_.CreateBuffer(s_.FmtChannal, s_.FmtFriq, s_.RingFrames, &why)) {
            s_.SoundDeviceFailed(why);
            throw PlayError(why);
        }
        s_.SoundDeviceWhy.clear();
        s_.PlayRunState = 0;
        ring_.SetNotificationPositions({0, s_.ChunkFrames});
        BufferLive = true;
        return true;
    } catch (const std::exception&) {
        Status(QStringLiteral("Play Buffer - Failed"));
        return false;
    }
}

void StreamDx7Class::CopyHalf(int half)
{
    const int64_t base = half == 1 ? 0 : s_.ChunkFrames;
    // The ring is addressed in frames but PlayBuffer in samples, hence two different offsets for
    // half 2. The whole half is written even when the filler got less: with ChunkFrames 176400 and
    // FillFrames 1000, the data end lies 1000 frames past the position Write returned.
    const int64_t at = ring_.Write(base, s_.PlayBuffer.data() + (half == 1 ? 0 : s_.ChunkSamples), s_.ChunkFrames);
    if (s_.FillFrames < s_.ChunkFrames)
        ring_.SetDataEnd(at + s_.FillFrames);
}

void StreamDx7Class::StartAtChunkReadPos()
{
    s_.EndDelayMs = 0;
    FillPlayChunk(s_, 1);
    ring_.Rewind();
    CopyHalf(1);
    s_.EndReached = false;
    s_.StopTimerPaused = false;
    // At 44100 Hz a tempo of 1.5 gives 66150 Hz; a tempo of 3 would give 132300 but is held at
    // 100000.
    s_.PlayFreq = s_.PlayFreqFor(s_.Tempo());
    ring_.SetFrequency(s_.PlayFreq);
    ring_.Play();
}

bool StreamDx7Class::PlayMe()
{
    try {
        if (s_.PlayRunState != 0)
            BufferStop();
        s_.ChunkReadPos = 1;
        s_.PlayStartOffset = 0;
        RequireBuffer();
        StartAtChunkReadPos();
        LoopCount = 0;
        if (s_.LoopPlayON) {
            s_.PlayRunState = 2;
            Status(QStringLiteral("Playing Loop"));
        } else {
            s_.PlayRunState = 1;
            Status(QStringLiteral("Playing"));
        }
        BufferLive = true;
        return true;
    } catch (const StorageError& e) {
        // A block file that cannot be read is named, as a refill names it.
        emit MsgBoxOb(QString::fromStdString(e.what()), QStringLiteral("Play wave error"));
        Status(QStringLiteral("Play Failed"));
        return false;
    } catch (const std::exception&) {
        Status(QStringLiteral("Play Failed"));
        return false;
    }
}

void StreamDx7Class::Refill(int half)
{
    if (NotifyBusy)
        return;
    NotifyBusy = true;
    // Once the end is in the buffer nothing more is read.
    if (s_.EndDelayMs == 0 && !s_.EndReached) {
        try {
            const bool more = FillPlayChunk(s_, half);
            // A zeroed half is copied too, so nothing stale is left to play.
            CopyHalf(half);
            if (!more)
                s_.EndReached = true;
        } catch (const std::exception& e) {
            // The data ends where it could not be read.
            s_.EndReached = true;
            // With no frames counted, CopyHalf puts the data end at the very start of this half.
            s_.FillFrames = 0;
            CopyHalf(half);
            emit MsgBoxOb(QString::fromStdString(e.what()), QStringLiteral("Play wave error"));
        }
    }
    NotifyBusy = false;
}

void StreamDx7Class::DataEnd()
{
    // Stop once the last frames have left the device.
    StopPlayTimer.SetInterval(ring_.LatencyMs());
    StopPlayTimer.SetEnabled(true);
}

void StreamDx7Class::StopPlayTimerTick()
{
    StopPlayTimer.SetEnabled(false);
    // LoopPlayON is read here rather than PlayRunState, so a loop switched on or off during play
    // counts from this pass. PlayMe clears LoopCount, so it is saved around the call: the first
    // repeat shows "Playing Loop1".
    if (s_.LoopPlayON) {
        const int32_t loops = LoopCount;
        PlayMe();
        LoopCount = loops + 1;
        Status(QStringLiteral("Playing Loop") + QString::number(LoopCount));
    } else {
        LoopCount = 0;
        BufferStop();
        Status(QStringLiteral("Play Done"));
    }
}

void StreamDx7Class::UpdatePlayPosition()
{
    RequireBuffer();
    s_.SetPlayPosFromFrames(ring_.FramesPlayed());
}

void StreamDx7Class::PlayPause()
{
    if (BufferLive)
        ring_.Stop();
    s_.PlayRunState = 3;
    // A pause can fall in the last latency wait, after the data end was reached. Remembering that
    // the timer was on lets PlayContinue arm it again with the full latency.
    s_.StopTimerPaused = StopPlayTimer.Enabled();
    StopPlayTimer.SetEnabled(false);
}

void StreamDx7Class::PlayContinue()
{
    RequireBuffer();
    s_.PlayFreq = s_.PlayFreqFor(s_.Tempo());
    ring_.SetFrequency(s_.PlayFreq);
    ring_.Play();
    if (s_.StopTimerPaused) {
        StopPlayTimer.SetInterval(ring_.LatencyMs());
        StopPlayTimer.SetEnabled(true);
        s_.StopTimerPaused = false;
    }
    s_.PlayRunState = s_.LoopPlayON ? 2 : 1;
    BufferLive = true;
}

bool StreamDx7Class::StartFromPlayPos(bool uTurn)
{
    RequireBuffer();
    if (uTurn) {
        // Stopped before the position is read, so the turn is exactly where play stopped.
        ring_.Stop();
        UpdatePlayPosition();
    }
    BufferStop();
    // This reverses PlayDir on a U-turn, so it must come before StartAtChunkReadPos, which picks
    // the tempo by it. ChunkReadPos counts from 1 and the offset from 0: a start at frame 44101
    // has 44100 frames before it.
    s_.StartFrameAtPlayPos(uTurn);
    s_.PlayStartOffset = s_.ChunkReadPos - 1;
    StartAtChunkReadPos();
    if (s_.LoopPlayON) {
        s_.PlayRunState = 2;
        Status(QStringLiteral("Playing Loop") + QString::number(LoopCount));
    } else {
        s_.PlayRunState = 1;
        Status(QStringLiteral("Playing"));
    }
    BufferLive = true;
    return true;
}

bool StreamDx7Class::UTurn() { return StartFromPlayPos(true); }

bool StreamDx7Class::PlayAtCurrentPosition() { return StartFromPlayPos(false); }

bool StreamDx7Class::BufferStop()
{
    try {
        if (BufferLive)
            ring_.Stop();
        StopPlayTimer.SetEnabled(false);
        s_.PlayRunState = 0;
        BufferLive = false;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool StreamDx7Class::StopPlay()
{
    const bool ok = BufferStop();
    Status(QStringLiteral("Stopped"));
    return ok;
}

void StreamDx7Class::DirectSoundRelease()
{
    StopPlay();
    ring_.ReleaseBuffer();
    s_.PlayRunState = 0;
    BufferLive = false;
    released_ = true;
}
