#include "shell/UserGuideFrm.h"

#include "document/ProgramSettings.h"
#include "document/SettingsGlobals.h"
#include "platform/Twips.h"
#include "shell/GuideMessages.h"
#include "storage/Numbers.h"
#include "storage/STD1.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QToolButton>

#include <cmath>

namespace {

constexpr int kWidth = 312;
constexpr int kHeight = 171;
constexpr int kTitleHeight = kHeight - 155;

const QString kGuideFile = QStringLiteral("UserGuide.ini");
const QString kKnownSection = QStringLiteral("I Know");

// Left or top from its stored value: -1 is the far edge; the result stays inside
// 0..limit (limit = client extent minus window extent).
int placeAxis(double storedTwips, double twipsPerPixel, int limit)
{
    double px = storedTwips == -1 ? limit : storedTwips / twipsPerPixel;
    if (px > limit)
        px = limit;
    if (px < 0)
        px = 0;
    return int(std::lround(px));
}

} // namespace

UserGuideFrm::UserGuideFrm(QWidget* clientArea)
    // A window of its own: inside the MDI area a document window raised on its
    // activation would cover it. It draws its own title bar, the same with any or no
    // window manager.
    : QFrame(clientArea ? clientArea->window() : nullptr,
             Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
    , client_(clientArea)
{
    setObjectName(QStringLiteral("UserGuideFrm"));
    // The keyboard stays with the document window it guides about.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral(" Guide"));
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    QPalette workspace = palette();
    workspace.setColor(QPalette::Window, palette().color(QPalette::Dark));
    setPalette(workspace);
    setMouseTracking(true);
    installEventFilter(this);

    titleBar_ = new QWidget(this);
    titleBar_->setObjectName(QStringLiteral("TitleBar"));
    titleBar_->setGeometry(0, 0, kWidth, kTitleHeight);
    titleBar_->setAutoFillBackground(true);
    QPalette title = titleBar_->palette();
    title.setColor(QPalette::Window, title.color(QPalette::Highlight));
    title.setColor(QPalette::WindowText, title.color(QPalette::HighlightedText));
    titleBar_->setPalette(title);
    titleBar_->installEventFilter(this);
    auto* caption = new QLabel(windowTitle(), titleBar_);
    caption->setTextFormat(Qt::PlainText);
    QFont small = caption->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    small.setBold(true);
    caption->setFont(small);
    closeBtn_ = new QToolButton(titleBar_);
    closeBtn_->setObjectName(QStringLiteral("CloseBtn"));
    closeBtn_->setText(QStringLiteral("\u00d7"));
    closeBtn_->setAutoRaise(true);
    closeBtn_->setFixedSize(kTitleHeight, kTitleHeight);
    closeBtn_->setFocusPolicy(Qt::NoFocus);
    connect(closeBtn_, &QToolButton::clicked, this, &UserGuideFrm::Unload);
    auto* titleRow = new QHBoxLayout(titleBar_);
    titleRow->setContentsMargins(2, 0, 0, 0);
    titleRow->setSpacing(0);
    titleRow->addWidget(caption, 1);
    titleRow->addWidget(closeBtn_);

    showFrame_ = new QFrame(this);
    showFrame_->setObjectName(QStringLiteral("ShowFrame"));
    showFrame_->setGeometry(0, kTitleHeight, kWidth, kHeight - kTitleHeight);
    showFrame_->setAutoFillBackground(true);
    QPalette pale = showFrame_->palette();
    pale.setColor(QPalette::Window, QColor(255, 255, 225));
    pale.setColor(QPalette::WindowText, QColor(0, 0, 0));
    showFrame_->setPalette(pale);

    guideLbl_ = new QLabel(showFrame_);
    guideLbl_->setObjectName(QStringLiteral("GuideLbl"));
    guideLbl_->setTextFormat(Qt::PlainText);
    guideLbl_->setWordWrap(true);
    guideLbl_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    guideLbl_->setGeometry(8, 4, 295, 109);
    QFont fixed(QStringLiteral("Fixedsys"), 9);
    fixed.setStyleHint(QFont::Monospace);
    guideLbl_->setFont(fixed);
    QPalette darkBlue = guideLbl_->palette();
    darkBlue.setColor(QPalette::WindowText, QColor(0, 0, 192));
    guideLbl_->setPalette(darkBlue);

    iKnowChk_ = new QCheckBox(QStringLiteral("I know this, don't show this message again."), showFrame_);
    iKnowChk_->setObjectName(QStringLiteral("IKnowChk"));
    iKnowChk_->setGeometry(8, 115, 300, 18);
    dontShowChk_ = new QCheckBox(QStringLiteral("Don't show this window"), showFrame_);
    dontShowChk_->setObjectName(QStringLiteral("DontShowChk"));
    dontShowChk_->setGeometry(8, 134, 300, 18);

    for (QWidget* w : {static_cast<QWidget*>(showFrame_), static_cast<QWidget*>(guideLbl_),
                       static_cast<QWidget*>(iKnowChk_), static_cast<QWidget*>(dontShowChk_)}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    showFrame_->hide();

    hideTimer_ = new QTimer(this);
    hideTimer_->setObjectName(QStringLiteral("HideTimer"));
    hideTimer_->setInterval(20000);
    connect(hideTimer_, &QTimer::timeout, this, &UserGuideFrm::UserGuideHide);

    PlaceFromSettings();
    // The place follows the client area when the main window or its layout moves it;
    // on a bare X server nothing else raises this window over a raised main window.
    for (QWidget* w = client_; w; w = w->isWindow() ? nullptr : w->parentWidget())
        w->installEventFilter(this);
}

void UserGuideFrm::ShowTip(const QString& text, const QString& key, bool known)
{
    guideLbl_->setText(text);
    iKnowChk_->setChecked(known);
    iKnowChk_->setEnabled(!known);
    ShortText1 = key;
    showFrame_->show();
    hideTimer_->start();
    SetShown(true);
}

void UserGuideFrm::SetShown(bool on)
{
    if (!on) {
        hide();
        return;
    }
    // The guide belongs to the main window: while that is hidden (the recorder shows
    // in its place) the tip waits for it.
    if (!showFrame_->isHidden() && (!client_ || client_->window()->isVisible())) {
        show();
        raise();
    }
}

void UserGuideFrm::MoveInClient(QPoint pos)
{
    clientPos_ = pos;
    FollowClient();
}

void UserGuideFrm::FollowClient()
{
    move(client_ ? client_->mapToGlobal(clientPos_) : clientPos_);
}

void UserGuideFrm::Unload()
{
    if (unloaded_)
        return;
    unloaded_ = true;
    settings::SetGuideWindowPosition({TwipsX(*this, clientPos_.x()), TwipsY(*this, clientPos_.y())});
    UserGuideHide();
    deleteLater();
}

void UserGuideFrm::UserGuideHide()
{
    showFrame_->hide();
    // Without a tip the window has nothing to show: off the screen, not an empty box.
    hide();
    hideTimer_->stop();
    if (iKnowChk_->isChecked() && !ShortText1.isEmpty())
        IniFileWrite(kKnownSection, ShortText1, QStringLiteral("Yes"), kGuideFile);
    const bool on = !dontShowChk_->isChecked();
    if (on == ShowNewUserGuide)
        return;
    ShowNewUserGuide = on;
    settings::SetShowNewUserGuide(on);
    if (!on)
        Unload();
}

void UserGuideFrm::StatusHintFor(QObject* control)
{
    if (control == dontShowChk_) {
        StatusGuideShow(QStringLiteral("Check this ON if you don't want to see any guide message"));
        return;
    }
    if (!StartupDone)
        return;
    if (control == iKnowChk_)
        StatusGuideShow(QStringLiteral("Check this ON if you don't want to see this particular message again."));
    else if (control == this || control == guideLbl_ || control == showFrame_)
        StatusGuideShow(QStringLiteral("Optional guide text message. If you don't want to see any guide message, "
                                       "check \"Don't show this window\", to see again set that option in options."));
}

QSize UserGuideFrm::clientSize() const
{
    if (client_)
        return client_->size();
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->availableSize() : QSize(kWidth, kHeight);
}

void UserGuideFrm::PlaceFromSettings()
{
    // Read whole here: a stored position with one entry keeps it and reads the other as 0.
    const QStringList parts = SettingRead(QStringLiteral("GuideWindow"), QStringLiteral("Position"),
                                          QStringLiteral("-1,-1"))
                                  .split(QLatin1Char(','));
    const double left = RoundHalfEven(Val(parts.value(0)));
    const double top = RoundHalfEven(Val(parts.value(1)));
    const QSize client = clientSize();
    QPoint origin;
    if (!client_) {
        const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
        if (s)
            origin = s->availableGeometry().topLeft();
    }
    MoveInClient(origin + QPoint(placeAxis(left, TwipsPerPixelX(*this), client.width() - width()),
                                 placeAxis(top, TwipsPerPixelY(*this), client.height() - height())));
}

bool UserGuideFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != this && !(watched->isWidgetType() && isAncestorOf(static_cast<QWidget*>(watched)))) {
        // The client area or one of its parents up to the main window.
        if (event->type() == QEvent::Move)
            FollowClient();
        else if (event->type() == QEvent::WindowActivate && isVisible())
            raise();
        else if (client_ && watched == client_->window() && event->type() == QEvent::Hide)
            hide();
        else if (client_ && watched == client_->window() && event->type() == QEvent::Show)
            SetShown(true);
        return false;
    }
    if (watched == titleBar_) {
        // Only mouse events are QMouseEvents: the bar gets child and paint events too.
        const bool mouse = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove
                        || event->type() == QEvent::MouseButtonRelease;
        auto* me = mouse ? static_cast<QMouseEvent*>(event) : nullptr;
        if (event->type() == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
            dragging_ = true;
            dragStartGlobal_ = me->globalPosition().toPoint();
            dragStartPos_ = clientPos_;
            return true;
        }
        if (event->type() == QEvent::MouseMove && dragging_) {
            MoveInClient(dragStartPos_ + me->globalPosition().toPoint() - dragStartGlobal_);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease && dragging_) {
            dragging_ = false;
            return true;
        }
        return QFrame::eventFilter(watched, event);
    }
    if (event->type() == QEvent::MouseMove) {
        // A move the check box ignores travels on to its parents; only the widget
        // under the pointer gives the hint.
        QWidget* under = childAt(mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint()));
        if (watched == (under ? under : this))
            StatusHintFor(watched);
    }
    return QFrame::eventFilter(watched, event);
}
