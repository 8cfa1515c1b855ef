/*
 * Plays the wave in the shared PlayServerState by filling the two halves of its PlayBuffer in turn
 * and writing each to a queued device. CreateSoundBuffer must have opened the device before PlayMe
 * or StartFromPlayPos can queue a first chunk. From then on the CallBackTimer tick reads the
 * device position and queues the next half once the newest one has begun to sound. When EndReached
 * is set and the queue has run dry, StopPlayTimer ends the play or starts the next loop.
 */
#include "playback_server/PlayApiClass.h"

#include "playback_server/ChunkFiller.h"

PlayApiClass::PlayApiClass(PlayServerState& state, TimerFrm& timers, QObject* parent)
    : QObject(parent)
    , s_(state)
    , StopPlayTimer(timers.Timer0)
    , CallBackTimer(timers.Timer2)
{
    s_.SoundDeviceWhy.clear();
    connect(&CallBackTimer, &FormTimer::Timer, this, &PlayApiClass::CallBackTimerTick);
    connect(&StopPlayTimer, &FormTimer::Timer, this, &PlayApiClass::StopPlayTimerTick);
}

// The timers belong to the caller and outlive this player, so both are stopped here; one left
// running would tick into the next player connected to it.
PlayApiClass::~PlayApiClass()
{
    s_.EndReached = true;
    DeviceClose();
    CallBackTimer.SetEnabled(false);
    StopPlayTimer.SetEnabled(false);
    device_.Close();
}

bool PlayApiClass::CreateSoundBuffer()
{
    try {
        if (s_.PlayRunState != 0)
            StopPlay();
        ChunkGeometrySet(s_);
        DeviceClose();
        DeviceOpen();
        s_.PlayRunState = 0;
        return DeviceIsOpen;
    } catch (const std::exception&) {
        Status(QStringLiteral("Play Buffer - Failed"));
        return false;
    }
}

void PlayApiClass::DeviceOpen()
{
    if (DeviceIsOpen)
        DeviceClose();
    QString why;
    // An unchanged format keeps the device open: only its queue and position start again.
    DeviceIsOpen = device_.Open(s_.FmtChannal, s_.FmtFriq, &why);
    if (DeviceIsOpen)
        s_.SoundDeviceWhy.clear();
    else
        s_.SoundDeviceFailed(why);
}

// Drops the queue and bars ChunkQueueNext from writing, but leaves device_ itself open so that
// DeviceOpen can keep it for an unchanged format; the destructor calls device_.Close.
void PlayApiClass::DeviceClose()
{
    if (!DeviceIsOpen)
        return;
    CallBackTimer.SetEnabled(false);
    s_.EndReached = true;
    DeviceStopping = true;
    device_.Reset();
    DeviceIsOpen = false;
}

// ChunkQueued tells the caller whether a chunk was written, since errors are caught here.
// QueueBusy turns a nested call away, for instance one from a slot reached through the error text
// below.
void PlayApiClass::ChunkQueueNext()
{
    if (QueueBusy)
        return;
    QueueBusy = true;
    ChunkQueued = false;
    try {
        if (s_.EndReached) {
            if (!DeviceStopping) {
                StopPlayTimer.SetInterval(40);
                StopPlayTimer.SetEnabled(true);
            }
        } else if (!FillPlayChunk(s_, NextHalf)) {
            NextHalf = 0;
            s_.EndReached = true;
        } else {
            const int16_t* half = s_.PlayBuffer.data() + (NextHalf == 1 ? 0 : s_.ChunkSamples);
            if (DeviceIsOpen && device_.Write(half, s_.FillFrames)) {
                ChunkQueued = true;
                LastChunkStart = QueuedEnd;
                QueuedEnd += s_.FillFrames;
                if (s_.FillFrames < s_.ChunkFrames)
                    s_.EndReached = true;
            }
            NextHalf = NextHalf == 1 ? 2 : 1;
        }
    } catch (const std::exception& e) {
        // Play ends after what was written.
        s_.EndReached = true;
        NextHalf = 0;
        emit MsgBoxOb(QString::fromStdString(e.what()), QStringLiteral("Play wave error"));
    }
    QueueBusy = false;
}

// With chunks of 1000 frames, the first sets LastChunkStart 0 and QueuedEnd 1000; a tick at 40
// queues the second (1000, 2000), and one at 1040 the third. The end needs two ticks in a row with
// the position at QueuedEnd before ChunkQueueNext is called to arm StopPlayTimer.
void PlayApiClass::CallBackTimerTick()
{
    UpdatePlayPosition();
    if (SamplesPlayed > LastChunkStart && !s_.EndReached)
        ChunkQueueNext();
    if (DrainSeen && SamplesPlayed == QueuedEnd)
        ChunkQueueNext();
    DrainSeen = SamplesPlayed == QueuedEnd;
}

void PlayApiClass::StopPlayTimerTick()
{
    StopPlayTimer.SetEnabled(false);
    if (s_.LoopPlayON) {
        // PlayMe sets LoopCount to 0, so the count is carried across it: after the first pass
        // loops is 0 and the text ends in 1.
        const int32_t loops = LoopCount;
        DeviceStop();
        PlayMe();
        LoopCount = loops + 1;
        Status(QStringLiteral("Playing Loop") + QString::number(LoopCount));
    } else {
        LoopCount = 0;
        DeviceStop();
        Status(QStringLiteral("Play Done"));
    }
}

bool PlayApiClass::PlayMe()
{
    try {
        if (s_.PlayRunState != 0)
            DeviceStop();
        // ChunkReadPos counts along the direction of play, so 1 is also right for a reverse start.
        // EndReached must be false before ChunkQueueNext, which would otherwise arm the stop timer
        // instead of filling.
        s_.ChunkReadPos = 1;
        s_.PlayStartOffset = 0;
        s_.EndReached = false;
        LoopCount = 0;
        DeviceStopping = false;
        NextHalf = 1;
        QueuedEnd = 0;
        DrainSeen = false;
        ChunkQueueNext();
        if (ChunkQueued) {
            // The position of the new start, not the last poll's.
            UpdatePlayPosition();
            CallBackTimer.SetEnabled(true);
            if (s_.LoopPlayON) {
                s_.PlayRunState = 2;
                Status(QStringLiteral("Playing Loop"));
            } else {
                s_.PlayRunState = 1;
                Status(QStringLiteral("Playing"));
            }
            return true;
        }
    } catch (const std::exception&) {
    }
    CallBackTimer.SetEnabled(false);
    Status(QStringLiteral("Play Failed"));
    return false;
}

bool PlayApiClass::StartFromPlayPos(bool uTurn)
{
    try {
        if (uTurn) {
            // Paused before the position is read, so the turn is exactly where play stopped.
            device_.Pause();
            // Only a U-turn reads the device here; for a start at a given position this would
            // overwrite the PlayPos that PlayAt has just set.
            UpdatePlayPosition();
        }
        if (s_.PlayRunState != 0)
            DeviceStop();
        s_.StartFrameAtPlayPos(uTurn);
        // The frames of the new queue are counted from 0, so SetPlayPosFromFrames adds back those
        // before the start: read position 301 gives an offset of 300.
        s_.PlayStartOffset = s_.ChunkReadPos - 1;
        s_.EndReached = false;
        DeviceStopping = false;
        NextHalf = 1;
        QueuedEnd = 0;
        DrainSeen = false;
        device_.Restart();
        ChunkQueueNext();
        if (ChunkQueued) {
            // The position of the new start, not the last poll's.
            UpdatePlayPosition();
            CallBackTimer.SetEnabled(true);
            if (s_.LoopPlayON) {
                s_.PlayRunState = 2;
                Status(QStringLiteral("Playing Loop") + QString::number(LoopCount));
            } else {
                s_.PlayRunState = 1;
                Status(QStringLiteral("Playing"));
            }
            return true;
        }
    } catch (const std::exception&) {
    }
    CallBackTimer.SetEnabled(false);
    Status(uTurn ? QStringLiteral("UTurn failed") : QStringLiteral("Play at.. failed"));
    return false;
}

bool PlayApiClass::UTurn() { return StartFromPlayPos(true); }

bool PlayApiClass::PlayAtCurrentPosition() { return StartFromPlayPos(false); }

void PlayApiClass::UpdatePlayPosition()
{
    SamplesPlayed = device_.Position();
    s_.SetPlayPosFromFrames(SamplesPlayed);
}

// With the poll off, no chunk is queued and no end is noticed until PlayContinue.
void PlayApiClass::PlayPause()
{
    CallBackTimer.SetEnabled(false);
    device_.Pause();
    s_.PlayRunState = 3;
}

void PlayApiClass::PlayContinue()
{
    device_.Restart();
    CallBackTimer.SetEnabled(true);
    s_.PlayRunState = s_.LoopPlayON ? 2 : 1;
}

void PlayApiClass::DeviceStop()
{
    DeviceStopping = true;
    CallBackTimer.SetEnabled(false);
    device_.Reset();
    s_.PlayRunState = 0;
}

bool PlayApiClass::StopPlay()
{
    DeviceStop();
    Status(QStringLiteral("Stopped"));
    return true;
}
