/*
 * Settles which samples and channels a command works on. SelectionForOperation hands back the
 * active document's selection when it fits the need; otherwise it runs SelConfFrm, and Substitute
 * writes the chosen range into the record, from which the results are then read. Positions are
 * 1-based with both ends included, and a SelFrom of 0 means nothing is selected.
 */
#include "editing/SelectionStep.h"

#include "document/Monks.h"
#include "editing/SelConfFrm.h"
#include "editor_window/CommandScope.h"
#include "editor_window/WaveEditor_Frm.h"
#include "storage/FileMemoClass.h"
#include "storage/STD1.h"

#include <QApplication>

namespace {

int32_t SelectionKind(const MonkRecord& rec)
{
    if (rec.SelFrom == 0)
        return 0;
    return rec.SelFrom == rec.SelTo ? 1 : 2;
}

// The new selection for the option chosen in the frame of need and kind. n: the
// document's last sample.
void Substitute(MonkRecord& rec, int32_t need, int32_t kind, int option, int32_t n)
{
    // Both ends are read before anything is written, as the new range may be built from either.
    const int32_t s = rec.SelFrom;
    const int32_t e = rec.SelTo;
    // The whole file is the starting value, so the Select All options need no code of their own.
    int32_t from = 1;
    int32_t to = n;
    if (need == 1 && kind == 0)
        from = to = option == 0 ? 1 : n;
    else if (need == 1 && kind == 2)
        from = to = option == 0 ? s : e;
    else if (need == 2 && kind == 1) {
        // With point 300 in a file of 1000 samples, options 0 to 3 give 300..1000, 1..300, 1..1000
        // and 300..300.
        switch (option) {
        case 0: from = s; break;
        case 1: to = s; break;
        case 2: break;
        default: to = from = s; break;
        }
    } else if (need == 3 && kind == 0) {
        if (option == 0)
            to = 1;
        else if (option == 1)
            from = n;
    }
    rec.SelFrom = from;
    rec.SelTo = to;
}

} // namespace

bool SelectionForOperation(int32_t& FromPos, int32_t& ToPos, int32_t& WorkChn, int32_t Need,
                           const QString& OperationName)
{
    const ActiveDoc doc = ActiveDocument();
    if (!doc.slot || doc.memo->WavWaveINos == 0) {
        FromPos = ToPos = WorkChn = 0;
        return false;
    }
    MonkRecord& rec = *doc.rec;
    // Stereo gives 0 for both channels, else the selected one; other channel counts always work on
    // channel 1.
    if (doc.memo->WavFmtChannel == 2)
        WorkChn = rec.SelBothChan ? 0 : rec.SelChan == 2 ? 2 : 1;
    else
        WorkChn = 1;

    const int32_t kind = SelectionKind(rec);
    // Need 0 takes whatever is there and never asks. Need 3 is content with a point or a range, so
    // it asks only when nothing is selected; need 2 with a single point asks.
    const bool ask = Need != 0 && kind != Need && !(Need == 3 && kind != 0);
    bool result = false;
    if (!ask) {
        // Need 0 without a selection ends here with false and leaves FromPos and ToPos as the
        // caller passed them, as Cancel does below.
        if (kind != 0) {
            FromPos = rec.SelFrom;
            ToPos = rec.SelTo;
            result = true;
        }
    } else {
        QWidget* owner = doc.window ? doc.window->window() : QApplication::activeWindow();
        SelConfFrm* dialog = SelConfFrm::Instance(owner);
        dialog->setWindowTitle(OperationName.isEmpty()
                                   ? QStringLiteral(" Confirm Selection")
                                   : QStringLiteral(" Confirm Selection [") + OperationName + QLatin1Char(']'));
        // Both values must be set before UpdateForm, which picks the labels and the frame from
        // them.
        dialog->SelectNeed = Need;
        dialog->SelectAvailable = kind;
        dialog->UpdateForm();
        dialog->exec();
        if (dialog->OkClicked) {
            // The same need and kind that UpdateForm used, so the option read belongs to the frame
            // that was on screen.
            const int frame = SelConfFrm::FrameFor(Need, kind);
            if (frame >= 0)
                Substitute(rec, Need, kind, dialog->ChosenOption(frame), doc.memo->WavWaveINos);
            FromPos = rec.SelFrom;
            ToPos = rec.SelTo;
            rec.MouseMode = 0;
            // The redraw or the history may end the document's window.
            if (WaveEditor_Frm* frm = DocumentIn(doc.slot).window) {
                frm->Refresh_Wave_View();
                frm->SelectPrevNoteValues();
            }
            result = true;
        }
    }

    // One rewrite of the settings file, not three: each is flushed to disk.
    SettingWriteMany(QStringLiteral("Debug"), {{QStringLiteral("SelStart"), QString::number(FromPos)},
                                               {QStringLiteral("SelEnd"), QString::number(ToPos)},
                                               {QStringLiteral("Operation"), OperationName}});
    return result;
}
