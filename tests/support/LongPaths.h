#pragma once
// Folders with long paths (a unix socket path holds at most 107 bytes) and
// environment variables put back at the end of a test.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <optional>

#include <sys/stat.h>

// A chain of new folders (mode 0700) under base whose path is exactly length
// bytes long, or base itself when that is already as long.
inline QString LongFolder(const QString& base, int length)
{
    QString path = base;
    while (QFile::encodeName(path).size() < length) {
        const int room = length - int(QFile::encodeName(path).size()) - 1;
        int take = std::min(room, 100);
        if (room - take == 1)
            --take; // a last step of one byte could not hold "/" and a name
        if (take < 1)
            return QString();
        path += QLatin1Char('/') + QString(take, QLatin1Char('d'));
        if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
            return QString();
    }
    return path;
}

// Sets (or, with nullopt, removes) a variable; the old state comes back at the end.
class EnvOverride {
public:
    EnvOverride(const char* name, const std::optional<QByteArray>& value)
        : name_(name)
        , had_(qEnvironmentVariableIsSet(name))
        , old_(qgetenv(name))
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~EnvOverride()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};
