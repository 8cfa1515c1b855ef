#pragma once
// A toolbar button as a small picture control: it shows one picture, carries the
// name of its control array and its index there, and reports raw mouse events.
// The look of a button (hover, pressed, disabled) is the picture-button engine's.

#include <QImage>
#include <QString>
#include <QWidget>

class PictureButton : public QWidget {
    Q_OBJECT
public:
    // objectName becomes "arrayName(index)". size: 32 x 24 for the main window.
    PictureButton(const QString& arrayName, int index, QWidget* parent, QSize size = QSize(32, 24));

    const QString& ArrayName() const { return arrayName_; }
    int Index() const { return index_; }

    // The persistent picture the button shows.
    const QImage& Picture() const { return picture_; }
    void SetPicture(const QImage& picture);

    // Text of the engine's tool-tip window (not a Qt tool tip).
    QString ToolTipText;

signals:
    void MouseDown(PictureButton* button, Qt::MouseButton which);
    // x and y in the button's pixel coordinates.
    void MouseMove(PictureButton* button, float x, float y);
    void MouseUp(PictureButton* button);
    // Left button pressed and released over the button, after MouseUp.
    void Click(PictureButton* button);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString arrayName_;
    int index_;
    QImage picture_;
    bool leftDown_ = false;
};
