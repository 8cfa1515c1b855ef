/*
 * Runs the equaliser window in either mode as one command on the chosen range. A local BandEngine
 * carries the gains: the window writes them while the request asks, and the engine callback then
 * applies them to the channel it is given.
 */
#include "effects/equalizer/EqualizerCommand.h"

#include "editing/RangeCommand.h"
#include "effects/BandEngine.h"
#include "effects/equalizer/EqlizFrm.h"
#include "shell/MotherFrm.h"

void Equalize_Mnu_Click(int16_t Index, MotherFrm* main)
{
    if (Index != 0 && Index != 1)
        return;
    const QString name = Index == 0 ? QStringLiteral("Equalize") : QStringLiteral("Band Pass Filter");
    const QString title = Index == 0 ? QStringLiteral("Equalizer Error") : QStringLiteral("Band Pass Filter Error");
    EffectCommandRun(title, CommandScope::EditsSamples, [&](CommandScope& cmd) {
        EffectRange r;
        if (!EffectRangeChoose(cmd.Doc(), 2, name, r))
            return false;
        // The callbacks hold this by reference, so they have to run before this scope ends.
        BandEngine engine;
        RangeRequest request;
        request.undoName = name;
        // Asked before the window, for one sample less than the range: the space the
        // command has always asked for.
        request.diskEstimate = [](const RangeCollected& got) { return RangeDiskBytes(got, got.range->Length() - 1); };
        request.ask = [&] {
            {
                // The inner block destroys the window before the busy state begins.
                EqlizFrm frm(engine, main, main);
                frm.SetWorkingMode(Index);
                frm.exec();
            }
            // The count alone tells OK from Cancel; the result of exec is not used.
            if (engine.Gains.Count == 0)
                return false;
            cmd.Busy();
            return true;
        };
        request.engine = [&engine](const RangeChannel& in) {
            return engine.Equalize(*in.source, in.rate, in.bits, in.share);
        };
        return EffectReplaceRange(cmd.Doc(), r, request);
    });
}
