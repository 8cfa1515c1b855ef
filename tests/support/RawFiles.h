#pragma once
// Small helpers for tests that make audio files and read them back.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

inline QByteArray ReadAllBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteAllBytes(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// Runs a program with an argument list; true when it exits with status 0.
inline bool RunTool(const QString& program, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start();
    if (!p.waitForFinished(120000))
        return false;
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The WAV sox makes from raw frames (8-bit unsigned, 16-bit signed), undithered;
// the scratch files go in dir and are removed.
inline QByteArray SoxWavOfFrames(const QByteArray& frames, int rate, int bits, int channels, const QString& dir)
{
    const QString raw = dir + QStringLiteral("/expected.raw");
    const QString wav = dir + QStringLiteral("/expected.wav");
    if (!WriteAllBytes(raw, frames))
        return QByteArray();
    const bool made = RunTool(QStringLiteral("sox"),
                              {QStringLiteral("-D"), QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"),
                               QString::number(rate), QStringLiteral("-e"),
                               bits == 8 ? QStringLiteral("unsigned-integer") : QStringLiteral("signed-integer"),
                               QStringLiteral("-b"), QString::number(bits), QStringLiteral("-c"),
                               QString::number(channels), raw, wav});
    const QByteArray out = made ? ReadAllBytes(wav) : QByteArray();
    QFile::remove(raw);
    QFile::remove(wav);
    return out;
}

// Byte offset (0-based) and size of the "data" chunk of a RIFF WAVE file; -1 when absent.
inline std::pair<int64_t, int64_t> WavDataChunk(const QByteArray& file)
{
    qsizetype pos = 12;
    while (pos + 8 <= file.size()) {
        const QByteArray id = file.mid(pos, 4);
        const auto byte = [&](qsizetype i) { return uint32_t(uint8_t(file.at(pos + i))); };
        const uint32_t size = byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24;
        if (id == "data")
            return {pos + 8, int64_t(size)};
        pos += 8 + qsizetype(size) + qsizetype(size & 1);
    }
    return {-1, 0};
}

// Interleaved little-endian 16-bit samples as numbers.
inline std::vector<int16_t> Int16sOf(const QByteArray& raw)
{
    std::vector<int16_t> v(size_t(raw.size() / 2));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = int16_t(uint16_t(uint8_t(raw[qsizetype(2 * i)])) | uint16_t(uint8_t(raw[qsizetype(2 * i + 1)])) << 8);
    return v;
}
