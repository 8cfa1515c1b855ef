#pragma once
// Inputs for SDL's disk capture driver, made by python with a frame counter in
// every sample, so a lost, repeated, split or swapped chunk shows.

#include <QProcess>
#include <QString>

#include <cstdint>

// Writes frames frames: 16-bit left = i mod 30000 + 1000, right =
// -(i div 30000) - 1000; 8-bit left = i mod 251, right = 255 - left. Frames
// silentFrom <= i < silentTo are zeros (8-bit: 128).
inline bool MakeInput(const QString& path, int bits, int channels, int64_t frames, int64_t silentFrom = -1,
                      int64_t silentTo = -1)
{
    const char* script = R"(
import sys, array
path, bits, ch, n, s0, s1 = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
a = array.array('h' if bits == 16 else 'B')
for i in range(n):
    quiet = s0 <= i < s1
    if bits == 16:
        a.append(0 if quiet else i % 30000 + 1000)
        if ch == 2: a.append(0 if quiet else -(i // 30000) - 1000)
    else:
        a.append(128 if quiet else i % 251)
        if ch == 2: a.append(128 if quiet else 255 - i % 251)
if sys.byteorder != 'little' and bits == 16: a.byteswap()
open(path, 'wb').write(a.tobytes())
)";
    QProcess p;
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"), QString::fromLatin1(script), path, QString::number(bits), QString::number(channels),
             QString::number(frames), QString::number(silentFrom), QString::number(silentTo)});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// What MakeInput put in frame i of channel 0 (left) or 1 (right), as captured.
inline int16_t Expected(int bits, int channel, int64_t i)
{
    if (bits == 8)
        return int16_t((channel == 0 ? i % 251 : 255 - i % 251) - 128);
    return int16_t(channel == 0 ? i % 30000 + 1000 : -(i / 30000) - 1000);
}
