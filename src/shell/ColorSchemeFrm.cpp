/*
 * Lets the user pick one of nine colour schemes by clicking a small recoloured picture. The
 * constructor parses the colour tables and paints one master picture, in which a pixel's colour
 * stands for a slot number; a timer then draws the previews one by one, swapping each slot's
 * master colour for the scheme's. Clicks only change the chosen number and move the blue frame.
 * The caller gets the shared chooser, sets its first-run flag, shows it modally and then copies
 * the chosen colours out.
 */
#include "shell/ColorSchemeFrm.h"

#include "platform/ControlName.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cmath>

namespace {

// Columns of the scheme table: the master picture's colours, then schemes 1 to 9.
const QString kMasterList = QStringLiteral(
    "65535,8388863,65280,7430223,8230500,4227200,16766463,16744448,33023,11534512,16777215,0,8388608,16760445,16772829");
// Entry k - 1 holds scheme k. A number's place in its list is its slot, so every list must keep
// the master list's order and length.
const QString kSchemeLists[ColorSchemeFrm::SchemeCount] = {
    QStringLiteral("65535,8388863,16777215,7890000,8230500,8421504,16777215,65280,65535,16711935,16777215,0,8388608,16443367,16777215"),
    QStringLiteral("6488262,6447871,12615935,13158655,11899391,8404992,13152511,9659647,3323135,34519,5460991,140,11796735,14519551,15914495"),
    QStringLiteral("65280,11075496,14811095,6586418,9418311,16762566,16756912,16776960,65535,16711935,13172580,5861677,32000,14811095,15859692"),
    QStringLiteral("8452004,13171671,15113305,16757960,15887529,15562477,8135814,15951143,15698305,2961874,16493092,9907213,16493092,10223981,10223981"),
    QStringLiteral("12136239,14247012,12878846,14076104,8224125,0,255,2719744,24831,11343507,2489569,1057172,2489569,9933727,9933727"),
    QStringLiteral("11880652,13997794,12878846,14076104,8808070,0,255,2719744,24831,11343507,2489569,9383589,2489569,9933727,9933727"),
    QStringLiteral("16711680,16744448,16744576,12618840,13609367,16744576,16711808,16735149,14090347,16776960,16747718,12255326,11993271,12615808,13014888"),
    QStringLiteral("16777215,8404992,255,6250335,11513775,16711680,65535,16776960,16777088,8388863,10223615,16744448,255,16752543,16763025"),
    QStringLiteral("16777215,12632256,16762566,0,6250335,16762566,16756912,16776960,65535,16711935,16777215,12016384,8388608,16443367,16777215"),
};

// The preview labels are 184 by 124 because their sunken frame takes 2 pixels on each side of the
// 180 by 120 picture. Change the picture size, the line width and these together.
constexpr int kMasterW = 180;
constexpr int kMasterH = 120;
constexpr int kPicW = 184;
constexpr int kPicH = 124;
// Must stay below the 8-pixel gap between previews (8 + 184 + 8 = 200), or the blue frame would
// reach behind the neighbouring picture.
constexpr int kFrame = 7;
constexpr int32_t kGrey = 8421504;
constexpr int kPicLeft[3] = {8, 200, 392};
constexpr int kPicTop[3] = {30, 162, 294};

QPointer<ColorSchemeFrm> g_instance;

// Text drawn as short bars: real glyphs would be antialiased into colours that are
// not master colours, and those pixels would stay grey in every preview.
void fakeText(QImage& img, int x, int y, int w, QRgb c)
{
    for (int i = x; i < x + w; ++i) {
        if ((i - x) % 4 == 3)
            continue;
        img.setPixel(i, y, c);
        img.setPixel(i, y + 2, c);
    }
}

// A miniature document window painted only in the master colours: labels on top,
// the time ruler, two channels with a selection, the overview strip and the
// selection and view labels at the bottom.
QImage masterPicture(const std::array<int32_t, ObjColorSlots + 1>& m)
{
    auto c = [&m](int slot) { return ColorFromRgbValue(m[size_t(slot)]).rgb(); };
    QImage img(kMasterW, kMasterH, QImage::Format_RGB32);
    img.fill(c(12));
    QPainter p(&img);
    // Smoothed edges would blend two master colours into a value that matches no slot, and the
    // preview would show it as grey.
    p.setRenderHint(QPainter::Antialiasing, false);

    fakeText(img, 4, 3, 40, c(11));
    fakeText(img, 120, 3, 50, c(11));

    p.fillRect(0, 10, kMasterW, 12, QColor(c(14)));
    for (int x = 0; x < kMasterW; x += 10) {
        p.setPen(QColor(c(13)));
        p.drawLine(x, 18, x, 21);
        if (x % 40 == 0)
            fakeText(img, x + 2, 12, 10, c(13));
    }

    const int selFrom = 70, selTo = 109;
    // With a height of 37 the channels fill rows 22 to 58 and 60 to 96; row 59 keeps the
    // background and parts them.
    const int chTop[2] = {22, 60};
    const int chH = 37;
    for (int ch = 0; ch < 2; ++ch) {
        const int top = chTop[ch];
        const int mid = top + chH / 2;
        p.fillRect(0, top, kMasterW, chH, QColor(c(4)));
        p.fillRect(selFrom, top, selTo - selFrom + 1, chH, QColor(c(5)));
        int ys[kMasterW];
        for (int x = 0; x < kMasterW; ++x) {
            // The envelope stays between 0.35 and 1, so the wave moves at most 15 pixels from the
            // centre row: rows 25 to 55 in the first channel, inside its 22 to 58.
            const double env = 0.35 + 0.65 * std::fabs(std::sin(x * 0.031 + ch));
            ys[x] = mid - int(std::lround(15.0 * env * std::sin(x * 0.45 + ch * 1.3)));
            p.setPen(QColor(c(2)));
            p.drawLine(x, mid, x, ys[x]);
        }
        // Bars, centre line, then the line, as the document window draws them.
        p.setPen(QColor(c(6)));
        p.drawLine(0, mid, kMasterW - 1, mid);
        p.setPen(QColor(c(1)));
        for (int x = 1; x < kMasterW; ++x)
            p.drawLine(x - 1, ys[x - 1], x, ys[x]);
    }
    p.setPen(QColor(c(3)));
    p.drawLine(20, 70, 28, 64);
    p.drawLine(28, 64, 36, 72);
    p.drawLine(36, 72, 46, 66);
    p.setPen(QColor(c(7)));
    p.drawLine(40, 22, 40, 96);
    p.setPen(QColor(c(8)));
    p.drawLine(140, 22, 140, 96);
    for (int y = 22; y <= 96; ++y)
        if (y % 4 < 2)
            img.setPixel(160, y, c(9));
    p.setPen(QColor(c(10)));
    p.drawRect(92, 22, 5, 6);
    p.drawRect(92, 90, 5, 6);
    p.drawLine(94, 29, 94, 89);

    p.fillRect(0, 98, kMasterW, 11, QColor(c(15)));
    p.fillRect(30, 100, 60, 7, QColor(c(4)));
    p.fillRect(70, 100, 20, 7, QColor(c(5)));
    p.setPen(QColor(c(9)));
    p.drawLine(120, 99, 120, 107);

    p.fillRect(2, 111, 40, 8, QColor(c(5)));
    fakeText(img, 5, 113, 32, c(1));
    p.fillRect(46, 111, 40, 8, QColor(c(4)));
    fakeText(img, 49, 113, 32, c(1));
    fakeText(img, 100, 113, 60, c(11));
    p.end();
    return img;
}

} // namespace

// A chooser closed with the close button is deleted here, at the next request, so the caller of
// that showing can still read it. A pointer kept from an earlier call may therefore be invalid
// after this one; ask again each time.
ColorSchemeFrm* ColorSchemeFrm::Instance()
{
    if (g_instance && g_instance->discarded_)
        delete g_instance.data();
    if (!g_instance) {
        g_instance = new ColorSchemeFrm;
        ColorSchemeFrm* made = g_instance;
        // The chooser has no parent to delete it, so it goes when the application quits. As the
        // context object is the chooser itself, the connection ends with it, and a discarded one
        // is not deleted twice.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, made, [made] { delete made; });
    }
    return g_instance;
}

ColorSchemeFrm::ColorSchemeFrm()
    : EntryDialog(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                               | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("ColorSchemeFrm"));
    setWindowTitle(QStringLiteral(" Color Scheme (choose one to use)"));
    setFixedSize(584, 455);

    ColorListParse(kMasterList, masterColors_);
    for (int k = 1; k <= SchemeCount; ++k)
        ColorListParse(kSchemeLists[k - 1], schemeColors_[size_t(k)]);
    // Needs the parsed master colours, and must be ready before the first timer tick reads its
    // pixels.
    master_ = masterPicture(masterColors_);

    auto* hint = new QLabel(this);
    hint->setObjectName(QStringLiteral("Label1"));
    hint->setTextFormat(Qt::PlainText);
    hint->setText(QStringLiteral("Click on a picture to choose a color scheme."));
    hint->setGeometry(8, 6, 568, 18);

    auto* masterPic = new QLabel(this);
    masterPic->setObjectName(QStringLiteral("MasterPic"));
    masterPic->setPixmap(QPixmap::fromImage(master_));
    masterPic->setGeometry(0, 0, kMasterW, kMasterH);
    masterPic->hide();

    // Made before the previews, so it lies behind them.
    chooseLbl_ = new QLabel(this);
    chooseLbl_->setObjectName(QStringLiteral("ChooseLbl"));
    chooseLbl_->setAutoFillBackground(true);
    QPalette blue = chooseLbl_->palette();
    blue.setColor(QPalette::Window, QColor(0, 0, 255));
    chooseLbl_->setPalette(blue);

    for (int k = 1; k <= SchemeCount; ++k) {
        auto* pic = new QLabel(this);
        pic->setObjectName(ControlName("SchemePic", k));
        pic->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        pic->setLineWidth(2);
        pic->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        pic->setAutoFillBackground(true);
        QPalette grey = pic->palette();
        grey.setColor(QPalette::Window, ColorFromRgbValue(kGrey));
        pic->setPalette(grey);
        // Fills the grid row by row: scheme 5 gives column 4 % 3 = 1 and row 4 / 3 = 1, so it lies
        // at (200, 162).
        pic->setGeometry(kPicLeft[(k - 1) % 3], kPicTop[(k - 1) / 3], kPicW, kPicH);
        pic->setCursor(Qt::PointingHandCursor);
        pic->installEventFilter(this);
        schemePic_[size_t(k)] = pic;
    }

    okBtn_ = new QPushButton(QStringLiteral("OK"), this);
    okBtn_->setObjectName(QStringLiteral("OkBtn"));
    okBtn_->setGeometry(200, 428, 88, 23);
    okBtn_->setDefault(true);
    connect(okBtn_, &QPushButton::clicked, this, &ColorSchemeFrm::OkBtnClick);
    cancelBtn_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
    cancelBtn_->setGeometry(296, 428, 88, 23);
    connect(cancelBtn_, &QPushButton::clicked, this, &ColorSchemeFrm::reject);

    schemeChosen_ = 1;
    chooseLbl_->setGeometry(schemePic_[1]->geometry().adjusted(-kFrame, -kFrame, kFrame, kFrame));
    previewsDrawn_ = 0;
    makPicTimer_ = new QTimer(this);
    makPicTimer_->setObjectName(QStringLiteral("MakPicTimer"));
    // Fires once and is restarted after each preview, so the dialog can appear without waiting for
    // nine pixel-by-pixel drawings.
    makPicTimer_->setSingleShot(true);
    makPicTimer_->setInterval(300);
    connect(makPicTimer_, &QTimer::timeout, this, &ColorSchemeFrm::MakPicTimerTick);
    makPicTimer_->start();
}

void ColorSchemeFrm::ShowModal(QWidget* owner)
{
    // Centres on the owner's outer window, not on the widget passed in. FirstTime has to be set
    // before exec(), as showEvent() reads it.
    const QRect around = owner ? owner->window()->frameGeometry()
                               : (screen() ? screen()->availableGeometry() : QRect());
    if (around.isValid())
        move(around.center() - QPoint(width() / 2, height() / 2));
    exec();
}

// Reads the framed scheme without asking how the dialog ended, so it is for the caller to skip
// this after a Cancel. Element 0 is left as it was.
void ColorSchemeFrm::ColorSchemeChoose(std::array<int32_t, ObjColorSlots + 1>& ColSchm) const
{
    for (int n = 1; n <= ObjColorSlots; ++n)
        ColSchm[size_t(n)] = schemeColors_[size_t(schemeChosen_)][size_t(n)];
}

void ColorSchemeFrm::showEvent(QShowEvent* event)
{
    // The buttons are laid out at each showing because one chooser serves both modes. Alone, OK
    // sits at (584 - 88) / 2 = 248, the middle; beside Cancel it goes back to 296 - 88 - 8 = 200.
    if (FirstTime) {
        setWindowTitle(QLatin1String(ProgramTitle) + QStringLiteral(" - Please choose a color scheme to use"));
        cancelBtn_->hide();
        okBtn_->move(248, okBtn_->y());
    } else {
        setWindowTitle(QStringLiteral(" Color Scheme (choose one to use)"));
        cancelBtn_->show();
        okBtn_->move(cancelBtn_->x() - okBtn_->width() - 8, okBtn_->y());
    }
    QDialog::showEvent(event);
}

void ColorSchemeFrm::closeEvent(QCloseEvent* event)
{
    // Only marks the chooser: deleting it here would destroy it inside its own event handler.
    discarded_ = true;
    EntryDialog::closeEvent(event);
}

bool ColorSchemeFrm::eventFilter(QObject* watched, QEvent* event)
{
    const bool press = event->type() == QEvent::MouseButtonPress;
    // The type is tested before the cast, since only mouse events may be read as QMouseEvent. A
    // left press on a preview is consumed without effect, and the release makes the choice.
    if ((press || event->type() == QEvent::MouseButtonRelease)
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        for (int k = 1; k <= SchemeCount; ++k) {
            if (watched != schemePic_[size_t(k)])
                continue;
            if (!press)
                SchemePicClick(k);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ColorSchemeFrm::MakPicTimerTick()
{
    makPicTimer_->stop();
    // Counts first, then serves as the index, so it runs from 1 to 9 and element 0 of the arrays
    // stays unused. The timer is not restarted after the ninth, which keeps the index in range.
    ++previewsDrawn_;
    SchemePreviewDraw(schemePic_[size_t(previewsDrawn_)], previewsDrawn_);
    if (previewsDrawn_ < SchemeCount) {
        makPicTimer_->start();
        return;
    }
    // Changing the widget's flags while it is shown would hide it and end the modal
    // loop, so a shown dialog is raised through its native window.
    if (isVisible() && windowHandle())
        windowHandle()->setFlag(Qt::WindowStaysOnTopHint, true);
    else
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void ColorSchemeFrm::SchemePreviewDraw(QLabel* pic, int scheme)
{
    QImage img(kMasterW, kMasterH, QImage::Format_RGB32);
    img.fill(ColorFromRgbValue(kGrey));
    const auto& colors = schemeColors_[size_t(scheme)];
    for (int x = 0; x < kMasterW; ++x) {
        for (int y = 0; y < kMasterH; ++y) {
            const int32_t value = RgbValueFromColor(QColor::fromRgb(master_.pixel(x, y)));
            // The first equal slot wins, so the master colours must all differ or a later slot
            // would never be used. For scheme 1 a pixel of 65280, the master's third colour,
            // becomes 16777215, the third in that scheme's list. A pixel with no match keeps the
            // grey fill.
            for (int n = 1; n <= ObjColorSlots; ++n) {
                if (masterColors_[size_t(n)] == value) {
                    img.setPixel(x, y, ColorFromRgbValue(colors[size_t(n)]).rgb());
                    break;
                }
            }
        }
    }
    pic->setPixmap(QPixmap::fromImage(img));
}

void ColorSchemeFrm::SchemePicClick(int scheme)
{
    schemeChosen_ = scheme;
    chooseLbl_->setGeometry(schemePic_[size_t(scheme)]->geometry().adjusted(-kFrame, -kFrame, kFrame, kFrame));
}

void ColorSchemeFrm::OkBtnClick() { hideAfterOk(); }
