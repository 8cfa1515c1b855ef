/*
 * Lets the user set a gain or a pass/stop mark for each frequency band, hear single bands, and
 * then runs the equalizer on the selection. Equalize_Mnu_Click opens the window in one of two
 * modes; clicks change Steps or Stops and redraw the picture, and OK turns both modes into gain
 * steps in EqGains, which the command reads once the window is gone. The preview goes in stages:
 * up to two seconds are collected when the settings load, split into bands at a click on the
 * strip, and split again after the band count changes.
 */
#include "effects/EqlizFrm.h"

#include "audio_io/PlayControlState.h"
#include "effects/BandEngine.h"
#include "effects/EffectRunner.h"
#include "editing/SelectionStep.h"
#include "platform/Dialogs.h"
#include "platform/WaitCursor.h"
#include "play_control/PlayControl.h"
#include "shell/GuideMessages.h"
#include "shell/MotherFrm.h"
#include "storage/DiskSpace.h"
#include "storage/FileMemoClass.h"
#include "storage/Numbers.h"
#include "storage/Progress.h"
#include "storage/STD1.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

const QString Section = QStringLiteral("Effects");
const QColor White(0xFF, 0xFF, 0xFF);
const QColor LightGrey(0xE0, 0xE0, 0xE0);
const QColor Red(0xFF, 0, 0); // 0x0000FF as BGR
const QColor StripGrey(0xC0, 0xC0, 0xC0);
constexpr int LabelWidth = 14;
constexpr int LabelHeight = 64;

QString KeyOf(int32_t mode) { return mode == 0 ? QStringLiteral("Equalizer") : QStringLiteral("EqBandStop"); }
QString DefaultOf(int32_t mode)
{
    // The first number is the band count, the rest are band values from the lowest up: steps of 7
    // (100%) for the equalizer, and 1 for a stopped band in the other mode, here bands 4, 5 and 8.
    return mode == 0 ? QStringLiteral("8,7,7,7,7,7,7,7,7,") : QStringLiteral("8,0,0,0,1,1,0,0,1");
}

int32_t RoundI(double v) { return RoundToInt32(v); }

QFont PrintFont()
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(8.25);
    return f;
}

} // namespace

// ---------------------------------------------------------------- picture box

EqPicture::EqPicture(QWidget* parent, int w, int h, QColor fill) : QWidget(parent), Image(w, h, QImage::Format_RGB32)
{
    Image.fill(fill);
    // Widget and image have the same size, so mouse positions can be used as image pixels without
    // scaling.
    setFixedSize(w, h);
    setMouseTracking(true);
}

void EqPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, Image);
}

void EqPicture::mousePressEvent(QMouseEvent* e)
{
    if (MouseDown)
        MouseDown(e->button(), int(e->position().x()), int(e->position().y()));
}

void EqPicture::mouseMoveEvent(QMouseEvent* e)
{
    if (MouseMove)
        MouseMove(int(e->position().x()), int(e->position().y()));
}

// ---------------------------------------------------------------- settings

BandSettingsList BandSettingsParse(const QString& text, int32_t mode)
{
    const QStringList items = text.split(QLatin1Char(','));
    BandSettingsList s;
    s.Count = RoundI(Val(items.value(0)));
    // Counts outside 2 to 100 fall back to 8, while the values after the count are still used. In
    // equalizer mode the text 3,10,99 gives steps 10, 50 and 0: 99 is limited to 50 and the
    // missing third value stays 0.
    if (s.Count < 2 || s.Count > 100)
        s.Count = 8;
    s.Values.assign(size_t(s.Count), 0);
    for (int32_t i = 0; i < s.Count && i + 1 < items.size(); ++i) {
        const double v = Val(items[i + 1]);
        s.Values[size_t(i)] = mode == 0 ? std::clamp(RoundI(v), -50, 50) : (v == 1 ? 1 : 0);
    }
    return s;
}

// ---------------------------------------------------------------- window

EqlizFrm::EqlizFrm(QWidget* parent, MotherFrm* main) : QDialog(parent), main_(main)
{
    setWindowTitle(QStringLiteral(" Equalizer"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setFixedSize(488, 233);
    setMouseTracking(true);

    Label1 = new QLabel(QStringLiteral("No of Bands:"), this);
    Label1->setGeometry(4, 6, 72, 16);
    BandChgAroScrol = new QScrollBar(Qt::Horizontal, this);
    // The scroll bar serves as a pair of arrows: it rests at 0, and a step to -1 or 1 changes the
    // band count and is then undone.
    BandChgAroScrol->setRange(-1, 1);
    BandChgAroScrol->setValue(0);
    BandChgAroScrol->setGeometry(78, 4, 64, 20);
    NoofBand_Txt = new QLineEdit(this);
    NoofBand_Txt->setGeometry(94, 4, 32, 20);
    NoofBand_Txt->setAlignment(Qt::AlignCenter);
    QFont small(QStringLiteral("Arial"));
    small.setPointSizeF(8.25);
    for (int i = 0; i < 2; ++i) {
        DisplayLbl[size_t(i)] = new QLabel(this);
        DisplayLbl[size_t(i)]->setFont(small);
        DisplayLbl[size_t(i)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        DisplayLbl[size_t(i)]->setGeometry(i == 0 ? 250 : 368, 6, 110, 16);
    }
    EqalizPic = new EqPicture(this, 480, 130, White);
    EqalizPic->move(2, 28);
    BndPasLbl = new QLabel(QStringLiteral("Band Pass or Stop: (Checked is stop. Click on this picture to toggle)"), this);
    BndPasLbl->setGeometry(2, 28, 480, 16);
    BandPassPic = new EqPicture(this, 480, 112, White);
    BandPassPic->move(2, 46);
    BandPlayPic = new EqPicture(this, 480, 26, StripGrey);
    BandPlayPic->move(2, 162);
    OK_Btn = new QPushButton(QStringLiteral("OK"), this);
    OK_Btn->setDefault(true);
    OK_Btn->setGeometry(330, 200, 72, 26);
    Cancel_Btn = new QPushButton(QStringLiteral("Cancel"), this);
    Cancel_Btn->setGeometry(408, 200, 72, 26);
    ToolTipTimer = new QTimer(this);
    ToolTipTimer->setInterval(10000);
    ToolTipTimer->setSingleShot(true);

    PrintPic = QImage(LabelHeight, LabelWidth, QImage::Format_RGB32);
    // Entry 0 stays a template for size and format; BandScaleDraw adds the labels from index 1,
    // matching the 1-based band numbers.
    TxtBkPic.emplace_back(LabelWidth, LabelHeight, QImage::Format_RGB32);

    EqalizPopUpMnu = new QMenu(this);
    EqalizSetFromSub = EqalizPopUpMnu->addMenu(QStringLiteral("Set From ..."));
    EqalizSetFromMnu[0] = EqalizSetFromSub->addAction(QStringLiteral("[none]"));
    EqalizAllZeroMnu = EqalizPopUpMnu->addAction(QStringLiteral("All 100%"));
    EqalizReverseMnu = EqalizPopUpMnu->addAction(QStringLiteral("Reverse"));
    EqalizInvertMnu = EqalizPopUpMnu->addAction(QStringLiteral("Invert"));
    connect(EqalizAllZeroMnu, &QAction::triggered, this, [this] { CurvePresetApply(5); });
    connect(EqalizReverseMnu, &QAction::triggered, this, [this] { CurvePresetApply(6); });
    connect(EqalizInvertMnu, &QAction::triggered, this, [this] { CurvePresetApply(7); });

    EqalizPic->MouseDown = [this](Qt::MouseButton b, int x, int y) { PictureMouseDown(b, x, y); };
    EqalizPic->MouseMove = [this](int x, int y) { PictureMouseMove(x, y); };
    BandPassPic->MouseDown = [this](Qt::MouseButton b, int x, int y) { PictureMouseDown(b, x, y); };
    BandPassPic->MouseMove = [this](int x, int y) { PictureMouseMove(x, y); };
    BandPlayPic->MouseDown = [this](Qt::MouseButton b, int x, int) {
        if (b == Qt::LeftButton)
            BandPlayClick(x);
    };
    connect(OK_Btn, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(Cancel_Btn, &QPushButton::clicked, this, [this] { CancelClick(); });
    connect(ToolTipTimer, &QTimer::timeout, this, [this] { ToolTipTimerTick(); });
    connect(BandChgAroScrol, &QScrollBar::valueChanged, this, [this](int v) { BandChgAroScrolChange(v); });
    connect(NoofBand_Txt, &QLineEdit::editingFinished, this, [this] { BandCountApply(); });

    for (QWidget* w : std::initializer_list<QWidget*>{OK_Btn, Cancel_Btn, Label1, DisplayLbl[0], DisplayLbl[1],
                                                     NoofBand_Txt, BandChgAroScrol}) {
        // Without tracking, Qt sends move events only while a button is held, and the hints would
        // not follow the pointer.
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    installEventFilter(this);
}

EqlizFrm::~EqlizFrm()
{
    BandsL.clear();
    BandsR.clear();
    // An exception leaving a destructor would end the program, so whatever stopPlay throws is
    // swallowed.
    try {
        stopPlay();
    } catch (...) {
        // A lost server must not stop the window from going.
    }
}

void EqlizFrm::stopPlay()
{
    // Nothing can be playing while the driver is off, and the dispatcher would
    // answer a stop with its driver box.
    if (SoundDriverState != 0)
        PlayControl(PlayCmdStop, 0, main_);
}

bool EqlizFrm::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseMove) {
        if (watched == NoofBand_Txt)
            StatusGuideShow(QStringLiteral("Enter No of Equalizing band here"));
        else if (watched != BandChgAroScrol)
            StatusGuideShow(QString());
    } else if (e->type() == QEvent::FocusIn && watched == BandChgAroScrol) {
        StatusGuideShow(QString());
    }
    return QDialog::eventFilter(watched, e);
}

// Escape and the title bar's close button come through here, so they too leave EqGains.Count at 0.
// CancelClick ends with done(), not reject(), which keeps this from calling itself.
void EqlizFrm::reject() { CancelClick(); }

// Call this before exec(): it picks the mode, loads that mode's settings and collects the preview.
// WorkingMode must be set before BandSettingsLoad, which chooses the stored list by it; the
// cleared PreviewCollected makes the audio be fetched anew.
void EqlizFrm::SetWorkingMode(int32_t ToMode)
{
    WorkingMode = ToMode == 1 ? 1 : 0;
    const bool eq = WorkingMode == 0;
    setWindowTitle(eq ? QStringLiteral(" Equalizer") : QStringLiteral(" Band Pass Filter"));
    EqalizPic->setVisible(eq);
    BandPassPic->setVisible(!eq);
    BndPasLbl->setVisible(!eq);
    QFont f = DisplayLbl[1]->font();
    f.setBold(!eq);
    DisplayLbl[1]->setFont(f);
    ToolTipTimer->start();
    PreviewCollected = false;
    PreviewSplit = false;
    BandSettingsLoad();
}

void EqlizFrm::BandSettingsLoad()
{
    const BandSettingsList s =
        BandSettingsParse(SettingRead(Section, KeyOf(WorkingMode), DefaultOf(WorkingMode)), WorkingMode);
    BandCount = s.Count;
    Steps.assign(size_t(BandCount), 0);
    Stops.assign(size_t(BandCount), false);
    for (size_t i = 0; i < size_t(BandCount); ++i) {
        if (WorkingMode == 0)
            Steps[i] = s.Values[i];
        else
            Stops[i] = s.Values[i] == 1;
    }
    NoofBand_Txt->setText(QString::number(BandCount));
    BandScaleDraw();
    modeGraphDraw();
    BandPreviewCollect();
    PreviewSplit = false;
    StripText(QStringLiteral(" Click on this picture to play preview of each band for 2 seconds."));
}

void EqlizFrm::BandSettingsSave()
{
    QStringList items{QString::number(BandCount)};
    for (size_t i = 0; i < size_t(BandCount); ++i)
        items << (WorkingMode == 0 ? QString::number(Steps[i]) : QString::fromLatin1(Stops[i] ? "1" : "0"));
    SettingWrite(Section, KeyOf(WorkingMode), items.join(QLatin1Char(',')));
}

void EqlizFrm::BandLabelPrint(const QString& text, QImage& label)
{
    // Black marks empty pixels: the turn below skips them, so the label's own shade shows round
    // the text.
    PrintPic.fill(Qt::black);
    {
        QPainter p(&PrintPic);
        p.setFont(PrintFont());
        p.setPen(QColor(0, 0, 255));
        p.drawText(QRect(0, 0, PrintPic.width(), PrintPic.height()), Qt::AlignLeft | Qt::AlignTop, text);
    }
    // A quarter turn, so the text reads upwards.
    const int h = label.height();
    for (int y = 0; y < PrintPic.height(); ++y)
        for (int x = 0; x < PrintPic.width(); ++x) {
            const QRgb c = PrintPic.pixel(x, y);
            if ((c & 0xFFFFFF) == 0)
                continue;
            // A point x pixels along the text lands x pixels above the label's bottom row, and the
            // text's row becomes the column: with a height of 64, (0, 3) goes to (3, 63) and (10,
            // 3) to (3, 53).
            const int tx = y, ty = h - 1 - x;
            if (tx >= 0 && tx < label.width() && ty >= 0 && ty < h)
                label.setPixel(tx, ty, c);
        }
}

void EqlizFrm::BandScaleDraw()
{
    Edges = band::Edges(BandCount);
    // The top edge is pinned to 20000, whatever rounding the computed series ends with.
    Edges.back() = 20000;
    // The list grows with the band count and does not shrink; when fewer bands are shown, the
    // extra labels are just not drawn.
    while (int32_t(TxtBkPic.size()) <= BandCount)
        TxtBkPic.push_back(TxtBkPic[0].copy());
    for (int32_t i = 1; i <= BandCount; ++i) {
        QImage& label = TxtBkPic[size_t(i)];
        label.fill(i % 2 == 1 ? White : LightGrey);
        BandLabelPrint(QStringLiteral(" ") + QString::number(Edges[size_t(i - 1)]) + QStringLiteral(" Hz"), label);
    }
}

double EqlizFrm::ColumnWidth() const
{
    const EqPicture* pic = WorkingMode == 0 ? EqalizPic : BandPassPic;
    // The width stays fractional, 480 / 7 = 68.57 for seven bands, and callers round each column's
    // ends. The lower bound of 1 keeps a zero count from being a divisor.
    return double(pic->Image.width()) / double(std::max(BandCount, 1));
}

int32_t EqlizFrm::BandAt(int x) const
{
    // Adding 0.5 before rounding turns a pixel into a 1-based band: with 8 bands a column is 60
    // wide, and x = 100 gives 1.67 + 0.5 = 2.17, band 2. The clamp holds positions at or past the
    // edges to existing bands.
    return std::clamp(RoundI(double(x) / ColumnWidth() + 0.5), int32_t(1), std::max(BandCount, int32_t(1)));
}

int32_t EqlizFrm::StepAt(int y) const
{
    const double h = EqalizPic->Image.height();
    // The height is shared by 103 units, which leaves room above step 50 and below step -50. With
    // a height of 130, y = 56 gives 51 - 56 / 131 * 103 = 6.97, step 7. EqualizerGraphDraw uses
    // the inverse, so a bar appears where it was clicked.
    return std::clamp(RoundI(51.0 - double(y) / (h + 1) * 103.0), int32_t(-50), int32_t(50));
}

void EqlizFrm::columnsDraw(QImage& img, int h)
{
    img.fill(White);
    // This painter ends when the function returns; the callers then open their own on the same
    // image, as Qt allows just one active painter per device.
    QPainter p(&img);
    const double w = ColumnWidth();
    for (int32_t i = 1; i <= BandCount; ++i) {
        const int32_t x = RoundI(w * (i - 1));
        const int32_t xe = RoundI(x + w);
        p.fillRect(QRect(x, 0, xe - x, h), i % 2 == 1 ? White : LightGrey);
        const QImage& label = TxtBkPic[size_t(i)];
        p.drawImage(x, h - label.height(), label);
    }
}

void EqlizFrm::EqualizerGraphDraw()
{
    QImage& img = EqalizPic->Image;
    const int h = img.height();
    columnsDraw(img, h);
    QPainter p(&img);
    const double unit = double(h + 1) / 103.0;
    p.setPen(QColor(0xC0, 0xC0, 0xC0));
    // The grey line marks step 7, 100% volume: 51 - 7 = 44 units from the top.
    const int32_t y7 = RoundI(unit * 44);
    p.drawLine(0, y7, img.width() - 1, y7);
    const double w = ColumnWidth();
    for (int32_t i = 1; i <= BandCount; ++i) {
        const int32_t x = RoundI(w * (i - 1));
        const int32_t xe = RoundI(x + w);
        // The bar is three pixels high round y. Step 50 gives y = 1 and step -50 gives y = 128, so
        // the picture's rows 0 to 129 hold it whole.
        const int32_t y = RoundI(unit * (51 - Steps[size_t(i - 1)]));
        p.fillRect(QRect(x, y - 1, xe - x, 3), Red);
    }
    p.setPen(Qt::black);
    p.setFont(PrintFont());
    p.drawText(QPoint(0, 12), QStringLiteral(" Click on this picture to change the Eq volume of each band."));
    p.end();
    EqalizPic->update();
}

void EqlizFrm::BandPassGraphDraw()
{
    QImage& img = BandPassPic->Image;
    const int h = img.height() - 1;
    columnsDraw(img, h);
    QPainter p(&img);
    const double w = ColumnWidth();
    for (int32_t i = 1; i <= BandCount; ++i) {
        if (!Stops[size_t(i - 1)])
            continue;
        const int32_t x = RoundI(w * (i - 1));
        const int32_t xe = RoundI(x + w);
        p.setPen(Qt::black);
        p.setBrush(QBrush(Qt::black, Qt::DiagCrossPattern));
        p.drawRect(QRect(x, 0, xe - x - 1, h - 1));
    }
    p.end();
    BandPassPic->update();
}

void EqlizFrm::modeGraphDraw()
{
    if (WorkingMode == 0)
        EqualizerGraphDraw();
    else
        BandPassGraphDraw();
}

void EqlizFrm::setFromMenuBuild()
{
    // The presets are added on the first right click; a filled entry 1 shows that this has been
    // done, so they are not added twice.
    if (EqalizSetFromMnu[1])
        return;
    const QString q = QStringLiteral("\"");
    const QString captions[4] = {q + QStringLiteral("V") + q + QStringLiteral(" - Middle"),
                                 q + QStringLiteral("A") + q + QStringLiteral(" - Middle"),
                                 QStringLiteral("Increasing Straight"), QStringLiteral("Decreasing Straight")};
    for (int i = 1; i <= 4; ++i) {
        EqalizSetFromMnu[size_t(i)] = EqalizSetFromSub->addAction(captions[i - 1]);
        connect(EqalizSetFromMnu[size_t(i)], &QAction::triggered, this, [this, i] { CurvePresetApply(i); });
    }
    EqalizSetFromMnu[0]->setVisible(false);
}

void EqlizFrm::PictureMouseDown(Qt::MouseButton button, int x, int y)
{
    const int32_t b = BandAt(x);
    if (WorkingMode == 0) {
        const int32_t s = StepAt(y);
        if (button == Qt::LeftButton) {
            if (Steps[size_t(b - 1)] != s) {
                Steps[size_t(b - 1)] = s;
                EqualizerGraphDraw();
            }
        } else if (button == Qt::RightButton) {
            setFromMenuBuild();
            EqalizPopUpMnu->popup(EqalizPic->mapToGlobal(QPoint(x, y)));
        }
    } else if (button == Qt::LeftButton) {
        Stops[size_t(b - 1)] = !Stops[size_t(b - 1)];
        BandPassGraphDraw();
    }
}

void EqlizFrm::PictureMouseMove(int x, int y)
{
    const int32_t b = BandAt(x);
    DisplayLbl[0]->setText(QString::number(Edges[size_t(b - 1)]) + QStringLiteral(" Hz"));
    if (WorkingMode == 0) {
        StatusGuideShow(QStringLiteral("Click to set volume value of each band. Right mouse click for menu."));
        const int32_t s = StepAt(y);
        // The same formula as band::Gain, shown as a percentage: step -50 is 0%, step 7 is 1.230 -
        // 0.228 = 100%, step 50 is 416%.
        DisplayLbl[1]->setText(QString::number(RoundI((std::pow(1.03, s) - std::pow(1.03, -50)) * 100))
                               + QStringLiteral("%"));
        QFont f = DisplayLbl[1]->font();
        f.setBold(s == Steps[size_t(b - 1)]);
        DisplayLbl[1]->setFont(f);
    } else {
        StatusGuideShow(QStringLiteral("Click to stop/pass the band."));
        const bool stop = Stops[size_t(b - 1)];
        DisplayLbl[1]->setText(stop ? QStringLiteral("Stop") : QStringLiteral("Pass"));
        DisplayLbl[1]->setStyleSheet(stop ? QStringLiteral("color: #FF0000") : QStringLiteral("color: #0000FF"));
    }
}

void EqlizFrm::CurvePresetApply(int item)
{
    const int32_t c = BandCount;
    auto set = [this](int32_t i, double v) { Steps[size_t(i - 1)] = RoundI(v); };
    if (item >= 1 && item <= 2) {
        // m is the middle band, where the curve turns. With 7 bands m is 4, and item 1 gives 50,
        // 17, -17, -50, -17, 17, 50; item 2 has the signs turned. With at least 2 bands m is at
        // least 2, so m - 1 is not zero.
        const int32_t m = RoundI(c / 2.0 + 0.5);
        const double sign = item == 1 ? 1 : -1;
        for (int32_t i = 1; i <= m; ++i)
            set(i, sign * (50 - 100.0 * (i - 1) / (m - 1)));
        // With 2 bands m equals c: there is no second half, and c - m would be a zero divisor.
        if (m < c)
            for (int32_t i = m; i <= c; ++i)
                set(i, sign * (100.0 * (i - m) / (c - m) - 50));
    } else if (item == 3 || item == 4) {
        for (int32_t i = 1; i <= c; ++i) {
            const double up = 100.0 * (i - 1) / (c - 1) - 50;
            set(i, item == 3 ? up : -up);
        }
    } else if (item == 5) {
        std::fill(Steps.begin(), Steps.end(), 7);
    } else if (item == 6) {
        std::reverse(Steps.begin(), Steps.end());
    } else if (item == 7) {
        // The range is symmetric, so no clamp is needed. It is the step that is mirrored, not the
        // percentage: 7 (100%) becomes -7 (58%).
        for (int32_t& s : Steps)
            s = -s;
    } else {
        return;
    }
    EqualizerGraphDraw();
}

void EqlizFrm::BandCountApply()
{
    const int32_t n = RoundI(Val(NoofBand_Txt->text()));
    // A refused entry puts the present count back into the box, so text and graph keep agreeing.
    if (n < 2 || n > 50) {
        NoofBand_Txt->setText(QString::number(BandCount));
        return;
    }
    // editingFinished also comes when the box loses focus; an unchanged count returns here and
    // keeps the finished band split.
    if (n == BandCount)
        return;
    BandCount = n;
    // Lower bands keep their settings by position; added bands start at 100% and pass. The edges
    // move with the count, so a kept step can apply to another frequency.
    Steps.resize(size_t(n), 7);
    Stops.resize(size_t(n), false);
    BandScaleDraw();
    modeGraphDraw();
    PreviewSplit = false;
    StripText(QStringLiteral(" Click on this picture to play preview of each band for 2 seconds."));
}

void EqlizFrm::BandChgAroScrolChange(int value)
{
    if (scrollBusy_ || value == 0)
        return;
    // Setting the bar back to 0 raises valueChanged again; the flag and the test for 0 stop that
    // call from counting as a step.
    scrollBusy_ = true;
    const int32_t sum = RoundI(Val(NoofBand_Txt->text())) + value;
    if (sum >= 2 && sum <= 50) {
        NoofBand_Txt->setText(QString::number(sum));
        BandCountApply();
    }
    BandChgAroScrol->setValue(0);
    scrollBusy_ = false;
}

void EqlizFrm::StripText(const QString& text)
{
    QImage& img = BandPlayPic->Image;
    img.fill(StripGrey);
    QPainter p(&img);
    p.setFont(PrintFont());
    p.setPen(Qt::black);
    p.drawText(QRect(0, 0, img.width(), img.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    p.end();
    BandPlayPic->update();
}

void EqlizFrm::BandPreviewCollect()
{
    try {
        stopPlay();
        WaitCursor wait;
        if (!PreviewCollected) {
            const ActiveDoc doc = ActiveDocument();
            if (doc.slot == 0)
                return;
            EffectRange r;
            if (!EffectRangeChoose(doc, 2, QStringLiteral("Band split preview"), r))
                return;
            FileMemoClass& memo = *doc.memo;
            const int32_t rate = memo.WavFmtFreq;
            // Positions are inclusive, hence the - 1: from 1 at 44100 Hz the preview ends at
            // 88200, two seconds. The 64-bit sum keeps a start near the 32-bit limit from
            // overflowing.
            r.SelTo = int32_t(std::min<int64_t>(r.SelTo, int64_t(r.SelFrom) + 2 * int64_t(rate) - 1));
            PreviewL.reset();
            PreviewR.reset();
            memo.WaveCollectData(r.SelFrom, r.SelTo, r.WorkChn, PreviewL, PreviewR);
            PlayBits = memo.WavFmtBits;
            PlayRate = rate;
            // EffectRangeChoose turns mode 0 into 1 for a document that is not stereo, so mode 0
            // here means two channels.
            PlayChannels = r.WorkChn == 0 ? memo.WavFmtChannel : 1;
            PlayChanMode = r.WorkChn;
            PlayStartPos = r.SelFrom;
            PlayEndPos = r.SelTo;
            PlayLength = r.SelTo - r.SelFrom + 1;
            // Set last, so a refused range or an exception leaves it false and the strip stays
            // without sound.
            PreviewCollected = true;
        }
    } catch (const std::exception&) {
        PreviewL.reset();
        PreviewR.reset();
        PreviewCollected = false;
        progress::Hide();
    }
}

void EqlizFrm::BandSplitPreview()
{
    try {
        stopPlay();
        WaitCursor wait;
        BandsL.clear();
        BandsR.clear();
        if (!PreviewCollected)
            return;
        const ActiveDoc doc = ActiveDocument();
        if (doc.slot == 0)
            return;
        const int32_t rate = doc.memo->WavFmtFreq, bits = doc.memo->WavFmtBits;
        if ((PlayChanMode == 0 || PlayChanMode == 1) && PreviewL)
            BandSplit(*PreviewL, rate, bits, BandCount, BandsL, 0, true);
        if ((PlayChanMode == 0 || PlayChanMode == 2) && PreviewR)
            BandSplit(*PreviewR, rate, bits, BandCount, BandsR, 0, true);
        // Set when the worked channels are split, so BandPreviewPlay does not index half-filled
        // lists; on failure both lists are emptied.
        PreviewSplit = true;
    } catch (const std::exception&) {
        BandsL.clear();
        BandsR.clear();
        PreviewSplit = false;
        progress::Hide();
    }
}

namespace {

// A copy of a band's list whose every block the server can read.
std::unique_ptr<BlockCarrBuffClass> PlayableCopy(BlockCarrBuffClass& band)
{
    WaveBlockMod& store = band.Store();
    for (int32_t b : band.BuffBlocksGet())
        if (store.Block(b).Type != BlkSilence)
            store.BlockWriteToFile(b);
    auto copy = std::make_unique<BlockCarrBuffClass>(store);
    copy->BuffBlocksPutFresh(band.BuffBlocksGetCopy());
    return copy;
}

} // namespace

void EqlizFrm::BandPlayClick(int x) { BandPreviewPlay(BandAt(x)); }

void EqlizFrm::BandPreviewPlay(int32_t band)
{
    stopPlay();
    if (!PreviewSplit) {
        StripText(QStringLiteral(" Processing bands. Please wait..."));
        // repaint() draws at once. update() would wait for the event loop, which the split holds
        // up, and the text would not be seen in time.
        BandPlayPic->repaint();
        BandSplitPreview();
    }
    const size_t i = size_t(band - 1);
    const bool left = PlayChanMode == 0 || PlayChanMode == 1;
    const bool right = PlayChanMode == 0 || PlayChanMode == 2;
    // Without a preview there is nothing to play.
    if (!PreviewSplit || band < 1 || (left && i >= BandsL.size()) || (right && i >= BandsR.size())) {
        StripText(QStringLiteral(" Click on this picture to play preview of each band for 2 seconds."));
        return;
    }
    PlayBuffL.reset();
    PlayBuffR.reset();
    if (PlayChanMode == 0) {
        PlayBuffL = PlayableCopy(*BandsL[i]);
        PlayBuffR = PlayableCopy(*BandsR[i]);
    } else {
        // A single worked channel is played from the left buffer, even when it is the right one.
        PlayBuffL = PlayableCopy(left ? *BandsL[i] : *BandsR[i]);
    }
    LastPlayedBand = band;
    PlayControl(PlayCmdResend, 0, main_);

    QImage& img = BandPlayPic->Image;
    img.fill(StripGrey);
    QPainter p(&img);
    // Frames the band just started, using the columns of the graph above, as strip and graph are
    // both 480 pixels wide. Band 3 of 8 is framed from 120 to 179.
    const double w = ColumnWidth();
    const int32_t x = RoundI(w * (band - 1));
    const int32_t xe = RoundI(x + w);
    p.setPen(Red);
    p.setBrush(StripGrey);
    p.drawRect(QRect(x, 0, xe - x - 1, img.height() - 1));
    p.end();
    BandPlayPic->update();
}

void EqlizFrm::ToolTipTimerTick()
{
    if (WorkingMode == 0)
        UserGuideShow(QStringLiteral("Right mouse click on the white/gray bands to see a popup menu. There are few "
                                     "additional commands to quickly set the Eq values."));
    ToolTipTimer->stop();
}

void EqlizFrm::OkClick()
{
    for (size_t i = 0; i < size_t(BandCount); ++i)
        Steps[i] = WorkingMode == 0 ? std::clamp(Steps[i], -50, 50) : (Stops[i] ? -50 : 7);
    EqGains.Bands = Steps;
    EqGains.Count = BandCount;
    BandSettingsSave();
    ToolTipTimer->stop();
    done(QDialog::Accepted);
}

void EqlizFrm::CancelClick()
{
    EqGains.Count = 0;
    ToolTipTimer->stop();
    done(QDialog::Rejected);
}

// ---------------------------------------------------------------- command

void Equalize_Mnu_Click(int16_t Index, MotherFrm* main)
{
    if (Index != 0 && Index != 1)
        return;
    const QString name = Index == 0 ? QStringLiteral("Equalize") : QStringLiteral("Band Pass Filter");
    const QString title = Index == 0 ? QStringLiteral("Equalizer Error") : QStringLiteral("Band Pass Filter Error");
    EffectCommandRun(title, CommandScope::EditsSamples, [&](CommandScope& cmd) {
        EffectRange r;
        if (!EffectRangeChoose(cmd.Doc(), 2, name, r))
            return false;
        FileMemoClass& memo = cmd.Memo();
        const int64_t perChannel = 2 * int64_t(r.SelTo - r.SelFrom);
        const int64_t bytes = (EffectLeftWorked(r.WorkChn) ? perChannel : 0)
                              + (EffectRightWorked(memo, r.WorkChn) ? perChannel : 0);
        // Room is checked before the window opens, so a shortage shows before any settings are
        // made. EffectReplaceRange is given 0 bytes per sample below, which turns its own check
        // off.
        if (!DiskSpaceCheck(bytes, memo.Store()))
            return false;
        // Cleared first, so gains left from an earlier run cannot pass for a choice.
        EqGains.Count = 0;
        EqGains.Bands.clear();
        {
            // The inner block destroys the window, and with it stops a playing preview, before the
            // samples are worked.
            EqlizFrm frm(main, main);
            frm.SetWorkingMode(Index);
            frm.exec();
        }
        if (EqGains.Count == 0)
            return false;
        cmd.Busy();
        const int32_t rate = memo.WavFmtFreq, bits = memo.WavFmtBits;
        // The engine gets a copy, so a change of the shared EqGains does not reach a run in
        // progress.
        const EqGainsRecord gains = EqGains;
        return EffectReplaceRange(cmd.Doc(), r, {name, 0, ProgressColorProcess},
                                  [&](const BlockCarrBuffClass& source, float share) {
                                      std::unique_ptr<BlockCarrBuffClass> result;
                                      EqualizeBands(source, rate, bits, gains, result, share);
                                      return result;
                                  });
    });
}
