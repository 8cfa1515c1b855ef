#pragma once
// The server's fallback player: writes the halves of the play buffer to a queued
// device one chunk ahead, driven by a 40 ms poll of the device position, always
// at the wave's own rate.

#include "platform/SoundOut.h"
#include "playback_server/PlayServerState.h"
#include "playback_server/TimerFrm.h"

#include <QObject>

class PlayApiClass : public QObject {
    Q_OBJECT
public:
    PlayApiClass(PlayServerState& state, TimerFrm& timers, QObject* parent = nullptr);
    ~PlayApiClass() override; // closes the device without a text

    bool StopPlay();
    void UpdatePlayPosition();
    bool CreateSoundBuffer();
    bool PlayMe();
    void PlayPause();
    void PlayContinue();
    bool UTurn();
    bool PlayAtCurrentPosition();

signals:
    void MsgBoxOb(const QString& Msg, const QString& Ttl);

private:
    void DeviceStop();
    void ChunkQueueNext();
    void DeviceClose();
    void DeviceOpen();
    void CallBackTimerTick();
    void StopPlayTimerTick();
    bool StartFromPlayPos(bool uTurn);
    void Status(const QString& text) { emit MsgBoxOb(QStringLiteral("S2"), text); }

    PlayServerState& s_;
    FormTimer& StopPlayTimer;
    FormTimer& CallBackTimer;
    SoundQueue device_;
    bool DeviceIsOpen = false;
    int32_t NextHalf = 1;
    int64_t QueuedEnd = 0;
    int64_t LastChunkStart = 0;
    int64_t SamplesPlayed = 0;
    bool ChunkQueued = false;
    bool DeviceStopping = false;
    bool QueueBusy = false;
    bool DrainSeen = false;
    int32_t LoopCount = 0;
};
