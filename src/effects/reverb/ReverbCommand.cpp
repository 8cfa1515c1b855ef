/*
 * Asks for a duration and a density, then replaces the selection with its reverberated version.
 * The work is packed into a RangeRequest whose callbacks share the local duration and density: ask
 * fills them from the dialog, and plan reads them to draw one channel's taps and returns the job
 * that renders that channel. So ask must have succeeded before plan runs, and the locals must
 * outlive the EffectReplaceRange call.
 */
#include "effects/reverb/ReverbCommand.h"

#include "editing/RangeCommand.h"
#include "effects/EffectDialogText.h"
#include "effects/reverb/Reverb.h"
#include "effects/reverb/ReverbFrm.h"
#include "platform/Dialogs.h"
#include "platform/ProgramRandom.h"
#include "storage/FileMemoClass.h"
#include "storage/Numbers.h"

#include <QLineEdit>

#include <stdexcept>

namespace {

const QString CRLF = QStringLiteral("\r\n");

} // namespace

void ReverbClockReseed() { program_random::MixClock(); }

void Reverb_Mnu_Click(const std::function<void()>& reseed)
{
    EffectCommandRun(QStringLiteral("Reverb Error"), CommandScope::EditsSamples, [&](CommandScope& cmd) {
        EffectRange r;
        if (!EffectRangeChoose(cmd.Doc(), 2, QStringLiteral("Reverb"), r))
            return false;
        const int32_t rate = cmd.Memo().WavFmtFreq;
        float duration = 0;
        int32_t density = 0;
        RangeRequest request;
        request.undoName = QStringLiteral("Reverb");
        request.diskEstimate = [len = int64_t(r.Length())](const RangeCollected& got) {
            return RangeDiskBytes(got, len - 1);
        };
        // The disk is checked before the dialog asks for the reverb's values.
        request.ask = [&] {
            {
                // One dialog serves all rounds, so a refused entry is still in its box when the
                // question comes back. The enclosing block destroys it before the work starts.
                ReverbFrm dialog(cmd.DialogOwner());
                for (;;) {
                    // A refused round leaves this true, so it is cleared before the dialog is
                    // shown again.
                    dialog.OkClicked = false;
                    dialog.exec();
                    if (!dialog.OkClicked)
                        return false;
                    duration = float(Val(dialog.DurTxt->text()));
                    if (duration < 0.005f || duration > 2.0f) {
                        MsgBox(QStringLiteral("Invalid duration") + CRLF + QStringLiteral("Entered duration is ")
                                   + effects::SingleText(duration) + CRLF + QStringLiteral("(0.005 to 2.0 is allowed)"),
                               vbOKOnly);
                        continue;
                    }
                    // Rounding comes before the range check: 0.5 becomes 0 and is refused, 100.5
                    // becomes 100 and passes. The value stays a double until it is known to fit,
                    // so a huge entry never reaches the integer cast.
                    const double d = RoundHalfEven(Val(dialog.DensTxt->text()));
                    if (d < 1 || d > 100) {
                        MsgBox(QStringLiteral("Invalid density") + CRLF + QStringLiteral("Entered density is ")
                                   + NumText(d) + QStringLiteral("%") + CRLF + QStringLiteral("(1 to 100 is allowed)"),
                               vbOKOnly);
                        continue;
                    }
                    density = int32_t(d);
                    break;
                }
                // Reached only with OK pressed and both values in range, so refused entries are
                // not stored.
                dialog.Unload();
            }
            // Two valid values can still leave no room for a tap. At 44100 Hz, 0.005 seconds and 1
            // % give a span of 220 samples against a slot of 22050, which rounds to 0 taps; 0.3
            // seconds and 30 % give 13230 / 735 = 18.
            const QString refusal = reverb::TapsRefusal(rate, duration, density);
            if (!refusal.isEmpty()) {
                MsgBox(refusal, vbOKOnly, QStringLiteral("Reverb Error"));
                return false;
            }
            cmd.Busy();
            // Comes after the last refusal, so a cancelled command leaves the generator untouched,
            // and before plan draws from it. An empty function skips the step.
            if (reseed)
                reseed();
            return true;
        };
        // The taps are drawn channel by channel, in the order one thread would draw them.
        request.plan = [&duration, &density](const RangeChannel& in) -> RangeChannelWork {
            const reverb::Layout layout = reverb::LayoutFor(in.rate, duration, density);
            if (layout.taps < 1)
                throw std::invalid_argument(reverb::TapsRefusal(in.rate, duration, density).toStdString());
            // Drawn here and not inside the returned job, so the order in which the jobs run
            // cannot change which random numbers a channel gets.
            const reverb::Taps taps = reverb::MakeTaps(layout, [] { return program_random::Next(); });
            // Captured by value because the job runs after plan has returned.
            return [taps, in] {
                std::unique_ptr<BlockCarrBuffClass> result;
                ReverbApplyTaps(*in.source, in.bits, taps, result, in.share);
                return result;
            };
        };
        return EffectReplaceRange(cmd.Doc(), r, request);
    });
}
