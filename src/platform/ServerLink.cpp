/*
 * Starts a child process, reads the address it prints, connects to it over D-Bus and carries calls
 * and signals until either side ends. Launch and Connect must run in that order and share one
 * start clock; their failures go through failStart, which cleans up and throws. alive_ is true
 * only from a finished Connect until loss or release, and it gates both signal delivery and the
 * Lost signal. An unexpected loss ends in markLost, whether a call or the end of the process
 * reveals it, while CallFinal closes the link without that signal.
 */
#include "platform/ServerLink.h"

#include "platform/ExclusiveFile.h"
#include "platform/Fd.h"
#include "platform/Process.h"

#include "platform/PrivateFolders.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Connection names are shared by the whole process, so each link needs a number of its own.
std::atomic<int> g_linkCounter{0};

// A D-Bus address is short printable text; anything else is not from our server.
constexpr qint64 MaxAddressLength = 4096;

bool plausibleAddress(const QByteArray& line)
{
    if (line.isEmpty() || line.size() > MaxAddressLength || !line.startsWith("unix:"))
        return false;
    for (char c : line) {
        // Blanks and control characters fail too. Bytes from 0x80 up fail either way: as negative
        // numbers where char is signed, as too large where it is not.
        if (c < 0x21 || c > 0x7e)
            return false;
    }
    return true;
}

// These errors mean that no answer came; other error names are taken as the server's own reply to
// the call.
bool meansServerGone(const QString& errorName)
{
    static const QString noReply = QDBusError::errorString(QDBusError::NoReply);
    static const QString timeout = QDBusError::errorString(QDBusError::Timeout);
    static const QString timedOut = QDBusError::errorString(QDBusError::TimedOut);
    static const QString disconnected = QDBusError::errorString(QDBusError::Disconnected);
    return errorName == noReply || errorName == timeout || errorName == timedOut || errorName == disconnected;
}

} // namespace

ServerLink::ServerLink(const QString& objectPath, const QString& interface, QObject* parent)
    : QObject(parent)
    , objectPath_(objectPath)
    , interface_(interface)
{
}

ServerLink::~ServerLink()
{
    // With alive_ cleared and the process signals disconnected before the kill, nothing is emitted
    // from a link that is being destroyed.
    alive_ = false;
    closeConnection();
    if (process_) {
        process_->disconnect(this);
        if (process_->state() != QProcess::NotRunning) {
            process_->kill();
            process_->waitForFinished(1000);
        }
    }
    removeListenDir();
}

void ServerLink::Subscribe(const QString& signalName) { subscribed_.append(signalName); }

QString ServerLink::makeLogFile(const QString& dir, int* fd)
{
    *fd = -1;
    if (dir.isEmpty() || !sys::WorkFolderFault(dir).isEmpty())
        return QString();
    // The index is raised by one, so index 0 gives server1.log.
    return ExclusiveFileCreate(
        [&](int64_t i) { return dir + QStringLiteral("/server") + QString::number(i + 1) + QStringLiteral(".log"); },
        fd, 99999);
}

void ServerLink::Start(const ServerLaunch& launch)
{
    Launch(launch);
    Connect();
}

// Lost is not emitted here, since the caller learns of the failure from the exception. markLost
// kills the child, and the folder is removed only after the wait.
void ServerLink::failStart(const QString& reason)
{
    markLost(reason, false);
    // A child still dying could yet make its socket in the folder.
    if (process_ && process_->state() != QProcess::NotRunning)
        process_->waitForFinished(1000);
    removeListenDir();
    throw ServerGoneError(reason.toStdString());
}

void ServerLink::Launch(const ServerLaunch& launch)
{
    // This throws, so no line after a call to fail runs.
    auto fail = [this](const QString& reason) { failStart(reason); };
    // Thrown directly, because failStart would kill the child that a first Launch started.
    if (process_)
        throw ServerGoneError("Playback server link is already in use");
    if (launch.program.isEmpty() || !QFileInfo(launch.program).isAbsolute())
        fail(QStringLiteral("Playback server path is not absolute: ") + launch.program);

    QStringList arguments = launch.arguments;
    if (!launch.listenOption.isEmpty()) {
        QString why;
        listenDir_ = sys::SocketFolderCreate(sys::SocketFolderRoots(), &why);
        if (listenDir_.isEmpty())
            fail(QStringLiteral("Playback server could not be started: ") + why);
        arguments << launch.listenOption << listenDir_;
    }

    process_ = std::make_unique<QProcess>();
    process_->setProgram(launch.program);
    process_->setArguments(arguments);
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    // The log is handed to the child open, not by its name.
    int logFd = -1;
    logPath_ = makeLogFile(launch.logDir, &logFd);
    const Fd log(logFd);
    // Stays in force when no log could be made: the child's messages are then dropped and the
    // start goes on.
    process_->setStandardErrorFile(QProcess::nullDevice());
    if (log.get() >= 0)
        sys::ChildSetupOn(*process_, {false, -1, log.get(), -1, -1});

    // Started before the child and read again in Connect, so time the caller spends between the
    // two steps counts as well.
    startClock_.start();
    startTimeoutMs_ = launch.startTimeoutMs;
    auto remaining = [this]() { return startRemainingMs(); };

    process_->start(QIODevice::ReadWrite);
    if (!process_->waitForStarted(remaining()))
        fail(QStringLiteral("Playback server could not be started: ") + process_->errorString());
    // alive_ is still false, so onProcessFinished ignores an end before Connect is done; Connect
    // finds it by asking for the process state.
    connect(process_.get(), &QProcess::finished, this, &ServerLink::onProcessFinished);

    // Standard input stays open: the child may take its end as the editor's death.
    process_->write(launch.stdinLine + '\n');
    // A child that has already ended may still have printed its line: judged below.
    if (!process_->waitForBytesWritten(remaining()) && process_->state() != QProcess::NotRunning
        && !process_->waitForFinished(200))
        fail(QStringLiteral("Playback server did not take its start value"));
}

int ServerLink::startRemainingMs() const
{
    // With a timeout of 10000 ms and 3500 ms gone, 6500 are left. The result must not go below
    // zero, because QProcess takes -1 as waiting without end.
    return int(qMax<qint64>(0, startTimeoutMs_ - startClock_.elapsed()));
}

void ServerLink::Connect()
{
    auto fail = [this](const QString& reason) { failStart(reason); };
    auto remaining = [this]() { return startRemainingMs(); };
    // Also thrown directly, so that a second Connect leaves a working link as it is.
    if (!process_ || alive_ || connected_)
        throw ServerGoneError("Playback server link has no launched server to connect to");

    process_->setReadChannel(QProcess::StandardOutput);
    // Output may come in pieces, so each round waits only for the time that is left, and a child
    // that prints without a line feed is stopped by the length check.
    while (!process_->canReadLine()) {
        if (process_->bytesAvailable() > MaxAddressLength)
            fail(QStringLiteral("Playback server gave no address"));
        if (remaining() <= 0 || !process_->waitForReadyRead(remaining())) {
            // A full line may have arrived even though the wait failed or the time ran out.
            if (process_->canReadLine())
                break;
            fail(process_->state() == QProcess::NotRunning
                     ? QStringLiteral("Playback server ended before giving its address")
                     : QStringLiteral("Playback server gave no address in time"));
        }
    }
    // The two extra bytes let an address of full length keep its line end, while a longer line
    // still comes out over the limit and fails plausibleAddress.
    const QByteArray address = process_->readLine(MaxAddressLength + 2).trimmed();
    if (!plausibleAddress(address))
        fail(QStringLiteral("Playback server gave no address"));
    // Later output is not ours to read; keep the pipe from filling.
    connect(process_.get(), &QProcess::readyReadStandardOutput, this, [this]() { process_->readAllStandardOutput(); });

    connectionName_ = QStringLiteral("sv-server-link-%1-%2").arg(QCoreApplication::applicationPid()).arg(++g_linkCounter);
    QDBusConnection conn = QDBusConnection::connectToPeer(QString::fromLatin1(address), connectionName_);
    // Set before the result is judged, so that failStart also drops a connection that failed but
    // was registered under this name.
    connected_ = true;
    if (!conn.isConnected())
        fail(QStringLiteral("Playback server could not be reached: ") + conn.lastError().message());
    for (const QString& name : subscribed_) {
        if (!conn.connect(QString(), objectPath_, interface_, name, this, SLOT(onDBusSignal(QDBusMessage))))
            fail(QStringLiteral("Playback server's signal ") + name + QStringLiteral(" could not be received"));
    }

    alive_ = true;
    // markLost keeps the first reason it finds, so an old one must go before a new loss can be
    // recorded.
    lostReason_.clear();
    removeListenDir();
    // The child may have ended while we waited.
    if (process_->state() == QProcess::NotRunning)
        fail(QStringLiteral("Playback server has stopped"));
}

// Asks for the process state as well, since alive_ stays true until the end of the child has been
// handled.
bool ServerLink::IsAlive() const { return alive_ && process_ && process_->state() != QProcess::NotRunning; }

qint64 ServerLink::ProcessId() const
{
    return process_ && process_->state() != QProcess::NotRunning ? process_->processId() : 0;
}

QList<QVariant> ServerLink::Call(const QString& method, const QList<QVariant>& args)
{
    // The child may have ended without the link having noticed; the loss is then reported here,
    // before the exception.
    if (!IsAlive()) {
        if (alive_)
            markLost(QStringLiteral("Playback server has stopped"), true);
        throw ServerGoneError((lostReason_.isEmpty() ? QStringLiteral("Playback server is not running") : lostReason_)
                                  .toStdString());
    }
    QDBusConnection conn(connectionName_);
    if (!conn.isConnected()) {
        markLost(QStringLiteral("Playback server has stopped"), true);
        throw ServerGoneError(lostReason_.toStdString());
    }
    QDBusMessage message = QDBusMessage::createMethodCall(QString(), objectPath_, interface_, method);
    message.setArguments(args);
    const QDBusMessage reply = conn.call(message, QDBus::Block, callTimeoutMs_);

    // A receiver of SignalReceived may delete this link. The pointer then turns null, and no
    // member may be touched any more.
    QPointer<ServerLink> self(this);
    deliverPendingSignals();
    if (!self)
        throw ServerGoneError("Playback server link was closed");

    if (reply.type() == QDBusMessage::ReplyMessage)
        return reply.arguments();
    // An error reply leaves the link usable only while the connection stands; otherwise the call
    // counts as a loss, whatever the error's name.
    if (reply.type() == QDBusMessage::ErrorMessage && !meansServerGone(reply.errorName()) && conn.isConnected())
        throw ServerError(reply.errorMessage().toStdString());

    // A dead peer closes its socket a moment before it can be reaped.
    const bool exited = process_->state() == QProcess::NotRunning || process_->waitForFinished(200);
    markLost(exited ? QStringLiteral("Playback server has stopped") : QStringLiteral("Playback server did not answer"),
             true);
    throw ServerGoneError(lostReason_.toStdString());
}

void ServerLink::CallFinal(const QString& method)
{
    // The call and the wait for the end share one timeout: of 5000 ms, a call that took 1200
    // leaves 3800, and at least 100 ms remain in any case.
    QElapsedTimer clock;
    clock.start();
    // A child launched but never connected to has no one to end it by a call.
    const bool connectedOnce = connected_;
    if (IsAlive()) {
        // Cleared before the call, so that neither late signals nor the expected end of the child
        // are passed on as events of a live link.
        alive_ = false;
        lostReason_ = QStringLiteral("Playback server was released");
        QDBusConnection conn(connectionName_);
        if (conn.isConnected()) {
            QDBusMessage message = QDBusMessage::createMethodCall(QString(), objectPath_, interface_, method);
            // The reply is not looked at; whether the process ends decides what follows.
            conn.call(message, QDBus::Block, callTimeoutMs_);
        }
    } else if (lostReason_.isEmpty()) {
        lostReason_ = QStringLiteral("Playback server was released");
    }
    alive_ = false;
    closeConnection();
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->disconnect(this);
        if (!connectedOnce || !process_->waitForFinished(int(qMax<qint64>(100, callTimeoutMs_ - clock.elapsed())))) {
            process_->kill();
            process_->waitForFinished(1000);
        }
    }
}

// Signals that arrive during a blocking call wait in this object's event queue; sending them now
// keeps them ahead of the call's return.
void ServerLink::deliverPendingSignals() { QCoreApplication::sendPostedEvents(this, QEvent::MetaCall); }

void ServerLink::onDBusSignal(const QDBusMessage& message)
{
    // Drops signals that come before Connect has finished or after the link was lost or released.
    if (!alive_)
        return;
    emit SignalReceived(message.member(), message.arguments());
}

void ServerLink::onProcessFinished()
{
    if (alive_)
        markLost(QStringLiteral("Playback server has stopped"), true);
}

void ServerLink::markLost(const QString& reason, bool notify)
{
    // Remembered before the flag is cleared, so that a repeated loss emits nothing more.
    const bool wasAlive = alive_;
    alive_ = false;
    // The first reason stands; later failures are often only its results.
    if (lostReason_.isEmpty())
        lostReason_ = reason;
    closeConnection();
    if (process_ && process_->state() != QProcess::NotRunning)
        process_->kill();
    // Emitted last, so that a receiver finds the link already closed and its reason set.
    if (notify && wasAlive)
        emit Lost(lostReason_);
}

void ServerLink::removeListenDir()
{
    if (listenDir_.isEmpty())
        return;
    sys::PrivateFolderRemove(listenDir_);
    // Clearing the path makes a second call, such as the one from the destructor, do nothing.
    listenDir_.clear();
}

void ServerLink::closeConnection()
{
    // Lets the failure, release and destructor paths all call this, while the connection is
    // dropped only once.
    if (!connected_)
        return;
    connected_ = false;
    QDBusConnection::disconnectFromPeer(connectionName_);
}
