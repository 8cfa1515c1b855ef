/*
 * Paints a level meter from stored state. DrawBar and Clear only record what to show and schedule
 * a repaint; paintEvent then fills from the bar's top to the bottom edge, over the automatically
 * filled background.
 */
#include "recording/LevelMeterPic.h"

#include "shell/ObjColors.h"

#include <QPainter>

#include <algorithm>

LevelMeterPic::LevelMeterPic(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    setFocusPolicy(Qt::ClickFocus);
    SetBackColor(0xFFFFFF);
}

void LevelMeterPic::Clear()
{
    hasBar_ = false;
    update();
}

void LevelMeterPic::DrawBar(double barTop, uint32_t colour)
{
    barTop_ = barTop;
    colour_ = colour;
    hasBar_ = true;
    update();
}

void LevelMeterPic::SetBackColor(uint32_t colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, ColorFromRgbValue(int32_t(colour)));
    setPalette(p);
}

void LevelMeterPic::paintEvent(QPaintEvent*)
{
    if (!hasBar_)
        return;
    QPainter p(this);
    // Clamped to the widget: a top of 0 or less fills the meter, one at height() or beyond leaves
    // it empty.
    const double top = std::clamp(barTop_, 0.0, double(height()));
    p.fillRect(QRectF(0, top, width(), height() - top), ColorFromRgbValue(int32_t(colour_)));
}
