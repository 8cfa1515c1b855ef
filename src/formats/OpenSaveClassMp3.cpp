// MP3 through the outside encoder: opening decodes the file opened here to a WAV in
// the work folder that the WAV reader then reads in place, and its wait offers a
// Cancel in place of a bound on the file's size (tags and junk would make any bound
// refuse some MP3 that fits); saving writes a temporary WAV and encodes it.

#include "formats/FormatsServices.h"
#include "formats/OpenSaveClass.h"

#include "document/Monks.h"
#include "document/ProgramSettings.h"
#include "platform/Dialogs.h"
#include "platform/Fd.h"
#include "platform/Process.h"
#include "platform/SafeOpen.h"
#include "storage/Progress.h"
#include "storage/STD1.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <vector>

#include <unistd.h>

namespace {

// The document's slot: the one it is attached to, else the active one when it holds
// this document; nullptr for a document outside the table.
MonkRecord* DocumentSlot(FileMemoClass& doc)
{
    if (auto* slot = dynamic_cast<MonkRecord*>(doc.Slot()))
        return slot;
    if (MonkInUse(ActiveMonkNo) && Monks[size_t(ActiveMonkNo)].FileMemo.get() == &doc)
        return &Monks[size_t(ActiveMonkNo)];
    return nullptr;
}

// The sampling rates an MP3 file can carry. lame lowers the rate for low bit rates
// unless it is told to keep it.
bool Mp3CarriesRate(int32_t freq)
{
    static constexpr int32_t rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    return std::find(std::begin(rates), std::end(rates), freq) != std::end(rates);
}

// lame tells an input's MPEG layer by its name's end, which "/dev/fd/<n>" lacks: the
// option naming the layer it would find, the layer of the first frame header it
// meets looking for one after the ID3v2 tags and an album ID header. Layer III when
// there is none in the first MiB looked at: no MP3 file, which fails as it did.
QString Mp3LayerOption(int fd)
{
    constexpr int64_t searched = int64_t(1) << 20;
    const QString layer3 = QStringLiteral("--mp3input");
    std::vector<uint8_t> window(65536);
    int64_t windowAt = 0;
    int64_t windowLength = 0;
    int64_t at = 0;
    const auto next = [&](uint8_t& b) {
        if (at < windowAt || at >= windowAt + windowLength) {
            ssize_t got = 0;
            do
                got = ::pread(fd, window.data(), window.size(), off_t(at));
            while (got < 0 && errno == EINTR);
            if (got <= 0)
                return false;
            windowAt = at;
            windowLength = got;
        }
        b = window[size_t(at - windowAt)];
        ++at;
        return true;
    };
    const auto read = [&](uint8_t* bytes, int n) {
        for (int i = 0; i < n; ++i)
            if (!next(bytes[i]))
                return false;
        return true;
    };
    uint8_t h[10];
    if (!read(h, 4))
        return layer3;
    while (h[0] == 'I' && h[1] == 'D' && h[2] == '3') {
        if (!read(h + 4, 6))
            return layer3;
        at += int64_t(h[6] & 0x7F) << 21 | int64_t(h[7] & 0x7F) << 14 | int64_t(h[8] & 0x7F) << 7 | (h[9] & 0x7F);
        if (!read(h, 4))
            return layer3;
    }
    if (std::memcmp(h, "AiD\1", 4) == 0) {
        uint8_t length[2];
        if (!read(length, 2))
            return layer3;
        // Its length counts the six bytes read.
        at = std::max<int64_t>(0, at + length[0] + 256 * length[1] - 6);
        if (!read(h, 4))
            return layer3;
    }
    for (const int64_t end = at + searched; at < end;) {
        if (h[0] == 0xFF && (h[1] & 0xE0) == 0xE0 && (h[1] & 0x18) != 0x08 && (h[1] & 0x06) != 0) {
            const int layerBits = h[1] & 0x06;
            return layerBits == 0x06 ? QStringLiteral("--mp1input")
                : layerBits == 0x04  ? QStringLiteral("--mp2input")
                                     : layer3;
        }
        std::memmove(h, h + 1, 3);
        if (!next(h[3]))
            return layer3;
    }
    return layer3;
}

} // namespace

std::vector<int32_t> Mp3BitRateList(int32_t freq)
{
    if (freq < 25001)
        return {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    return {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
}

int32_t Mp3BitRateDefault(int32_t freq) { return freq < 25001 ? 64 : 128; }

QStringList Mp3StereoModeNames()
{
    return {QStringLiteral("Default"), QStringLiteral("Stereo"), QStringLiteral("Joint Stereo"),
            QStringLiteral("Forced Joint Stereo"), QStringLiteral("Mono")};
}

bool OpenSaveClass::Mp3ParamsAsk(int32_t freq, bool blnUsePrevPrm, int32_t& bitRate, int32_t& stereoMode, bool& chosen)
{
    bitRate = settings::Mp3BitRate();
    stereoMode = settings::Mp3StereoMode();
    const std::vector<int32_t> list = Mp3BitRateList(freq);
    if (blnUsePrevPrm && std::find(list.begin(), list.end(), bitRate) != list.end())
        return true;

    Mp3ParamsAsker* asker = formats::Services().mp3Params;
    int32_t rate = bitRate;
    int32_t mode = stereoMode;
    if (!asker || !asker->AskMp3Params(freq, rate, mode))
        return false;
    bitRate = rate;
    stereoMode = mode;
    settings::SetMp3BitRate(bitRate);
    settings::SetMp3StereoMode(stereoMode);
    chosen = true;
    return true;
}

bool OpenSaveClass::FileLoadMp3(FileMemoClass& filMemOb, const QString& fileName1)
{
    Cancelled = false;
    QString tmpWav;
    const auto failed = [&] {
        FileDeleteIfExists(tmpWav);
        MsgBox(QStringLiteral("Failed in decoding to intermediate wave file"));
        return false;
    };
    try {
        // The decoder reads the file opened and checked here, whatever the name leads
        // to by the time it starts: a FIFO or a device would block it or never end.
        const Fd source(fileName1.trimmed().isEmpty()
                            ? -1
                            : sys::OpenOrdinaryFileForReading(fileName1, 0, sys::NoSizeLimit, nullptr));
        if (source.get() < 0)
            return failed();
        const QString exe = EncoderExeNameGet(EncoderMp3);
        if (exe.isEmpty())
            return false;
        tmpWav = TempWavNameNew();
        if (tmpWav.isEmpty())
            return failed();
        const QString reason = EncoderProcessRun(exe,
                                                 {Mp3LayerOption(source.get()), QStringLiteral("--decode"),
                                                  sys::ProcessFdArgument(source.get()),
                                                  sys::ProcessFileArgument(tmpWav, WorkFolder())},
                                                 ProgressColorRead, source.get(), true);
        // The decoder is gone: what it wrote goes, and nothing is said.
        if (Cancelled) {
            FileDeleteIfExists(tmpWav);
            return false;
        }
        if (!reason.isEmpty() || FileSizeOf(tmpWav) <= 0)
            return failed();
        // On success the decoded file is the document's source, read in place.
        const bool loaded = FileLoadWave(filMemOb, tmpWav, fileName1);
        if (!loaded)
            FileDeleteIfExists(tmpWav);
        return loaded;
    } catch (const std::exception& e) {
        progress::Hide();
        FileDeleteIfExists(tmpWav);
        MsgBox(QString::fromLocal8Bit(e.what()));
        return false;
    }
}

bool OpenSaveClass::Mp3Write(FileMemoClass& filMemOb, const QString& fileName1, bool blnUsePrevPrm,
                             const std::function<bool(const QString& tmpWav)>& writeWav)
{
    QString tmpWav;
    try {
        const QString exe = EncoderExeNameGet(EncoderMp3);
        if (exe.isEmpty())
            return false;
        MonkRecord* slot = DocumentSlot(filMemOb);
        bool chosen = slot && slot->Mp3ParamsChosen;
        int32_t bitRate = 0;
        int32_t stereoMode = 0;
        if (!Mp3ParamsAsk(filMemOb.WavFmtFreq, blnUsePrevPrm, bitRate, stereoMode, chosen))
            return false;
        if (slot)
            slot->Mp3ParamsChosen = chosen;

        if (!TempWavWrite(writeWav, tmpWav))
            return false;
        QStringList options{QStringLiteral("-b"), QString::number(bitRate)};
        if (Mp3CarriesRate(filMemOb.WavFmtFreq))
            options << QStringLiteral("--resample") << QString::number(filMemOb.WavFmtFreq / 1000.0);
        const bool ok = EncodeToTarget(
            exe,
            [&](const QString& output) {
                return options + QStringList{sys::ProcessFileArgument(tmpWav, WorkFolder()), output};
            },
            fileName1, QStringLiteral(".mp3"));
        FileDeleteIfExists(tmpWav);
        return ok;
    } catch (const std::exception& e) {
        progress::Hide();
        FileDeleteIfExists(tmpWav);
        MsgBox(QString::fromLocal8Bit(e.what()));
        return false;
    }
}

bool OpenSaveClass::FileWriteMp3(FileMemoClass& filMemOb, const QString& fileName1, bool blnUsePrevPrm)
{
    return Mp3Write(filMemOb, fileName1, blnUsePrevPrm,
                    [&](const QString& tmpWav) { return FileWriteWave(filMemOb, tmpWav); });
}

bool OpenSaveClass::FileWriteMp3Part(FileMemoClass& filMemOb, int32_t savFromPos, int32_t savToPos, int32_t workChn,
                                     const QString& fileName1)
{
    return Mp3Write(filMemOb, fileName1, false, [&](const QString& tmpWav) {
        return FileWriteWavePart(filMemOb, savFromPos, savToPos, workChn, tmpWav);
    });
}
