#pragma once
// The server's main player: streams the hand-over through a looping sound buffer
// of two four-second halves. When the play cursor reaches a half, the other half
// is refilled from the chunk filler. Speed is the buffer's playing frequency,
// direction is the filler's. The end of the data is told to the buffer, which
// plays only silence after it and signals when its cursor gets there.

#include "platform/SoundOut.h"
#include "playback_server/DxEventFrm.h"
#include "playback_server/PlayServerState.h"
#include "playback_server/TimerFrm.h"

#include <QObject>

class StreamDx7Class : public QObject {
    Q_OBJECT
public:
    StreamDx7Class(PlayServerState& state, TimerFrm& timers, QObject* parent = nullptr);
    ~StreamDx7Class() override; // releases the device, raising "Stopped"

    // PlayContinue, UpdatePlayPosition, UTurn and PlayAtCurrentPosition throw
    // PlayError without a sound buffer; the others report failure as a text.
    bool PlayMe();
    bool CreateSoundBuffer();
    void PlayContinue();
    void UpdatePlayPosition();
    void PlayPause();
    bool StopPlay();
    bool PutONDx7Ds(int MFrmHwnd);
    bool UTurn();
    bool PlayAtCurrentPosition();

signals:
    void MsgBoxOb(const QString& Msg, const QString& Ttl);

private:
    bool BufferStop();
    void DirectSoundRelease();
    void Refill(int half);
    void DataEnd();
    void StopPlayTimerTick();
    // Fills half 1 from ChunkReadPos, rewinds the buffer to it and plays at the
    // tempo of the direction.
    void StartAtChunkReadPos();
    void CopyHalf(int half);
    bool StartFromPlayPos(bool uTurn);
    void RequireBuffer() const;
    void Status(const QString& text) { emit MsgBoxOb(QStringLiteral("S2"), text); }

    PlayServerState& s_;
    FormTimer& StopPlayTimer;
    SoundRing ring_;
    DxEventFrm DxEventFrm0; // the cursor reached half 1
    DxEventFrm DxEventFrm1; // the cursor reached half 2
    bool BufferLive = false;
    bool NotifyBusy = false;
    int32_t LoopCount = 0;
    bool released_ = false;
};
