#pragma once
// File names at or near the 255 bytes a name may hold on Linux file systems, in
// one or more bytes per letter.

#include <QChar>
#include <QFile>
#include <QString>

#include <vector>

struct LongName {
    const char* what;
    QString name;
};

// Each ends in ".wav"; the letter "音" is three bytes.
inline std::vector<LongName> LongWavNames()
{
    const QString cjk(1, QChar(0x97F3));
    return {
        {"82 CJK letters (250 bytes)", cjk.repeated(82) + QStringLiteral(".wav")},
        {"250 ASCII letters (254 bytes)", QString(250, QLatin1Char('a')) + QStringLiteral(".wav")},
        {"255 bytes", QString(251, QLatin1Char('b')) + QStringLiteral(".wav")},
        {"a letter across byte 100 (253 bytes)", QString(99, QLatin1Char('c')) + cjk.repeated(50) + QStringLiteral(".wav")},
    };
}

inline qsizetype NameBytes(const QString& name) { return QFile::encodeName(name).size(); }
