/*
 * Runs the dynamic level on a chosen range: it picks the range, then hands a request with three
 * callbacks to the range editor. The callbacks estimate disk use, ask for the values and level one
 * channel. The asking callback stores its answers in three locals that the levelling callback
 * reads, so it has to succeed before any channel is worked on.
 */
#include "effects/dynamic_level/DynamicLevelCommand.h"

#include "editing/RangeCommand.h"
#include "effects/dynamic_level/DynCompFrm.h"
#include "effects/dynamic_level/DynamicLevel.h"
#include "effects/EffectDialogText.h"
#include "platform/Dialogs.h"
#include "storage/Numbers.h"

#include <QLineEdit>

namespace {

const QString CRLF = QStringLiteral("\r\n");

} // namespace

void DynamicCompressRun()
{
    const QString name = QStringLiteral("Dynamic Compress/Expand");
    EffectCommandRun(name + QStringLiteral(" Error"), CommandScope::EditsSamples, [&](CommandScope& cmd) {
        EffectRange r;
        if (!EffectRangeChoose(cmd.Doc(), 2, name, r))
            return false;
        float d = 0;
        int32_t t = 0, c = 0;
        RangeRequest request;
        request.undoName = name;
        request.diskEstimate = [len = int64_t(r.Length())](const RangeCollected& got) {
            return RangeDiskBytes(got, len - 1);
        };
        // The disk is checked before the dialog asks for the levels.
        request.ask = [&] {
            {
                DynCompFrm dialog(cmd.DialogOwner());
                for (;;) {
                    // Cleared on each round; otherwise an OK whose values were refused would make
                    // a later Cancel look like OK.
                    dialog.OkClicked = false;
                    dialog.exec();
                    if (!dialog.OkClicked)
                        return false;
                    d = float(Val(dialog.SampDurTxt->text()));
                    // Written as a negated range so that a NaN is refused too. The value is
                    // already a float, so 0.1 passes.
                    if (!(d >= 0.1f && d <= 4.0f)) {
                        MsgBox(QStringLiteral("Invalid sampling duration") + CRLF
                                   + QStringLiteral("Entered sampling duration is ") + effects::SingleText(d),
                               vbOKOnly);
                        continue;
                    }
                    // Tested after rounding: 200.5 becomes 200 and passes, 200.6 becomes 201 and
                    // is refused, and the message shows the rounded figure.
                    const double tv = RoundHalfEven(Val(dialog.TargetVolTxt->text()));
                    if (!(tv >= 10 && tv <= 200)) {
                        MsgBox(QStringLiteral("Invalid target volume") + CRLF + QStringLiteral("Entered target volume is ")
                                   + NumText(tv) + QStringLiteral("%") + CRLF + QStringLiteral("(10 to 200 is allowed)"),
                               vbOKOnly);
                        continue;
                    }
                    const double cv = RoundHalfEven(Val(dialog.CutOffVolTxt->text()));
                    if (!(cv >= 0 && cv <= 10)) {
                        MsgBox(QStringLiteral("Invalid cut off volume") + CRLF
                                   + QStringLiteral("Entered cut off volume is ") + NumText(cv) + QStringLiteral("%")
                                   + CRLF + QStringLiteral("(0 to 10 is allowed)"),
                               vbOKOnly);
                        continue;
                    }
                    // Reached only when all three values pass, so both numbers fit and a refused
                    // attempt changes neither t nor c.
                    t = int32_t(tv);
                    c = int32_t(cv);
                    break;
                }
                // Saves only accepted values, as Cancel has returned before this. The dialog is
                // destroyed at the end of this block, before the busy state starts.
                dialog.Unload();
            }
            cmd.Busy();
            return true;
        };
        // Holds references to d, t and c, so the request must not be used after this function body
        // ends.
        request.engine = [&d, &t, &c](const RangeChannel& in) {
            std::unique_ptr<BlockCarrBuffClass> result;
            DynamicLevelApply(*in.source, in.rate, in.bits, d, t, c, result, in.share);
            return result;
        };
        return EffectReplaceRange(cmd.Doc(), r, request);
    });
}
