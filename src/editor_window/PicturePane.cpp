/*
 * Keeps the picture in an off-screen image and copies the exposed part to the widget on paint.
 * Image() adjusts the size on request rather than on a resize event, so drawing, clearing and
 * painting all have to go through it.
 */
#include "editor_window/PicturePane.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

PicturePane::PicturePane(const QString& name, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(name);
    // Qt need not erase first, since the image covers the whole repainted area.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage& PicturePane::Image()
{
    // At least 1 x 1, because a null image cannot be painted on.
    const QSize want(std::max(width(), 1), std::max(height(), 1));
    if (image_.size() != want) {
        QImage next(want, QImage::Format_RGB32);
        next.fill(backColor_);
        if (!image_.isNull()) {
            QPainter p(&next);
            p.drawImage(0, 0, image_);
        }
        image_ = next;
    }
    return image_;
}

void PicturePane::SetPicture(const QImage& img)
{
    QImage& mine = Image();
    if (img.size() == mine.size() && img.format() == mine.format()) {
        mine = img;
    } else {
        mine.fill(backColor_);
        QPainter p(&mine);
        p.drawImage(0, 0, img);
    }
    update();
}

void PicturePane::SetBackColor(const QColor& c)
{
    backColor_ = c;
    Image().fill(c);
    update();
}

void PicturePane::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    p.drawImage(e->rect(), Image(), e->rect());
}
