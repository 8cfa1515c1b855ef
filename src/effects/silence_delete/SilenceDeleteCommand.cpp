/*
 * Asks which part to work on, shows the options until they are acceptable or cancelled, and hands
 * the shared range editing a request that shortens the quiet runs. Percentages turn into fractions
 * on the way from the boxes to the engine's parameters, while the bit depth and rate are filled in
 * once the audio has been collected. Cancelling at either question returns false before an edit is
 * requested.
 */
#include "effects/silence_delete/SilenceDeleteCommand.h"

#include "editing/RangeCommand.h"
#include "effects/silence_delete/DelSilenFrm.h"
#include "effects/silence_delete/SilenceDelete.h"
#include "platform/Dialogs.h"
#include "storage/Numbers.h"

#include <QLineEdit>

void DeleteSilence_Mnu_Click()
{
    EffectCommandRun(QStringLiteral("Delete Silence Error"), CommandScope::EditsSamples, [](CommandScope& cmd) {
        EffectRange r;
        if (!EffectRangeChoose(cmd.Doc(), 2, QStringLiteral("Delete Silence"), r))
            return false;
        SilenceParams p;
        for (;;) {
            double vol = 0, dur = 0, bal = 0, per = 0, mn = 0, mx = 0;
            int32_t style = 1;
            bool ok = false;
            {
                // A new dialog each round: after a refusal it shows the stored values.
                DelSilenFrm dialog(cmd.DialogOwner());
                dialog.exec();
                // The boxes are read even after Cancel, because the dialog and its boxes are gone
                // once this block ends; ok then decides whether the values count.
                vol = Val(dialog.VolTxt->text());
                dur = Val(dialog.DurTxt->text());
                style = dialog.SilenDelStyl;
                bal = Val(dialog.BalDurTxt->text());
                per = Val(dialog.BalPerTxt->text());
                mn = Val(dialog.BalMinDurTxt->text());
                mx = Val(dialog.BalMaxDurTxt->text());
                ok = dialog.OkClicked;
            }
            if (!ok)
                return false;
            QString refusal;
            // The first failed check gives the message. The keep values are checked just for the
            // chosen style, so a bad percentage does not block a fixed duration. The lower limit
            // on dur also keeps the engine's minimum run above zero: 0.005 s at a rate of 8000 is
            // 40 samples.
            if (vol < 0 || vol > 100)
                refusal = QStringLiteral("Volume threshold percentage should be between 0 and 100");
            else if (dur < 0.005 || dur > 100)
                refusal = QStringLiteral("Duration threshold should be between 0.005 and 100 seconds");
            else if (style == 1 && bal < 0)
                refusal = QStringLiteral("Balance duration can not be less than zero");
            else if (style == 1 && bal > 100)
                refusal = QStringLiteral("Balance duration can not be more than 100 seconds");
            else if (style == 2 && per < 0)
                refusal = QStringLiteral("Balance duration % can not be less than 0%");
            else if (style == 2 && per > 100)
                refusal = QStringLiteral("Balance duration % can not be more than 100%");
            else if (style == 2 && mn < 0)
                refusal = QStringLiteral("Balance Min. duration can not be less than zero");
            else if (style == 2 && mn > 100)
                refusal = QStringLiteral("Balance Min. duration can not be more than 100 seconds");
            else if (style == 2 && mx < 0.025)
                refusal = QStringLiteral("Balance Max. duration can not be less than 0.025 seconds");
            else if (style == 2 && mx > 100)
                refusal = QStringLiteral("Balance Max. duration can not be more than 100 seconds");
            else if (style == 2 && mn >= mx)
                refusal = QStringLiteral("Balance Min. duration can not be more than (or equal to) Max. duration");
            if (refusal.isEmpty()) {
                // A volume of 1 becomes a threshold of 0.01, and a share of 30 becomes 0.3. Values
                // of the style not chosen are passed on unchecked; the engine's cuts use just
                // those of the chosen one.
                p.threshold = vol / 100;
                p.minSilence = dur;
                p.style = style;
                p.keepSeconds = bal;
                p.keepFraction = per / 100;
                p.keepMin = mn;
                p.keepMax = mx;
                break;
            }
            MsgBox(refusal, vbOKOnly, QStringLiteral("Invalid entry"));
        }
        RangeRequest request;
        request.undoName = QStringLiteral("Delete Silence");
        request.diskEstimate = [len = int64_t(r.Length())](const RangeCollected& got) {
            return RangeDiskBytes(got, len - 1);
        };
        request.ask = [&cmd] {
            cmd.Busy();
            return true;
        };
        // Silence is found where both worked channels are quiet: one engine for both.
        request.jointEngine = [&p](const RangeCollected& got, float share, RangeResults& out) {
            // p is held by reference and completed here, so the request must not outlive this
            // command body.
            p.bits = got.bits;
            p.rate = got.rate;
            if (got.left && got.right)
                SilenceDeleteStereo(*got.left, *got.right, p, out.left, out.right, share);
            else if (got.left)
                SilenceDeleteMono(*got.left, p, out.left, share);
            else
                SilenceDeleteMono(*got.right, p, out.right, share);
        };
        // The result takes the place of the range even when it is shorter, so the audio after it
        // moves up.
        request.write = RangeWrite::Instead;
        return EffectReplaceRange(cmd.Doc(), r, request);
    });
}
