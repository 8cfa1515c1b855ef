#pragma once
// A picture control whose contents persist: drawing goes into an image of the
// control's size, which the control shows whenever it repaints. The image follows the
// control's size (also while hidden), keeping what it holds and filling new area with
// the background colour.

#include <QColor>
#include <QImage>
#include <QWidget>

class PicturePane : public QWidget {
    Q_OBJECT
public:
    PicturePane(const QString& name, QWidget* parent);

    // The persistent image, RGB32, sized to the control.
    QImage& Image();
    // Replaces the whole picture: the background colour, then img at the top left.
    void SetPicture(const QImage& img);

    QColor BackColor() const { return backColor_; }
    // Clears the picture to the new colour.
    void SetBackColor(const QColor& c);
    // Drawing colour of the control's own text and lines.
    QColor ForeColor = Qt::black;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage image_;
    QColor backColor_ = Qt::white;
};
