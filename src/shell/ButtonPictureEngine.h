#pragma once
// Gives picture buttons the look of buttons: a brighter picture while the mouse is
// over one, a darker one while it is pressed, a grey one while it is disabled, and
// a tool-tip window that appears after a delay beside the mouse pointer.
//
// The hover, pressed and (for some buttons) disabled pictures are computed once, at
// registration, and kept in four stores keyed by button key (array name followed by
// the index); every later change only swaps a stored picture into the button. A
// registered button that is disabled, by any path, shows its disabled look: the
// stored one, else the grey of its normal look. One hover state is shared by all
// buttons. Use on the user-interface thread only.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>

class PictureButton;
class QTimer;
class ToolTipFrm;

class ButtonPictureEngine : public QObject {
    Q_OBJECT
public:
    explicit ButtonPictureEngine(QObject* parent = nullptr);
    ~ButtonPictureEngine() override;

    // The image stores ToolbarImgList0..3.
    enum Store { NormalStore = 0, HoverStore = 1, PressedStore = 2, DisabledStore = 3 };

    static QString ButtonKey(const QString& arrayName, int index);
    // The looks of one pixel; each product rounded half to even.
    static QRgb HoverPixel(QRgb c);
    static QRgb PressedPixel(QRgb c);
    static QRgb DisabledPixel(QRgb c);

    // A stored picture; a null image when the store holds no such key.
    QImage StoredPicture(Store store, const QString& key) const;
    QStringList StoredKeys(Store store) const;
    // What a disabled button of key shows: its stored disabled picture, else the grey
    // look of its normal one; a null image when neither is stored.
    QImage DisabledLook(const QString& key) const;

    // Every member below throws std::out_of_range when a picture it needs is not
    // stored (a button never registered).

    // Stores PicOb's picture as the normal look under (its array name, Index), with
    // the hover and pressed looks computed from it. From then on PicOb's own key
    // follows its enabled state.
    void ButtonPictureAddNew(PictureButton* PicOb, int16_t Index);
    // Stores the grey look computed from the stored normal one.
    void ButtonPictureAddNewDisablePic(PictureButton* PicOb, int16_t Index);
    void ButtonPicMouseDown(PictureButton* PicOb, int16_t Index);
    // X, Y in PicOb's pixel coordinates; GroupIndx is only recorded.
    void ButtonPicMouseMove(PictureButton* PicOb, int16_t Index, int32_t GroupIndx, float X, float Y);
    void ButtonPicMouseUp(PictureButton* PicOb, int16_t Index);
    void ButtonPictureDisabled(PictureButton* PicOb, int16_t Index);
    void ButtonPictureEnabled(PictureButton* PicOb, int16_t Index);
    // PicOb's key takes over the normal, hover and pressed looks of NewPicOb's key;
    // its disabled look and its current picture stay.
    void ButtonPictureChange(PictureButton* PicOb, int16_t Index, PictureButton* NewPicOb, int16_t NewIndx);
    void ButtonPictureUpdate(PictureButton* PicOb, int16_t Index);

    bool ButtonHoverOn = false;
    bool ButtonPressOn = false;
    int32_t ButtonGroupIndx = 0;

    QTimer* BtnToolTipShowTimer;     // 1700 ms
    QTimer* BtnToolTipHideTimer;     // 700 ms
    QTimer* BtnToolTipAutoHideTimer; // 5000 ms
    ToolTipFrm* ToolTip() const { return toolTip_; }

    // The timers' handlers (tests call them in place of waiting).
    void BtnToolTipShowTimerTick();
    void BtnToolTipHideTimerTick();
    void BtnToolTipAutoHideTimerTick();

    // Cursor position in screen pixels and the geometry of the screen under it.
    std::function<QPoint()> CursorPos;
    std::function<QRect()> ScreenRect;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    const QImage& Lookup(Store store, const QString& key) const;
    static QImage GreyLook(const QImage& normal);
    // Shows the look of store, or the disabled look while PicOb is disabled.
    void Show(PictureButton* PicOb, Store store, const QString& key);

    QHash<QString, QImage> stores_[4];
    // The work pictures of the computations: 32 x 24, black when cleared.
    QImage ButtonProcessPic1;
    QImage ButtonProcessPic2;
    ToolTipFrm* toolTip_;
};
