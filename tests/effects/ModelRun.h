#pragma once
// Runs the numpy reference models and moves raw 16-bit samples to and from them.

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <random>
#include <vector>

inline void WriteRaw(const QString& path, const std::vector<int16_t>& v)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(v.data()), qint64(v.size() * 2));
}

inline std::vector<int16_t> ReadRaw(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    std::vector<int16_t> v(static_cast<size_t>(b.size() / 2));
    std::memcpy(v.data(), b.constData(), v.size() * 2);
    return v;
}

// The model's standard output; a failed run fails the test.
inline QString RunModel(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(SV_NUMPY_PYTHON), QStringList{QStringLiteral(SV_EFFECTS_MODEL)} + args);
    const bool finished = p.waitForFinished(120000);
    EXPECT_TRUE(finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Tones, noise and an offset, loud enough that strong gains clip.
inline std::vector<int16_t> TestSignal(int n, int rate, int bits, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    const double full = bits == 8 ? 127 : 32767;
    const double f1 = 50 + 200 * (u(rng) + 1), f2 = 900 + 3000 * (u(rng) + 1);
    std::vector<int16_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        const double s = 0.35 * std::sin(2 * M_PI * f1 * t) + 0.3 * std::sin(2 * M_PI * f2 * t) + 0.25 * u(rng) + 0.08;
        v[size_t(i)] = int16_t(std::clamp(std::lround(s * full * 1.2), long(-full - 1), long(full)));
    }
    return v;
}

// "sample k: got a, want b" for the first difference beyond tolerance, else empty.
inline std::string FirstDifference(const std::vector<int16_t>& got, const std::vector<int16_t>& want, int tolerance = 0)
{
    if (got.size() != want.size())
        return "length " + std::to_string(got.size()) + ", want " + std::to_string(want.size());
    for (size_t k = 0; k < got.size(); ++k)
        if (std::abs(int(got[k]) - int(want[k])) > tolerance)
            return "sample " + std::to_string(k + 1) + ": got " + std::to_string(got[k]) + ", want "
                   + std::to_string(want[k]);
    return {};
}
