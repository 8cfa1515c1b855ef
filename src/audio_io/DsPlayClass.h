#pragma once
// The editor's client of the playback server. Creating it starts a server process
// and configures it; every server call of the editor goes through its Dll. It
// shows the server's status texts and messages, hands waves over, and releases
// the server's hold on the editor's files before a file command rewrites them.
//
// The program has one, DsPlay; tests make their own. Use on the user-interface
// thread only.

#include "audio_io/PlayDllProxy.h"

#include "storage/BlockCarrBuffClass.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

struct DsPlayOptions {
    // Absolute path of the server executable; empty: the one beside the editor.
    QString serverProgram;
    // The server's work folder; empty: AppTmpDir.
    QString workDir;
    // Memory budget in bytes for the server; negative: the editor block store's.
    int64_t memorySizeToUse = -1;
    int callTimeoutMs = 5000;
    int startTimeoutMs = 10000;
    // Test hook: SetConfig is sent this instead of the value given on the
    // server's standard input.
    std::optional<int32_t> configValueForTest;
};

class DsPlayClass : public QObject {
    Q_OBJECT
public:
    // Starts and configures a server. Throws ServerError when it cannot be started
    // or a configuration call fails. A refused handshake leaves Dll unset.
    explicit DsPlayClass(DsPlayOptions options = {});
    // Only starts the server process, so that it starts while the caller goes on;
    // FinishStart, before any other member, connects and configures it and throws
    // what the other constructor would have thrown.
    struct StartLater {};
    DsPlayClass(DsPlayOptions options, StartLater);
    void FinishStart();
    // Releases the server, which ends it.
    ~DsPlayClass() override;

    // The server object; unset when the handshake was refused.
    std::unique_ptr<PlayDllProxy> Dll;

    // The server's answer to the handshake at the last start.
    bool ConfigAccepted() const { return configAccepted_; }
    // True while Dll is set but its server has died or stopped answering.
    bool ServerLost() const { return Dll && !Dll->IsRunning(); }

    // Replaces the server by a new one (new process and handshake), configured as
    // at creation; Dll is unset afterwards when the handshake is refused. Throws
    // as the constructor does, with Dll unset.
    void StartServer();

    // Has the server stop and close the files it reads. With onlyOriginal, only
    // when the lists last handed over read a source audio file in place. A server
    // that is gone holds no file, so that is no failure; an unset Dll throws.
    void ReleasePlayingFiles(bool onlyOriginal);

    // Hands a wave over: describes the lists, calls WriteWaveMemo, and only when
    // that has returned makes them PlayBuffL / PlayBuffR (listR is dropped for one
    // channel) and sets PlayChannels. The lists' blocks must lie in files or be
    // silence; otherwise the describing step shows its message and false comes back.
    // On any failure the previous lists stay. Throws ServerError from the server.
    bool HandOver(int32_t bits, int32_t channels, int32_t rate, int32_t waveNos,
                  std::unique_ptr<BlockCarrBuffClass> listL, std::unique_ptr<BlockCarrBuffClass> listR);

    // Describes the lists (listR only for two channels) and calls WriteWaveMemo with
    // the identity this editor registered for each source file they read in place.
    // False, after the describing step's message, when a block lies in no file.
    // Throws ServerError from the server.
    bool SendLists(int32_t bits, int32_t channels, int32_t rate, int32_t waveNos, const BlockCarrBuffClass& listL,
                   const BlockCarrBuffClass* listR);

    // Dll, or ServerError when it is unset.
    PlayDllProxy& Server();

public slots:
    // "S2": Ttl becomes the play status; any other Msg is a message box titled Ttl.
    void MsgBoxOb(const QString& Msg, const QString& Ttl);

signals:
    // The server died or stopped answering; SoundDriverState is already 0.
    void ServerStopped(const QString& reason);

private:
    void LaunchServer();

    DsPlayOptions options_;
    bool configAccepted_ = false;
    // The server launched but not yet connected and configured, or why it failed.
    std::unique_ptr<PlayDllProxy> launched_;
    std::exception_ptr launchFailure_;
    int32_t handshake_ = 0;
    QString workDir_;
};

// The program's one client, made at start-up; reset it before the application
// object ends.
extern std::unique_ptr<DsPlayClass> DsPlay;
