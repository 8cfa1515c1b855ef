/*
 * Lays out the capture controls and turns the state machine's view calls into changes on the
 * form's widgets. Control runs in a circle: a button's click goes to RecorderStateMachine, which
 * acts on the engine and then calls back here to change captions, texts and enabled states. The
 * panel keeps no state of its own; the widgets' pointers live in Recd_Frm, where the other
 * recorder parts use them too.
 */
#include "recording/RecordingPanel.h"

#include "platform/ControlName.h"
#include "platform/Dialogs.h"
#include "recording/Recd_Frm.h"
#include "recording/RecorderDone.h"
#include "shell/ObjColors.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

using namespace RecorderUi;

RecordingPanel::RecordingPanel(Recd_Frm& frm) : frm_(frm) {}

void RecordingPanel::Build(RecorderStateMachine& states)
{
    auto* frame = new QGroupBox(QStringLiteral("Capture:"), &frm_);
    frm_.CaptureFrame = frame;
    frame->setObjectName(QStringLiteral("CaptureFrame"));
    auto* cap = new QGridLayout(frame);
    cap->addWidget(Label(QStringLiteral("Recorded Duration:"), frame), 0, 0);
    cap->addWidget(Label(QStringLiteral("Total elapsed Dur.:"), frame), 1, 0);
    auto& dur = frm_.Dur_Lbl;
    // Index 0 is the recorded duration and 1 the elapsed one, the same numbering that
    // ShowDuration() receives.
    for (int i : {0, 1}) {
        dur[size_t(i)] = Label(QStringLiteral("0.0"), frame, ControlName("Dur_Lbl", i));
        cap->addWidget(dur[size_t(i)], i, 1);
    }
    Hint(dur[0], QStringLiteral("Actual recorded duration."));
    Hint(dur[1], QStringLiteral("Total time passed after the recording was started. (pause time is also counted)"));
    cap->addWidget(Label(QStringLiteral("Insert position in file:"), frame), 2, 0);
    frm_.InsertLbl = Label(QString(), frame, QStringLiteral("InsertLbl"));
    Hint(frm_.InsertLbl, QStringLiteral("Insert position"));
    cap->addWidget(frm_.InsertLbl, 2, 1);
    QLabel* status = frm_.Rec_Stat_Lbl = Label(QStringLiteral("Ready"), frame, QStringLiteral("Rec_Stat_Lbl"));
    {
        QFont f = status->font();
        f.setBold(true);
        f.setPointSize(12);
        status->setFont(f);
        status->setAlignment(Qt::AlignCenter);
        // A label does not paint its palette's Window colour unless this is on, so the background
        // set below would not show.
        status->setAutoFillBackground(true);
        QPalette p = status->palette();
        p.setColor(QPalette::Window, ColorFromRgbValue(0xC0FFFF));
        p.setColor(QPalette::WindowText, ColorFromRgbValue(int32_t(Blue)));
        status->setPalette(p);
        status->setMinimumHeight(28);
    }
    cap->addWidget(status, 3, 0, 1, 3);
    // The position in this array is the index into Start_Btn: 0 starts, 1 pauses or continues, 2
    // stops. ShowRecording() and the caption methods rely on that order.
    static const char* const startCaptions[] = {"Start", "Pause", "Stop"};
    static const char* const startHints[] = {"Starts fresh recording.", "Pauses of Continues the recording.",
                                             "Stops the recording."};
    auto* startRow = new QHBoxLayout;
    auto& start = frm_.Start_Btn;
    for (int i = 0; i < 3; ++i) {
        QPushButton* b = Button(QLatin1String(startCaptions[i]), frame, ControlName("Start_Btn", i));
        Hint(b, QLatin1String(startHints[i]));
        start[size_t(i)] = b;
        startRow->addWidget(b);
    }
    cap->addLayout(startRow, 4, 0, 1, 3);
    // The panel is not a QObject, hence the qualified connect. With states as the receiver, the
    // connections end when it is destroyed.
    QObject::connect(start[0], &QPushButton::clicked, &states, &RecorderStateMachine::RecordStart);
    // One button serves both actions; the state machine picks one from the engine's state.
    QObject::connect(start[1], &QPushButton::clicked, &states, &RecorderStateMachine::PauseOrContinue);
    QObject::connect(start[2], &QPushButton::clicked, &states, &RecorderStateMachine::RecordStop);
    // None can be used until later code enables it; ShowRecording() switches between Start and the
    // Pause and Stop pair.
    for (QPushButton* b : start)
        b->setEnabled(false);
}

// Looked up at each call and not stored, so a document closed in the meantime gives nullptr.
FileMemoClass* RecordingPanel::TargetDocument() { return frm_.Done().TargetDocument(); }

// Locks whatever must not change during a capture and unlocks it afterwards. It touches buttons
// made by RecorderDone::Build and RecorderOptions::Build, so those must have run first. Passing
// false also enables Done, so a caller with nothing recorded has to call EnableDone(false) after
// it.
void RecordingPanel::ShowRecording(bool recording)
{
    frm_.Start_Btn[0]->setEnabled(!recording);
    frm_.Start_Btn[1]->setEnabled(recording);
    frm_.Start_Btn[2]->setEnabled(recording);
    frm_.MoreOpnsBtn->setEnabled(!recording);
    frm_.Done_Btn->setEnabled(!recording);
    frm_.Cancel_Btn->setEnabled(!recording);
    for (int i : {1, 2})
        frm_.Dx7OrApiOpn[size_t(i)]->setEnabled(!recording);
    frm_.DxDivLstCmb->setEnabled(!recording);
}

void RecordingPanel::EnableDone(bool on) { frm_.Done_Btn->setEnabled(on); }

void RecordingPanel::ShowStartCaption(const QString& text) { frm_.Start_Btn[0]->setText(text); }

void RecordingPanel::ShowPauseCaption(const QString& text) { frm_.Start_Btn[1]->setText(text); }

void RecordingPanel::ShowStatus(const QString& text) { frm_.SetStatus(text); }

// Masked like the state machine's index, so the array access stays within its two labels.
void RecordingPanel::ShowDuration(int index, const QString& text) { frm_.Dur_Lbl[size_t(index & 1)]->setText(text); }

void RecordingPanel::Message(const QString& text) { MsgBox(text, vbOKOnly); }
