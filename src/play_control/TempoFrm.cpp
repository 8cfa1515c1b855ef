#include "play_control/TempoFrm.h"

#include "document/ProgramSettings.h"
#include "document/SettingsGlobals.h"
#include "platform/ControlName.h"
#include "platform/Twips.h"
#include "shell/GuideMessages.h"
#include "shell/MainWindowHost.h"
#include "shell/MotherFrm.h"
#include "storage/Numbers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPainter>
#include <QPixmap>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QToolTip>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

bool TempoFrmShown = false;

namespace {

constexpr int kSliderMin = -199; // top: fastest
constexpr int kSliderMax = -9;
constexpr double kWidthTwips = 2145;
constexpr double kHeightTwips = 2940;

// Shortest text of a 32-bit float, no zero before the point below 1.
QString FloatText(float v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    QString s = QString::fromLatin1(buf, int(r.ptr - buf));
    if (s.startsWith(QLatin1String("0.")))
        s.remove(0, 1);
    else if (s.startsWith(QLatin1String("-0.")))
        s.remove(1, 1);
    return s;
}

// A number as a 32-bit float, kept inside float's range.
float ToFloat(double v)
{
    constexpr double hi = std::numeric_limits<float>::max();
    return float(std::clamp(v, -hi, hi));
}

// A slider value for a percentage, limited before it becomes an integer.
int SliderValueFor(double percent)
{
    const double v = std::nearbyint(-percent);
    return int(std::clamp(v, double(kSliderMin), double(kSliderMax)));
}

// The picture beside a slider: a wedge, wide at the fast end.
QPixmap Wedge(int w, int h)
{
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 128));
    const QPointF pts[3] = {QPointF(0, 0), QPointF(w, 0), QPointF(w / 2.0, h)};
    p.drawPolygon(pts, 3);
    return pm;
}

double& TempoOf(int i) { return i == 1 ? TempoFor : TempoRev; }

// A typed tempo held to the range start-up reads back from the settings (the server
// would otherwise play a higher one at its own ceiling, and the next start at 1).
float HeldTempo(float typed)
{
    const settings::KeyDef* def = settings::FindKey(QStringLiteral("Setting"), QStringLiteral("TempoFor"));
    const float lo = def ? float(def->lo) : 0.1f;
    const float hi = def ? float(def->hi) : 2.0f;
    return std::isnan(typed) ? lo : std::clamp(typed, lo, hi);
}

// The narrowest width at which the style gives the whole caption room beside the
// title bar's buttons. Styles draw the caption in the title-bar font, some in bold
// and up to 14 pixels inside the room they lay out for it (elided to fit there): the
// room asked for is the bold caption's width, that inset and a margin of two average
// characters.
int WidthForWholeTitle(const QMdiSubWindow& w)
{
    constexpr int styleInset = 14;
    QStyleOptionTitleBar opt;
    opt.initFrom(&w);
    opt.subControls = QStyle::SC_All;
    opt.titleBarFlags = w.windowFlags();
    opt.titleBarState = int(w.windowState());
    opt.text = w.windowTitle();
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    opt.fontMetrics = QFontMetrics(font);
    font.setBold(true);
    const QFontMetrics bold(font);
    opt.icon = w.windowIcon();
    const int need = std::max(opt.fontMetrics.horizontalAdvance(opt.text), bold.horizontalAdvance(opt.text))
                   + styleInset + 2 * bold.averageCharWidth();
    const int height = w.style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, &w);
    // The sub-window's own frame border comes off the title bar on both sides.
    const int border = 8;
    int width = w.width();
    for (int step = 0; step < 4; ++step) {
        opt.rect = QRect(0, 0, width - border, height);
        const int room = w.style()->subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarLabel, &w).width();
        if (room >= need)
            break;
        width += need - room;
    }
    return width;
}

} // namespace

TempoFrm::TempoFrm(MotherFrm* main)
    // A tool window: the document area keeps it above the document windows.
    : QMdiSubWindow(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                                 | Qt::WindowStaysOnTopHint)
    , main_(main)
{
    setObjectName(QStringLiteral("TempoFrm"));
    setWindowTitle(QStringLiteral(" Play Speed / Tempo"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* client = new QWidget;
    auto px = [client](double x, double y, double w, double h) {
        return QRect(PixelsX(*client, x), PixelsY(*client, y), PixelsX(*client, w), PixelsY(*client, h));
    };
    client->setFixedSize(PixelsX(*client, kWidthTwips), PixelsY(*client, kHeightTwips));

    const double sliderX[3] = {0, 330, 1440};
    const double textX[3] = {0, 120, 1200};
    const char* tips[3] = {nullptr, "Play speed %", "Reverse speed %"};
    for (int i = 1; i <= 2; ++i) {
        auto* s = new QSlider(Qt::Vertical, client);
        s->setObjectName(ControlName("PlaySpeedSlider", i));
        s->setRange(kSliderMin, kSliderMax);
        // Min stands at the top, as the fastest speed.
        s->setInvertedAppearance(true);
        s->setInvertedControls(true);
        s->setValue(-100);
        s->setTickPosition(QSlider::TicksBothSides);
        s->setTickInterval(10);
        s->setGeometry(px(sliderX[i], 120, 480, 2355));
        s->setToolTip(QString::fromLatin1(tips[i]));
        s->setMouseTracking(true);
        s->installEventFilter(this);
        connect(s, &QSlider::valueChanged, this, [this, i] { PlaySpeedSliderScroll(i); });
        slider_[size_t(i)] = s;

        auto* t = new QLineEdit(client);
        t->setObjectName(ControlName("PlaySpeedTxt", i));
        t->setGeometry(px(textX[i], 2460, 735, 285));
        t->installEventFilter(this);
        connect(t, &QLineEdit::textChanged, this, [this, i] { PlaySpeedTxtChange(i); });
        connect(t, &QLineEdit::returnPressed, this, [this, i] { PlaySpeedTxtValidate(i); });
        text_[size_t(i)] = t;
    }
    const double markerX[2] = {1440, 330};
    for (int i = 0; i <= 1; ++i) {
        auto* m = new QLabel(client);
        m->setObjectName(ControlName("MarkerPic", i));
        m->setGeometry(px(markerX[i], 1335, 135, 15));
        m->setAutoFillBackground(true);
    }
    const QRect images[2] = {px(120, 720, 150, 1140), px(1230, 780, 150, 1095)};
    for (int i = 0; i <= 1; ++i) {
        auto* img = new QLabel(client);
        img->setObjectName(ControlName("Image1", i));
        img->setGeometry(images[i]);
        img->setPixmap(Wedge(images[i].width(), images[i].height()));
    }
    setWidget(client);
    // Used beside a maximised document, which stays maximised: the area would put
    // this window maximised in its place. Connected before the area's own handlers.
    connect(this, &QMdiSubWindow::aboutToActivate, this, [this] {
        QMdiArea* area = mdiArea();
        holdsAreaOption_ = area && !area->testOption(QMdiArea::DontMaximizeSubWindowOnActivation);
        if (holdsAreaOption_)
            area->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, true);
    });
    connect(this, &QMdiSubWindow::windowStateChanged, this, [this] {
        if (QMdiArea* area = mdiArea(); holdsAreaOption_ && area)
            area->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, false);
        holdsAreaOption_ = false;
    });
    if (main)
        main->MdiArea()->addSubWindow(this);
    adjustSize();
    // Wider for the whole caption; the controls stay centred.
    if (const int extra = WidthForWholeTitle(*this) - width(); extra > 0) {
        client->setFixedWidth(client->width() + extra);
        for (QWidget* child : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->move(child->x() + extra / 2, child->y());
        adjustSize();
    }
    setFixedSize(size());
    Load();
}

void TempoFrm::FillUpForm()
{
    SliderUpdating = true;
    TextUpdating = true;
    for (int i = 1; i <= 2; ++i) {
        const float percent = float(TempoOf(i)) * 100.0f;
        text_[size_t(i)]->setText(FloatText(percent));
        slider_[size_t(i)]->setValue(SliderValueFor(double(percent)));
    }
    SliderUpdating = false;
    TextUpdating = false;
}

void TempoFrm::Load()
{
    const std::array<double, 2> stored = settings::TempoWindowPosition();
    QWidget* area = main_ ? main_->MdiArea()->viewport() : nullptr;
    const double innerW = area ? TwipsX(*this, area->width()) : 0;
    const double innerH = area ? TwipsY(*this, area->height()) : 0;
    const double ownW = TwipsX(*this, width());
    const double ownH = TwipsY(*this, height());
    // Limited as doubles, so a stored 1e30 or garbage never overflows a conversion.
    auto place = [](double v, double limit) {
        v = std::nearbyint(v);
        if (v > limit)
            v = std::nearbyint(limit);
        if (!(v >= 0))
            v = 0;
        return v;
    };
    const double left = place(stored[0], innerW - ownW);
    const double top = place(stored[1], innerH - ownH);
    move(PixelsX(*this, left), PixelsY(*this, top));
}

void TempoFrm::closeEvent(QCloseEvent* e)
{
    settings::SetTempoWindowPosition({TwipsX(*this, x()), TwipsY(*this, y())});
    TempoFrmShown = false;
    // A closed window waits for its deletion; the next command makes a new one.
    setObjectName(QString());
    QMdiSubWindow::closeEvent(e);
    e->accept();
}

void TempoFrm::PlaySpeedSliderScroll(int i)
{
    if (SliderUpdating)
        return;
    QSlider* s = slider_[size_t(i)];
    const int p = -s->value();
    const QString text = QString::number(p) + QLatin1Char('%');
    s->setProperty("Text", text);
    if (s->isSliderDown())
        QToolTip::showText(QCursor::pos(), text, s);
    if (main_)
        if (auto* label = main_->findChild<QLabel*>(ControlName("SpeedDispLbl", i)))
            label->setText(text);
    TextUpdating = true;
    text_[size_t(i)]->setText(QString::number(p));
    TextUpdating = false;
    TempoOf(i) = double(float(p) / 100.0f);
    Apply();
}

void TempoFrm::PlaySpeedTxtChange(int i)
{
    if (TextUpdating)
        return;
    TextChanged[size_t(i)] = true;
    QPalette red = text_[size_t(i)]->palette();
    red.setColor(QPalette::Text, Qt::red);
    text_[size_t(i)]->setPalette(red);
}

void TempoFrm::PlaySpeedTxtValidate(int i)
{
    if (!TextChanged[size_t(i)])
        return;
    const float held = HeldTempo(ToFloat(Val(text_[size_t(i)]->text()) / 100));
    TempoOf(i) = double(held);
    const float percent = held * 100.0f;
    SliderUpdating = true;
    slider_[size_t(i)]->setValue(SliderValueFor(double(percent)));
    SliderUpdating = false;
    // The box shows the tempo that plays and is stored, not what was typed.
    TextUpdating = true;
    text_[size_t(i)]->setText(FloatText(percent));
    TextUpdating = false;
    TextChanged[size_t(i)] = false;
    text_[size_t(i)]->setPalette(QPalette());
    Apply();
}

void TempoFrm::Apply()
{
    MainWindowHost& host = MainHost();
    if (host.SoundDriverState() != 1 || !host.DirectSoundPlaying())
        return;
    // Pause, then continue: the continue sends the new tempos first.
    host.PlayControl(3, 0);
    host.PlayControl(3, 0);
}

bool TempoFrm::eventFilter(QObject* watched, QEvent* e)
{
    for (int i = 1; i <= 2; ++i) {
        if (watched == slider_[size_t(i)] && e->type() == QEvent::MouseMove)
            StatusGuideShow(QStringLiteral("Scroll this to change play speed"));
        if (watched == text_[size_t(i)] && e->type() == QEvent::FocusOut)
            PlaySpeedTxtValidate(i);
    }
    return QMdiSubWindow::eventFilter(watched, e);
}

TempoFrm* TempoFrmOf(MotherFrm* main, bool create)
{
    if (!main)
        return nullptr;
    if (auto* open = main->findChild<TempoFrm*>(QStringLiteral("TempoFrm")))
        return open;
    return create ? new TempoFrm(main) : nullptr;
}

void TempoFrmShow(MotherFrm* main)
{
    TempoFrm* frm = TempoFrmOf(main, true);
    if (!frm)
        return;
    frm->FillUpForm();
    frm->show();
    TempoFrmShown = true;
    frm->raise();
    frm->setFocus();
    frm->PlaySpeedSlider(1)->setFocus();
}
