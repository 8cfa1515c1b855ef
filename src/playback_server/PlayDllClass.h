#pragma once
// The playback server's one object: takes a wave over from the editor as block
// list descriptors, checks each play command and forwards it to the active
// player, and passes the players' status texts on through MsgBoxOb.
//
// A failure inside a member throws (PlayError or StorageError); its text is what
// the peer is told. Refusals are only reported as texts.

#include "platform/HeldFolder.h"
#include "playback_server/PlayServerState.h"
#include "playback_server/TimerFrm.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class StreamDx7Class;
class PlayApiClass;

class PlayDllClass : public QObject {
    Q_OBJECT
public:
    // handshake: the value SetConfig accepts; workFolder: the identity of the
    // editor's work folder, the only folder SetAppTmpDir takes.
    explicit PlayDllClass(int32_t handshake, std::optional<sys::FolderIdentity> workFolder = std::nullopt,
                          QObject* parent = nullptr);
    ~PlayDllClass() override; // as Release

    int32_t DxObj(int32_t MFrmHwnd);
    int32_t PlayCurrentPosition();
    void PlayAgain();
    void PlayAgainRev();
    int32_t PlayRunningDx7State() const { return s_.PlayRunState; }
    void PlayUTurn();
    bool SetConfig(int32_t NewConfig);
    void StopPlay();
    void PlayContinue();
    void UpdatePlayPosition();
    void PlayPause();
    // OrgFileNames: every source file the lists read in place, as they name it, with
    // its identity in OrgFileIds (five words each: device, inode, size in bytes,
    // modification and change time in ns; the first two as unsigned bit patterns).
    // Only a file that still has that identity is read.
    void WriteWaveMemo(int32_t FmtBits, int32_t FmtChannal, int32_t FmtFriq, int32_t WaveNos,
                       const std::vector<int32_t>& BlkInLstL, const std::vector<int32_t>& BlkInLstR,
                       const QStringList& OrgFileNames, const std::vector<int64_t>& OrgFileIds);
    void SetMemorySizeToUse(int32_t bytes);
    void SetLoopPlayON(bool on) { s_.LoopPlayON = on; }
    // Stored as given (limited only when a frequency is computed).
    void SetPlayTempoFor(double tempo) { s_.PlayTempoFor = TempoValue(tempo); }
    void SetPlayTempoRev(double tempo) { s_.PlayTempoRev = TempoValue(tempo); }
    // The editor's work folder, held from here on when it is the one named at the
    // start (the block files are then read through it); any other is refused.
    void SetAppTmpDir(const QString& dir);
    void ReleaseFiles();
    void PlayAtPos(int32_t Pos);
    void PlayAtPosRev(int32_t Pos);
    // Drops the driver and the hand-over; the process may end afterwards.
    void Release();

    const PlayServerState& State() const { return s_; }
    int32_t DriverKind() const { return driverKind_; }
    void RaiseMsg(const QString& Msg, const QString& Ttl) { emit MsgBoxOb(Msg, Ttl); }

signals:
    void MsgBoxOb(const QString& Msg, const QString& Ttl);

private:
    // A 32-bit float of the value; beyond its range, its largest value.
    static float TempoValue(double tempo)
    {
        return std::isnan(tempo) ? float(tempo) : float(std::clamp<double>(tempo, -FLT_MAX, FLT_MAX));
    }
    void Status(const QString& text) { emit MsgBoxOb(QStringLiteral("S2"), text); }
    // Runs call on the chosen player. With the driver off it says so instead: a call
    // with a result then gives no value.
    template <class F>
    auto OnPlayer(F&& call);
    void DropPlayers();
    void PlayAt(int32_t Pos, int32_t dir);
    // After a failed start: why the sound device is missing, and what to do, as a box.
    void TellSoundDeviceProblem();

    std::optional<sys::FolderIdentity> expectedWorkFolder_;
    // Made before the store and gone after it: the store reads through it.
    std::unique_ptr<sys::HeldFolder> workFolder_;
    PlayServerState s_;
    TimerFrm timers_;
    int32_t handshake_;
    int32_t driverKind_ = 0;
    StreamDx7Class* StrmDx7Cls = nullptr;
    PlayApiClass* PlayApiCls = nullptr;
    bool released_ = false;
};
