// WMA export through the outside encoder: the document goes out as a temporary WAV
// and the encoder writes the WMA file at the bit rate the user picks.

#include "formats/FormatsServices.h"
#include "formats/OpenSaveClass.h"

#include "document/ProgramSettings.h"
#include "platform/Dialogs.h"
#include "platform/Process.h"
#include "storage/Progress.h"
#include "storage/STD1.h"

#include <QFileInfo>

#include <exception>

namespace {

QString Quoted(const QString& path) { return QLatin1Char('"') + path + QLatin1Char('"'); }

} // namespace

// Gives the rates on offer for a sample rate and channel count, highest first. The list is empty
// for other sample rates or channel counts, and also for 11025 stereo and 48000 mono, so callers
// must handle an empty result.
std::vector<int32_t> WmaBitRateList(int32_t freq, int32_t channels)
{
    const bool mono = channels == 1;
    if (channels != 1 && channels != 2)
        return {};
    switch (freq) {
    case 8000: return mono ? std::vector<int32_t>{8, 6, 5} : std::vector<int32_t>{12};
    case 11025: return mono ? std::vector<int32_t>{10, 8} : std::vector<int32_t>{};
    case 16000: return mono ? std::vector<int32_t>{16, 12, 10} : std::vector<int32_t>{20, 16};
    case 22050: return mono ? std::vector<int32_t>{20, 16} : std::vector<int32_t>{32, 22, 20};
    case 32000: return mono ? std::vector<int32_t>{20} : std::vector<int32_t>{48, 40, 32};
    case 44100: return mono ? std::vector<int32_t>{48, 32} : std::vector<int32_t>{192, 160, 128, 96, 80, 64, 48, 32};
    case 48000: return mono ? std::vector<int32_t>{} : std::vector<int32_t>{192, 160, 128};
    default: return {};
    }
}

// Offers the rate remembered in the settings and stores the accepted one for next time. With no
// asker registered the result is the same as a refusal: false, with bitRate and the settings
// untouched.
bool OpenSaveClass::WmaParamsAsk(int32_t freq, int32_t channels, int32_t& bitRate)
{
    WmaParamsAsker* asker = formats::Services().wmaParams;
    int32_t rate = settings::WmaBitRate();
    if (!asker || !asker->AskWmaParams(freq, channels, rate))
        return false;
    bitRate = rate;
    settings::SetWmaBitRate(bitRate);
    return true;
}

bool OpenSaveClass::FileWriteWma(FileMemoClass& filMemOb, const QString& fileName1, bool blnUsePrevPrm)
{
    static_cast<void>(blnUsePrevPrm);
    // Declared outside the try so that the handler can delete the file too; still empty there if
    // the throw came before a name was set.
    QString tmpWav;
    try {
        const QString exe = EncoderExeNameGet(EncoderWma);
        if (exe.isEmpty())
            return false;
        const int32_t freq = filMemOb.WavFmtFreq;
        const int32_t channels = filMemOb.WavFmtChannel;
        int32_t bitRate = 0;
        if (!WmaParamsAsk(freq, channels, bitRate))
            return false;

        // Comes after the encoder lookup and the rate question, so giving up at either costs no
        // WAV write. A successful FileWriteWave also resets AuEncodingChoice to 0.
        if (!TempWavWrite([&](const QString& wav) { return FileWriteWave(filMemOb, wav); }, tmpWav))
            return false;
        // Whole thousands, with the remainder dropped: 128000 bits at 44100 Hz in stereo gives
        // 128_44_2, and 22050 Hz gives 22.
        const QString setting = QStringLiteral("%1_%2_%3").arg(bitRate / 1000).arg(freq / 1000).arg(channels);
        const QString target = QFileInfo(fileName1).absoluteFilePath();
        // Shown to the user only: the program is run with an argument list.
        const QString commandLine = Quoted(QFileInfo(exe).absoluteFilePath()) + QStringLiteral(" -input ")
            + Quoted(tmpWav) + QStringLiteral(" -output ") + Quoted(target) + QStringLiteral(" -a_setting ") + setting;
        // Set before the encoder runs, so the text stays on the clipboard even when encoding
        // fails.
        if (ClipboardTextTarget* clipboard = formats::Services().clipboardText)
            clipboard->SetClipboardText(commandLine);

        const bool ok = EncodeToTarget(
            exe,
            [&](const QString& output) {
                // The output path comes from EncodeToTarget, not from target, which only serves
                // the displayed command.
                return QStringList{QStringLiteral("-input"), sys::ProcessFileArgument(tmpWav, WorkFolder()),
                                   QStringLiteral("-output"), output,
                                   QStringLiteral("-a_setting"), setting};
            },
            fileName1, QStringLiteral(".wma"));
        // The encoder's input must outlive EncodeToTarget; it is deleted whether or not that
        // succeeded.
        FileDeleteIfExists(tmpWav);
        return ok;
    } catch (const std::exception& e) {
        progress::Hide();
        FileDeleteIfExists(tmpWav);
        MsgBox(QString::fromLocal8Bit(e.what()));
        return false;
    }
}
