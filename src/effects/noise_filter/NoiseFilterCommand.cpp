/*
 * Runs the two noise reduction commands through one handler: index 0 measures a noise profile from
 * the selection, index 1 subtracts that profile from it. The two runs are linked only by the
 * profile RememberedNoiseProfile holds, so a measurement has to come before a filter run. Both go
 * through the same range choice and length check; filtering then hands the range to
 * EffectReplaceRange, while measuring collects the samples and leaves the document's audio as it
 * is.
 */
#include "effects/noise_filter/NoiseFilterCommand.h"

#include "editing/RangeCommand.h"
#include "effects/noise_filter/FFTKelmoMod.h"
#include "platform/Dialogs.h"
#include "storage/FileMemoClass.h"

#include <memory>

namespace {

// Transform size for measuring and filtering, and also the shortest selection accepted.
// FftTablesPrepare refuses anything but a power of two, and NoiseProfile::Matches refuses a
// profile of another size.
constexpr int32_t NoiseBlock = 1024;
const QString CRLF = QStringLiteral("\r\n");

} // namespace

FFTKelmoMod::NoiseProfile& RememberedNoiseProfile()
{
    // Built on the first call with Size 0, so Matches fails until a measurement has succeeded.
    static FFTKelmoMod::NoiseProfile profile;
    return profile;
}

void EffectNoisReduMnu_Click(int16_t Index)
{
    if (Index != 0 && Index != 1)
        return;
    const bool define = Index == 0;
    const QString name = define ? QStringLiteral("Define Noise") : QStringLiteral("Noise Filter");
    EffectCommandRun(name + QStringLiteral(" Error"), define ? CommandScope::Plain : CommandScope::EditsSamples,
                     [&](CommandScope& cmd) {
        FileMemoClass& memo = cmd.Memo();
        const int32_t bits = memo.WavFmtBits;
        const int32_t rate = memo.WavFmtFreq;
        FFTKelmoMod::NoiseProfile& profile = RememberedNoiseProfile();
        // Bins only line up at the same rate and size: with 1024 samples a bin is about 43 Hz wide
        // at 44100 Hz, but about 21.5 Hz at 22050 Hz.
        if (!define && !profile.Matches(bits, rate, NoiseBlock)) {
            MsgBox(QStringLiteral("Please define the noise first. That is :") + CRLF
                       + QStringLiteral("Select a small portion with only noise") + CRLF
                       + QStringLiteral("and use the command 'Choose Pure Noise'"),
                   vbOKOnly);
            return false;
        }
        EffectRange r;
        if (!EffectRangeChoose(cmd.Doc(), 2, name, r))
            return false;
        // One whole block is the least NoiseProfileDefine can average; with fewer samples it
        // throws.
        if (r.Length() < NoiseBlock) {
            MsgBox(QStringLiteral("Selected length is not sufficient for the sample size ")
                       + QString::number(NoiseBlock),
                   vbOKOnly);
            return false;
        }
        if (!define) {
            cmd.Busy();
            return EffectReplaceRange(cmd.Doc(), r, {QStringLiteral("Noise Filter"), 0, ProgressColorProcess},
                                      [&profile](const BlockCarrBuffClass& source, float share) {
                                          std::unique_ptr<BlockCarrBuffClass> result;
                                          FFTKelmoMod::NoiseFilterApply(profile, source, result, share);
                                          return result;
                                      });
        }
        // The limit lies slightly above 20 seconds, so a selection of 20.05 seconds is measured
        // whole and without the message.
        if (float(r.Length()) / float(rate) > 20.1f) {
            MsgBox(QStringLiteral("You have selected a long noise,") + CRLF
                       + QStringLiteral("Only first 20 seconds will be used to define the noise."),
                   vbOKOnly);
            // SelTo is inclusive, hence the -1. At 44100 Hz this keeps 882000 samples, which make
            // 861 whole blocks; the last 336 samples are not measured.
            r.SelTo = r.SelFrom + 20 * rate - 1;
        }
        cmd.Busy();
        // A measurement that fails half-way leaves no profile rather than the old one.
        profile.Size = 0;
        std::unique_ptr<BlockCarrBuffClass> left, right;
        memo.WaveCollectData(r.SelFrom, r.SelTo, r.WorkChn, left, right);
        // One channel supplies the profile: the right one when WorkChn is 2, otherwise the left.
        FFTKelmoMod::NoiseProfileDefine(profile, NoiseBlock, r.WorkChn == 2 ? *right : *left, bits, rate);
        return true;
    });
}
