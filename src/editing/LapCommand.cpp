#include "editing/LapCommand.h"

#include "editing/LapBlend.h"
#include "editing/LapFrm.h"
#include "editing/RangeCommand.h"
#include "editing/SelectionStep.h"

#include "editor_window/CommandScope.h"
#include "platform/Dialogs.h"
#include "shell/MotherFrm.h"
#include "storage/FileMemoClass.h"
#include "storage/SampleLimits.h"

#include <QAction>

#include <algorithm>

namespace {

const QString FailedTitle = QStringLiteral(" Lap failed");

} // namespace

QString LapUndoName(int32_t style)
{
    return style == 1 ? QStringLiteral("Lap - Simple") : QStringLiteral("Lap - Smooth");
}

void Edit_Lap_Mnu_Click()
{
    CommandScope cmd(QString(), CommandScope::EditsSamples);
    if (!cmd.HasDocument())
        return;
    const ActiveDoc doc = cmd.Doc();
    cmd.Run([&] {
        int32_t S = 0, E = 0, workChn = 0;
        if (!SelectionForOperation(S, E, workChn, 2, QStringLiteral("Lap")))
            return false;
        int32_t type = 0, style = 0;
        {
            LapFrm dialog(cmd.DialogOwner());
            dialog.exec();
            if (!dialog.OkClicked)
                return false;
            type = dialog.SelectionType();
            style = dialog.TransitionStyle();
        }
        FileMemoClass& memo = *doc.memo;
        // A selection keeps its numbers when an edit shortens the document.
        const int64_t N = memo.WavWaveINos;
        QString message;
        const LapParts parts = LapPartsFor(type, S, std::min<int64_t>(E, N), N, message);
        if (parts.L == 0) {
            MsgBox(message, vbOKOnly, FailedTitle);
            return false;
        }
        // Inside 1..N now, so the narrowing is safe.
        const int32_t start = int32_t(parts.Start);
        const int32_t L = int32_t(parts.L);
        cmd.Busy();

        // Both parts are the range; the joined part takes their place. Should the
        // insert fail, the command frame puts the deleted parts back before its
        // message: the document never ends up shorter.
        const int32_t F = SampleHighest(memo.WavFmtBits);
        const bool smooth = style == 0;
        RangeRequest request;
        request.undoName = LapUndoName(style);
        request.collectFirst = true;
        request.diskEstimate = [L](const RangeCollected& got) { return RangeDiskBytes(got, L); };
        request.engine = [&](const RangeChannel& in) { return LapChannel(smooth, *in.source, F, in.base, in.share); };
        request.write = RangeWrite::Instead;
        return EffectReplaceRange(doc, EffectRange{start, start + 2 * L - 1, workChn}, request);
    });
}

void InstallLapCommand(MotherFrm& main)
{
    WireCommand(main, QStringLiteral("Edit_Lap_Mnu"), [] { Edit_Lap_Mnu_Click(); });
}
