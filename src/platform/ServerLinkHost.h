#pragma once
// The playback server's side of its link to the editor: peer-to-peer D-Bus
// without a bus daemon. The editor starts the server with a private folder
// (mode 0700) and writes a handshake value as one decimal line on its standard
// input; the server listens on a unix socket in that folder, prints the address,
// serves one object to the first peer and refuses every later one. The event loop
// ends when the peer goes, the parent process dies, a termination signal comes,
// or no peer connects in time.

#include "platform/ServerHandshake.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <optional>

class QDBusServer;
class TermSignals;

class ServerLinkHost : public QObject {
    Q_OBJECT
public:
    explicit ServerLinkHost(QObject* parent = nullptr);
    ~ServerLinkHost() override;

    // An absolute path to a real directory (not a link) of this user that no one
    // else may enter, short enough for a socket path inside.
    static bool CheckListenDir(const QString& dir, QString* why);
    // Reads the handshake line (platform/ServerHandshake.h) from fd, waiting at
    // most timeoutMs for it.
    static std::optional<sys::ServerHandshake> ReadHandshake(int fd, int timeoutMs, QString* why);

    // From here on the event loop ends when the parent process dies or a
    // termination signal (TERM, INT, HUP) comes.
    bool WatchParentAndSignals(QString* why);
    bool Listen(const QString& dir, int peerWaitMs, QString* why);
    QString Address() const;
    // The object the peer is given at path (exported slots and signals).
    void SetObject(const QString& path, QObject* object);
    bool HasPeer() const { return hasPeer_; }
    // Ends the event loop after ms, leaving time for replies still being sent.
    void QuitAfter(int ms, int code);

signals:
    void PeerConnected();

private:
    void onNewConnection(const QDBusConnection& connection);
    void check();
    void end(int code, const QString& why);

    QDBusServer* server_ = nullptr;
    QDBusConnection peer_{QString()};
    bool hasPeer_ = false;
    bool ending_ = false;
    QString objectPath_;
    QObject* object_ = nullptr;
    QTimer noPeer_;
    QTimer watch_;
    int64_t parentPid_ = 0;
    TermSignals* signals_ = nullptr;
};
