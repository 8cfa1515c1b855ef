#pragma once
// Documents made from sox-made WAV files read in place, as the WAV reader leaves
// them, and samples read back through sox, for the writer tests.

#include "RawFiles.h"

#include "storage/BlockCarrBuffClass.h"
#include "storage/FileMemoClass.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

// Frames of a document as the file holds them: left and right interleaved.
inline std::vector<int16_t> interleave(const std::vector<int16_t>& l, const std::vector<int16_t>& r)
{
    if (r.empty())
        return l;
    std::vector<int16_t> v;
    for (size_t i = 0; i < l.size(); ++i) {
        v.push_back(l[i]);
        v.push_back(r[i]);
    }
    return v;
}

// A WAV of whitenoise (left) and a sine (right), the same on every run.
inline bool soxMakeWav(const QString& path, int rate, int bits, int channels, int frames)
{
    // Rate and channels given to the input, so nothing is resampled or remixed.
    return RunTool(QStringLiteral("sox"),
                   {QStringLiteral("-D"), QStringLiteral("-R"), QStringLiteral("-r"), QString::number(rate),
                    QStringLiteral("-c"), QString::number(channels), QStringLiteral("-n"), QStringLiteral("-b"),
                    QString::number(bits), path, QStringLiteral("synth"), QString::number(frames) + QStringLiteral("s"),
                    QStringLiteral("whitenoise"), QStringLiteral("sine"), QStringLiteral("440")});
}

// What sox decodes from the input (format options, then the path), as 16-bit samples.
inline std::vector<int16_t> soxDecode(const QStringList& input)
{
    QByteArray raw;
    const QStringList args = QStringList{QStringLiteral("-D")} + input
        + QStringList{QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-e"), QStringLiteral("signed-integer"),
                      QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-L"), QStringLiteral("-")};
    EXPECT_TRUE(RunTool(QStringLiteral("sox"), args, &raw)) << args.join(QLatin1Char(' ')).toStdString();
    return Int16sOf(raw);
}

// The lists become the document's content as a reader leaves it: no undo, unchanged.
inline void putLists(FileMemoClass& d, BlockCarrBuffClass* l, BlockCarrBuffClass* r)
{
    d.SwitchUndoOff = true;
    d.WaveDataInsert(1, r ? 0 : 1, l, r, QString(), true);
    d.SwitchUndoOff = false;
    d.DataChanged = false;
}

// The WAV registered as a source file and read in place, as the WAV reader leaves it.
inline void loadInPlace(FileMemoClass& d, const QString& wav, int32_t blockLen)
{
    WaveBlockMod& s = d.Store();
    const QByteArray bytes = ReadAllBytes(wav);
    const auto le16 = [&](int at) { return int(uint8_t(bytes[at])) | int(uint8_t(bytes[at + 1])) << 8; };
    const auto [dataAt, dataSize] = WavDataChunk(bytes);
    ASSERT_GT(dataAt, 0);
    const int channels = le16(22);
    const int bits = le16(34);
    const int frameBytes = channels * bits / 8;
    const int frames = int(dataSize / frameBytes);
    const int32_t entry = s.OrgFileRegister(wav, channels, bits);
    ASSERT_NE(entry, 0);
    std::vector<int32_t> lb, rb;
    for (int pos = 0; pos < frames; pos += blockLen) {
        const int len = std::min(blockLen, frames - pos);
        const int64_t at = dataAt + 1 + int64_t(pos) * frameBytes;
        const int32_t l = s.BlockCreate(len, BlkSilence);
        s.BlockPlaceInFile(l, BlkOrg, entry, at);
        s.BlockMutable(l).WavPos = pos + 1;
        lb.push_back(l);
        if (channels == 2) {
            const int32_t r = s.BlockCreate(len, BlkSilence);
            s.BlockPlaceInFile(r, BlkOrg, entry, at + bits / 8);
            s.BlockMutable(r).WavPos = pos + 1;
            s.OrgFilePairAdd(l, r);
            rb.push_back(r);
        }
    }
    BlockCarrBuffClass L(s), R(s);
    L.BuffBlocksPutFresh(lb);
    if (channels == 2)
        R.BuffBlocksPutFresh(rb);
    d.WavFmtChannel = channels;
    d.WavFmtBits = bits;
    d.WavFmtFreq = le16(24) | le16(26) << 16;
    putLists(d, &L, channels == 2 ? &R : nullptr);
    d.OrgRoFileInUse = entry;
}

// The document's frames, interleaved, read without loading blocks.
inline std::vector<int16_t> docFrames(FileMemoClass& d)
{
    std::vector<int16_t> l, r;
    d.QuickBuffGet(1, d.WavWaveINos, d.WavFmtChannel == 2 ? 0 : 1, l, r);
    return d.WavFmtChannel == 2 ? interleave(l, r) : l;
}
