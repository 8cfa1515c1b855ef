#include "editor_window/WaveEditor_Frm.h"

#include "document/Monks.h"
#include "editor_window/EditorWindowHost.h"
#include "editor_window/PicturePane.h"
#include "platform/Shell.h"
#include "shell/MotherFrm.h"
#include "shell/ObjColors.h"
#include "shell/PictureButton.h"
#include "storage/Numbers.h"
#include "storage/STD1.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMdiSubWindow>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

namespace {

// Design sizes in twips.
constexpr double ScalePicHeightTw = 240;
constexpr double HScrollPicHeightTw = 255;
constexpr double BottomFrameHeightTw = 555;
constexpr double MouseToolbarLeftTw = 60;
constexpr double ArrowImgWidthTw = 330;
constexpr double ArrowImgHeightTw = 90;
constexpr double DisplayFrameRightGapTw = 45;

// The channel views never get narrower than this; a narrower window clips them.
constexpr int32_t MinWavePicWidth = 250;
// Client size before the first layout by the MDI area.
constexpr int DesignWidth = 640;
constexpr int DesignHeight = 360;

constexpr int FlagButtons = 5;
constexpr int BmButtons = 8;

QString Indexed(const char* name, int i) { return QString::fromLatin1(name) + QLatin1Char('(') + QString::number(i) + QLatin1Char(')'); }

QFont LabelFont(bool bold = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(8.25);
    f.setBold(bold);
    return f;
}

QWidget* MakeBox(const QString& name, QWidget* parent, const QColor& back)
{
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, back);
    w->setPalette(pal);
    return w;
}

void Paint(QWidget* w, const QColor& back, const QColor& text)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, back);
    pal.setColor(QPalette::WindowText, text);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

} // namespace

WaveEditor_Frm::WaveEditor_Frm(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("WaveEditor_Frm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(pal);
    resize(DesignWidth, DesignHeight);
    BuildControls();
    Form_Load();
}

WaveEditor_Frm::~WaveEditor_Frm() = default;

double WaveEditor_Frm::TwipsPerPixelX() const { return 1440.0 / logicalDpiX(); }
double WaveEditor_Frm::TwipsPerPixelY() const { return 1440.0 / logicalDpiY(); }
int32_t WaveEditor_Frm::PixelsX(double twips) const { return RoundToInt32(twips / TwipsPerPixelX()); }
int32_t WaveEditor_Frm::PixelsY(double twips) const { return RoundToInt32(twips / TwipsPerPixelY()); }

void WaveEditor_Frm::BuildControls()
{
    for (int i : {1, 2}) {
        PicturePane* pic = new PicturePane(Indexed("Wave_Pic", i), this);
        pic->setCursor(Qt::CrossCursor);
        pic->setAcceptDrops(true);
        pic->installEventFilter(this);
        wavePic_[size_t(i)] = pic;
        waveBakPic_[size_t(i)] = new PicturePane(Indexed("WaveBak_Pic", i), this);
        waveBakPic_[size_t(i)]->hide();
    }
    backGroundProcessPic_ = new PicturePane(QStringLiteral("BackGroundProcessPic"), this);
    backGroundProcessPic_->hide();
    backGroundProcessPic_->resize(0, 0); // no background made yet

    scalePic_ = new PicturePane(QStringLiteral("ScalePic"), this);
    scalePic_->setFont(LabelFont());
    scalePic_->resize(DesignWidth + 4, PixelsY(ScalePicHeightTw));

    hScrollPic_ = new PicturePane(QStringLiteral("HScrollPic"), this);
    hScrollPic_->resize(DesignWidth + 4, PixelsY(HScrollPicHeightTw));
    for (int i : {0, 1}) {
        auto* arrow = new QLabel(hScrollPic_);
        arrow->setObjectName(Indexed("ArrowImg", i));
        arrow->resize(PixelsX(ArrowImgWidthTw), PixelsY(ArrowImgHeightTw));
        arrow->move(0, (hScrollPic_->height() - arrow->height()) / 2);
        arrowImg_[size_t(i)] = arrow;
    }

    BuildStatusPanel();
    for (int i : {1, 2})
        BuildPictureChildren(i);

    auto makeTimer = [this](const char* name, int ms) {
        auto* t = new QTimer(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setInterval(ms);
        return t;
    };
    drawBtnEnblTimer_ = makeTimer("DrawBtnEnblTimer", 500);
    freqDispTimer_ = makeTimer("FreqDispTimer", 100);
    dispDynEqGrpWaitTimer_ = makeTimer("DispDynEqGrpWaitTimer", 100);
    mouseMoveWaitTimer_ = makeTimer("MouseMoveWaitTimer", 70);
    mouseMoveWaitTimer_->setSingleShot(true);
}

void WaveEditor_Frm::BuildPictureChildren(int i)
{
    PicturePane* pic = wavePic_[size_t(i)];
    const QColor white(255, 255, 255);
    const QColor black(0, 0, 0);

    selFlagSqrPic_[size_t(i)] = MakeBox(Indexed("SelFlagSqrPic", i), pic, white);
    selFlagSqrPic_[size_t(i)]->hide();
    flagToolBarPic_[size_t(i)] = MakeBox(Indexed("FlagToolBarPic", i), selFlagSqrPic_[size_t(i)], black);
    flagToolBarPic_[size_t(i)]->setGeometry(0, 0, 126, 22);
    bookMrkSqrPic_[size_t(i)] = MakeBox(Indexed("BookMrkSqrPic", i), pic, white);
    bookMrkSqrPic_[size_t(i)]->hide();
    bmToolBarPic_[size_t(i)] = MakeBox(Indexed("BmToolBarPic", i), bookMrkSqrPic_[size_t(i)], black);
    bmToolBarPic_[size_t(i)]->setGeometry(0, 0, 201, 22);

    const int base = i == 1 ? 0 : 10;
    for (int b = 0; b < FlagButtons; ++b) {
        auto* btn = new PictureButton(QStringLiteral("FlagToolBtnPic"), base + b, flagToolBarPic_[size_t(i)], QSize(24, 20));
        btn->move(1 + 25 * b, 1);
        flagToolBtnPic_.push_back(btn);
    }
    for (int b = 0; b < BmButtons; ++b) {
        auto* btn = new PictureButton(QStringLiteral("BmToolBtnPic"), base + b, bmToolBarPic_[size_t(i)], QSize(24, 20));
        btn->move(1 + 25 * b, 1);
        bmToolBtnPic_.push_back(btn);
    }

    for (auto [array, name] : {std::pair{&dragSelStartPic_, "DragSelStartPic"}, std::pair{&dragSelEndPic_, "DragSelEndPic"}}) {
        QWidget* post = MakeBox(Indexed(name, i), pic, white);
        post->resize(3, 65);
        post->setCursor(Qt::SizeHorCursor);
        post->hide();
        (*array)[size_t(i)] = post;
    }
    mouseLine_[size_t(i)] = MakeBox(Indexed("MouseLine", i), pic, white);
    mouseLine_[size_t(i)]->resize(1, pic->height());
    mouseLine_[size_t(i)]->hide();
    playPosShp_[size_t(i)] = MakeBox(Indexed("PlayPosShp", i), pic, ObjColorQt(10));
    playPosShp_[size_t(i)]->resize(1, pic->height());
}

void WaveEditor_Frm::BuildStatusPanel()
{
    bottomFrame_ = new QFrame(this);
    bottomFrame_->setObjectName(QStringLiteral("Bottom_Frame"));
    bottomFrame_->resize(DesignWidth, PixelsY(BottomFrameHeightTw));

    mouseToolbar_ = new QToolBar(bottomFrame_);
    mouseToolbar_->setObjectName(QStringLiteral("MouseToolbar"));
    const std::pair<const char*, const char*> keys[] = {
        {"SelBoth", "Select Both Channels"},
        {"SelSingle1", "Select Only Left Channel"},
        {"SelSingle2", "Select Only Right Channel"},
    };
    for (const auto& [key, tip] : keys) {
        QAction* a = mouseToolbar_->addAction(QString());
        a->setObjectName(QString::fromLatin1(key));
        a->setToolTip(QString::fromLatin1(tip));
    }
    mouseToolbar_->adjustSize();

    auto frame = [this](const char* name, double left, double top, double w, double h) {
        auto* f = new QFrame(bottomFrame_);
        f->setObjectName(QString::fromLatin1(name));
        f->setFrameShape(QFrame::NoFrame);
        f->setGeometry(PixelsX(left), PixelsY(top), PixelsX(w), PixelsY(h));
        return f;
    };
    auto label = [this](QFrame* parent, const QString& name, double left, double top, double w, const char* text,
                        const char* tip, bool heading, bool bold = false) {
        auto* l = new QLabel(QString::fromLatin1(text), parent);
        l->setObjectName(name);
        l->setTextFormat(Qt::PlainText);
        l->setFont(LabelFont(bold));
        l->setAlignment((heading ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignVCenter);
        l->setGeometry(PixelsX(left), PixelsY(top), PixelsX(w), PixelsY(195));
        if (*tip)
            l->setToolTip(QString::fromLatin1(tip));
        return l;
    };

    displayFrame2_ = frame("DisplayFrame2", 1680, 120, 4665, 405);
    displayFmtSmpLbl_[0] = label(displayFrame2_, Indexed("DisplayFmtSmpLbl", 0), 15, 0, 1125, "Sampling Rate:", "", true);
    displayFmtSmpLbl_[1] = label(displayFrame2_, Indexed("DisplayFmtSmpLbl", 1), 1155, 0, 1335, "", "Hz", false);
    displayFmtBitsLbl_[0] = label(displayFrame2_, Indexed("DisplayFmtBitsLbl", 0), 15, 210, 1125, "Format Bits:", "", true);
    displayFmtBitsLbl_[1] = label(displayFrame2_, Indexed("DisplayFmtBitsLbl", 1), 1155, 210, 1335, "", "Bits", false);
    displayDurTimLbl_[0] = label(displayFrame2_, Indexed("DisplayDurTimLbl", 0), 2520, 0, 765, "Duration:", "", true);
    displayDurTimLbl_[1] = label(displayFrame2_, Indexed("DisplayDurTimLbl", 1), 3300, 0, 1335, "", "h:m:s", false);
    displayDurSmpLbl_[0] = label(displayFrame2_, Indexed("DisplayDurSmpLbl", 0), 2520, 210, 765, "Samples:", "", true);
    displayDurSmpLbl_[1] = label(displayFrame2_, Indexed("DisplayDurSmpLbl", 1), 3300, 210, 1335, "", "Total no. of Samples", false);

    displayFrame_ = frame("DisplayFrame", 7560, 120, 3615, 405);
    const char* const tips[4] = {"Total", "From", "To", "To"};
    const double lefts[4] = {2685, 825, 1755, 15};
    const double widths[4] = {915, 915, 915, 795};
    for (int k = 0; k < 4; ++k) {
        selectLbl_[size_t(k)] = label(displayFrame_, Indexed("SelectLbl", k), lefts[k], 0, widths[k],
                                      k == 3 ? "Selection:" : "", tips[k], k == 3, k == 0);
        viewLbl_[size_t(k)] = label(displayFrame_, Indexed("ViewLbl", k), lefts[k], 210, widths[k], k == 3 ? "View:" : "",
                                    tips[k], k == 3, k == 0);
    }
}

void WaveEditor_Frm::Form_Load()
{
    bottomFrame_->move(0, bottomFrame_->y());
    mouseToolbar_->move(PixelsX(MouseToolbarLeftTw), (bottomFrame_->height() - mouseToolbar_->height()) / 2);

    for (int i : {1, 2}) {
        bmToolBarPic_[size_t(i)]->hide();
        bookMrkSqrPic_[size_t(i)]->resize(10, 10);
        flagToolBarPic_[size_t(i)]->hide();
        selFlagSqrPic_[size_t(i)]->resize(10, 10);
    }
    FlagToolBarOpen = false;

    // Written for the user's information only; nothing reads them back.
    SettingWrite(QStringLiteral("General"), QStringLiteral("TwipsX"), NumText(TwipsPerPixelX()));
    SettingWrite(QStringLiteral("General"), QStringLiteral("TwipsY"), NumText(TwipsPerPixelY()));

    wavePic_[1]->move(0, 0);
    wavePic_[2]->move(0, wavePic_[2]->y());
    for (int i : {1, 2}) {
        wavePic_[size_t(i)]->ForeColor = ObjColorQt(11);
        mouseLine_[size_t(i)]->move(mouseLine_[size_t(i)]->x(), 0);
        playPosShp_[size_t(i)]->move(-2, 0);
    }
    hScrollPic_->move(-2, hScrollPic_->y());

    SetObjectColors();
    HelpFileSet();
    EditorHost().RecentFilesMenuRebuild();
    if (MotherFrm* mother = FindMotherFrm()) {
        for (const std::vector<PictureButton*>* buttons : {&flagToolBtnPic_, &bmToolBtnPic_}) {
            const size_t perBar = buttons->size() / 2;
            for (size_t b = 0; b < perBar; ++b)
                for (PictureButton* btn : {(*buttons)[b], (*buttons)[b + perBar]})
                    mother->ButtonPictureUpdate(btn, int16_t(btn->Index()));
        }
    }
    mouseMoveWaitTimer_->start();
    loaded_ = true;
    Form_Resize();
}

MotherFrm* WaveEditor_Frm::FindMotherFrm() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* m = qobject_cast<MotherFrm*>(w))
            return m;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<MotherFrm*>(w))
            return m;
    return nullptr;
}

void WaveEditor_Frm::Form_Activate()
{
    ActiveMonkNo = ThisMonkNo;
    MainMenuSetAllForThisWindow();
    EditorHost().Activated(ThisMonkNo);
}

void WaveEditor_Frm::WatchSubWindow()
{
    disconnect(subWindowWatch_);
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!sub)
        return;
    subWindowWatch_ = connect(sub, &QMdiSubWindow::windowStateChanged, this,
                              [this](Qt::WindowStates before, Qt::WindowStates now) {
                                  if ((now & Qt::WindowActive) && !(before & Qt::WindowActive))
                                      Form_Activate();
                              });
}

bool WaveEditor_Frm::event(QEvent* e)
{
    if (e->type() == QEvent::ParentChange)
        WatchSubWindow();
    else if (e->type() == QEvent::WindowActivate && isWindow())
        Form_Activate();
    return QWidget::event(e);
}

void WaveEditor_Frm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Form_Resize();
}

void WaveEditor_Frm::Form_Resize()
{
    if (!loaded_ || isMinimized() || window()->isMinimized())
        return;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()); sub && sub->isMinimized())
        return;
    const int32_t innerW = width();
    const int32_t innerH = height();
    const int32_t w = std::max(innerW, MinWavePicWidth);
    for (int i : {1, 2}) {
        wavePic_[size_t(i)]->resize(w, wavePic_[size_t(i)]->height());
        waveBakPic_[size_t(i)]->resize(w, waveBakPic_[size_t(i)]->height());
    }
    scalePic_->resize(w + 4, scalePic_->height());

    hScrollPic_->setGeometry(hScrollPic_->x(), innerH - bottomFrame_->height() + 5 - hScrollPic_->height(), innerW + 4,
                             hScrollPic_->height());
    HScrollPicResized();
    bottomFrame_->setGeometry(bottomFrame_->x(), innerH - bottomFrame_->height(), innerW, bottomFrame_->height());

    // The selection and view labels keep to the right edge but never slide over the
    // format labels.
    const double tppX = TwipsPerPixelX();
    double x = RoundHalfEven(bottomFrame_->width() * tppX - displayFrame_->width() * tppX - DisplayFrameRightGapTw);
    const double frame2Right = (displayFrame2_->x() + displayFrame2_->width()) * tppX;
    if (frame2Right > x)
        x = RoundHalfEven(frame2Right);
    displayFrame_->move(RoundToInt32(x / tppX), displayFrame_->y());

    for (int i : {1, 2})
        WavePicResized(i);
    update();
    Refresh_Wave_View();
}

void WaveEditor_Frm::WavePicResized(int i)
{
    const int32_t h = wavePic_[size_t(i)]->height();
    QWidget* line = mouseLine_[size_t(i)];
    line->setGeometry(line->x(), 0, 1, h);
    QWidget* play = playPosShp_[size_t(i)];
    play->setGeometry(play->x(), 0, play->width(), h);
    for (QWidget* post : {dragSelStartPic_[size_t(i)], dragSelEndPic_[size_t(i)]})
        post->move(post->x(), h - post->height());
}

void WaveEditor_Frm::HScrollPicResized()
{
    arrowImg_[0]->move(hScrollPic_->width() - arrowImg_[0]->width(), arrowImg_[0]->y());
}

void WaveEditor_Frm::SetObjectColors()
{
    for (int i : {1, 2})
        wavePic_[size_t(i)]->SetBackColor(ObjColorQt(4));
    // Taking colours always leaves any mouse mode, drawing included.
    MonkRecord& rec = Rec();
    rec.MouseMode = 0;
    rec.MouseModeTemp = 0;
    ResetMousePtrIcon();
    hScrollPic_->SetBackColor(ObjColorQt(15));
    scalePic_->SetBackColor(ObjColorQt(14));
    scalePic_->ForeColor = ObjColorQt(13);
    for (int i : {1, 2})
        Paint(playPosShp_[size_t(i)], ObjColorQt(10), ObjColorQt(10));
    for (int k = 0; k < 4; ++k) {
        Paint(selectLbl_[size_t(k)], ObjColorQt(5), ObjColorQt(1));
        Paint(viewLbl_[size_t(k)], ObjColorQt(4), ObjColorQt(1));
    }
    for (const std::array<QLabel*, 2>* pair : {&displayFmtSmpLbl_, &displayFmtBitsLbl_, &displayDurTimLbl_, &displayDurSmpLbl_})
        for (QLabel* l : *pair)
            Paint(l, ObjColorQt(12), ObjColorQt(11));
}

void WaveEditor_Frm::MouseLinesHide()
{
    for (int i : {1, 2})
        mouseLine_[size_t(i)]->hide();
}
