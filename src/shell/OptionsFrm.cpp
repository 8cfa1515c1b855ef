/*
 * Builds a fixed-size dialog of four tab pages, fills its controls from the program's globals and
 * writes them back when OK is pressed. The constructor makes the pages, wires the status-line
 * hints and loads the values last, because loading needs the finished controls. Colour edits go to
 * WorkColors, and ColorSettingsApply copies them to ObjColors on OK; Cancel simply drops them.
 * OKBtnClick runs UpdateEditings, which applies the steps in order and stops at the first
 * exception, such as a settings write that Written reports as failed. Hints and clicks on the
 * guide sample are handled in one event filter.
 */
#include "shell/OptionsFrm.h"

#include "document/Monks.h"
#include "document/ProgramSettings.h"
#include "document/SettingsGlobals.h"
#include "platform/ControlName.h"
#include "platform/Dialogs.h"
#include "shell/ColorSchemeFrm.h"
#include "shell/DirectXCheck.h"
#include "shell/GuideMessages.h"
#include "shell/MainWindowHost.h"
#include "shell/MotherFrm.h"
#include "storage/Numbers.h"
#include "storage/STD1.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>

#include <algorithm>
#include <stdexcept>

namespace {

const char* const LineBreak = "\r\n";

QLabel* MakeLabel(const QString& text, QWidget* parent, const QRect& at, bool wrap = false)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    l->setGeometry(at);
    return l;
}

QPixmap StatusMark(const QColor& color)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(color.darker(160), 1));
    p.setBrush(color);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    return pm;
}

// A sample of the pale yellow guide box the guide window shows.
QPixmap GuideSample(const QSize& size)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's size. For a 340
    // x 84 sample the box is 339 x 83, which puts the right and bottom edges on the last pixels,
    // 339 and 83.
    const QRect box(0, 0, size.width() - 1, size.height() - 1);
    p.setPen(QColor(120, 120, 120));
    p.setBrush(QColor(255, 255, 200));
    p.drawRect(box);
    p.fillRect(QRect(1, 1, size.width() - 2, 14), QColor(10, 36, 106));
    p.setPen(Qt::white);
    p.drawText(QRect(6, 1, size.width() - 12, 14), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Guide"));
    p.setPen(Qt::black);
    p.drawText(box.adjusted(8, 18, -8, -4), Qt::AlignLeft | Qt::TextWordWrap,
               QStringLiteral("This kind of yellow boxes will pop up at many places to guide you."));
    return pm;
}

// Turns a settings writer's false into an exception, so that UpdateEditings skips its remaining
// steps and shows the text. Call it where that try block is on the stack.
void Written(bool ok)
{
    if (!ok)
        throw std::runtime_error(("The settings file could not be written: " + ProgramIniPath()).toStdString());
}

bool SameFolder(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    // canonicalFilePath is empty for a missing path. Without the isEmpty test two different
    // missing folders would compare as equal.
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

} // namespace

OptionsFrm::OptionsFrm(MotherFrm* owner)
    : QDialog(owner,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                  | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      main_(owner)
{
    setObjectName(QStringLiteral("OptionsFrm"));
    setWindowTitle(QStringLiteral(" Options"));
    setFixedSize(374, 285);
    // The fixed design size is laid out for captions at 8 points.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

    TabStrip1_ = new QTabBar(this);
    TabStrip1_->setObjectName(QStringLiteral("TabStrip1"));
    for (const char* caption : {"Play Sound", "Screen Color", "Disk Usage", "User Guide"})
        TabStrip1_->addTab(QLatin1String(caption));
    TabStrip1_->setGeometry(6, 6, 362, 24);
    // The four pages share this rectangle, and TabStripClick shows the one that belongs to the
    // tab. They are numbered from 1, so entry 0 of TabFrame_ stays null.
    const QRect client(6, 30, 362, 212);
    for (int i = 1; i <= 4; ++i) {
        auto* page = new QFrame(this);
        page->setObjectName(ControlName("TabFrame", i));
        page->setFrameShape(QFrame::StyledPanel);
        page->setGeometry(client);
        page->setAutoFillBackground(true);
        QPalette pal = page->palette();
        pal.setColor(QPalette::Window, palette().color(QPalette::Window));
        page->setPalette(pal);
        TabFrame_[size_t(i)] = page;
        // An empty hint clears the status line when the pointer is on bare page; a widget with no
        // entry would leave the old text there.
        SetHint(page, QString());
    }
    BuildPlayPage(TabFrame_[1]);
    BuildColorPage(TabFrame_[2]);
    BuildDiskPage(TabFrame_[3]);
    BuildGuidePage(TabFrame_[4]);
    connect(TabStrip1_, &QTabBar::currentChanged, this, &OptionsFrm::TabStripClick);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKBtn"));
    ok->setDefault(true);
    ok->setGeometry(196, 250, 80, 26);
    connect(ok, &QPushButton::clicked, this, &OptionsFrm::OKBtnClick);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    cancel->setGeometry(284, 250, 80, 26);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    SetHint(this, QString());
    SetHint(TabStrip1_, QString());
    // Qt reports moves without a pressed button only when tracking is on, so it is set on the
    // controls as well as the dialog. The search covers the children that exist now; a control
    // added after this loop gets neither tracking nor the filter.
    for (QWidget* w : findChildren<QWidget*>()) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    setMouseTracking(true);
    installEventFilter(this);

    // Made after the hints are wired: the colour dialog's own controls give none.
    CmnDialog1_ = new QColorDialog(this);
    CmnDialog1_->setObjectName(QStringLiteral("CmnDialog1"));
    CmnDialog1_->setOption(QColorDialog::DontUseNativeDialog, true);

    LoadSettings();
}

void OptionsFrm::BuildPlayPage(QWidget* page)
{
    QuickPlayChk_ = new QCheckBox(QStringLiteral("Quick play on clicking or selecting on scale"), page);
    QuickPlayChk_->setObjectName(QStringLiteral("QuickPlayChk"));
    QuickPlayChk_->setGeometry(10, 6, 340, 20);
    LoopPlay_Chk_ = new QCheckBox(QStringLiteral("Loop Play"), page);
    LoopPlay_Chk_->setObjectName(QStringLiteral("LoopPlay_Chk"));
    LoopPlay_Chk_->setGeometry(10, 26, 340, 20);
    SetHint(LoopPlay_Chk_, QStringLiteral("Check \"ON\" to keep playing the sound continuously"));

    MakeLabel(QStringLiteral("Play Tempo (Speed %):"), page, QRect(10, 50, 200, 18));
    MakeLabel(QStringLiteral("Forward:"), page, QRect(10, 72, 52, 20));
    MakeLabel(QStringLiteral("Reverse:"), page, QRect(128, 72, 52, 20));
    const char* tips[3] = {nullptr, "Tempo % Forward", "Tempo % Reverse"};
    for (int i : {1, 2}) {
        auto* t = new QLineEdit(page);
        t->setObjectName(ControlName("TempoTxt", i));
        t->setToolTip(QLatin1String(tips[i]));
        t->setGeometry(i == 1 ? 62 : 180, 70, 56, 22);
        TempoTxt_[size_t(i)] = t;
    }
    MakeLabel(QStringLiteral("(10 to 200)"), page, QRect(246, 72, 100, 20));
    MakeLabel(QStringLiteral("Tempo will work if the callback player is used."), page, QRect(10, 96, 340, 18));

    auto* frame = new QGroupBox(QStringLiteral("Sound Driver (and SDL2)"), page);
    frame->setObjectName(QStringLiteral("SoundDriverFrame"));
    frame->setGeometry(6, 116, 350, 90);
    SetHint(frame, QString());
    MakeLabel(QStringLiteral("Status:"), frame, QRect(10, 26, 44, 20));
    // The order is that of DSoundOnImg_: 0 red, 1 green, 2 gray. The three marks lie on the same
    // spot, and SoundDriverStatusShow picks the visible one.
    const QColor marks[3] = {QColor(220, 0, 0), QColor(0, 190, 0), QColor(150, 150, 150)};
    for (int i = 0; i < 3; ++i) {
        auto* img = new QLabel(frame);
        img->setObjectName(ControlName("DSoundOnImg", i));
        img->setPixmap(StatusMark(marks[i]));
        img->setGeometry(58, 28, 16, 16);
        DSoundOnImg_[size_t(i)] = img;
        SetHint(img, QStringLiteral("Status of Sound driver. (Green=callback player, Gray=queue player, "
                                    "Red=Off/Fail). Use ON/OFF buttons if needed."));
    }
    const struct {
        int index;
        const char* caption;
        QRect at;
        const char* hint;
    } buttons[] = {
        {1, "Put On", QRect(84, 22, 72, 26), "Click to put ON the Sound driver."},
        {0, "Put Off", QRect(160, 22, 72, 26), "Click to put OFF the Sound driver."},
        {2, "Check SDL2", QRect(236, 22, 106, 26), "Click to check the SDL2 sound system in this PC."},
    };
    for (const auto& b : buttons) {
        auto* btn = new QPushButton(QLatin1String(b.caption), frame);
        btn->setObjectName(ControlName("SoundDriverBtn", b.index));
        btn->setGeometry(b.at);
        btn->setAutoDefault(false);
        SoundDriverBtn_[size_t(b.index)] = btn;
        SetHint(btn, QLatin1String(b.hint));
        const int index = b.index;
        connect(btn, &QPushButton::clicked, this, [this, index] { SoundDriverBtnClick(index); });
    }
    MakeLabel(QStringLiteral("(Green = Using callback player, Gray = Using queue player, Red = Off / Fail)"), frame,
              QRect(10, 52, 332, 34), true);
}

void OptionsFrm::BuildColorPage(QWidget* page)
{
    MakeLabel(QStringLiteral("Waveform display style:"), page, QRect(10, 8, 140, 20));
    DispStylCmb_ = new QComboBox(page);
    DispStylCmb_->setObjectName(QStringLiteral("DispStylCmb"));
    for (int s = 1; s <= 5; ++s)
        DispStylCmb_->addItem(WaveFormDrawStyleNames[size_t(s)]);
    DispStylCmb_->setGeometry(150, 6, 200, 24);

    MakeLabel(QStringLiteral("Choose an item to set color:"), page, QRect(10, 36, 210, 18));
    ColorNmLst_ = new QListWidget(page);
    ColorNmLst_->setObjectName(QStringLiteral("ColorNmLst"));
    ColorNmLst_->setGeometry(10, 56, 210, 148);
    SetHint(ColorNmLst_, QStringLiteral("Choose an item here and choose a color"));
    // The pointer is over the viewport and not the list itself when it is on the rows, so the
    // viewport needs the hint too.
    SetHint(ColorNmLst_->viewport(), QStringLiteral("Choose an item here and choose a color"));
    connect(ColorNmLst_, &QListWidget::currentRowChanged, this, &OptionsFrm::ColorNmLstClick);

    MakeLabel(QStringLiteral("Color:"), page, QRect(232, 56, 118, 18));
    ColorBtn_ = new QPushButton(page);
    ColorBtn_->setObjectName(QStringLiteral("ColorBtn"));
    ColorBtn_->setToolTip(QStringLiteral("Click here to change"));
    ColorBtn_->setAutoDefault(false);
    ColorBtn_->setGeometry(232, 76, 118, 30);
    SetHint(ColorBtn_, QStringLiteral("Click here to choose a color"));
    connect(ColorBtn_, &QPushButton::clicked, this, &OptionsFrm::ColorBtnClick);

    const struct {
        int index;
        const char* caption;
        int top;
        const char* hint;
    } presets[] = {
        {2, "Current", 116, "Click to set this (one) color to current color"},
        {1, "Default", 146, "Click to set this (one) color to default color"},
        {0, "Choose  Scheme", 176, "Click to set all colors to default colors"},
    };
    for (const auto& p : presets) {
        auto* btn = new QPushButton(QLatin1String(p.caption), page);
        btn->setObjectName(ControlName("ColorPresetBtn", p.index));
        btn->setGeometry(232, p.top, 118, 26);
        btn->setAutoDefault(false);
        ColorPresetBtn_[size_t(p.index)] = btn;
        SetHint(btn, QLatin1String(p.hint));
        const int index = p.index;
        connect(btn, &QPushButton::clicked, this, [this, index] { ColorPresetBtnClick(index); });
    }
}

void OptionsFrm::BuildDiskPage(QWidget* page)
{
    auto* frame = new QGroupBox(QStringLiteral("Disk usage / Temporary files"), page);
    frame->setObjectName(QStringLiteral("DiskFrame"));
    frame->setGeometry(6, 8, 350, 150);
    SetHint(frame, QString());
    MakeLabel(QStringLiteral("Path for temporary files:"), frame, QRect(10, 26, 320, 18));
    TempPathTxt_ = new QLineEdit(frame);
    TempPathTxt_->setObjectName(QStringLiteral("TempPathTxt"));
    TempPathTxt_->setGeometry(10, 46, 330, 24);
    MakeLabel(QStringLiteral("(If you have multiple hard disks, choose a path in a fastest hard disk that has largest "
                             "free space)"),
              frame, QRect(10, 78, 330, 54), true);
}

// The sample is a label, which has no click signal, so eventFilter watches for the mouse release
// and calls GuideImgClick. The radio buttons exclude one another because they share the page as
// parent.
void OptionsFrm::BuildGuidePage(QWidget* page)
{
    GuideImg_ = new QLabel(page);
    GuideImg_->setObjectName(QStringLiteral("GuideImg"));
    GuideImg_->setGeometry(10, 8, 340, 84);
    GuideImg_->setPixmap(GuideSample(GuideImg_->size()));
    GuideImg_->setCursor(Qt::PointingHandCursor);

    const struct {
        int index;
        const char* caption;
        int top;
    } options[] = {
        {2, "I am new user / learning (Show me all guides once again)", 100},
        {1, "I am normal (Show me only that i don't know)", 126},
        {0, "I am experienced / dont like that (Don't show me any guide)", 152},
    };
    for (const auto& o : options) {
        auto* r = new QRadioButton(QLatin1String(o.caption), page);
        r->setObjectName(ControlName("Guide_Option", o.index));
        r->setGeometry(4, o.top, 357, 22);
        Guide_Option_[size_t(o.index)] = r;
        SetHint(r, QStringLiteral("Choose your option. Better to leave it as normal. New user should get more guide "
                                  "boxes, which is unnessory for experienced user."));
    }
}

// Runs once, from the constructor: the colour list is appended to without being cleared, so a
// second call would list the colours twice.
void OptionsFrm::LoadSettings()
{
    SoundDriverStatusShow();
    LoopPlay_Chk_->setChecked(LoopOn);
    QuickPlayChk_->setChecked(QuickPlay);
    // The globals hold factors and the fields show percent with one decimal: 1.25 becomes 125.0
    // and 0.1 becomes 10.0. The zero fill to four characters shows only below ten, where 5 would
    // read 05.0.
    TempoTxt_[1]->setText(QStringLiteral("%1").arg(TempoFor * 100, 4, 'f', 1, QLatin1Char('0')));
    TempoTxt_[2]->setText(QStringLiteral("%1").arg(TempoRev * 100, 4, 'f', 1, QLatin1Char('0')));
    TabStrip1_->setCurrentIndex(0);
    // Tab 0 is already current after the tabs were added, so setCurrentIndex sends no signal and
    // the pages must be switched here.
    TabStripClick(0);

    WorkColors = ObjColors;
    // ObjColorOrder gives the list position of a slot, so the outer loop walks positions and the
    // inner one looks for the slot that has it. If ObjColorOrder[7] is 1, slot 7 becomes the first
    // row. Slots that share a position are both listed, and one with a position outside 1..15 is
    // left out.
    for (int position = 1; position <= ObjColorSlots; ++position) {
        for (int slot = 1; slot <= ObjColorSlots; ++slot) {
            if (ObjColorOrder[size_t(slot)] != position)
                continue;
            auto* item = new QListWidgetItem(ObjColorNames[size_t(slot)], ColorNmLst_);
            // The row number need not equal the slot, so the slot travels with the item and
            // SelectedSlot reads it back.
            item->setData(Qt::UserRole, slot);
        }
    }
    ColorNmLst_->setCurrentRow(0);
    ColorBtnPaint();

    // A global style of 0 shows as style 1 and 9 as style 5; pressing OK then also stores the
    // shown value, since it differs from the global.
    DispStylCmb_->setCurrentIndex(std::clamp(WaveFormDrawStyle, 1, 5) - 1);
    // Option 2 is a one-time request to forget the known tips, so it is not preselected; an active
    // guide shows as option 1.
    Guide_Option_[ShowNewUserGuide ? 1 : 0]->setChecked(true);
    TempPathTxt_->setText(TempRootDir);
}

void OptionsFrm::TabStripClick(int index)
{
    for (int i = 1; i <= 4; ++i)
        TabFrame_[size_t(i)]->setVisible(i == index + 1);
}

// Asks the host afresh on each call and maps the answer: 1 shows green and disables Put On, 2
// shows gray and leaves both buttons enabled, and any other value shows red and disables Put Off.
void OptionsFrm::SoundDriverStatusShow()
{
    const int32_t state = MainHost().SoundDriverState();
    for (QLabel* img : DSoundOnImg_)
        img->hide();
    bool onEnabled = true;
    bool offEnabled = true;
    if (state == 1) {
        DSoundOnImg_[1]->show();
        onEnabled = false;
    } else if (state == 2) {
        DSoundOnImg_[2]->show();
    } else {
        DSoundOnImg_[0]->show();
        offEnabled = false;
    }
    SoundDriverBtn_[1]->setEnabled(onEnabled);
    SoundDriverBtn_[0]->setEnabled(offEnabled);
}

void OptionsFrm::SoundDriverBtnClick(int index)
{
    if (index == 2) {
        DirectX7CheckAndInfo();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    MainHost().SoundDriverSwitch(index == 1 ? int16_t(-1) : int16_t(0));
    QApplication::restoreOverrideCursor();
    // The marks follow the state the host reports afterwards and not the button pressed, so a
    // switch that did not succeed shows as it is.
    SoundDriverStatusShow();
}

// Returns 0 when no row is current. Slots start at 1, so callers rule out values below 1 before
// they index WorkColors.
int32_t OptionsFrm::SelectedSlot() const
{
    const QListWidgetItem* item = ColorNmLst_->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

void OptionsFrm::ColorBtnPaint()
{
    const int32_t slot = SelectedSlot();
    if (slot < 1)
        return;
    ColorBtn_->setStyleSheet(QStringLiteral("background-color: %1").arg(ColorFromRgbValue(WorkColors[size_t(slot)]).name()));
}

void OptionsFrm::ColorNmLstClick() { ColorBtnPaint(); }

void OptionsFrm::ColorBtnClick()
{
    const int32_t slot = SelectedSlot();
    if (slot < 1)
        return;
    const QColor initial = ColorFromRgbValue(WorkColors[size_t(slot)]);
    CmnDialog1_->setCurrentColor(initial);
    const QColor chosen = CmnDialog1_->exec() == QDialog::Accepted ? CmnDialog1_->selectedColor() : initial;
    if (chosen.isValid())
        WorkColors[size_t(slot)] = RgbValueFromColor(chosen);
    ColorBtnPaint();
}

// Index 0 may replace all the working colours and needs no selected row; 1 and 2 change the
// selected slot alone. ObjColors is not touched, so Cancel still undoes the choice.
void OptionsFrm::ColorPresetBtnClick(int index)
{
    const int32_t slot = SelectedSlot();
    if (index == 0) {
        ColorSchemeFrm* chooser = ColorSchemeFrm::Instance();
        chooser->OkClicked = false;
        chooser->FirstTime = false;
        chooser->ShowModal(this);
        if (chooser->OkClicked)
            chooser->ColorSchemeChoose(WorkColors);
    } else if (slot >= 1) {
        WorkColors[size_t(slot)] = index == 1 ? DefaultObjColor(slot) : ObjColors[size_t(slot)];
    }
    ColorBtnPaint();
}

// The flag is raised for the sample and put back afterwards, so a click here does not alter the
// user's choice.
void OptionsFrm::GuideImgClick()
{
    const bool saved = ShowNewUserGuide;
    ShowNewUserGuide = true;
    UserGuideShow(QStringLiteral("This kind of yellow boxes will pop up at many places to guide you."), QString(), true);
    ShowNewUserGuide = saved;
}

// Steps that ran before an exception stay applied, and the ones after it are skipped; the path
// comes last. The exception ends here, so OKBtnClick goes on to close the dialog.
void OptionsFrm::UpdateEditings()
{
    try {
        LoopOn = LoopPlay_Chk_->isChecked();
        if (main_)
            main_->SetLoopONOFF();

        QuickPlay = QuickPlayChk_->isChecked();
        // The global is set before the write, so the choice holds for this run even if the write
        // fails.
        Written(settings::SetQuickPlay(QuickPlay));

        // Val never gives NaN, so the clamps always hold.
        TempoFor = std::clamp(Val(TempoTxt_[1]->text()) / 100, 0.1, 2.0);
        // With the fields in percent, 150 gives 1.5, 5 gives 0.05 and is raised to 0.1, and 300
        // gives 3 and is cut to 2.0.
        TempoRev = std::clamp(Val(TempoTxt_[2]->text()) / 100, 0.1, 2.0);

        ColorSettingsApply();

        if (Guide_Option_[2]->isChecked()) {
            ShowNewUserGuide = true;
            // With the file gone no tip counts as known any more.
            IniFileDelete(QStringLiteral("UserGuide.ini"));
        } else {
            ShowNewUserGuide = !Guide_Option_[0]->isChecked();
        }
        Written(settings::SetShowNewUserGuide(ShowNewUserGuide));

        TempPathApply();
    } catch (const std::exception& e) {
        MsgBox(QString::fromStdString(e.what()), vbOKOnly);
    }
}

void OptionsFrm::ColorSettingsApply()
{
    const int32_t style = DispStylCmb_->currentIndex() + 1;
    if (style != WaveFormDrawStyle) {
        WaveFormDrawStyle = style;
        Written(settings::SetWaveFormDrawStyle(style));
    }
    bool differs = false;
    for (int n = 1; n <= ObjColorSlots; ++n)
        differs = differs || WorkColors[size_t(n)] != ObjColors[size_t(n)];
    if (!differs)
        return;
    // The stored list counts from 0 and the slots from 1: slot 1 goes to entry 0 and slot 15 to
    // entry 14.
    std::array<int32_t, settings::ColorSlots> list{};
    for (int n = 1; n <= ObjColorSlots; ++n) {
        ObjColors[size_t(n)] = WorkColors[size_t(n)];
        list[size_t(n - 1)] = WorkColors[size_t(n)];
    }
    // Called after the copy loop, so ObjColors already holds the new colours when the host is
    // told, and before the write, so a failed write does not hold this back.
    for (int32_t slot : MonksInUse())
        MainHost().WavePicturesTextColor(slot);
    Written(settings::SetColorList(list));
}

// An empty path or a missing folder gets a message and changes nothing, while the settings applied
// before it remain. TempRootDir keeps its value here; the new path goes to the settings alone.
void OptionsFrm::TempPathApply()
{
    QString path = TempPathTxt_->text();
    // /data/ becomes /data, while a lone / stays, since cutting it would leave an empty path.
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QFileInfo folder(path);
    if (path.isEmpty() || !folder.isDir()) {
        MsgBox(QStringLiteral("New path for temporary files") + QLatin1String(LineBreak) + path
                   + QLatin1String(LineBreak) + QStringLiteral("does not exists"),
               vbOKOnly);
        return;
    }
    // The same folder written another way is not a change, so no write and no restart message
    // follow.
    if (SameFolder(path, TempRootDir))
        return;
    // Start-up reads the key from another working folder.
    Written(settings::SetTmpDir0(folder.isRelative() ? folder.absoluteFilePath() : path));
    MsgBox(QStringLiteral("New path for temporary files will be used") + QLatin1String(LineBreak)
               + QStringLiteral("after you restart ") + QLatin1String(ProgramTitle),
           vbOKOnly);
}

// The settings come first because the last line uses the new ShowNewUserGuide. accept runs even
// after a reported failure.
void OptionsFrm::OKBtnClick()
{
    UpdateEditings();
    accept();
    UserGuideFrmSetVisible(ShowNewUserGuide);
}

void OptionsFrm::SetHint(QWidget* w, const QString& hint) { hints_.insert(w, hint); }

bool OptionsFrm::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        // A move a control ignores travels on to its parents; only the widget under
        // the pointer gives the hint.
        QWidget* under = childAt(mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint()));
        if (watched != (under ? static_cast<QObject*>(under) : this))
            break;
        auto it = hints_.constFind(watched);
        if (it != hints_.constEnd())
            StatusGuideShow(*it);
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (watched == GuideImg_) {
            // The label keeps the mouse while the button is down, so a release can land outside
            // it; the rectangle test rejects that.
            if (me->button() == Qt::LeftButton && GuideImg_->rect().contains(me->position().toPoint()))
                GuideImgClick();
        } else if (qobject_cast<QLabel*>(watched) && !hints_.contains(watched)) {
            StatusGuideShow(QString());
        }
        break;
    }
    default: break;
    }
    return QDialog::eventFilter(watched, event);
}
