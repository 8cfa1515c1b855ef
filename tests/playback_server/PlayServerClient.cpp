/*
 * Runs the playback server as a child process, reads the D-Bus address it prints and talks to it
 * over a peer-to-peer connection. Start creates the process, so it has to come before WaitForExit,
 * while ConnectTo needs only an address. Signals from the server collect in messages_ as the event
 * loop runs, which is why Call and the waiting methods process events themselves. The waits search
 * that list from a given index, so a caller can pass over what arrived earlier.
 */
#include "PlayServerClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace {
// Qt keeps D-Bus connections by name for the whole process, so the count gives each connection a
// name of its own, even across several clients.
int NextConnection = 0;
}

PlayServerClient::~PlayServerClient()
{
    Disconnect();
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(5000);
    }
}

QString PlayServerClient::ServerProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/sonvera-wave-editor-server");
}

bool PlayServerClient::Start(const Options& options, QString* why)
{
    process_ = std::make_unique<QProcess>();
    process_->setProcessEnvironment(options.environment);
    if (options.errorFile.isEmpty()) {
        process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    } else {
        process_->setProcessChannelMode(QProcess::SeparateChannels);
        process_->setStandardErrorFile(options.errorFile);
    }
    process_->start(ServerProgram(), {QStringLiteral("--listen"), options.listenDir});
    if (!process_->waitForStarted(10000)) {
        *why = QStringLiteral("the server did not start: ") + process_->errorString();
        return false;
    }
    // The handshake goes out before the address is awaited; the newline ends it as one line.
    process_->write(options.handshakeLine + '\n');
    QDeadlineTimer deadline(15000);
    while (!process_->canReadLine()) {
        if (deadline.hasExpired() || process_->state() == QProcess::NotRunning) {
            *why = QStringLiteral("the server printed no address");
            return false;
        }
        // Waiting in slices of 100 ms lets the loop notice an expired deadline or an ended
        // process.
        process_->waitForReadyRead(100);
    }
    address_ = QString::fromUtf8(process_->readLine()).trimmed();
    if (!options.connect)
        return true;
    return ConnectTo(address_, why);
}

bool PlayServerClient::ConnectTo(const QString& address, QString* why)
{
    Disconnect();
    name_ = QStringLiteral("play-server-peer-%1").arg(++NextConnection);
    QDBusConnection c = QDBusConnection::connectToPeer(address, name_);
    if (!c.isConnected()) {
        *why = QStringLiteral("could not connect: ") + c.lastError().message();
        // Qt may keep the name registered after a failed attempt, and Disconnect would pass over
        // it because connected_ is still false.
        QDBusConnection::disconnectFromPeer(name_);
        return false;
    }
    connected_ = true;
    // The service name is empty because a peer connection has no bus to assign names.
    c.connect(QString(), PlayDllPath, PlayDllInterface, QStringLiteral("MsgBoxOb"), this,
              SLOT(onMsgBoxOb(QString, QString)));
    return true;
}

void PlayServerClient::Disconnect()
{
    if (connected_)
        QDBusConnection::disconnectFromPeer(name_);
    connected_ = false;
}

QDBusMessage PlayServerClient::Call(const QString& method, const QList<QVariant>& args, int timeoutMs)
{
    QDBusMessage m = QDBusMessage::createMethodCall(QString(), PlayDllPath, PlayDllInterface, method);
    m.setArguments(args);
    const QDBusMessage reply = Connection().call(m, QDBus::Block, timeoutMs);
    // Signals that came in during the blocking call are delivered here, so messages_ can already
    // hold them when the caller looks.
    QCoreApplication::processEvents();
    return reply;
}

void PlayServerClient::onMsgBoxOb(const QString& Msg, const QString& Ttl) { messages_.append({Msg, Ttl}); }

QStringList PlayServerClient::StatusesFrom(int from) const
{
    QStringList out;
    // The index counts all messages, not statuses: with S2/a, x/b, S2/c stored, from = 1 yields
    // only c.
    for (qsizetype i = from; i < messages_.size(); ++i)
        if (messages_[i].first == QLatin1String("S2"))
            out << messages_[i].second;
    return out;
}

bool PlayServerClient::WaitForStatus(const QString& text, int from, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Looking before testing the deadline means that even a timeout of 0 finds a status
        // already received.
        if (StatusesFrom(from).contains(text))
            return true;
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

std::optional<QString> PlayServerClient::WaitForMessage(const QString& ttl, int from, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Matches on the second argument and returns the first; S2 entries are left out because
        // their second argument is a status text.
        for (qsizetype i = from; i < messages_.size(); ++i)
            if (messages_[i].first != QLatin1String("S2") && messages_[i].second == ttl)
                return messages_[i].first;
        if (deadline.hasExpired())
            return std::nullopt;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

bool PlayServerClient::WaitForExit(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (process_->state() != QProcess::NotRunning) {
        if (deadline.hasExpired())
            return false;
        process_->waitForFinished(50);
        QCoreApplication::processEvents();
    }
    return true;
}
