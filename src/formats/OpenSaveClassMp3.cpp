// MP3 through the outside encoder: opening decodes to a WAV in the work folder that
// the WAV reader then reads in place; saving writes a temporary WAV and encodes it.

#include "formats/FormatsServices.h"
#include "formats/OpenSaveClass.h"

#include "document/Monks.h"
#include "document/ProgramSettings.h"
#include "platform/Dialogs.h"
#include "platform/Process.h"
#include "storage/Progress.h"
#include "storage/STD1.h"

#include <QFileInfo>

#include <algorithm>
#include <exception>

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

QString Absolute(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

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
    QString tmpWav;
    try {
        const QString exe = EncoderExeNameGet(EncoderMp3);
        if (exe.isEmpty())
            return false;
        tmpWav = TempWavNameNew();
        bool decoded = false;
        if (!tmpWav.isEmpty()) {
            const QString reason = EncoderProcessRun(
                exe, {QStringLiteral("--decode"), Absolute(fileName1), sys::ProcessFileArgument(tmpWav, WorkFolder())},
                ProgressColorRead);
            decoded = reason.isEmpty() && FileSizeOf(tmpWav) > 0;
        }
        if (!decoded) {
            FileDeleteIfExists(tmpWav);
            MsgBox(QStringLiteral("Failed in decoding to intermediate wave file"));
            return false;
        }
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
            fileName1);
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
