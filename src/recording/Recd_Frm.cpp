#include "recording/Recd_Frm.h"

#include "document/Monks.h"
#include "editing/SelectionStep.h"
#include "editor_window/CommandScope.h"
#include "editor_window/WaveEditor_Frm.h"
#include "platform/ControlName.h"
#include "platform/Dialogs.h"
#include "platform/SoundIn.h"
#include "platform/WaitCursor.h"
#include "processing/FormatConvert.h"
#include "recording/RecdOpnFrm.h"
#include "shell/CheckDx7Frm.h"
#include "shell/DirectXCheck.h"
#include "shell/GuideMessages.h"
#include "shell/HelpFrm.h"
#include "shell/MotherFrm.h"
#include "shell/ObjColors.h"
#include "shell/ToolsHelpCommands.h"
#include "storage/BlockCarrBuffClass.h"
#include "storage/FileMemoClass.h"
#include "storage/Numbers.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QString OpenFailed = QStringLiteral("(Open audio device for recording - failed)");
constexpr uint32_t Blue = 0xFF0000;
constexpr uint32_t Red = 0xFF;
constexpr uint32_t White = 0xFFFFFF;
constexpr uint32_t Grey = 0xC0C0C0;
constexpr int MeterTop = 8;
constexpr int MeterWidth = 22;
constexpr int ArrowHeight = 11;

struct FormatRow {
    const char* key;
    const char* name;
    int bits;
};

// The formats in the order path 2 lists them; path 1 takes the 16-bit rows.
const FormatRow FormatTable[] = {
    {"11025,1,8", "11.025 kHz, mono, 8-bit", 8},     {"11025,1,16", "11.025 kHz, mono, 16-bit", 16},
    {"11025,2,8", "11.025 kHz, stereo, 8-bit", 8},   {"11025,2,16", "11.025 kHz, stereo, 16-bit", 16},
    {"22050,1,8", "22.05 kHz, mono, 8-bit", 8},      {"22050,1,16", "22.05 kHz, mono, 16-bit", 16},
    {"22050,2,8", "22.05 kHz, stereo, 8-bit", 8},    {"22050,2,16", "22.05 kHz, stereo, 16-bit", 16},
    {"44100,1,8", "44.1 kHz, mono, 8-bit", 8},       {"44100,1,16", "44.1 kHz, mono, 16-bit", 16},
    {"44100,2,8", "44.1 kHz, stereo, 8-bit", 8},     {"44100,2,16", "44.1 kHz, stereo, 16-bit", 16},
};

QString FormatKey(int rate, int channels, int bits)
{
    return QString::number(rate) + QLatin1Char(',') + QString::number(channels) + QLatin1Char(',')
           + QString::number(bits);
}

void SetTextColour(QWidget* w, uint32_t bgr)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, ColorFromRgbValue(int32_t(bgr)));
    p.setColor(QPalette::Text, ColorFromRgbValue(int32_t(bgr)));
    w->setPalette(p);
}

void SetWindowTextColour(QWidget* w)
{
    w->setPalette(QPalette());
}

void Hint(QWidget* w, const QString& text) { w->setProperty("recHint", text); }

QPixmap ArrowPicture()
{
    QPixmap pm(12, ArrowHeight);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::black);
    p.setPen(Qt::NoPen);
    const QPointF tri[] = {{0, ArrowHeight / 2.0}, {8, 0}, {8, double(ArrowHeight)}};
    p.drawPolygon(tri, 3);
    p.drawRect(QRectF(8, ArrowHeight / 2.0 - 1.5, 4, 3));
    return pm;
}

QPointer<Recd_Frm>& TheRecorder()
{
    static QPointer<Recd_Frm> r;
    return r;
}

} // namespace

// ---------------------------------------------------------------- level meter

LevelMeterPic::LevelMeterPic(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    setFocusPolicy(Qt::ClickFocus);
    SetBackColor(White);
}

void LevelMeterPic::Clear()
{
    hasBar_ = false;
    update();
}

void LevelMeterPic::DrawBar(double barTop, uint32_t colour)
{
    barTop_ = barTop;
    colour_ = colour;
    hasBar_ = true;
    update();
}

void LevelMeterPic::SetBackColor(uint32_t colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, ColorFromRgbValue(int32_t(colour)));
    setPalette(p);
}

void LevelMeterPic::paintEvent(QPaintEvent*)
{
    if (!hasBar_)
        return;
    QPainter p(this);
    const double top = std::clamp(barTop_, 0.0, double(height()));
    p.fillRect(QRectF(0, top, width(), height() - top), ColorFromRgbValue(int32_t(colour_)));
}

// ---------------------------------------------------------------- window load

Recd_Frm* RecdFrmOf(MotherFrm* main, bool create)
{
    QPointer<Recd_Frm>& r = TheRecorder();
    if (!r && create)
        r = new Recd_Frm(main);
    return r.data();
}

Recd_Frm::Recd_Frm(MotherFrm* main)
    : QWidget(main, Qt::Window), main_(main), sound_(std::make_unique<SoundIn>()), engine_(*this)
{
    setObjectName(QStringLiteral("Recd_Frm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QLatin1String(ProgramTitle) + QStringLiteral(" - Record Audio"));
    CaptureDevices = [this] { return sound_->Devices(); };
    DirectXMinorVersion = [] { return DirectXMajorVersion(DirectXSetupGetVersion()); };
    engine_.Attach(sound_.get());
    buildControls();
    loadSettings();
    // Tall enough for the frames to stand stacked, not slid over each other.
    const int frames = SrcFrame->sizeHint().height() + AdvFrame->sizeHint().height()
                       + CaptureFrame->sizeHint().height() + DoneBtnFrame->sizeHint().height() + 6;
    const int wide = std::max({SrcFrame->sizeHint().width(), AdvFrame->sizeHint().width(),
                               CaptureFrame->sizeHint().width()});
    resize(2 * MeterWidth + 32 + wide + 6, std::max(frames, 300));
    qApp->installEventFilter(this);
}

Recd_Frm::~Recd_Frm()
{
    qApp->removeEventFilter(this);
    if (!unloaded_)
        unload();
}

void Recd_Frm::buildControls()
{
    auto label = [this](const QString& text, QWidget* parent, const QString& name = QString()) {
        auto* l = new QLabel(text, parent);
        if (!name.isEmpty())
            l->setObjectName(name);
        return l;
    };
    auto button = [](const QString& text, QWidget* parent, const QString& name) {
        auto* b = new QPushButton(text, parent);
        b->setObjectName(name);
        b->setAutoDefault(false);
        return b;
    };

    RecShowLPic = new LevelMeterPic(this);
    RecShowLPic->setObjectName(QStringLiteral("RecShowLPic"));
    Hint(RecShowLPic, QStringLiteral("Volume - Left channel"));
    RecShowRPic = new LevelMeterPic(this);
    RecShowRPic->setObjectName(QStringLiteral("RecShowRPic"));
    RecShowRPic->SetBackColor(Grey);
    Hint(RecShowRPic, QStringLiteral("Volume - Right channel"));
    LabelLR[1] = label(QStringLiteral("L"), this, ControlName("LabelLR", 1));
    LabelLR[2] = label(QStringLiteral("R"), this, ControlName("LabelLR", 2));
    for (int i : {1, 2})
        LabelLR[size_t(i)]->setAlignment(Qt::AlignHCenter);
    SilenArrowImg = new QLabel(this);
    SilenArrowImg->setObjectName(QStringLiteral("SilenArrowImg"));
    SilenArrowImg->setPixmap(ArrowPicture());
    SilenArrowImg->setFixedSize(12, ArrowHeight);
    Hint(SilenArrowImg, QStringLiteral("Silence threshold pointer."));

    // Source
    SrcFrame = new QGroupBox(QStringLiteral("Source:"), this);
    SrcFrame->setObjectName(QStringLiteral("SrcFrame"));
    auto* src = new QGridLayout(SrcFrame);
    Dx7OrApiOpn[1] = new QRadioButton(QStringLiteral("Use SDL2 Capture - First Path"), SrcFrame);
    Dx7OrApiOpn[2] = new QRadioButton(QStringLiteral("Use SDL2 Capture - Second Path"), SrcFrame);
    for (int i : {1, 2}) {
        QRadioButton* b = Dx7OrApiOpn[size_t(i)];
        b->setObjectName(ControlName("Dx7OrApiOpn", i));
        // clicked and activated come from the user only, never from setting the controls.
        connect(b, &QRadioButton::clicked, this, [this, i] { CaptureDeviceChange(i); });
    }
    Hint(Dx7OrApiOpn[1], QStringLiteral("To record using the first SDL2 capture path"));
    Hint(Dx7OrApiOpn[2], QStringLiteral("To record using the second SDL2 capture path"));
    DxDivLstCmb = new QComboBox(SrcFrame);
    DxDivLstCmb->setObjectName(QStringLiteral("DxDivLstCmb"));
    connect(DxDivLstCmb, &QComboBox::activated, this, [this](int index) {
        if (CaptureKind == 1)
            settings_.Dx7Div = index + 1;
        else if (CaptureKind == 2)
            settings_.ApiDiv = index + 1;
        CaptureDeviceChange(CaptureKind);
    });
    ShowFmtBtn = button(QStringLiteral("Show Supported Formats"), SrcFrame, QStringLiteral("ShowFmtBtn"));
    Hint(ShowFmtBtn, QStringLiteral("This will show the formats supported by the current device."));
    connect(ShowFmtBtn, &QPushButton::clicked, this, &Recd_Frm::ShowFormatsClick);
    RecSrcBtn[1] = button(QStringLiteral("Playing Devices && Volume"), SrcFrame, ControlName("RecSrcBtn", 1));
    RecSrcBtn[2] = button(QStringLiteral("Recording Source && Volume"), SrcFrame, ControlName("RecSrcBtn", 2));
    Hint(RecSrcBtn[1], QStringLiteral("Use this to choose the playing output."));
    Hint(RecSrcBtn[2], QStringLiteral("Use this to choose the recording source. Mic or Line in etc.."));
    // The volume control's output and input device tabs.
    connect(RecSrcBtn[1], &QPushButton::clicked, this, [] { VolumeControlRun({QStringLiteral("--tab=3")}); });
    connect(RecSrcBtn[2], &QPushButton::clicked, this, [] { VolumeControlRun({QStringLiteral("--tab=4")}); });
    Fmt_Lbl = label(QString(), SrcFrame, QStringLiteral("Fmt_Lbl"));
    Hint(Fmt_Lbl, QStringLiteral("Current Format"));
    FmtSup_Lbl = label(QStringLiteral("---"), SrcFrame, QStringLiteral("FmtSup_Lbl"));
    src->addWidget(Dx7OrApiOpn[1], 0, 0);
    src->addWidget(Dx7OrApiOpn[2], 0, 1);
    src->addWidget(DxDivLstCmb, 1, 0, 1, 2);
    src->addWidget(label(QStringLiteral("Current recording format:"), SrcFrame), 2, 0);
    src->addWidget(Fmt_Lbl, 2, 1);
    src->addWidget(FmtSup_Lbl, 3, 0);
    src->addWidget(ShowFmtBtn, 3, 1);
    src->addWidget(RecSrcBtn[1], 4, 0);
    src->addWidget(RecSrcBtn[2], 4, 1);
    DeviceChangeTimer = new QTimer(this);
    DeviceChangeTimer->setObjectName(QStringLiteral("DeviceChangeTimer"));
    DeviceChangeTimer->setInterval(500);
    connect(DeviceChangeTimer, &QTimer::timeout, this, &Recd_Frm::DeviceChangeTimerTick);

    // Advanced options
    AdvFrame = new QGroupBox(QStringLiteral("Advanced options:"), this);
    AdvFrame->setObjectName(QStringLiteral("AdvFrame"));
    auto* adv = new QGridLayout(AdvFrame);
    auto check = [this](const QString& text, const QString& name, const QString& hint) {
        auto* c = new QCheckBox(text, AdvFrame);
        c->setObjectName(name);
        Hint(c, hint);
        return c;
    };
    StartRecAtChk = check(QStringLiteral("Start recording at"), QStringLiteral("StartRecAtChk"),
                          QStringLiteral("Starts the recording after the preset time (PC's clock time)."));
    StopAftRecChk = check(QStringLiteral("Stop after recording for"), QStringLiteral("StopAftRecChk"),
                          QStringLiteral("Stops the recording after the preset duration."));
    StopIfSilenChk = check(QStringLiteral("Stop if silent for"), QStringLiteral("StopIfSilenChk"),
                           QStringLiteral("Stops the recording if silent for the preset time."));
    PauseIfSilenChk = check(QStringLiteral("Pause if silent for"), QStringLiteral("PauseIfSilenChk"),
                            QStringLiteral("Pauses the recording if silent for the preset time."));
    ContnIfNoSilenChk = check(QStringLiteral("[if paused] Continue to record if not silent"),
                              QStringLiteral("ContnIfNoSilenChk"),
                              QStringLiteral("Continues the recording if not silent when it is paused."));
    connect(StartRecAtChk, &QCheckBox::clicked, this, [this](bool on) { engine_.StartRecordAt = on; });
    connect(StopAftRecChk, &QCheckBox::clicked, this, [this](bool on) { engine_.StopAfterRecfor = on; });
    connect(StopIfSilenChk, &QCheckBox::clicked, this, [this](bool on) { engine_.StopIfSilentfor = on; });
    connect(PauseIfSilenChk, &QCheckBox::clicked, this, [this](bool on) { engine_.PauseIfSilentfor = on; });
    connect(ContnIfNoSilenChk, &QCheckBox::clicked, this, [this](bool on) { engine_.ContinWhenNotSilen = on; });
    static const char* const boxNames[] = {"StartRecAtTxt", "StopAftRecTxt", "StopIfSilenTxt", "PauseIfSilenTxt"};
    static const char* const boxHints[] = {
        "Record start time. Enter the time (PC's clock time) in 24hrs format HH:MM:SS.",
        "Record stop time. Enter the time in seconds or Hours:Minutes:Seconds.",
        "Silence stop time. Enter the time in seconds or Hours:Minutes:Seconds.",
        "Silence pause time. Enter the time in seconds or Hours:Minutes:Seconds."};
    QCheckBox* const checks[] = {StartRecAtChk, StopAftRecChk, StopIfSilenChk, PauseIfSilenChk};
    for (int i = 0; i < 4; ++i) {
        auto* t = new QLineEdit(AdvFrame);
        t->setObjectName(QLatin1String(boxNames[i]));
        Hint(t, QLatin1String(boxHints[i]));
        TimeTxt[size_t(i)] = t;
        connect(t, &QLineEdit::textEdited, this, [t] { SetTextColour(t, Red); });
        connect(t, &QLineEdit::editingFinished, this, [this, i] { timeBoxValidate(i); });
        adv->addWidget(checks[i], i, 0);
        adv->addWidget(t, i, 1);
        adv->addWidget(label(i == 0 ? QStringLiteral("(Time)") : QStringLiteral("(Duration)"), AdvFrame), i, 2);
    }
    TimeTxt[0]->setToolTip(QStringLiteral("(Clock time 0:0:0 to 23:59:59)"));
    adv->addWidget(ContnIfNoSilenChk, 4, 0, 1, 3);
    adv->addWidget(label(QStringLiteral("Silence threshold:"), AdvFrame), 5, 0);
    SilenthresSlider = new QSlider(Qt::Horizontal, AdvFrame);
    SilenthresSlider->setObjectName(QStringLiteral("SilenthresSlider"));
    SilenthresSlider->setRange(1, 100);
    SilenthresSlider->setSingleStep(1);
    SilenthresSlider->setPageStep(5);
    SilenthresSlider->setTickInterval(10);
    SilenthresSlider->setTickPosition(QSlider::TicksBelow);
    Hint(SilenthresSlider, QStringLiteral("Silence threshold slider."));
    connect(SilenthresSlider, &QSlider::valueChanged, this, [this](int v) {
        engine_.SilenthresSliderScroll(v, SilenthresSlider->maximum());
        silenceThresholdPointerDraw();
    });
    adv->addWidget(SilenthresSlider, 5, 1, 1, 2);
    adv->addWidget(label(QStringLiteral("Enter in seconds or hh:mm:ss"), AdvFrame), 6, 0);
    MoreOpnsBtn = button(QStringLiteral("More Options"), AdvFrame, QStringLiteral("MoreOpnsBtn"));
    connect(MoreOpnsBtn, &QPushButton::clicked, this, &Recd_Frm::MoreOptionsClick);
    adv->addWidget(MoreOpnsBtn, 6, 1, 1, 2);

    // Capture
    CaptureFrame = new QGroupBox(QStringLiteral("Capture:"), this);
    CaptureFrame->setObjectName(QStringLiteral("CaptureFrame"));
    auto* cap = new QGridLayout(CaptureFrame);
    cap->addWidget(label(QStringLiteral("Recorded Duration:"), CaptureFrame), 0, 0);
    cap->addWidget(label(QStringLiteral("Total elapsed Dur.:"), CaptureFrame), 1, 0);
    for (int i : {0, 1}) {
        Dur_Lbl[size_t(i)] = label(QStringLiteral("0.0"), CaptureFrame, ControlName("Dur_Lbl", i));
        cap->addWidget(Dur_Lbl[size_t(i)], i, 1);
    }
    Hint(Dur_Lbl[0], QStringLiteral("Actual recorded duration."));
    Hint(Dur_Lbl[1], QStringLiteral("Total time passed after the recording was started. (pause time is also counted)"));
    cap->addWidget(label(QStringLiteral("Insert position in file:"), CaptureFrame), 2, 0);
    InsertLbl = label(QString(), CaptureFrame, QStringLiteral("InsertLbl"));
    Hint(InsertLbl, QStringLiteral("Insert position"));
    cap->addWidget(InsertLbl, 2, 1);
    Rec_Stat_Lbl = label(QStringLiteral("Ready"), CaptureFrame, QStringLiteral("Rec_Stat_Lbl"));
    {
        QFont f = Rec_Stat_Lbl->font();
        f.setBold(true);
        f.setPointSize(12);
        Rec_Stat_Lbl->setFont(f);
        Rec_Stat_Lbl->setAlignment(Qt::AlignCenter);
        Rec_Stat_Lbl->setAutoFillBackground(true);
        QPalette p = Rec_Stat_Lbl->palette();
        p.setColor(QPalette::Window, ColorFromRgbValue(0xC0FFFF));
        p.setColor(QPalette::WindowText, ColorFromRgbValue(int32_t(Blue)));
        Rec_Stat_Lbl->setPalette(p);
        Rec_Stat_Lbl->setMinimumHeight(28);
    }
    cap->addWidget(Rec_Stat_Lbl, 3, 0, 1, 3);
    static const char* const startCaptions[] = {"Start", "Pause", "Stop"};
    static const char* const startHints[] = {"Starts fresh recording.", "Pauses of Continues the recording.",
                                             "Stops the recording."};
    auto* startRow = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        QPushButton* b = button(QLatin1String(startCaptions[i]), CaptureFrame, ControlName("Start_Btn", i));
        Hint(b, QLatin1String(startHints[i]));
        Start_Btn[size_t(i)] = b;
        startRow->addWidget(b);
    }
    cap->addLayout(startRow, 4, 0, 1, 3);
    connect(Start_Btn[0], &QPushButton::clicked, this, &Recd_Frm::RecordStart);
    connect(Start_Btn[1], &QPushButton::clicked, this, [this] {
        if (engine_.RecState == CaptureEngine::Recording)
            RecordPause();
        else if (engine_.RecState == CaptureEngine::Paused)
            RecordContinue();
    });
    connect(Start_Btn[2], &QPushButton::clicked, this, &Recd_Frm::RecordStop);
    for (QPushButton* b : Start_Btn)
        b->setEnabled(false);

    // The bottom bar, in the window's own background.
    DoneBtnFrame = new QWidget(this);
    DoneBtnFrame->setObjectName(QStringLiteral("DoneBtnFrame"));
    auto* bar = new QHBoxLayout(DoneBtnFrame);
    bar->setContentsMargins(0, 4, 0, 4);
    Done_Btn = button(QStringLiteral("Done"), DoneBtnFrame, QStringLiteral("Done_Btn"));
    Cancel_Btn = button(QStringLiteral("Cancel"), DoneBtnFrame, QStringLiteral("Cancel_Btn"));
    HelpBtn = button(QStringLiteral("Help"), DoneBtnFrame, QStringLiteral("HelpBtn"));
    Hint(Done_Btn, QStringLiteral("Inserts recorded wave to main waveform, and closes the recording window."));
    Hint(Cancel_Btn, QStringLiteral("Close ignoring the recording."));
    bar->addStretch(1);
    bar->addWidget(Done_Btn);
    bar->addWidget(Cancel_Btn);
    bar->addWidget(HelpBtn);
    Done_Btn->setEnabled(false);
    connect(Done_Btn, &QPushButton::clicked, this, &Recd_Frm::DoneClick);
    connect(Cancel_Btn, &QPushButton::clicked, this, &Recd_Frm::CancelClick);
    connect(HelpBtn, &QPushButton::clicked, this, [] { HelpShowTopic(HelpTopicRecorder); });

    // In a short window the lower frames slide over the upper ones: they must cover them.
    for (QWidget* w : {static_cast<QWidget*>(SrcFrame), static_cast<QWidget*>(AdvFrame),
                       static_cast<QWidget*>(CaptureFrame), DoneBtnFrame})
        w->setAutoFillBackground(true);

    connect(&engine_, &CaptureEngine::LevelMeterDraw, this,
            [this](int channel, int, double barTop, uint32_t colour) {
                (channel == 0 ? RecShowLPic : RecShowRPic)->DrawBar(barTop, colour);
            });
    connect(&engine_, &CaptureEngine::DurationText, this,
            [this](int index, const QString& text) { Dur_Lbl[size_t(index & 1)]->setText(text); });
}

void Recd_Frm::loadSettings()
{
    settings_ = RecordSettingsRead();
    const RecordSettings& s = settings_;
    engine_.StartRecordAt = s.StartRecordAt;
    engine_.StopAfterRecfor = s.StopAfterRecfor;
    engine_.StopIfSilentfor = s.StopIfSilentfor;
    engine_.PauseIfSilentfor = s.PauseIfSilentfor;
    engine_.ContinWhenNotSilen = s.ContinWhenNotSilen;
    StartRecAtChk->setChecked(s.StartRecordAt);
    StopAftRecChk->setChecked(s.StopAfterRecfor);
    StopIfSilenChk->setChecked(s.StopIfSilentfor);
    PauseIfSilenChk->setChecked(s.PauseIfSilentfor);
    ContnIfNoSilenChk->setChecked(s.ContinWhenNotSilen);
    engine_.StartRecAtTime = s.StartRecAtTime;
    engine_.RecordTime = s.RecordTime;
    engine_.StopTime = s.StopTime;
    engine_.PauseTime = s.PauseTime;
    const float times[] = {s.StartRecAtTime, s.RecordTime, s.StopTime, s.PauseTime};
    for (int i = 0; i < 4; ++i) {
        TimeTxt[size_t(i)]->setText(SecondsToTimeText(times[i]));
        SetWindowTextColour(TimeTxt[size_t(i)]);
    }
    engine_.Silenthreshold = s.Silenthreshold;
    const int v = engine_.SilenthresSliderValue(SilenthresSlider->maximum());
    {
        const QSignalBlocker block(SilenthresSlider);
        SilenthresSlider->setValue(v);
    }
    engine_.SilenthresSliderScroll(v, SilenthresSlider->maximum());
    silenceThresholdPointerDraw();
    MoreOpnsBtn->setText(MoreOptionsCaption(s));
}

// ---------------------------------------------------------------- layout

void Recd_Frm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    layoutControls();
}

void Recd_Frm::layoutControls()
{
    if (isMinimized())
        return;
    const int H = height();
    const int meterH = std::max(40, int(RoundHalfEven(H - MeterTop - 20)));
    RecShowLPic->setGeometry(8, MeterTop, MeterWidth, meterH);
    RecShowRPic->setGeometry(8 + MeterWidth + 4, MeterTop, MeterWidth, meterH);
    engine_.LevelMeterScaleSet(meterH, MeterWidth);
    silenceThresholdPointerDraw();
    LabelLR[1]->setGeometry(RecShowLPic->x(), MeterTop + meterH, MeterWidth, 16);
    LabelLR[2]->setGeometry(RecShowRPic->x(), MeterTop + meterH, MeterWidth, 16);

    const int left = RecShowRPic->x() + MeterWidth + 18;
    const int w = std::max(100, width() - left - 6);
    const int srcH = SrcFrame->sizeHint().height();
    const int advH = AdvFrame->sizeHint().height();
    const int capH = CaptureFrame->sizeHint().height();
    const int barH = DoneBtnFrame->sizeHint().height();
    SrcFrame->setGeometry(left, 0, w, srcH);
    const int advTop = std::min(std::max(0, H - advH - capH - barH - 3), srcH + 3);
    AdvFrame->setGeometry(left, advTop, w, advH);
    const int capTop = std::min(std::max(0, H - capH - barH), advTop + advH + 3);
    CaptureFrame->setGeometry(left, capTop, w, capH);
    DoneBtnFrame->setGeometry(left, capTop + capH, w, barH);
}

void Recd_Frm::silenceThresholdPointerDraw()
{
    const int top = engine_.SilenceThresholdPointerTop(RecShowLPic->y(), RecShowLPic->height(), ArrowHeight);
    SilenArrowImg->move(RecShowRPic->x() + MeterWidth + 2, top);
}

void Recd_Frm::clearMeters()
{
    RecShowLPic->Clear();
    RecShowRPic->Clear();
}

void Recd_Frm::setRightMeterBack()
{
    RecShowRPic->SetBackColor(engine_.RecChannels == 2 ? White : Grey);
}

void Recd_Frm::setFormatLabel(const QString& text, uint32_t colour)
{
    FmtSup_Lbl->setText(text);
    SetTextColour(FmtSup_Lbl, colour);
}

void Recd_Frm::setStatus(const QString& text) { Rec_Stat_Lbl->setText(text); }

// ---------------------------------------------------------------- InitilizeForm

bool Recd_Frm::InitilizeForm()
{
    const ActiveDoc doc = ActiveDocument();
    if (!doc.slot)
        return false;
    FileMemoClass& memo = *doc.memo;
    int32_t from = 0, to = 0, chn = 0;
    if (memo.WavWaveINos == 0) {
        // An empty document has no selection to ask about: record into all of it.
        from = 1;
        chn = memo.WavFmtChannel == 2 ? 0 : 1;
    } else if (!SelectionForOperation(from, to, chn, 1, QStringLiteral("Record"))) {
        return false;
    }
    DocSlot = doc.slot;
    InsertPos = from;
    InsertChn = chn;
    const int channels = memo.WavFmtChannel == 2 && InsertChn == 0 ? 2 : 1;
    Fmt_Lbl->setText(QStringLiteral("(") + (channels == 2 ? QStringLiteral("Stereo") : QStringLiteral("Mono"))
                     + QStringLiteral(", ") + QString::number(memo.WavFmtFreq) + QStringLiteral(" Hz, ")
                     + QLatin1Char(' ') + QString::number(memo.WavFmtBits) + QStringLiteral(" Bits)"));
    InsertLbl->setText(QStringLiteral("Sample:") + QString::number(InsertPos) + QStringLiteral(" (")
                       + SecondsToTimeText(float(double(InsertPos) / memo.WavFmtFreq)) + QStringLiteral(")"));
    engine_.SetFormat(memo.WavFmtBits, memo.WavFmtFreq, channels);
    engine_.LevelMeterScaleSet(RecShowLPic->height(), RecShowLPic->width());
    reserveUpdate();
    return true;
}

void Recd_Frm::reserveUpdate()
{
    const ActiveDoc doc = DocumentIn(DocSlot);
    const int64_t docLen = doc.slot ? int64_t(doc.memo->WavWaveINos) : 0;
    engine_.ReservedSamples = docLen + SilenceMarkSamples;
}

// ---------------------------------------------------------------- capture paths

void Recd_Frm::InitilizeDriver(int32_t& which)
{
    try {
        if (engine_.RecState != CaptureEngine::Idle) {
            WaitCursor wait;
            CaptureHalt();
        }
        clearMeters();
        if (which == 0) {
            Dx7Available = DirectXMinorVersion && DirectXMinorVersion() > 6;
            which = Dx7Available ? 1 : 2;
            Dx7OrApiOpn[size_t(which)]->setChecked(true);
        }
        Done_Btn->setEnabled(false);
        sound_->Close();
        Start_Btn[1]->setEnabled(false);
        Start_Btn[2]->setEnabled(false);
        CaptureKind = 0;
        if (which == 1) {
            if (Dx7Available) {
                if (DxCaptureDevicesList()) {
                    CaptureKind = 1;
                    DxCaptureStart();
                    engine_.RecState = CaptureEngine::Ready;
                    setStatus(QStringLiteral("Ready to record"));
                    Start_Btn[0]->setEnabled(true);
                } else {
                    Start_Btn[0]->setEnabled(false);
                }
            } else {
                {
                    CheckDx7Frm notice(this);
                    notice.exec();
                }
                Start_Btn[0]->setEnabled(false);
                setStatus(QStringLiteral("Need the SDL2 sound system to use this drive"));
                DxDivLstCmb->clear();
                setFormatLabel(QStringLiteral("---"), Blue);
                FormatCount = 0;
            }
        } else if (which == 2) {
            if (WaveInDevicesList()) {
                CaptureKind = 2;
                WaveInBuffersStart();
                engine_.RecState = CaptureEngine::Ready;
                setStatus(QStringLiteral("Ready to record"));
                Start_Btn[0]->setEnabled(true);
            } else {
                Start_Btn[0]->setEnabled(false);
            }
        }
        MoreOpnsBtn->setEnabled(true);
        UserGuideShow(QStringLiteral("Please note: Most important thing in recording is \"recording source\"."));
    } catch (const std::exception& e) {
        MsgBox(QString::fromLocal8Bit(e.what()), vbOKOnly);
    }
}

void Recd_Frm::formatsList(bool only16Bit)
{
    FormatKeys = QStringList{QString()};
    FormatNames = QStringList{QStringLiteral("Supported formats:")};
    // SDL reports no capabilities: every row of the path's table is offered.
    for (const FormatRow& r : FormatTable) {
        if (only16Bit && r.bits != 16)
            continue;
        FormatKeys << QLatin1String(r.key);
        FormatNames << QLatin1String(r.name);
    }
    FormatCount = int32_t(FormatKeys.size() - 1);
}

void Recd_Frm::DxCaptureFormatsList() { formatsList(true); }

void Recd_Frm::WaveInFormatsList() { formatsList(false); }

void Recd_Frm::deviceListFill(int32_t& div)
{
    DxDivLstCmb->clear();
    DxDivLstCmb->addItems(DxDeviceIds);
    if (div <= 0 || div > DxDeviceIds.size())
        div = 1;
    DxDivLstCmb->setCurrentIndex(div - 1);
}

QString Recd_Frm::deviceName(int32_t div) const
{
    return div >= 1 && div <= DxDeviceIds.size() ? DxDeviceIds[div - 1] : QString();
}

void Recd_Frm::noDeviceFound()
{
    setStatus(QStringLiteral("Audio Device not found"));
    MsgBox(QStringLiteral("No audio device found") + CrLf + OpenFailed, vbOKOnly);
}

bool Recd_Frm::DxCaptureDevicesList()
{
    DxDeviceIds = CaptureDevices();
    deviceListFill(settings_.Dx7Div);
    const bool ok = DxCaptureBufferCreate();
    setRightMeterBack();
    clearMeters();
    return ok;
}

bool Recd_Frm::DxCaptureBufferCreate()
{
    FormatCount = 0;
    sound_->Close();
    DxCaptureFormatsList();
    const QString key = FormatKey(engine_.RecRate, engine_.RecChannels, engine_.RecBits);
    if (FormatKeys.mid(1).contains(key)) {
        setFormatLabel(QStringLiteral("Format supported"), Blue);
        QString why;
        const QString name = deviceName(settings_.Dx7Div);
        if (DxDeviceIds.isEmpty() || !sound_->Open(name, engine_.RecBits, engine_.RecRate, engine_.RecChannels, &why)) {
            if (DxDeviceIds.isEmpty() && why.isEmpty())
                why = QStringLiteral("No audio device found");
            MsgBox(QStringLiteral("Failed to create capture buffer") + why, vbOKOnly);
            return false;
        }
        return true;
    }
    setFormatLabel(QStringLiteral("Format not supported"), Red);
    QString text = QStringLiteral("Format not supported for recording") + CrLf
                   + QStringLiteral("You may try changing the device") + CrLf
                   + QStringLiteral("Or change the format before recording") + CrLf + CrLf;
    if (FormatCount < 1)
        text += QStringLiteral("[Did not find any format]");
    else
        text += FormatNames.join(CrLf);
    MsgBox(text, vbOKOnly);
    return false;
}

void Recd_Frm::DxCaptureStart() { sound_->Start(); }

void Recd_Frm::DxCaptureStop()
{
    sound_->Stop();
    // Chunks already queued still move the meter, as the device's last halves do.
    engine_.CaptureDrain();
}

bool Recd_Frm::WaveInDevicesList()
{
    setFormatLabel(QStringLiteral("---"), Blue);
    sound_->Close();
    DxDivLstCmb->clear();
    DxDeviceIds = CaptureDevices();
    if (DxDeviceIds.isEmpty()) {
        noDeviceFound();
        return false;
    }
    deviceListFill(settings_.ApiDiv);
    const bool ok = WaveInDeviceOpen();
    setRightMeterBack();
    clearMeters();
    return ok;
}

bool Recd_Frm::WaveInDeviceOpen()
{
    FormatCount = 0;
    setFormatLabel(QStringLiteral("---"), Blue);
    sound_->Close();
    if (DxDeviceIds.isEmpty()) {
        noDeviceFound();
        return false;
    }
    WaveInFormatsList();
    // Advice only: the open is tried whatever it says.
    const QString key = FormatKey(engine_.RecRate, engine_.RecChannels, engine_.RecBits);
    if (FormatKeys.mid(1).contains(key))
        setFormatLabel(QStringLiteral("Format supported"), Blue);
    else
        setFormatLabel(QStringLiteral("Format not supported"), Red);
    QString why;
    if (sound_->Open(deviceName(settings_.ApiDiv), engine_.RecBits, engine_.RecRate, engine_.RecChannels, &why))
        return true;
    QString line = QStringLiteral("Unable to open audio device.");
    QString status = QStringLiteral("Failed to open device");
    if (why.contains(QStringLiteral("busy"), Qt::CaseInsensitive)
        || why.contains(QStringLiteral("in use"), Qt::CaseInsensitive)) {
        line = QStringLiteral("Device already in use.");
        status = QStringLiteral("Device already in use");
    }
    setStatus(status);
    MsgBox(line + CrLf + OpenFailed, vbOKOnly);
    return false;
}

void Recd_Frm::WaveInBuffersStart() { sound_->Start(); }

// SDL stops synchronously, so no wait for buffers to come back.
void Recd_Frm::WaveInCaptureStop() { DxCaptureStop(); }

void Recd_Frm::CaptureHalt()
{
    if (engine_.RecState == CaptureEngine::Idle)
        return;
    if (CaptureKind == 1)
        DxCaptureStop();
    else
        WaveInCaptureStop();
    engine_.RecState = CaptureEngine::Idle;
    setStatus(QString());
}

void Recd_Frm::CaptureDeviceChange(int32_t which)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setStatus(QStringLiteral("Please wait"));
    Rec_Stat_Lbl->repaint();
    CaptureHalt();
    setStatus(QStringLiteral("Please wait.."));
    clearMeters();
    SrcFrame->setEnabled(false);
    CaptureFrame->setEnabled(false);
    DoneBtnFrame->setEnabled(false);
    PendingDriver = which;
    DeviceChangeTimer->start();
}

void Recd_Frm::DeviceChangeTimerTick()
{
    DeviceChangeTimer->stop();
    int32_t which = PendingDriver;
    InitilizeDriver(which);
    SrcFrame->setEnabled(true);
    CaptureFrame->setEnabled(true);
    DoneBtnFrame->setEnabled(true);
    QApplication::restoreOverrideCursor();
}

void Recd_Frm::ShowFormatsClick()
{
    if (FormatCount <= 0)
        MsgBox(QStringLiteral("Supported formats:") + CrLf + QStringLiteral("[Did not find any format]"), vbOKOnly);
    else
        MsgBox(FormatNames.mid(0, FormatCount + 1).join(CrLf), vbOKOnly);
}

// ---------------------------------------------------------------- state machine

void Recd_Frm::setRecordingControls(bool recording)
{
    Start_Btn[0]->setEnabled(!recording);
    Start_Btn[1]->setEnabled(recording);
    Start_Btn[2]->setEnabled(recording);
    MoreOpnsBtn->setEnabled(!recording);
    Done_Btn->setEnabled(!recording);
    Cancel_Btn->setEnabled(!recording);
    for (int i : {1, 2})
        Dx7OrApiOpn[size_t(i)]->setEnabled(!recording);
    DxDivLstCmb->setEnabled(!recording);
}

void Recd_Frm::RecordStart()
{
    const ActiveDoc doc = DocumentIn(DocSlot);
    if (!doc.slot)
        return;
    setRecordingControls(true);
    recordedL_.reset();
    recordedR_.reset();
    SilenceMarkPos.clear();
    SilenceMarkSecs.clear();
    SilenceMarkSamples = 0;
    HotMarkFrom.clear();
    HotMarkTo.clear();
    reserveUpdate();
    try {
        engine_.BeginRecording(doc.memo->Store());
    } catch (const std::exception& e) {
        engine_.RecState = CaptureEngine::Ready;
        setRecordingControls(false);
        Done_Btn->setEnabled(false);
        MsgBox(QStringLiteral("Recording could not start: ") + QString::fromLocal8Bit(e.what()), vbOKOnly);
        return;
    }
    engine_.CapturedL.clear();
    engine_.CapturedR.clear();
    Dur_Lbl[0]->setText(QStringLiteral("0.0"));
    Dur_Lbl[1]->setText(QStringLiteral("0.0"));
    setStatus(QStringLiteral("Now Recording"));
}

void Recd_Frm::RecordPause()
{
    engine_.PauseRecording();
    Start_Btn[1]->setText(QStringLiteral("Continue"));
    Dur_Lbl[0]->setText(Dur_Lbl[0]->text() + QStringLiteral(" [P]"));
    setStatus(QStringLiteral("Recording Paused"));
}

void Recd_Frm::RecordContinue()
{
    engine_.ContinueRecording();
    Start_Btn[1]->setText(QStringLiteral("Pause"));
    setStatus(QStringLiteral("Now Recording"));
}

void Recd_Frm::RecordStop()
{
    if (engine_.RecState == CaptureEngine::Paused) {
        QString t = Dur_Lbl[0]->text();
        if (t.endsWith(QStringLiteral(" [P]")))
            t.chop(4);
        Dur_Lbl[0]->setText(t);
        Start_Btn[1]->setText(QStringLiteral("Pause"));
    }
    engine_.EndRecording();
    setRecordingControls(false);
    Start_Btn[0]->setText(QStringLiteral("Restart"));
    setStatus(QStringLiteral("Recording Done"));
}

void Recd_Frm::CaptureMessage(const QString& text) { MsgBox(text, vbOKOnly); }

// ---------------------------------------------------------------- options

void Recd_Frm::timeBoxValidate(int index)
{
    static const RecordTimeBox boxes[] = {RecordTimeBox::StartRecAt, RecordTimeBox::StopAftRec,
                                          RecordTimeBox::StopIfSilen, RecordTimeBox::PauseIfSilen};
    QLineEdit* t = TimeTxt[size_t(index)];
    const float v = RecordTimeBoxLimit(boxes[index], TimeTextToSeconds(t->text()));
    t->setText(SecondsToTimeText(v));
    SetWindowTextColour(t);
    float* const targets[] = {&engine_.StartRecAtTime, &engine_.RecordTime, &engine_.StopTime, &engine_.PauseTime};
    *targets[index] = v;
}

void Recd_Frm::MoreOptionsClick()
{
    RecdOpnFrmRun(settings_, this);
    MoreOpnsBtn->setText(MoreOptionsCaption(settings_));
}

void Recd_Frm::HotKey(int key)
{
    if (key >= Qt::Key_1 && key <= Qt::Key_5) {
        const size_t k = size_t(key - Qt::Key_1);
        if (!settings_.InsSilen[k])
            return;
        const int64_t add = int64_t(RoundHalfEven(double(settings_.InsSilenVal[k]) * engine_.RecRate));
        // A silence that would take the document past its limit is not marked.
        if (engine_.ReservedSamples + engine_.RecordedSamples + add > CaptureEngine::MaxChannelSamples)
            return;
        SilenceMarkPos.push_back(engine_.RecordedSamples);
        SilenceMarkSecs.push_back(settings_.InsSilenVal[k]);
        SilenceMarkSamples += add;
        reserveUpdate();
    } else if (key == Qt::Key_B) {
        if (!settings_.HotBkMrkB)
            return;
        HotMarkFrom.push_back(engine_.RecordedSamples + SilenceMarkSamples);
        HotMarkTo.push_back(engine_.RecordedSamples + SilenceMarkSamples);
    } else if (key == Qt::Key_N) {
        if (!settings_.HotBkMrkN || HotMarkTo.empty())
            return;
        HotMarkTo.back() = engine_.RecordedSamples + SilenceMarkSamples;
    }
}

bool Recd_Frm::eventFilter(QObject* watched, QEvent* e)
{
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != this)
        return QWidget::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::KeyPress: {
        if (resendingKey_)
            break;
        auto* ke = static_cast<QKeyEvent*>(e);
        if (ke->key() == Qt::Key_F1) {
            HelpShowTopic(HelpTopicRecorder);
            return true;
        }
        HotKey(ke->key());
        // The control gets the key afterwards; a copy goes in its place so the
        // parents it passes through on its way up do not count it again.
        QKeyEvent copy(ke->type(), ke->key(), ke->modifiers(), ke->nativeScanCode(), ke->nativeVirtualKey(),
                       ke->nativeModifiers(), ke->text(), ke->isAutoRepeat(), quint16(ke->count()));
        resendingKey_ = true;
        QApplication::sendEvent(watched, &copy);
        resendingKey_ = false;
        // The copy has been up the parents already: the original goes no further.
        e->accept();
        return true;
    }
    case QEvent::Enter:
        StatusGuideShow(w->property("recHint").toString());
        break;
    case QEvent::MouseButtonPress:
        if (w == SrcFrame || w == AdvFrame || w == CaptureFrame)
            RecShowLPic->setFocus();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, e);
}

// ---------------------------------------------------------------- Done, Cancel, unload

bool Recd_Frm::doneInsert()
{
    CommandScope cmd(QStringLiteral("Record"), CommandScope::EditsSamples, DocSlot);
    if (!cmd.HasDocument())
        return false;
    return cmd.Run([&] {
        FileMemoClass& memo = cmd.Memo();
        WaveBlockMod& store = memo.Store();
        cmd.Busy();
        // Each carrier's file passes to the store once and is kept as its list, so a
        // failed Done can be tried again with nothing lost.
        if (!recordedL_)
            recordedL_ = RecordFileToBlocks(*engine_.CarrierL, store);
        if (engine_.RecChannels == 2 && !recordedR_)
            recordedR_ = RecordFileToBlocks(*engine_.CarrierR, store);
        const auto none = std::make_unique<BlockCarrBuffClass>(store);
        BlockCarrBuffClass* toL = engine_.RecChannels == 2 || InsertChn == 1 ? recordedL_.get() : none.get();
        BlockCarrBuffClass* toR = engine_.RecChannels == 2 ? recordedR_.get() : InsertChn == 1 ? none.get() : recordedL_.get();
        const bool left = engine_.RecChannels == 2 || InsertChn == 1;
        const bool right = engine_.RecChannels == 2 || InsertChn != 1;
        const auto marks = int32_t(SilenceMarkPos.size());
        auto insert = [&](int32_t pos, BlockCarrBuffClass* l, BlockCarrBuffClass* r, bool last) {
            if (!memo.WaveDataInsert(pos, InsertChn, l, r, QStringLiteral("Record"), last))
                throw std::runtime_error("The recording could not be inserted.");
        };
        insert(InsertPos, toL, toR, marks == 0);
        for (int32_t k = marks; k >= 1; --k) {
            const auto n = int32_t(RoundHalfEven(double(SilenceMarkSecs[size_t(k - 1)]) * engine_.RecRate));
            auto l = left ? SilenceList(n, store) : std::make_unique<BlockCarrBuffClass>(store);
            auto r = right ? SilenceList(n, store) : std::make_unique<BlockCarrBuffClass>(store);
            insert(int32_t(InsertPos + SilenceMarkPos[size_t(k - 1)]), l.get(), r.get(), k == 1);
        }
        BookmarkSet& set = cmd.Rec().Bookmarks;
        for (size_t i = 0; i < HotMarkFrom.size(); ++i) {
            BookmarkRec b;
            b.Name = QStringLiteral("Recorded-") + QString::number(i + 1);
            b.MarkFrom = int32_t(HotMarkFrom[i] + InsertPos);
            b.MarkTo = int32_t(HotMarkTo[i] + InsertPos);
            b.MarkType = b.MarkFrom == b.MarkTo ? 1 : 2;
            b.MarkFloating = 1;
            b.Height = 60;
            b.Color = DefaultObjColor(11);
            set.Append(b);
        }
        return true;
    });
}

void Recd_Frm::DoneClick()
{
    const int32_t kind = CaptureKind;
    hide();
    {
        WaitCursor wait;
        CaptureHalt();
    }
    if (!doneInsert()) {
        // The insert was taken back; the recording stays for another try.
        show();
        int32_t which = kind != 0 ? kind : 0;
        InitilizeDriver(which);
        Done_Btn->setEnabled(true);
        Start_Btn[0]->setText(QStringLiteral("Restart"));
        return;
    }
    const int32_t slot = DocSlot;
    close();
    try {
        if (WaveEditor_Frm* w = DocumentIn(slot).window)
            w->Refresh_Wave_View();
    } catch (const std::exception& e) {
        MsgBox(QString::fromLocal8Bit(e.what()), vbOKOnly);
    }
}

void Recd_Frm::CancelClick()
{
    hide();
    close();
}

void Recd_Frm::closeEvent(QCloseEvent* e)
{
    unload();
    e->accept();
}

void Recd_Frm::unload()
{
    if (unloaded_)
        return;
    unloaded_ = true;
    {
        WaitCursor wait;
        DeviceChangeTimer->stop();
        CaptureHalt();
        sound_->Close();
        RecordSettings s = settings_;
        s.StartRecordAt = engine_.StartRecordAt;
        s.StartRecAtTime = engine_.StartRecAtTime;
        s.StopAfterRecfor = engine_.StopAfterRecfor;
        s.RecordTime = engine_.RecordTime;
        s.StopIfSilentfor = engine_.StopIfSilentfor;
        s.StopTime = engine_.StopTime;
        s.PauseIfSilentfor = engine_.PauseIfSilentfor;
        s.PauseTime = engine_.PauseTime;
        s.ContinWhenNotSilen = engine_.ContinWhenNotSilen;
        s.Silenthreshold = engine_.Silenthreshold;
        RecordSettingsWrite(s);
        engine_.CarrierL.reset();
        engine_.CarrierR.reset();
        recordedL_.reset();
        recordedR_.reset();
    }
    if (QCoreApplication::closingDown())
        return;
    if (main_ && !main_->isVisible())
        main_->show();
    if (WaveEditor_Frm* w = DocumentIn(DocSlot).window)
        if (!w->isVisible())
            w->show();
}
