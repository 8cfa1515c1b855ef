/*
 * Listens for one D-Bus peer on a unix socket in a checked private folder, gives it one object and
 * ends the Qt event loop when the link is over. check() polls for a lost parent or peer, noPeer_
 * covers a peer that does not come, and termination signals arrive through TermSignals; all of
 * these meet in end(), where ending_ lets the first reason alone set the exit code. SetObject()
 * may come before or after the peer, and whichever is second does the registration.
 * ReadHandshake() blocks its caller and touches no object state.
 */
#include "platform/ServerLinkHost.h"

#include "platform/PrivateFolders.h"
#include "platform/TermSignals.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusServer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int WatchMs = 250;

// A D-Bus address value: bytes outside the always-allowed set as %xx.
QString AddressEscape(const QString& value)
{
    // Works on the encoded file name, so a character of several bytes is escaped byte by byte.
    // "/tmp/a b" gives "/tmp/a%20b", and a comma, which would otherwise end the value, gives %2c.
    const QByteArray bytes = QFile::encodeName(value);
    QString out;
    for (const char ch : bytes) {
        // Plain char may be signed; without the cast a byte above 0x7f would turn into a huge uint
        // and print more than two digits.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_'
            || c == '/' || c == '.' || c == '\\' || c == '*')
            out += QChar(c);
        else
            out += QStringLiteral("%%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    }
    return out;
}

QString ErrnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

} // namespace

ServerLinkHost::ServerLinkHost(QObject* parent)
    : QObject(parent)
{
    // The timers are only prepared here: Listen() starts noPeer_, and watch_ starts in Listen() or
    // WatchParentAndSignals().
    noPeer_.setSingleShot(true);
    noPeer_.setTimerType(Qt::PreciseTimer);
    connect(&noPeer_, &QTimer::timeout, this, [this] { end(1, QStringLiteral("no peer connected in time")); });
    watch_.setInterval(WatchMs);
    connect(&watch_, &QTimer::timeout, this, &ServerLinkHost::check);
}

ServerLinkHost::~ServerLinkHost()
{
    if (hasPeer_ && !objectPath_.isEmpty())
        peer_.unregisterObject(objectPath_);
    // Listen() creates the server without a parent, so no object tree frees it.
    delete server_;
}

bool ServerLinkHost::CheckListenDir(const QString& dir, QString* why)
{
    const auto fail = [&](const QString& text) {
        if (why)
            *why = QStringLiteral("Listen folder \"%1\": %2").arg(dir, text);
        return false;
    };
    if (!dir.startsWith(QLatin1Char('/')))
        return fail(QStringLiteral("not an absolute path"));
    // lstat looks at a link itself, not at its target, so a link to a good directory fails the
    // directory test below.
    struct stat st {};
    if (::lstat(QFile::encodeName(dir).constData(), &st) != 0)
        return fail(ErrnoText());
    if (!S_ISDIR(st.st_mode))
        return fail(QStringLiteral("not a directory"));
    if (st.st_uid != ::geteuid())
        return fail(QStringLiteral("owned by another user"));
    // Any group or other bit is refused: 0700 passes, while 0750 leaves 050 and is reported as
    // mode 750.
    if ((st.st_mode & 077) != 0)
        return fail(QStringLiteral("open to other users (mode %1)").arg(st.st_mode & 0777, 0, 8));
    // Counts encoded bytes, not characters, because the limit on a socket path is in bytes.
    const qsizetype length = QFile::encodeName(dir).size();
    if (length > sys::MaxSocketFolderBytes)
        return fail(QStringLiteral("%1 bytes long, too long for a socket path inside (at most %2)")
                        .arg(length)
                        .arg(sys::MaxSocketFolderBytes));
    return true;
}

std::optional<sys::ServerHandshake> ServerLinkHost::ReadHandshake(int fd, int timeoutMs, QString* why)
{
    // Reads a byte at a time, so that nothing after the newline is taken from fd.
    QByteArray line;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        if (r == 0) {
            if (why)
                *why = QStringLiteral("no handshake value arrived on standard input");
            return std::nullopt;
        }
        char c = 0;
        // A failed poll skips the read and keeps its errno, so both failures share the error path
        // below.
        const ssize_t n = r < 0 ? -1 : ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (why)
                *why = QStringLiteral("standard input could not be read: ") + ErrnoText();
            return std::nullopt;
        }
        // End of input closes the line just as a newline does, so an unterminated value is still
        // parsed.
        if (n == 0 || c == '\n')
            break;
        line += c;
        // Input without a newline stops at 65 bytes, which bounds the memory used.
        if (line.size() > 64)
            break;
    }
    const auto value = sys::ServerHandshakeParse(line);
    if (!value && why)
        *why = QStringLiteral("the handshake line is not a decimal 32-bit value, with the work folder's device and inode");
    return value;
}

bool ServerLinkHost::WatchParentAndSignals(QString* why)
{
    signals_ = new TermSignals(this);
    if (!signals_->Installed()) {
        if (why)
            *why = signals_->Error();
        return false;
    }
    connect(signals_, &TermSignals::Arrived, this, [this] { end(0, QStringLiteral("terminated")); });
    // A peer that vanishes mid-reply must not kill the process.
    ::signal(SIGPIPE, SIG_IGN);

    // Taken before the death signal is requested, so the comparison afterwards shows a parent lost
    // in between. An orphan gets a new parent, which is why a changed getppid() means the old one
    // is gone; check() uses the same value.
    parentPid_ = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have gone before the request took effect.
    if (::getppid() != parentPid_)
        ::raise(SIGTERM);
    watch_.start();
    return true;
}

bool ServerLinkHost::Listen(const QString& dir, int peerWaitMs, QString* why)
{
    if (!CheckListenDir(dir, why))
        return false;
    // The server listens as soon as it is constructed. With dir= D-Bus picks the socket's name
    // itself, so the caller has to ask Address() for it.
    server_ = new QDBusServer(QStringLiteral("unix:dir=") + AddressEscape(dir), nullptr);
    if (!server_->isConnected()) {
        if (why)
            *why = QStringLiteral("Could not listen in \"%1\": %2").arg(dir, server_->lastError().message());
        return false;
    }
    // Only peers of this user get in (the socket's EXTERNAL authentication).
    server_->setAnonymousAuthenticationAllowed(false);
    connect(server_, &QDBusServer::newConnection, this, &ServerLinkHost::onNewConnection);
    noPeer_.start(peerWaitMs);
    // Starting a running timer merely restarts its interval, so this also works after
    // WatchParentAndSignals().
    watch_.start();
    return true;
}

QString ServerLinkHost::Address() const { return server_ ? server_->address() : QString(); }

void ServerLinkHost::SetObject(const QString& path, QObject* object)
{
    objectPath_ = path;
    object_ = object;
    if (hasPeer_)
        peer_.registerObject(path, object, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
}

void ServerLinkHost::onNewConnection(const QDBusConnection& connection)
{
    // hasPeer_ stays true once set, so a peer that has left is not replaced by a later one.
    if (hasPeer_ || ending_) {
        QDBusConnection::disconnectFromPeer(connection.name());
        return;
    }
    hasPeer_ = true;
    peer_ = connection;
    noPeer_.stop();
    if (object_)
        peer_.registerObject(objectPath_, object_, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
    // Comes last, so a handler finds the object registered if there is one, or can still call
    // SetObject().
    emit PeerConnected();
}

void ServerLinkHost::check()
{
    // A parentPid_ of 0 means WatchParentAndSignals() has not recorded a parent, and just the peer
    // is watched.
    if (parentPid_ != 0 && ::getppid() != parentPid_)
        end(0, QStringLiteral("the parent process ended"));
    else if (hasPeer_ && !peer_.isConnected())
        end(0, QStringLiteral("the peer disconnected"));
}

void ServerLinkHost::QuitAfter(int ms, int code)
{
    // Set now rather than when the timer fires: a peer that leaves during the wait then makes
    // end() return early and cannot replace code, and new peers are refused.
    ending_ = true;
    QTimer::singleShot(ms, this, [code] { QCoreApplication::exit(code); });
}

void ServerLinkHost::end(int code, const QString& why)
{
    if (ending_)
        return;
    ending_ = true;
    noPeer_.stop();
    watch_.stop();
    qInfo("sonvera-wave-editor-server: ending: %s", qUtf8Printable(why));
    QCoreApplication::exit(code);
}
