/*
 * Joins the controls, the band values, the preview and the hints into one dialog. A click or a new
 * band count goes into the values first, and the picture is then redrawn from them. SetWorkingMode
 * has to run before the dialog is shown, since it loads the values and draws the pictures. Both
 * ways out, OK and Cancel, write engine_.Gains, where the caller finds the result.
 */
#include "effects/equalizer/EqlizFrm.h"

#include "effects/BandEngine.h"
#include "storage/Numbers.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

EqlizFrm::EqlizFrm(BandEngine& engine, QWidget* parent, MotherFrm* main)
    : QDialog(parent), preview_(main), engine_(engine), hints_(*this, values_)
{
    setWindowTitle(QStringLiteral(" Equalizer"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setFixedSize(488, 233);
    setMouseTracking(true);
    // Build creates the controls, so the connections below and hints_.Watch must follow it. The
    // four Set From curves do not exist yet; the first right click adds and connects them.
    Build(*this);

    connect(EqalizAllZeroMnu, &QAction::triggered, this, [this] { CurvePresetApply(5); });
    connect(EqalizReverseMnu, &QAction::triggered, this, [this] { CurvePresetApply(6); });
    connect(EqalizInvertMnu, &QAction::triggered, this, [this] { CurvePresetApply(7); });
    for (EqPicture* pic : {EqalizPic, BandPassPic}) {
        pic->MouseDown = [this](Qt::MouseButton b, int x, int y) { PictureMouseDown(b, x, y); };
        pic->MouseMove = [this](int x, int y) { PictureMouseMove(x, y); };
    }
    BandPlayPic->MouseDown = [this](Qt::MouseButton b, int x, int) {
        if (b == Qt::LeftButton)
            BandPlayClick(x);
    };
    connect(OK_Btn, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(Cancel_Btn, &QPushButton::clicked, this, [this] { CancelClick(); });
    connect(ToolTipTimer, &QTimer::timeout, this, [this] { hints_.ToolTipTimerTick(); });
    connect(BandChgAroScrol, &QScrollBar::valueChanged, this, [this](int v) { BandChgAroScrolChange(v); });
    // Qt emits this on Enter or loss of focus but not on setText, so the window can write the box
    // without setting off BandCountApply.
    connect(NoofBand_Txt, &QLineEdit::editingFinished, this, [this] { BandCountApply(); });
    hints_.Watch(*this);
}

EqlizFrm::~EqlizFrm() = default;

// Qt calls reject for Escape and for the close button, so these too leave the engine a count of 0.
void EqlizFrm::reject() { CancelClick(); }

const EqGainsRecord& EqlizFrm::Gains() const { return engine_.Gains; }

void EqlizFrm::SetWorkingMode(int32_t ToMode)
{
    // Set first, because the hints, the loading and the drawing below depend on it. A value other
    // than 1 becomes 0.
    WorkingMode = ToMode == 1 ? 1 : 0;
    const bool eq = WorkingMode == 0;
    setWindowTitle(eq ? QStringLiteral(" Equalizer") : QStringLiteral(" Band Pass Filter"));
    EqalizPic->setVisible(eq);
    BandPassPic->setVisible(!eq);
    BndPasLbl->setVisible(!eq);
    hints_.ModeShown();
    // Both names refer into preview_. With the split flag cleared, the next click on the strip
    // splits the bands anew.
    PreviewCollected = false;
    PreviewSplit = false;

    values_.Load(WorkingMode);
    NoofBand_Txt->setText(QString::number(BandCount));
    bandsDraw();
    preview_.Collect();
    PreviewSplit = false;
    stripPrompt();
}

EqPicture& EqlizFrm::modePic() const { return WorkingMode == 0 ? *EqalizPic : *BandPassPic; }

double EqlizFrm::ColumnWidth() const { return modePic().ColumnWidth(BandCount); }

int32_t EqlizFrm::BandAt(int x) const { return modePic().BandAt(x, BandCount); }

int32_t EqlizFrm::StepAt(int y) const { return EqalizPic->StepAt(y); }

void EqlizFrm::bandsDraw()
{
    // The labels come first, as either picture draws them at the foot of its columns.
    BandLabelsDraw(Edges, TxtBkPic);
    modeGraphDraw();
}

void EqlizFrm::modeGraphDraw()
{
    if (WorkingMode == 0)
        EqalizPic->DrawSteps(Steps, TxtBkPic);
    else
        BandPassPic->DrawStops(Stops, TxtBkPic);
}

void EqlizFrm::stripPrompt()
{
    BandPlayPic->DrawStripText(QStringLiteral(" Click on this picture to play preview of each band for 2 seconds."));
}

void EqlizFrm::PictureMouseDown(Qt::MouseButton button, int x, int y)
{
    const int32_t b = BandAt(x);
    if (WorkingMode == 0) {
        if (button == Qt::LeftButton) {
            if (values_.StepSet(b, StepAt(y)))
                modeGraphDraw();
        } else if (button == Qt::RightButton) {
            // True comes back on the first right click only, so each item is connected once and a
            // choice applies its curve once.
            if (SetFromItemsAdd())
                for (int i = 1; i <= 4; ++i)
                    connect(EqalizSetFromMnu[size_t(i)], &QAction::triggered, this, [this, i] { CurvePresetApply(i); });
            EqalizPopUpMnu->popup(EqalizPic->mapToGlobal(QPoint(x, y)));
        }
    } else if (button == Qt::LeftButton) {
        values_.StopToggle(b);
        modeGraphDraw();
    }
}

void EqlizFrm::PictureMouseMove(int x, int y) { hints_.PictureMove(x, y); }

void EqlizFrm::CurvePresetApply(int item)
{
    if (values_.CurveApply(item))
        EqalizPic->DrawSteps(Steps, TxtBkPic);
}

void EqlizFrm::BandCountApply()
{
    const int32_t n = RoundToInt32(Val(NoofBand_Txt->text()));
    // An entry outside 2..50 is replaced by the count in use, and the bands stay as they are.
    if (n < 2 || n > 50) {
        NoofBand_Txt->setText(QString::number(BandCount));
        return;
    }
    if (!values_.CountSet(n))
        return;
    bandsDraw();
    // The split bands belong to the old count, so the next play must split again; the collected
    // preview itself is kept.
    PreviewSplit = false;
    stripPrompt();
}

void EqlizFrm::BandChgAroScrolChange(int value)
{
    // The bar springs back to 0, which must not count as a step.
    if (scrollBusy_ || value == 0)
        return;
    scrollBusy_ = true;
    // The step starts from the text in the box. With 49 there, a step up applies 50; with 50, the
    // sum 51 is dropped.
    const int32_t sum = RoundToInt32(Val(NoofBand_Txt->text())) + value;
    if (sum >= 2 && sum <= 50) {
        NoofBand_Txt->setText(QString::number(sum));
        BandCountApply();
    }
    // Back at 0, the bar can report the same direction again on the next click.
    BandChgAroScrol->setValue(0);
    scrollBusy_ = false;
}

void EqlizFrm::BandPlayClick(int x) { BandPreviewPlay(BandAt(x)); }

void EqlizFrm::BandPreviewPlay(int32_t band)
{
    preview_.StopPlay();
    if (!PreviewSplit) {
        BandPlayPic->DrawStripText(QStringLiteral(" Processing bands. Please wait..."));
        // repaint draws at once. The split holds up the event loop, so a queued update would show
        // the text only after the wait.
        BandPlayPic->repaint();
        preview_.SplitBands(BandCount);
    }
    if (!preview_.Play(band)) {
        // Nothing plays, so the prompt replaces the waiting text or the mark of an earlier band.
        stripPrompt();
        return;
    }
    BandPlayPic->DrawStripMark(band, BandCount);
}

void EqlizFrm::OkClick()
{
    engine_.Gains = values_.GainsChoose();
    values_.Save();
    ToolTipTimer->stop();
    done(QDialog::Accepted);
}

void EqlizFrm::CancelClick()
{
    // A count of 0 is what the command reads as cancelled. The values are not saved, and done is
    // called because reject would lead back here.
    engine_.Gains.Count = 0;
    ToolTipTimer->stop();
    done(QDialog::Rejected);
}
