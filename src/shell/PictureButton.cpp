/*
 * Draws one picture and turns Qt mouse events into signals that name the button as sender;
 * leftDown_ links a left press to its release, which decides whether Click follows MouseUp.
 */
#include "shell/PictureButton.h"

#include "platform/ControlName.h"

#include <QMouseEvent>
#include <QPainter>

PictureButton::PictureButton(const QString& arrayName, int index, QWidget* parent, QSize size)
    : QWidget(parent), arrayName_(arrayName), index_(index)
{
    setObjectName(ControlName(arrayName, index));
    setFixedSize(size);
    // Without tracking, MouseMove would come only while a mouse button is held.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureButton::SetPicture(const QImage& picture)
{
    picture_ = picture;
    update();
}

void PictureButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (picture_.isNull())
        p.fillRect(rect(), palette().color(QPalette::Button));
    else
        p.drawImage(0, 0, picture_);
}

void PictureButton::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        leftDown_ = true;
    emit MouseDown(this, e->button());
}

void PictureButton::mouseMoveEvent(QMouseEvent* e)
{
    const QPointF p = e->position();
    emit MouseMove(this, float(p.x()), float(p.y()));
}

void PictureButton::mouseReleaseEvent(QMouseEvent* e)
{
    // Worked out before leftDown_ is cleared. A release outside the button, or of another mouse
    // button, gives MouseUp alone.
    const bool click = leftDown_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    if (e->button() == Qt::LeftButton)
        leftDown_ = false;
    emit MouseUp(this);
    if (click)
        emit Click(this);
}
