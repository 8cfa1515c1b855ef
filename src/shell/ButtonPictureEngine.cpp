/*
 * Swaps precomputed pictures into buttons as the mouse and the enabled state change. A button must
 * first pass through ButtonPictureAddNew, which fills the stores and starts watching the button;
 * the mouse handlers then choose a store and hand over to Show, which puts the disabled look in
 * its place when needed. ButtonHoverOn and ButtonPressOn are shared by all buttons and decide what
 * a mouse move means. The three timers show and hide one common tip window, and their handlers
 * look at the hover state as it is when they fire.
 */
#include "shell/ButtonPictureEngine.h"

#include "shell/PictureButton.h"
#include "shell/ToolTipFrm.h"
#include "storage/Numbers.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace {

// The largest size of a computed look; pixels further out are left off. The same numbers bound the
// hover area in ButtonPicMouseMove.
constexpr int WorkWidth = 32;
constexpr int WorkHeight = 24;

int Scaled(int channel, double factor)
{
    // Brightening can pass 255, so the result is capped: 240 * 1.125 = 270 gives 255. A tie goes
    // to the even number: 20 * 1.125 = 22.5 gives 22.
    return std::min(255, int(RoundHalfEven(channel * factor)));
}

QTimer* MakeTimer(QObject* parent, const char* name, int ms)
{
    // The timer repeats by default, so each handler stops its own timer first to act once per
    // start.
    auto* t = new QTimer(parent);
    t->setObjectName(QLatin1String(name));
    t->setInterval(ms);
    return t;
}

} // namespace

ButtonPictureEngine::ButtonPictureEngine(QObject* parent)
    : QObject(parent),
      BtnToolTipShowTimer(MakeTimer(this, "BtnToolTipShowTimer", 1700)),
      BtnToolTipHideTimer(MakeTimer(this, "BtnToolTipHideTimer", 700)),
      BtnToolTipAutoHideTimer(MakeTimer(this, "BtnToolTipAutoHideTimer", 5000)),
      ButtonProcessPic1(WorkWidth, WorkHeight, QImage::Format_RGB32),
      ButtonProcessPic2(WorkWidth, WorkHeight, QImage::Format_RGB32),
      toolTip_(new ToolTipFrm)
{
    // A QImage built from a size alone has undefined pixels.
    ButtonProcessPic1.fill(Qt::black);
    ButtonProcessPic2.fill(Qt::black);
    connect(BtnToolTipShowTimer, &QTimer::timeout, this, &ButtonPictureEngine::BtnToolTipShowTimerTick);
    connect(BtnToolTipHideTimer, &QTimer::timeout, this, &ButtonPictureEngine::BtnToolTipHideTimerTick);
    connect(BtnToolTipAutoHideTimer, &QTimer::timeout, this, &ButtonPictureEngine::BtnToolTipAutoHideTimerTick);
    CursorPos = [] { return QCursor::pos(); };
    // Asks CursorPos at each call, so a replacement put into that member also decides which screen
    // is used.
    ScreenRect = [this] {
        // screenAt gives null when the point lies on no screen; the primary screen then stands in,
        // and with no screen at all the rectangle is empty.
        QScreen* s = QGuiApplication::screenAt(CursorPos());
        if (!s)
            s = QGuiApplication::primaryScreen();
        return s ? s->geometry() : QRect();
    };
}

ButtonPictureEngine::~ButtonPictureEngine()
{
    // The tip window was created without a parent, so nothing else deletes it; the timers are
    // children of this object and go with it.
    delete toolTip_;
}

QString ButtonPictureEngine::ButtonKey(const QString& arrayName, int index)
{
    // There is no separator: "Bar1" with index 2 and "Bar" with index 12 would both give "Bar12",
    // so array names must not collide in this way.
    return arrayName + QString::number(index);
}

QRgb ButtonPictureEngine::HoverPixel(QRgb c)
{
    // For (200, 100, 50) this gives (225, 115, 55). The result is opaque, as qRgb sets full alpha.
    return qRgb(Scaled(qRed(c), 1.125), Scaled(qGreen(c), 1.15), Scaled(qBlue(c), 1.1));
}

QRgb ButtonPictureEngine::PressedPixel(QRgb c)
{
    // For (200, 100, 50) this gives (160, 85, 40).
    return qRgb(Scaled(qRed(c), 0.8), Scaled(qGreen(c), 0.85), Scaled(qBlue(c), 0.8));
}

QRgb ButtonPictureEngine::DisabledPixel(QRgb c)
{
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    const int average = int(RoundHalfEven((r + g + b) / 3.0));
    const int brightest = std::max({r, g, b});
    // The grey lies halfway between the average and the brightest channel, so strong colours do
    // not turn too dark. For (200, 100, 50) the average is 117 and the brightest 200; 158.5 rounds
    // to the even 158.
    const int grey = std::min(255, int(RoundHalfEven((average + brightest) / 2.0)));
    return qRgb(grey, grey, grey);
}

QImage ButtonPictureEngine::StoredPicture(Store store, const QString& key) const
{
    return stores_[store].value(key);
}

QStringList ButtonPictureEngine::StoredKeys(Store store) const
{
    return stores_[store].keys();
}

// The reference points into the hash and holds only until that store changes, so take a copy
// before inserting into the same store.
const QImage& ButtonPictureEngine::Lookup(Store store, const QString& key) const
{
    auto it = stores_[store].constFind(key);
    if (it == stores_[store].constEnd())
        throw std::out_of_range("Key not found in image list ToolbarImgList" + std::to_string(int(store)) + ": "
                                + key.toStdString());
    return *it;
}

QImage ButtonPictureEngine::GreyLook(const QImage& normal)
{
    // A smaller picture stays small here; it is not filled up with black as the hover and pressed
    // looks are.
    const int w = std::min(normal.width(), WorkWidth);
    const int h = std::min(normal.height(), WorkHeight);
    QImage grey(w, h, QImage::Format_RGB32);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            grey.setPixel(x, y, DisabledPixel(normal.pixel(x, y)));
    return grey;
}

QImage ButtonPictureEngine::DisabledLook(const QString& key) const
{
    if (auto it = stores_[DisabledStore].constFind(key); it != stores_[DisabledStore].constEnd())
        return *it;
    if (auto it = stores_[NormalStore].constFind(key); it != stores_[NormalStore].constEnd())
        return GreyLook(*it);
    return QImage();
}

void ButtonPictureEngine::Show(PictureButton* PicOb, Store store, const QString& key)
{
    // The lookup comes first, so an unregistered key throws even for a disabled button, whose
    // picture would not come from this store.
    const QImage& look = Lookup(store, key);
    PicOb->SetPicture(PicOb->isEnabled() ? look : DisabledLook(key));
}

bool ButtonPictureEngine::eventFilter(QObject* watched, QEvent* e)
{
    // Enabling can come from anywhere (a direct setEnabled, a disabled parent), so the
    // look follows the state here rather than in the callers.
    if (e->type() == QEvent::EnabledChange) {
        if (auto* b = qobject_cast<PictureButton*>(watched)) {
            const QString key = ButtonKey(b->ArrayName(), b->Index());
            // Show would throw for an unknown key, and an exception must not leave an event
            // handler of Qt.
            if (stores_[NormalStore].contains(key)) {
                if (!b->isEnabled() && QWidget::mouseGrabber() == b)
                    b->releaseMouse();
                Show(b, NormalStore, key);
            }
        }
    }
    // The event is only observed here; the button still receives it.
    return QObject::eventFilter(watched, e);
}

void ButtonPictureEngine::ButtonPictureAddNew(PictureButton* PicOb, int16_t Index)
{
    // Index may differ from the button's own, which lets one button supply looks for several keys.
    const QString key = ButtonKey(PicOb->ArrayName(), Index);
    const QImage normal = PicOb->Picture().convertToFormat(QImage::Format_RGB32);
    const int w = std::min(PicOb->width(), WorkWidth);
    const int h = std::min(PicOb->height(), WorkHeight);
    stores_[NormalStore].insert(key, normal);
    ButtonProcessPic1.fill(Qt::black);
    ButtonProcessPic2.fill(Qt::black);
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            // Where the button is larger than its picture the computed looks are black, since
            // black stays black under both factors.
            const QRgb c = x < normal.width() && y < normal.height() ? normal.pixel(x, y) : qRgb(0, 0, 0);
            ButtonProcessPic1.setPixel(x, y, HoverPixel(c));
            ButtonProcessPic2.setPixel(x, y, PressedPixel(c));
        }
    }
    // The work pictures are used again for the next button, so the stores get copies cut to the
    // size in use.
    stores_[HoverStore].insert(key, ButtonProcessPic1.copy(0, 0, w, h));
    stores_[PressedStore].insert(key, ButtonProcessPic2.copy(0, 0, w, h));
    // Looks stored under another index are mere supplies; the button on the screen follows its own
    // key. Registering it again does not double the filter, as Qt keeps one entry per filter
    // object.
    if (Index == PicOb->Index()) {
        PicOb->installEventFilter(this);
        // Disabled before its picture was registered: it still shows the normal art.
        if (!PicOb->isEnabled())
            PicOb->SetPicture(DisabledLook(key));
    }
}

void ButtonPictureEngine::ButtonPictureAddNewDisablePic(PictureButton* PicOb, int16_t Index)
{
    const QString key = ButtonKey(PicOb->ArrayName(), Index);
    // The normal look must be registered before this call, otherwise Lookup throws and nothing is
    // stored.
    stores_[DisabledStore].insert(key, GreyLook(Lookup(NormalStore, key)));
    if (Index == PicOb->Index() && !PicOb->isEnabled())
        PicOb->SetPicture(DisabledLook(key));
}

void ButtonPictureEngine::ButtonPicMouseDown(PictureButton* PicOb, int16_t Index)
{
    // Shown before the flag is set, so a throw leaves the shared press state as it was.
    Show(PicOb, PressedStore, ButtonKey(PicOb->ArrayName(), Index));
    ButtonPressOn = true;
}

void ButtonPictureEngine::ButtonPicMouseMove(PictureButton* PicOb, int16_t Index, int32_t GroupIndx, float X, float Y)
{
    // While a button is held down its pressed look stays, wherever the mouse goes.
    if (ButtonPressOn)
        return;
    const QString key = ButtonKey(PicOb->ArrayName(), Index);
    if (ButtonHoverOn) {
        // Both limits are included: X 32 still counts as over the button, while X 33 or -1 ends
        // the hover.
        if (X >= 0 && Y >= 0 && X <= WorkWidth && Y <= WorkHeight)
            return;
        if (QWidget::mouseGrabber() == PicOb)
            PicOb->releaseMouse();
        Show(PicOb, NormalStore, key);
        ButtonHoverOn = false;
        // Hiding waits 700 ms, so a move to a neighbouring button within that time keeps the tip
        // window up.
        BtnToolTipHideTimer->start();
        return;
    }
    // Held capture keeps the moves coming after the mouse leaves the button.
    PicOb->grabMouse();
    Show(PicOb, HoverStore, key);
    ButtonHoverOn = true;

    toolTip_->SetTipText(QLatin1Char(' ') + PicOb->ToolTipText);
    const QPoint cursor = CursorPos();
    const QRect screen = ScreenRect();
    int left = cursor.x();
    // The tip goes 25 pixels below the pointer and is pushed back at the screen's edges. On a
    // screen 1080 high, a pointer at 1060 gives 1085; a tip 20 high then moves up to 1060.
    int top = cursor.y() + 25;
    if (left + toolTip_->width() > screen.x() + screen.width())
        left = screen.x() + screen.width() - toolTip_->width();
    if (top + toolTip_->height() > screen.y() + screen.height())
        top = screen.y() + screen.height() - toolTip_->height();
    toolTip_->move(left, top);

    ButtonGroupIndx = GroupIndx;
    // Switching on a running timer keeps its count; only the auto-hide restarts.
    if (!BtnToolTipShowTimer->isActive())
        BtnToolTipShowTimer->start();
    BtnToolTipAutoHideTimer->start();
}

void ButtonPictureEngine::ButtonPicMouseUp(PictureButton* PicOb, int16_t Index)
{
    Show(PicOb, NormalStore, ButtonKey(PicOb->ArrayName(), Index));
    // Paints at once instead of waiting for the event loop, so the button is seen released before
    // any further work.
    PicOb->repaint();
    // The capture ends with the press, as the button's own capture would.
    if (QWidget::mouseGrabber() == PicOb)
        PicOb->releaseMouse();
    // With both flags cleared, the next move over a button starts a new hover, even if the mouse
    // never left.
    ButtonHoverOn = false;
    ButtonPressOn = false;
}

void ButtonPictureEngine::ButtonPictureDisabled(PictureButton* PicOb, int16_t Index)
{
    const QString key = ButtonKey(PicOb->ArrayName(), Index);
    Lookup(NormalStore, key); // an unregistered key throws before anything changes
    // A disabled widget gets no mouse events: a capture it held would swallow them.
    if (QWidget::mouseGrabber() == PicOb)
        PicOb->releaseMouse();
    PicOb->setEnabled(false);
    // setEnabled has already run the event filter, which shows the look of the button's own key;
    // this line matters when Index names another one.
    PicOb->SetPicture(DisabledLook(key));
}

void ButtonPictureEngine::ButtonPictureEnabled(PictureButton* PicOb, int16_t Index)
{
    const QString key = ButtonKey(PicOb->ArrayName(), Index);
    Lookup(NormalStore, key); // an unregistered key throws before anything changes
    PicOb->setEnabled(true);
    // A button inside a disabled parent stays disabled after setEnabled(true); Show notices that
    // and keeps the disabled look.
    Show(PicOb, NormalStore, key);
}

void ButtonPictureEngine::ButtonPictureChange(PictureButton* PicOb, int16_t Index, PictureButton* NewPicOb,
                                              int16_t NewIndx)
{
    const QString key = ButtonKey(PicOb->ArrayName(), Index);
    const QString source = ButtonKey(NewPicOb->ArrayName(), NewIndx);
    // All three looks are checked before the first is replaced, so a missing one cannot leave the
    // key with a mixture. The screen changes at the next Show, for example through
    // ButtonPictureUpdate.
    for (Store s : {NormalStore, HoverStore, PressedStore})
        Lookup(s, source);
    for (Store s : {NormalStore, HoverStore, PressedStore})
        stores_[s].insert(key, stores_[s].value(source).copy());
}

void ButtonPictureEngine::ButtonPictureUpdate(PictureButton* PicOb, int16_t Index)
{
    Show(PicOb, NormalStore, ButtonKey(PicOb->ArrayName(), Index));
}

void ButtonPictureEngine::BtnToolTipShowTimerTick()
{
    BtnToolTipShowTimer->stop();
    // The mouse may have left during the 1700 ms, and then no tip appears.
    if (!ButtonHoverOn)
        return;
    toolTip_->ShowNoActivate();
}

void ButtonPictureEngine::BtnToolTipHideTimerTick()
{
    BtnToolTipHideTimer->stop();
    // A hover that began on another button in the meantime keeps the window open.
    if (!ButtonHoverOn)
        toolTip_->hide();
}

void ButtonPictureEngine::BtnToolTipAutoHideTimerTick()
{
    BtnToolTipAutoHideTimer->stop();
    // Hides the tip even while the hover lasts. When both timers start together, a tip shown after
    // 1700 ms stays for about 3300 ms.
    toolTip_->hide();
}
