/*
 * Turns pointer movement in the equaliser window into status line text and the contents of the two
 * display labels. Moves over the window and its watched controls arrive through an event filter,
 * while the window hands moves over its pictures to PictureMove. The band values are only read
 * here. Taking a mode sets the level label's weight and restarts the timer that leads to the menu
 * tip.
 */
#include "effects/equalizer/EqPointerHints.h"

#include "effects/equalizer/EqBandValues.h"
#include "effects/equalizer/EqPicture.h"
#include "effects/equalizer/EqlizControls.h"
#include "shell/GuideMessages.h"
#include "storage/Numbers.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

EqPointerHints::EqPointerHints(EqlizControls& ui, const EqBandValues& values) : ui_(ui), values_(values) {}

void EqPointerHints::Watch(QWidget& window)
{
    // Without mouse tracking Qt sends moves only while a button is held. The pointers are null
    // until Build has run, so Watch must come after it.
    for (QWidget* w : std::initializer_list<QWidget*>{ui_.OK_Btn, ui_.Cancel_Btn, ui_.Label1, ui_.DisplayLbl[0],
                                                     ui_.DisplayLbl[1], ui_.NoofBand_Txt, ui_.BandChgAroScrol}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    window.installEventFilter(this);
}

bool EqPointerHints::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseMove) {
        if (watched == ui_.NoofBand_Txt)
            StatusGuideShow(QStringLiteral("Enter No of Equalizing band here"));
        else if (watched != ui_.BandChgAroScrol)
            StatusGuideShow(QString());
    } else if (e->type() == QEvent::FocusIn && watched == ui_.BandChgAroScrol) {
        StatusGuideShow(QString());
    }
    // The base filter returns false, so a watched control still handles the event itself.
    return QObject::eventFilter(watched, e);
}

void EqPointerHints::PictureMove(int x, int y)
{
    const EqPicture& pic = values_.WorkingMode == 0 ? *ui_.EqalizPic : *ui_.BandPassPic;
    // BandAt counts from 1 and the vectors from 0, hence b - 1 in the lookups below.
    const int32_t b = pic.BandAt(x, values_.BandCount);
    QLabel& level = *ui_.DisplayLbl[1];
    ui_.DisplayLbl[0]->setText(QString::number(values_.Edges[size_t(b - 1)]) + QStringLiteral(" Hz"));
    if (values_.WorkingMode == 0) {
        StatusGuideShow(QStringLiteral("Click to set volume value of each band. Right mouse click for menu."));
        const int32_t s = ui_.EqalizPic->StepAt(y);
        // Subtracting the lowest step's power makes the scale begin at zero: step -50 reads 0%,
        // step 0 reads 77%, step 7 reads 100% and step 50 reads 416%.
        level.setText(QString::number(RoundToInt32((std::pow(1.03, s) - std::pow(1.03, -50)) * 100))
                      + QStringLiteral("%"));
        // Bold when the pointer stands on the band's own step.
        QFont f = level.font();
        f.setBold(s == values_.Steps[size_t(b - 1)]);
        level.setFont(f);
    } else {
        StatusGuideShow(QStringLiteral("Click to stop/pass the band."));
        const bool stop = values_.Stops[size_t(b - 1)];
        level.setText(stop ? QStringLiteral("Stop") : QStringLiteral("Pass"));
        level.setStyleSheet(stop ? QStringLiteral("color: #FF0000") : QStringLiteral("color: #0000FF"));
    }
}

void EqPointerHints::ModeShown()
{
    // Stop and Pass stand in bold. In equaliser mode the label starts in normal weight, and
    // PictureMove then decides it by the pointer's step.
    QFont f = ui_.DisplayLbl[1]->font();
    f.setBold(values_.WorkingMode != 0);
    ui_.DisplayLbl[1]->setFont(f);
    ui_.ToolTipTimer->start();
}

void EqPointerHints::ToolTipTimerTick()
{
    if (values_.WorkingMode == 0)
        UserGuideShow(QStringLiteral("Right mouse click on the white/gray bands to see a popup menu. There are few "
                                     "additional commands to quickly set the Eq values."));
    ui_.ToolTipTimer->stop();
}
