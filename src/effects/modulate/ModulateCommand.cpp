/*
 * Asks for the frequencies, then replaces the chosen range by its product with a generated tone.
 * The questions come before the request is built, so a cancelled dialog ends the command early.
 * The request's prepare step makes the carrier and its engine step multiplies a channel by it.
 */
#include "effects/modulate/ModulateCommand.h"

#include "editing/RangeCommand.h"
#include "effects/EffectEntries.h"
#include "effects/modulate/EntFrqFrm.h"
#include "effects/modulate/Modulate.h"
#include "effects/SineSweep.h"
#include "storage/FileMemoClass.h"

#include <QPointer>

namespace {

using List = std::unique_ptr<BlockCarrBuffClass>;

// The carrier's part of the bar; the channels share the rest.
constexpr float CarrierShare = 0.2f;

} // namespace

void Modulate_Mnu_Click()
{
    EffectCommandRun(QStringLiteral("Modulate Error"), CommandScope::EditsSamples, [](CommandScope& cmd) {
        EffectRange r;
        if (!EffectRangeChoose(cmd.Doc(), 2, QStringLiteral("Modulate"), r))
            return false;
        // Loaded on first use and only hidden afterwards: it keeps its texts.
        static QPointer<EntFrqFrm> dialog;
        // QPointer turns null if the owner has deleted the dialog, and a new one is then made.
        if (!dialog)
            dialog = new EntFrqFrm(cmd.DialogOwner());
        TimeCommandsMemory& m = TimeCommandsRemembered();
        int32_t f1 = 0, f2 = 0;
        // The remembered texts are written only on acceptance, so a cancelled dialog leaves the
        // last accepted entry in place.
        if (!EntFrqAsk(*dialog, m.modulateStart, m.modulateEnd, m.modulateUseTwo, f1, f2))
            return false;
        const int32_t n = r.Length();
        WaveBlockMod& store = cmd.Memo().Store();
        RangeRequest request;
        request.undoName = QStringLiteral("Modulate");
        request.diskEstimate = [n](const RangeCollected& got) { return RangeDiskBytes(got, n); };
        // The user has already answered, so this only marks the command busy and goes on.
        request.ask = [&cmd] {
            cmd.Busy();
            return true;
        };
        request.prepareShare = CarrierShare;
        request.prepare = [&](const RangeCollected& got, float share) {
            List carrier;
            // The carrier gets the range's length n, because ModulateChannel reads both lists at
            // the same positions. When one value is used, f1 equals f2.
            SineSweepGenerate(carrier, n, modulate::CarrierPeak, f1, f2, got.rate, share, store);
            return carrier;
        };
        request.engine = [](const RangeChannel& in) {
            return ModulateChannel(*in.source, *in.second, in.bits, [&in](double done) { in.Progress(done); });
        };
        return EffectReplaceRange(cmd.Doc(), r, request);
    });
}
