/*
 * Runs the equaliser or the band filter over the chosen range: the space check comes first, then
 * the modal window leaves its gains in a BandEngine, and that engine computes the replacement
 * samples. Each early return comes before EffectReplaceRange is called.
 */
#include "effects/EqualizerCommand.h"

#include "effects/BandEngine.h"
#include "effects/EffectRunner.h"
#include "effects/EqlizFrm.h"
#include "shell/MotherFrm.h"
#include "storage/DiskSpace.h"
#include "storage/FileMemoClass.h"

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
        FileMemoClass& memo = cmd.Memo();
        const int64_t perChannel = 2 * int64_t(r.SelTo - r.SelFrom);
        // Two bytes per 16-bit sample and worked channel: a span of 1000 needs 2000 bytes, or 4000
        // when both channels are worked.
        const int64_t bytes = (EffectLeftWorked(r.WorkChn) ? perChannel : 0)
                              + (EffectRightWorked(memo, r.WorkChn) ? perChannel : 0);
        if (!DiskSpaceCheck(bytes, memo.Store()))
            return false;
        // Declared outside the window's block because the gains must outlive the window, whose
        // destructor stops playback and releases the preview bands before the long work starts.
        BandEngine engine;
        {
            EqlizFrm frm(engine, main, main);
            frm.SetWorkingMode(Index);
            frm.exec();
        }
        // A count of zero means the window left no gains, so nothing is replaced.
        if (engine.Gains.Count == 0)
            return false;
        cmd.Busy();
        const int32_t rate = memo.WavFmtFreq, bits = memo.WavFmtBits;
        // Both modes share this path; Index now affects only the name.
        return EffectReplaceRange(cmd.Doc(), r, {name, 0, ProgressColorProcess},
                                  [&](const BlockCarrBuffClass& source, float share) {
                                      return engine.Equalize(source, rate, bits, share);
                                  });
    });
}
