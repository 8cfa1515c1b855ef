#pragma once
// The editor's side of a peer-to-peer D-Bus link to a helper program it starts
// itself (the playback server). No bus daemon is involved: the child prints the
// address it listens on, and the link connects to it as the one peer.
//
// Everything runs on the thread that made the link. Calls block for at most the
// call timeout. A child that exits, drops the connection or lets a call time out
// is treated as lost for good: the link kills it, emits Lost once, and every
// later call throws ServerGoneError at once.

#include <QByteArray>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <stdexcept>

class QDBusMessage;
class QProcess;

// A call the server answered with an error; what() is the error's description.
class ServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The server is not running: it could not be started, it has ended or been
// released, or it stopped answering.
class ServerGoneError : public ServerError {
public:
    using ServerError::ServerError;
};

struct ServerLaunch {
    QString program;        // absolute path; never run through a shell
    QStringList arguments;
    // When set, the link makes a short private folder for the child's socket and
    // passes it after this option. The folder goes once the peer is connected (the
    // socket is no longer needed then), or when the start fails.
    QString listenOption;
    QString logDir;         // the child's standard error goes to a new file here
    QByteArray stdinLine;   // written first, followed by a line feed
    int startTimeoutMs = 10000; // for starting and for the address line
};

class ServerLink : public QObject {
    Q_OBJECT
public:
    // objectPath and interface name the one object the calls go to.
    ServerLink(const QString& objectPath, const QString& interface, QObject* parent = nullptr);
    // Kills the child when it still runs.
    ~ServerLink() override;
    ServerLink(const ServerLink&) = delete;
    ServerLink& operator=(const ServerLink&) = delete;

    // Starts the child, reads its address and connects. Throws ServerGoneError
    // (with the reason) when any step fails; the child is then killed.
    void Start(const ServerLaunch& launch);
    // Start in two steps, so the editor can go on with its own start-up while the
    // child starts: Launch starts the child and hands it its start value; Connect
    // reads its address and connects. The start timeout counts from Launch. Each
    // throws as Start does.
    void Launch(const ServerLaunch& launch);
    void Connect();

    // Signals of the interface to pass on through SignalReceived. Call before Start.
    void Subscribe(const QString& signalName);

    void SetCallTimeout(int ms) { callTimeoutMs_ = ms; }
    int CallTimeout() const { return callTimeoutMs_; }

    // Calls a method and returns its reply arguments. The server's signals that
    // arrived before the reply are delivered before this returns. Throws
    // ServerError for an error reply, ServerGoneError when the server is lost.
    QList<QVariant> Call(const QString& method, const QList<QVariant>& args = {});

    // Calls a method after which the server ends by itself and waits for the
    // process to end, killing it when the call timeout has passed. Never throws;
    // the link is closed afterwards without emitting Lost.
    void CallFinal(const QString& method);

    bool IsAlive() const;
    // Why the link was lost or closed; empty while it is alive.
    QString LostReason() const { return lostReason_; }
    // Process id of the child, 0 when none runs.
    qint64 ProcessId() const;
    QString LogPath() const { return logPath_; }

signals:
    void SignalReceived(const QString& name, const QList<QVariant>& args);
    // Emitted once when the server is lost unexpectedly.
    void Lost(const QString& reason);

private slots:
    void onDBusSignal(const QDBusMessage& message);
    void onProcessFinished();

private:
    void deliverPendingSignals();
    void markLost(const QString& reason, bool notify);
    void closeConnection();
    // A new log file in dir, left open in *fd; "" (and -1) when none was made.
    QString makeLogFile(const QString& dir, int* fd);
    void removeListenDir();
    [[noreturn]] void failStart(const QString& reason);
    int startRemainingMs() const;

    QString objectPath_;
    QString interface_;
    QStringList subscribed_;
    std::unique_ptr<QProcess> process_;
    QString connectionName_;
    bool connected_ = false;
    bool alive_ = false;
    QString lostReason_;
    QString logPath_;
    QString listenDir_;
    int callTimeoutMs_ = 5000;
    QElapsedTimer startClock_;
    int startTimeoutMs_ = 10000;
};
