#include "editing/LapCommand.h"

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

#include <QAction>
#include <QApplication>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using List = std::unique_ptr<BlockCarrBuffClass>;

// Chunks end on the positions where the bar moves.
constexpr int32_t Chunk = 100000;

const QString FailedTitle = QStringLiteral(" Lap failed");
const QString CRLF = QStringLiteral("\r\n");

// Half to even in the default rounding mode without a library call: adding 1.5 * 2^52
// leaves no fraction bits, and without fast-math the compiler keeps both steps.
// Good for |v| < 2^51; the values here stay within a few times 32767.
inline double NearestEven(double v)
{
    constexpr double Shift = 6755399441055744.0;
    return (v + Shift) - Shift;
}

} // namespace

LapParts LapPartsFor(int32_t type, int64_t S, int64_t E, int64_t N, QString& message)
{
    message.clear();
    LapParts p;
    switch (type) {
    case 1:
        p = {S, E - S + 1};
        if (p.Start + 2 * p.L - 1 > N) {
            message = QStringLiteral("If the current selection is the first part:") + CRLF
                      + QStringLiteral("Available duration after the selection is smaller then this selection") + CRLF
                      + QStringLiteral("(not sufficient to lap on this selection).") + CRLF
                      + QStringLiteral("Make smaller selection or add silence at the end and try again.");
            return {};
        }
        break;
    case 2:
        p = {S - (E - S + 1), E - S + 1};
        if (p.Start < 1) {
            message = QStringLiteral("If the current selection is the second part:") + CRLF
                      + QStringLiteral("Available duration before the selection is smaller then this selection") + CRLF
                      + QStringLiteral("(not sufficient to lap this selection).") + CRLF
                      + QStringLiteral("Make smaller selection or add silence at the starting and try again.");
            return {};
        }
        break;
    default: p = {S, (E - S + 1) / 2}; break;
    }
    if (p.L < 2) {
        message = QStringLiteral("Current selection is too small to lap.");
        return {};
    }
    return p;
}

int16_t LapSample(bool smooth, int32_t a, int32_t b, int32_t i, int32_t L, int32_t F)
{
    double w;
    if (smooth) {
        const double t = double(i) / double(L);
        const double u = NearestEven(double(a) * (1.0 - t));
        w = NearestEven(double(b) * t + u);
    } else {
        w = double(a + b);
    }
    return int16_t(std::clamp(w, -double(F), double(F)));
}

List LapChannel(bool smooth, BlockCarrBuffClass& a, BlockCarrBuffClass& b, int32_t F, float base, float share)
{
    const int32_t L = a.WaveINos;
    BlockListReader readA(a);
    BlockListReader readB(b);
    BlockListWriter writer(a.Store());
    std::vector<int16_t> va(size_t(std::min(Chunk, std::max(L, 1))));
    std::vector<int16_t> vb(va.size());
    for (int64_t from = 1; from <= L; from += Chunk) {
        const int32_t last = int32_t(std::min<int64_t>(from + Chunk - 1, L));
        const int32_t count = last - int32_t(from) + 1;
        readA.Read(int32_t(from), last, va.data());
        readB.Read(int32_t(from), last, vb.data());
        for (int32_t k = 0; k < count; ++k)
            va[size_t(k)] = LapSample(smooth, va[size_t(k)], vb[size_t(k)], int32_t(from) + k, L, F);
        writer.Append(va.data(), count);
        if (last % Chunk == 0)
            progress::Set(base + share * float(double(last) / double(L)));
    }
    List joined = writer.Finish();
    progress::Set(base + share);
    return joined;
}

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
        const int32_t F = PasteBlendLimit(memo.WavFmtBits);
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
