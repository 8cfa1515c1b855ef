#pragma once
// The playback server object as the editor sees it: one method per member of the
// server's interface, over a ServerLink to a server process of its own.
//
// Every member blocks for at most the call timeout and throws ServerError with the
// server's description when the member fails there, or ServerGoneError when the
// server is not running (it died, stopped answering or was released). The server's
// MsgBoxOb events raised while a member runs are emitted before that member returns.
// Lengths and positions are in frames.

#include "platform/FileIdentity.h"
#include "platform/ServerLink.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// A source file the handed-over lists read in place, by the name their descriptors
// give, with the identity the editor registered for it. The server reads the file
// only while it still has that identity; an invalid one matches no file.
struct PlaySourceFile {
    QString name;
    sys::FileIdentity identity;
};

class PlayDllProxy : public QObject {
    Q_OBJECT
public:
    struct Launch {
        QString program;         // absolute path of the server executable
        QString workDir;         // the editor's 0700 work folder: the server's log goes there
        QByteArray handshakeLine; // the start value, decimal, without line feed
        int callTimeoutMs = 5000;
        int startTimeoutMs = 10000;
    };

    // Starts a server process and connects to it. Throws ServerGoneError when the
    // server cannot be started or reached.
    explicit PlayDllProxy(const Launch& launch);
    // Only starts the server process; Connect, before any member, completes the
    // start as the other constructor does. Both throw ServerGoneError as it does.
    struct LaunchOnly {};
    PlayDllProxy(const Launch& launch, LaunchOnly);
    void Connect();
    // Releases the server (it ends), unless it is already gone.
    ~PlayDllProxy() override;

    // Switches the sound driver: a window id > 0 on, 0 off. Returns the driver
    // state: 1 DirectSound-style player, 2 queue player, -1 error; an id <= 0 comes back.
    int32_t DxObj(int32_t mFrmHwnd);
    int32_t PlayCurrentPosition();
    void PlayAgain();
    void PlayAgainRev();
    // 0 stopped, 1 playing, 2 playing with loop, 3 paused.
    int32_t PlayRunningDx7State();
    void PlayUTurn();
    // The handshake; true once the server has accepted a value.
    bool SetConfig(int32_t newConfig);
    void StopPlay();
    void PlayContinue();
    void UpdatePlayPosition();
    void PlayPause();
    // Hands over a wave: format, frames, one block-list descriptor per channel (the
    // second is ignored for one channel) and every source file they read in place.
    void WriteWaveMemo(int32_t fmtBits, int32_t fmtChannal, int32_t fmtFriq, int32_t waveNos,
                       const std::vector<int32_t>& blkInLstL, const std::vector<int32_t>& blkInLstR,
                       const std::vector<PlaySourceFile>& sources);
    // Bytes; budgets beyond 32 bits are sent as the largest 32-bit value.
    void SetMemorySizeToUse(int64_t bytes);
    void SetLoopPlayON(bool on);
    void SetPlayTempoFor(double factor);
    void SetPlayTempoRev(double factor);
    void SetAppTmpDir(const QString& dir);
    void ReleaseFiles();
    // 1-based frame of the handed-over wave.
    void PlayAtPos(int32_t pos);
    void PlayAtPosRev(int32_t pos);
    // Ends the server; later members throw ServerGoneError. Never throws.
    void Release();

    // Bound of every later call, in milliseconds.
    void SetCallTimeout(int ms) { link_.SetCallTimeout(ms); }
    // False once the server has died, stopped answering or been released.
    bool IsRunning() const;
    qint64 ServerProcessId() const;
    QString ServerLogPath() const;

signals:
    void MsgBoxOb(const QString& Msg, const QString& Ttl);
    // The server died or stopped answering (not emitted on Release).
    void ServerLost(const QString& reason);

private:
    QList<QVariant> call(const char* method, const QList<QVariant>& args = {});
    int32_t intReply(const char* method, const QList<QVariant>& args = {});

    ServerLink link_;
};
