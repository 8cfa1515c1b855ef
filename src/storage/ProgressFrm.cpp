#include "storage/ProgressFrm.h"

#include "storage/Numbers.h"
#include "storage/StorageServices.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <utility>


namespace {
ProgressFrm* g_instance = nullptr;

void DeleteInstance()
{
    delete g_instance;
}

const QString WaitText = QStringLiteral("Processing... Please wait...");
constexpr int Width = 322;
constexpr int Height = 37;
constexpr int HeightWithCancel = 68;

bool IsUserInput(QEvent::Type t)
{
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}
} // namespace

// Drops user input for every window but the progress window and a modal dialog
// opened meanwhile, and the window system's requests to close them, while the work
// lets events through.
class ProgressFrm::InputShield : public QObject {
public:
    explicit InputShield(ProgressFrm* own) : own_(own) { QCoreApplication::instance()->installEventFilter(this); }
    ~InputShield() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        const bool blocked = IsUserInput(e->type()) || (e->type() == QEvent::Close && e->spontaneous());
        return blocked && !Own(watched);
    }

private:
    bool Own(QObject* o) const
    {
        const QWidget* modal = QApplication::activeModalWidget();
        if (o->isWidgetType()) {
            const QWidget* w = static_cast<QWidget*>(o)->window();
            return w == own_ || (modal && w == modal);
        }
        if (o->isWindowType())
            return o == own_->windowHandle() || (modal && o == modal->windowHandle());
        return false;
    }
    ProgressFrm* own_;
};

// The picture box: draws into an image of its inner size and paints from it, so the
// drawing survives being covered.
class ProgressFrm::Picture : public QFrame {
public:
    explicit Picture(QWidget* parent) : QFrame(parent)
    {
        setObjectName(QStringLiteral("ProgBarPic"));
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    }

    QImage image;

    // Takes the inner size; done once the frame's width is known.
    void Load()
    {
        image = QImage(contentsRect().size(), QImage::Format_RGB32);
        Clear();
    }

    void Clear() { image.fill(palette().color(backgroundRole())); }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QFrame::paintEvent(e);
        QPainter p(this);
        p.drawImage(contentsRect().topLeft(), image);
    }
};

ProgressFrm* ProgressFrm::Instance()
{
    if (!g_instance) {
        g_instance = new ProgressFrm;
        qAddPostRoutine(DeleteInstance);
    }
    return g_instance;
}

ProgressFrm* ProgressFrm::Install()
{
    ProgressFrm* w = Instance();
    storage::Services().progress = w;
    return w;
}

ProgressFrm::ProgressFrm()
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("ProgressFrm"));
    setWindowTitle(QStringLiteral(" Progress"));
    setFixedSize(Width, Height);
    // Whether it takes the focus is decided on each update, never by showing it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    bar_ = new Picture(this);
    bar_->setGeometry(8, 8, 304, 21);
    bar_->Load();
    cancelBtn_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
    cancelBtn_->setGeometry(Width - 8 - 80, 36, 80, 24);
    cancelBtn_->hide();
    connect(cancelBtn_, &QPushButton::clicked, this, [] { progress::AskCancel(); });
}

ProgressFrm::~ProgressFrm()
{
    delete std::exchange(shield_, nullptr);
    if (storage::Services().progress == this)
        storage::Services().progress = nullptr;
    if (g_instance == this)
        g_instance = nullptr;
}

void ProgressFrm::SetCurrentProgress(float v)
{
    current_ = v;
    QImage& img = bar_->image;
    bar_->Clear();
    QPainter p(&img);
    if (v != 0) {
        const double x = double(v) * img.width();
        int w = 0;
        if (x >= img.width())
            w = img.width();
        else if (x > 0)
            w = int(RoundHalfEven(x));
        p.fillRect(0, 0, w, img.height(), ColorFromBgr(BarColor1));
    } else {
        p.setFont(bar_->font());
        p.setPen(bar_->palette().color(QPalette::WindowText));
        p.drawText(QRect(2, 2, img.width() - 2, img.height() - 2), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   WaitText);
    }
    p.end();
    FollowForeground();
    repaint();
}

void ProgressFrm::ShowProgress(uint32_t barColor)
{
    BarColor1 = barColor;
    main_ = MainWindowNow();
    CentreOn(main_);
    if (main_ && main_->windowHandle())
        windowHandle()->setTransientParent(main_->windowHandle());
    exposed_ = false;
    show();
}

void ProgressFrm::HideProgress()
{
    const bool hadKeys = activationAsked_ || isActiveWindow();
    activationAsked_ = false;
    if (windowHandle() && !windowHandle()->frameMargins().isNull())
        frame_ = windowHandle()->frameMargins();
    hide();
    // A window manager need not give the keys back to the window they came from.
    if (hadKeys && main_ && main_->isVisible())
        main_->activateWindow();
}

bool ProgressFrm::OfferCancel(bool on)
{
    if (on == cancelBtn_->isVisibleTo(this))
        return on;
    cancelBtn_->setVisible(on);
    setFixedSize(Width, on ? HeightWithCancel : Height);
    delete std::exchange(shield_, nullptr);
    if (on)
        shield_ = new InputShield(this);
    return on;
}

void ProgressFrm::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && cancelBtn_->isVisibleTo(this)) {
        progress::AskCancel();
        return;
    }
    QWidget::keyPressEvent(e);
}

void ProgressFrm::closeEvent(QCloseEvent* e)
{
    // The work shows the window until it has stopped.
    if (cancelBtn_->isVisibleTo(this)) {
        e->ignore();
        progress::AskCancel();
        return;
    }
    QWidget::closeEvent(e);
}

bool ProgressFrm::event(QEvent* e)
{
    // The window manager may carry out the activation after the window is hidden: the
    // keys then go to a window nobody sees. Asked from the hidden window, the main
    // window's activation takes the keys back at once.
    if (e->type() == QEvent::WindowActivate && !isVisible())
        QTimer::singleShot(0, this, [this] {
            if (!isVisible() && main_ && main_->isVisible())
                main_->activateWindow();
        });
    return QWidget::event(e);
}

bool ProgressFrm::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == windowHandle() && e->type() == QEvent::Expose) {
        exposed_ = windowHandle()->isExposed();
        // Shown and hidden before the window manager had seen either (a command handles
        // no events meanwhile), the window may be mapped by it afterwards and stay on the
        // screen, empty. Gone, it cannot; the next showing makes a new one. The window
        // object stays, so that what the window system has queued for it still finds it.
        if (exposed_ && !isVisible())
            QTimer::singleShot(0, this, [this] {
                if (!isVisible() && windowHandle() && windowHandle()->isExposed())
                    windowHandle()->destroy();
            });
    }
    return QWidget::eventFilter(watched, e);
}

QImage ProgressFrm::BarImage() const
{
    return bar_->grab(bar_->contentsRect()).toImage();
}

QColor ProgressFrm::ColorFromBgr(uint32_t bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

QWidget* ProgressFrm::MainWindowNow() const
{
    if (fixedMain_)
        return fixedMain_;
    QWidget* w = QApplication::activeWindow();
    if (!w || w == this)
        return main_;
    while (w->parentWidget())
        w = w->parentWidget()->window();
    return w;
}

void ProgressFrm::CentreOn(const QWidget* main)
{
    // The frame is known once the native window exists (after the first showing on some systems).
    create();
    windowHandle()->removeEventFilter(this);
    windowHandle()->installEventFilter(this);
    const QMargins frame = windowHandle()->frameMargins();
    const QSize own = size().grownBy(frame.isNull() ? frame_ : frame);
    QRect around;
    if (main && main->isVisible())
        around = main->frameGeometry();
    else if (QScreen* s = main ? main->screen() : QGuiApplication::primaryScreen())
        around = s->availableGeometry();
    else
        return;
    move(around.left() + (around.width() - own.width()) / 2, around.top() + (around.height() - own.height()) / 2);
}

// Takes the focus only while the user works in this program, and brings the main
// window forward with it when the user has just come back to the program.
void ProgressFrm::FollowForeground()
{
    bool focused = false;
    if (isVisible() && QGuiApplication::applicationState() == Qt::ApplicationActive) {
        QWidget* front = QApplication::activeWindow();
        focused = front && (front == this || front == main_.data());
        if (focused && !focusedBefore_ && main_) {
            main_->raise();
            main_->activateWindow();
        }
        if (focused && (front != this || !focusedBefore_)) {
            raise();
            // Asked before the window system has shown the window, the activation would
            // be carried out when it gets round to it: after the operation has hidden the
            // window again, which then keeps the keys while nobody sees it.
            if (exposed_) {
                activateWindow();
                activationAsked_ = true;
            }
        }
    }
    focusedBefore_ = focused;
}
