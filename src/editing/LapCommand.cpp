#include "editing/LapCommand.h"

#include "editing/LapBlend.h"
#include "editing/LapFrm.h"
#include "editing/PasteBlend.h"
#include "editing/SelectionStep.h"

#include "editor_window/CommandScope.h"
#include "editor_window/WaveEditor_Frm.h"
#include "platform/Dialogs.h"
#include "shell/MotherFrm.h"
#include "storage/BlockListReader.h"
#include "storage/BlockListWriter.h"
#include "storage/DiskSpace.h"
#include "storage/FileMemoClass.h"
#include "storage/Numbers.h"
#include "storage/Progress.h"
#include "storage/SampleLimits.h"

#include <QAction>
#include <QApplication>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using List = std::unique_ptr<BlockCarrBuffClass>;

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
            LapFrm dialog(doc.window ? doc.window->window() : QApplication::activeWindow());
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
        const QString name = LapUndoName(style);
        cmd.Busy();

        List aL, aR, bL, bR;
        memo.WaveCollectData(start, start + L - 1, workChn, aL, aR);
        memo.WaveCollectData(start + L, start + 2 * L - 1, workChn, bL, bR);
        const int32_t F = SampleHighest(memo.WavFmtBits);
        const bool left = workChn != 2;
        const bool right = workChn == 2 || (workChn == 0 && memo.WavFmtChannel == 2);
        const int64_t bytes = (left ? 2 * int64_t(L) : 0) + (right ? 2 * int64_t(L) : 0);
        if (!DiskSpaceCheck(bytes, memo.Store()))
            return false;
        progress::Show(ProgressColorProcess);
        const float share = left && right ? 0.5f : 1.0f;
        const bool smooth = style == 0;
        List rL = left ? LapChannel(smooth, *aL, *bL, F, 0.0f, share) : nullptr;
        List rR = right ? LapChannel(smooth, *aR, *bR, F, left ? share : 0.0f, share) : nullptr;
        // Should the insert fail, the command frame puts the deleted parts back
        // before its message: the document never ends up shorter.
        memo.WaveDataDelete(start, workChn, 2 * L, name, false);
        memo.WaveDataInsert(start, workChn, rL.get(), rR.get(), name, true);
        if (WaveEditor_Frm* frm = DocumentIn(doc.slot).window)
            frm->Refresh_Wave_View();
        return true;
    });
}

void InstallLapCommand(MotherFrm& main)
{
    QAction* a = main.MenuAction(QStringLiteral("Edit_Lap_Mnu"));
    a->setEnabled(true);
    QObject::connect(a, &QAction::triggered, &main, [] { Edit_Lap_Mnu_Click(); });
}
