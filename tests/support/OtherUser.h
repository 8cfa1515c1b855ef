#pragma once
// Another user of the machine, nobody, for tests of what other users may do to
// this user's folders. Only root may act as them: a test skips otherwise.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

inline constexpr uid_t OtherUid = 65534;
inline constexpr gid_t OtherGid = 65534;

// Empty when a test can act as the other user; else why not.
inline QString OtherUserMissing()
{
    if (::geteuid() != 0)
        return QStringLiteral("only root may act as another user");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty() || !QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        return QStringLiteral("setpriv or /usr/bin/python3 is missing");
    return QString();
}

// Runs a python3 script as nobody in folder; its exit status (-1 when it did not run).
inline int AsOtherUser(const QString& folder, const QString& script)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                         QStringLiteral("--clear-groups"), QStringLiteral("/usr/bin/python3"),
                                         QStringLiteral("-c"), script});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}

// A python3 script run as nobody in folder for as long as the object lives: Start
// returns once the script has printed "ready" (true) or has ended without (false).
// The script should then wait for its standard input to close, which the
// destructor does before it waits for the end, so what it holds (a file lock) is
// held meanwhile.
class OtherUserRunning {
public:
    bool Start(const QString& folder, const QString& script)
    {
        p_.setWorkingDirectory(folder);
        p_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p_.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                              QStringLiteral("--clear-groups"), QStringLiteral("/usr/bin/python3"),
                                              QStringLiteral("-c"), script});
        while (p_.waitForReadyRead(60000) || p_.canReadLine())
            if (p_.canReadLine())
                return p_.readLine().trimmed() == "ready";
        return false;
    }
    // Waits until the script prints line; false when it ends first or prints nothing
    // for a minute.
    bool Await(const QByteArray& line)
    {
        while (p_.canReadLine() || p_.waitForReadyRead(60000))
            while (p_.canReadLine())
                if (p_.readLine().trimmed() == line)
                    return true;
        return false;
    }
    ~OtherUserRunning()
    {
        if (p_.state() == QProcess::NotRunning)
            return;
        p_.closeWriteChannel();
        if (!p_.waitForFinished(60000))
            p_.kill();
        p_.waitForFinished();
    }

private:
    QProcess p_;
};

// A folder of the given mode (1777: as /tmp) that the other user can reach: in memory
// under /dev/shm when there is one (the other user's hundred thousand folders cost
// no disk), else under the temporary folder when every folder above it lets others
// pass, else under /tmp.
class SharedFolder {
public:
    explicit SharedFolder(mode_t mode = 01777) : dir_(base() + QStringLiteral("/sv-shared-XXXXXX"))
    {
        ok_ = dir_.isValid() && ::chmod(QFile::encodeName(dir_.path()).constData(), mode) == 0;
    }
    bool isValid() const { return ok_; }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    static QString base()
    {
        struct stat shm {};
        if (::stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && (shm.st_mode & 07777) == 01777)
            return QStringLiteral("/dev/shm");
        const QString tmp = QDir::tempPath();
        for (QString d = tmp; d != QLatin1String("/") && !d.isEmpty(); d = QFileInfo(d).path()) {
            struct stat st {};
            if (::stat(QFile::encodeName(d).constData(), &st) != 0 || !(st.st_mode & S_IXOTH))
                return QStringLiteral("/tmp");
        }
        return tmp;
    }
    QTemporaryDir dir_;
    bool ok_ = false;
};
