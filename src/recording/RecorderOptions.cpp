/*
 * Connects the automatic recording options on screen with the capture engine and the stored
 * settings. Load() reads the settings into the form's copy, the engine and the controls; from then
 * on the user's edits go straight to the engine. Write() collects the engine's values over a copy
 * of the form's settings and stores the result. Build() has to run before Load(), which fills the
 * controls it made. The four time boxes are handled by index, so the parallel arrays in the
 * methods must keep one order.
 */
#include "recording/RecorderOptions.h"

#include "recording/RecdOpnFrm.h"
#include "recording/Recd_Frm.h"
#include "storage/Numbers.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

using namespace RecorderUi;

RecorderOptions::RecorderOptions(Recd_Frm& frm) : frm_(frm) {}

void RecorderOptions::Build()
{
    // The lambdas below hold this reference, so the engine has to outlive their connections, which
    // end with this object or the control.
    CaptureEngine& engine = frm_.Engine();
    auto* frame = new QGroupBox(QStringLiteral("Advanced options:"), &frm_);
    frm_.AdvFrame = frame;
    frame->setObjectName(QStringLiteral("AdvFrame"));
    auto* adv = new QGridLayout(frame);
    auto check = [frame](const QString& text, const QString& name, const QString& hint) {
        auto* c = new QCheckBox(text, frame);
        c->setObjectName(name);
        Hint(c, hint);
        return c;
    };
    frm_.StartRecAtChk = check(QStringLiteral("Start recording at"), QStringLiteral("StartRecAtChk"),
                               QStringLiteral("Starts the recording after the preset time (PC's clock time)."));
    frm_.StopAftRecChk = check(QStringLiteral("Stop after recording for"), QStringLiteral("StopAftRecChk"),
                               QStringLiteral("Stops the recording after the preset duration."));
    frm_.StopIfSilenChk = check(QStringLiteral("Stop if silent for"), QStringLiteral("StopIfSilenChk"),
                                QStringLiteral("Stops the recording if silent for the preset time."));
    frm_.PauseIfSilenChk = check(QStringLiteral("Pause if silent for"), QStringLiteral("PauseIfSilenChk"),
                                 QStringLiteral("Pauses the recording if silent for the preset time."));
    frm_.ContnIfNoSilenChk = check(QStringLiteral("[if paused] Continue to record if not silent"),
                                   QStringLiteral("ContnIfNoSilenChk"),
                                   QStringLiteral("Continues the recording if not silent when it is paused."));
    // clicked fires for the user's clicks and not for setChecked(), which is why Load() sets the
    // engine's flags itself.
    connect(frm_.StartRecAtChk, &QCheckBox::clicked, this, [&engine](bool on) { engine.StartRecordAt = on; });
    connect(frm_.StopAftRecChk, &QCheckBox::clicked, this, [&engine](bool on) { engine.StopAfterRecfor = on; });
    connect(frm_.StopIfSilenChk, &QCheckBox::clicked, this, [&engine](bool on) { engine.StopIfSilentfor = on; });
    connect(frm_.PauseIfSilenChk, &QCheckBox::clicked, this, [&engine](bool on) { engine.PauseIfSilentfor = on; });
    connect(frm_.ContnIfNoSilenChk, &QCheckBox::clicked, this,
            [&engine](bool on) { engine.ContinWhenNotSilen = on; });
    static const char* const boxNames[] = {"StartRecAtTxt", "StopAftRecTxt", "StopIfSilenTxt", "PauseIfSilenTxt"};
    static const char* const boxHints[] = {
        "Record start time. Enter the time (PC's clock time) in 24hrs format HH:MM:SS.",
        "Record stop time. Enter the time in seconds or Hours:Minutes:Seconds.",
        "Silence stop time. Enter the time in seconds or Hours:Minutes:Seconds.",
        "Silence pause time. Enter the time in seconds or Hours:Minutes:Seconds."};
    // Index 0 to 3 means start time, recording duration, stop silence and pause silence here, in
    // TimeTxt, in Load() and in timeBoxValidate(). If one array were reordered, a box would write
    // to another box's option.
    QCheckBox* const checks[] = {frm_.StartRecAtChk, frm_.StopAftRecChk, frm_.StopIfSilenChk, frm_.PauseIfSilenChk};
    for (int i = 0; i < 4; ++i) {
        auto* t = new QLineEdit(frame);
        t->setObjectName(QLatin1String(boxNames[i]));
        Hint(t, QLatin1String(boxHints[i]));
        frm_.TimeTxt[size_t(i)] = t;
        // textEdited is silent for setText(), so only the user's editing turns the text red; it
        // stays red until timeBoxValidate() or Load() resets the colour.
        connect(t, &QLineEdit::textEdited, this, [t] { SetTextColour(t, Red); });
        // Comes on Enter or when the box loses focus, so the engine does not follow each
        // keystroke.
        connect(t, &QLineEdit::editingFinished, this, [this, i] { timeBoxValidate(i); });
        adv->addWidget(checks[i], i, 0);
        adv->addWidget(t, i, 1);
        adv->addWidget(Label(i == 0 ? QStringLiteral("(Time)") : QStringLiteral("(Duration)"), frame), i, 2);
    }
    frm_.TimeTxt[0]->setToolTip(QStringLiteral("(Clock time 0:0:0 to 23:59:59)"));
    adv->addWidget(frm_.ContnIfNoSilenChk, 4, 0, 1, 3);
    adv->addWidget(Label(QStringLiteral("Silence threshold:"), frame), 5, 0);
    QSlider* slider = frm_.SilenthresSlider = new QSlider(Qt::Horizontal, frame);
    slider->setObjectName(QStringLiteral("SilenthresSlider"));
    slider->setRange(1, 100);
    slider->setSingleStep(1);
    slider->setPageStep(5);
    slider->setTickInterval(10);
    slider->setTickPosition(QSlider::TicksBelow);
    Hint(slider, QStringLiteral("Silence threshold slider."));
    // valueChanged also fires when code moves the slider, so Load() has to block it.
    connect(slider, &QSlider::valueChanged, this, [this, slider, &engine](int v) {
        engine.SilenthresSliderScroll(v, slider->maximum());
        frm_.PlaceSilenceArrow(engine);
    });
    adv->addWidget(slider, 5, 1, 1, 2);
    adv->addWidget(Label(QStringLiteral("Enter in seconds or hh:mm:ss"), frame), 6, 0);
    frm_.MoreOpnsBtn = Button(QStringLiteral("More Options"), frame, QStringLiteral("MoreOpnsBtn"));
    connect(frm_.MoreOpnsBtn, &QPushButton::clicked, this, &RecorderOptions::MoreOptionsClick);
    adv->addWidget(frm_.MoreOpnsBtn, 6, 1, 1, 2);
}

void RecorderOptions::Load()
{
    // A reference to the form's own settings: assigning to it replaces what Write() and More
    // Options later start from.
    RecordSettings& s = frm_.Settings();
    CaptureEngine& engine = frm_.Engine();
    s = RecordSettingsRead();
    engine.StartRecordAt = s.StartRecordAt;
    engine.StopAfterRecfor = s.StopAfterRecfor;
    engine.StopIfSilentfor = s.StopIfSilentfor;
    engine.PauseIfSilentfor = s.PauseIfSilentfor;
    engine.ContinWhenNotSilen = s.ContinWhenNotSilen;
    frm_.StartRecAtChk->setChecked(s.StartRecordAt);
    frm_.StopAftRecChk->setChecked(s.StopAfterRecfor);
    frm_.StopIfSilenChk->setChecked(s.StopIfSilentfor);
    frm_.PauseIfSilenChk->setChecked(s.PauseIfSilentfor);
    frm_.ContnIfNoSilenChk->setChecked(s.ContinWhenNotSilen);
    engine.StartRecAtTime = s.StartRecAtTime;
    engine.RecordTime = s.RecordTime;
    engine.StopTime = s.StopTime;
    engine.PauseTime = s.PauseTime;
    // Same order as TimeTxt; the values are seconds and are turned into time text for display.
    const float times[] = {s.StartRecAtTime, s.RecordTime, s.StopTime, s.PauseTime};
    for (int i = 0; i < 4; ++i) {
        frm_.TimeTxt[size_t(i)]->setText(SecondsToTimeText(times[i]));
        // Takes away the red that an edit may have left in the box.
        SetWindowTextColour(frm_.TimeTxt[size_t(i)]);
    }
    engine.Silenthreshold = s.Silenthreshold;
    QSlider* slider = frm_.SilenthresSlider;
    // The engine derives the slider position from its own threshold, so Silenthreshold must be set
    // before this call.
    const int v = engine.SilenthresSliderValue(slider->maximum());
    {
        // setValue() emits nothing when the value is unchanged, so the slider's handler cannot be
        // relied on here. It is blocked, and its two steps follow by hand, so they run exactly
        // once in either case.
        const QSignalBlocker block(slider);
        slider->setValue(v);
    }
    engine.SilenthresSliderScroll(v, slider->maximum());
    frm_.PlaceSilenceArrow(engine);
    frm_.MoreOpnsBtn->setText(MoreOptionsCaption(s));
}

void RecorderOptions::Write()
{
    const CaptureEngine& engine = frm_.Engine();
    // Starting from a copy of the form's settings keeps the fields that are not taken from the
    // engine, such as those for the hot keys. The form's own settings are not changed here.
    RecordSettings s = frm_.Settings();
    s.StartRecordAt = engine.StartRecordAt;
    s.StartRecAtTime = engine.StartRecAtTime;
    s.StopAfterRecfor = engine.StopAfterRecfor;
    s.RecordTime = engine.RecordTime;
    s.StopIfSilentfor = engine.StopIfSilentfor;
    s.StopTime = engine.StopTime;
    s.PauseIfSilentfor = engine.PauseIfSilentfor;
    s.PauseTime = engine.PauseTime;
    s.ContinWhenNotSilen = engine.ContinWhenNotSilen;
    s.Silenthreshold = engine.Silenthreshold;
    RecordSettingsWrite(s);
}

// The index selects the box, its limit rule and its engine field, and must be 0 to 3.
void RecorderOptions::timeBoxValidate(int index)
{
    static const RecordTimeBox boxes[] = {RecordTimeBox::StartRecAt, RecordTimeBox::StopAftRec,
                                          RecordTimeBox::StopIfSilen, RecordTimeBox::PauseIfSilen};
    CaptureEngine& engine = frm_.Engine();
    QLineEdit* t = frm_.TimeTxt[size_t(index)];
    // The text is read as seconds, limited by this box's rule and written back, so the user sees
    // the value really used. For example, 0:01:30 as a duration stands for 90 seconds, and that
    // number goes to the engine if the limit allows it.
    const float v = RecordTimeBoxLimit(boxes[index], TimeTextToSeconds(t->text()));
    t->setText(SecondsToTimeText(v));
    SetWindowTextColour(t);
    float* const targets[] = {&engine.StartRecAtTime, &engine.RecordTime, &engine.StopTime, &engine.PauseTime};
    *targets[index] = v;
}

void RecorderOptions::MoreOptionsClick()
{
    // The dialog is given the form's settings, not the engine, and Write() picks them up from
    // there. The caption is made from the same settings, so it is renewed afterwards.
    RecdOpnFrmRun(frm_.Settings(), &frm_);
    frm_.MoreOpnsBtn->setText(MoreOptionsCaption(frm_.Settings()));
}
