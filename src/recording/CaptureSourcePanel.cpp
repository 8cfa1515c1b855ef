/*
 * Runs the recorder's source selection: it builds the controls, switches between the two capture
 * paths and shows what they report. A user's choice goes to CaptureDeviceChange, which halts
 * capture and starts a timer; the tick calls InitilizeDriver, which opens the path and makes the
 * engine Ready. Both paths use one sound device, one engine and one formats_ list, so capture is
 * halted before a path is opened. Kind records the open path and decides which device setting a
 * new choice is saved in. Build must run first, because it makes the controls and the timer.
 */
#include "recording/CaptureSourcePanel.h"

#include "platform/ControlName.h"
#include "platform/Dialogs.h"
#include "platform/SoundIn.h"
#include "platform/WaitCursor.h"
#include "recording/Recd_Frm.h"
#include "shell/CheckDx7Frm.h"
#include "shell/GuideMessages.h"
#include "shell/ToolsHelpCommands.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <exception>

using namespace RecorderUi;

// Each path gets its own device setting, so switching paths brings back the device last chosen
// there. formats_ is shared and holds what was listed last, whichever path did it.
CaptureSourcePanel::CaptureSourcePanel(Recd_Frm& frm)
    : frm_(frm)
    , first_(frm.Sound(), frm.Engine(), *this, frm.CaptureDevices, frm.Settings().Dx7Div, formats_)
    , second_(frm.Sound(), frm.Engine(), *this, frm.CaptureDevices, frm.Settings().ApiDiv, formats_)
{
}

void CaptureSourcePanel::Build()
{
    auto* frame = new QGroupBox(QStringLiteral("Source:"), &frm_);
    frm_.SrcFrame = frame;
    frame->setObjectName(QStringLiteral("SrcFrame"));
    auto* src = new QGridLayout(frame);
    auto& opn = frm_.Dx7OrApiOpn;
    opn[1] = new QRadioButton(QStringLiteral("Record 16-bit at 11025, 22050 or 44100 Hz"), frame);
    opn[2] = new QRadioButton(QStringLiteral("Record in any format"), frame);
    for (int i : {1, 2}) {
        QRadioButton* b = opn[size_t(i)];
        b->setObjectName(ControlName("Dx7OrApiOpn", i));
        // clicked and activated come from the user only, never from setting the controls.
        connect(b, &QRadioButton::clicked, this, [this, i] { CaptureDeviceChange(i); });
    }
    Hint(opn[1], QStringLiteral("To record 16-bit sound at 11025, 22050 or 44100 Hz; another format is refused "
                                "before the device opens"));
    Hint(opn[2], QStringLiteral("To record in the document's format, whatever it is, when the device takes it"));
    QComboBox* devices = frm_.DxDivLstCmb = new QComboBox(frame);
    devices->setObjectName(QStringLiteral("DxDivLstCmb"));
    connect(devices, &QComboBox::activated, this, [this](int index) {
        // The list counts from 0 and the settings from 1, so row 0 is saved as 1. With no path
        // open nothing is saved, and the change goes on with 0, the automatic choice.
        if (Kind == 1)
            frm_.Settings().Dx7Div = index + 1;
        else if (Kind == 2)
            frm_.Settings().ApiDiv = index + 1;
        CaptureDeviceChange(Kind);
    });
    QPushButton* show = frm_.ShowFmtBtn = Button(QStringLiteral("Show Supported Formats"), frame, QStringLiteral("ShowFmtBtn"));
    Hint(show, QStringLiteral("This will show the formats supported by the current device."));
    connect(show, &QPushButton::clicked, this, &CaptureSourcePanel::ShowFormatsClick);
    auto& volume = frm_.RecSrcBtn;
    // A doubled ampersand shows as one; a single one would mark a keyboard shortcut.
    volume[1] = Button(QStringLiteral("Playing Devices && Volume"), frame, ControlName("RecSrcBtn", 1));
    volume[2] = Button(QStringLiteral("Recording Source && Volume"), frame, ControlName("RecSrcBtn", 2));
    Hint(volume[1], QStringLiteral("Use this to choose the playing output."));
    Hint(volume[2], QStringLiteral("Use this to choose the recording source. Mic or Line in etc.."));
    // The volume control's output and input device tabs.
    connect(volume[1], &QPushButton::clicked, this, [] { VolumeControlRun({QStringLiteral("--tab=3")}); });
    connect(volume[2], &QPushButton::clicked, this, [] { VolumeControlRun({QStringLiteral("--tab=4")}); });
    frm_.Fmt_Lbl = Label(QString(), frame, QStringLiteral("Fmt_Lbl"));
    Hint(frm_.Fmt_Lbl, QStringLiteral("Current Format"));
    frm_.FmtSup_Lbl = Label(QStringLiteral("---"), frame, QStringLiteral("FmtSup_Lbl"));
    src->addWidget(opn[1], 0, 0);
    src->addWidget(opn[2], 0, 1);
    src->addWidget(devices, 1, 0, 1, 2);
    src->addWidget(Label(QStringLiteral("Current recording format:"), frame), 2, 0);
    src->addWidget(frm_.Fmt_Lbl, 2, 1);
    src->addWidget(frm_.FmtSup_Lbl, 3, 0);
    src->addWidget(show, 3, 1);
    src->addWidget(volume[1], 4, 0);
    src->addWidget(volume[2], 4, 1);
    QTimer* timer = frm_.DeviceChangeTimer = new QTimer(&frm_);
    timer->setObjectName(QStringLiteral("DeviceChangeTimer"));
    timer->setInterval(500);
    connect(timer, &QTimer::timeout, this, &CaptureSourcePanel::deviceChangeTimerTick);
}

void CaptureSourcePanel::InitilizeDriver(int32_t& which)
{
    CaptureEngine& engine = frm_.Engine();
    try {
        // Must come before Kind is cleared below, as CaptureHalt uses it to pick the path to stop.
        if (engine.RecState != CaptureEngine::Idle) {
            WaitCursor wait;
            CaptureHalt();
        }
        frm_.ClearMeters();
        if (which == 0) {
            // Tested only for an automatic choice and then remembered, so a later request for path
            // 1 relies on an earlier call with 0. An unset version function, or a version of 6 or
            // less, selects the second path.
            firstPathAvailable_ = frm_.DirectXMinorVersion && frm_.DirectXMinorVersion() > 6;
            which = firstPathAvailable_ ? 1 : 2;
            frm_.Dx7OrApiOpn[size_t(which)]->setChecked(true);
        }
        frm_.Done_Btn->setEnabled(false);
        frm_.Sound().Close();
        frm_.Start_Btn[1]->setEnabled(false);
        frm_.Start_Btn[2]->setEnabled(false);
        Kind = 0;
        CapturePath* path = nullptr;
        // Here no device is opened: starting is disabled and formats_ is emptied, so the format
        // list says that none was found.
        if (which == 1 && !firstPathAvailable_) {
            {
                CheckDx7Frm notice(&frm_);
                notice.exec();
            }
            frm_.Start_Btn[0]->setEnabled(false);
            frm_.SetStatus(QStringLiteral("Need the SDL2 sound system to use this drive"));
            frm_.DxDivLstCmb->clear();
            frm_.SetFormatLabel(QStringLiteral("---"), Blue);
            formats_ = CaptureFormats{};
        } else if (which == 1) {
            path = &first_;
        } else if (which == 2) {
            path = &second_;
        }
        if (path) {
            const bool opened = path->Open();
            if (opened) {
                // Set only after a successful open, so a refused device leaves Kind at 0, the
                // engine Idle and the start button off.
                Kind = which;
                path->Start();
                engine.RecState = CaptureEngine::Ready;
                frm_.SetStatus(QStringLiteral("Ready to record"));
            }
            frm_.Start_Btn[0]->setEnabled(opened);
        }
        frm_.MoreOpnsBtn->setEnabled(true);
        UserGuideShow(QStringLiteral("Please note: Most important thing in recording is \"recording source\"."));
    } catch (const std::exception& e) {
        MsgBox(QString::fromLocal8Bit(e.what()), vbOKOnly);
    }
}

// Stop hands the last queued chunks to the engine, so RecState becomes Idle only afterwards; set
// earlier, those chunks would not be recorded. Does nothing when already Idle.
void CaptureSourcePanel::CaptureHalt()
{
    CaptureEngine& engine = frm_.Engine();
    if (engine.RecState == CaptureEngine::Idle)
        return;
    if (Kind == 1)
        first_.Stop();
    else
        second_.Stop();
    engine.RecState = CaptureEngine::Idle;
    frm_.SetStatus(QString());
}

void CaptureSourcePanel::setSourceEnabled(bool on)
{
    frm_.SrcFrame->setEnabled(on);
    frm_.CaptureFrame->setEnabled(on);
    frm_.DoneBtnFrame->setEnabled(on);
}

void CaptureSourcePanel::CaptureDeviceChange(int32_t which)
{
    // Qt stacks override cursors, so this one needs its own restore, which deviceChangeTimerTick
    // makes.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    frm_.SetStatus(QStringLiteral("Please wait"));
    // Painted at once, because the halt below runs before the event loop could redraw the label.
    frm_.Rec_Stat_Lbl->repaint();
    CaptureHalt();
    frm_.SetStatus(QStringLiteral("Please wait.."));
    frm_.ClearMeters();
    // Keeps the user from starting a second change, and stacking a second cursor, before the tick.
    setSourceEnabled(false);
    pendingDriver_ = which;
    frm_.DeviceChangeTimer->start();
}

void CaptureSourcePanel::deviceChangeTimerTick()
{
    // The timer repeats, so it is stopped before InitilizeDriver, whose message boxes run the
    // event loop and would let it tick again.
    frm_.DeviceChangeTimer->stop();
    // A copy, because InitilizeDriver writes the path it chose back into its argument.
    int32_t which = pendingDriver_;
    InitilizeDriver(which);
    setSourceEnabled(true);
    QApplication::restoreOverrideCursor();
}

void CaptureSourcePanel::StopDeviceChange() { frm_.DeviceChangeTimer->stop(); }

// Shows the list left by the last attempt to open, so it works without an open device.
void CaptureSourcePanel::ShowFormatsClick() { MsgBox(formats_.ListText(), vbOKOnly); }

void CaptureSourcePanel::ShowDevices(const QStringList& ids, int index)
{
    frm_.DxDivLstCmb->clear();
    frm_.DxDivLstCmb->addItems(ids);
    if (index >= 0)
        frm_.DxDivLstCmb->setCurrentIndex(index);
}

void CaptureSourcePanel::ShowFormatSupport(const QString& text, uint32_t colour) { frm_.SetFormatLabel(text, colour); }

void CaptureSourcePanel::ShowStatus(const QString& text) { frm_.SetStatus(text); }

void CaptureSourcePanel::Message(const QString& text) { MsgBox(text, vbOKOnly); }

void CaptureSourcePanel::MetersReset()
{
    frm_.SetRightMeterBack(frm_.Engine().RecChannels);
    frm_.ClearMeters();
}
