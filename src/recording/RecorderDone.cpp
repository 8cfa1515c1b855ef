/*
 * Builds the recorder's bottom bar, fixes where a recording will go, and on Done moves the
 * finished capture into the document. InitilizeForm looks up the active document once and keeps
 * its slot in DocSlot; later lookups go through that slot, so switching documents does not
 * redirect the recording. The insert point goes into the form's RecordingTake and the format into
 * its CaptureEngine, and insert() reads both back inside a CommandScope. InitilizeForm therefore
 * has to succeed before Done is used.
 */
#include "recording/RecorderDone.h"

#include "document/Monks.h"
#include "editing/SelectionStep.h"
#include "editor_window/CommandScope.h"
#include "editor_window/WaveEditor_Frm.h"
#include "platform/Dialogs.h"
#include "platform/WaitCursor.h"
#include "recording/LevelMeterPic.h"
#include "recording/Recd_Frm.h"
#include "shell/HelpFrm.h"
#include "shell/ObjColors.h"
#include "storage/FileMemoClass.h"
#include "storage/Numbers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <exception>

using namespace RecorderUi;

RecorderDone::RecorderDone(Recd_Frm& frm) : frm_(frm) {}

void RecorderDone::Build()
{
    // In the window's own background.
    auto* frame = frm_.DoneBtnFrame = new QWidget(&frm_);
    frame->setObjectName(QStringLiteral("DoneBtnFrame"));
    auto* bar = new QHBoxLayout(frame);
    bar->setContentsMargins(0, 4, 0, 4);
    QPushButton* done = frm_.Done_Btn = Button(QStringLiteral("Done"), frame, QStringLiteral("Done_Btn"));
    QPushButton* cancel = frm_.Cancel_Btn = Button(QStringLiteral("Cancel"), frame, QStringLiteral("Cancel_Btn"));
    QPushButton* help = frm_.HelpBtn = Button(QStringLiteral("Help"), frame, QStringLiteral("HelpBtn"));
    Hint(done, QStringLiteral("Inserts recorded wave to main waveform, and closes the recording window."));
    Hint(cancel, QStringLiteral("Close ignoring the recording."));
    bar->addStretch(1);
    bar->addWidget(done);
    bar->addWidget(cancel);
    bar->addWidget(help);
    // Nothing is recorded yet; RecordingPanel::ShowRecording(false) enables the button once a
    // capture has stopped.
    done->setEnabled(false);
    connect(done, &QPushButton::clicked, this, &RecorderDone::DoneClick);
    connect(cancel, &QPushButton::clicked, this, &RecorderDone::CancelClick);
    connect(help, &QPushButton::clicked, this, [] { HelpShowTopic(HelpTopicRecorder); });
}

bool RecorderDone::InitilizeForm()
{
    const ActiveDoc doc = ActiveDocument();
    if (!doc.slot)
        return false;
    FileMemoClass& memo = *doc.memo;
    int32_t from = 0, to = 0, chn = 0;
    if (memo.WavWaveINos == 0) {
        // An empty document has no selection to ask about: record into all of it.
        from = 1;
        // Channel 0 means both, so a stereo document is recorded in stereo, while a mono one uses
        // channel 1.
        chn = memo.WavFmtChannel == 2 ? 0 : 1;
    } else if (!SelectionForOperation(from, to, chn, 1, QStringLiteral("Record"))) {
        return false;
    }
    RecordingTake& take = frm_.Take();
    // Set only after the selection step has succeeded, so a cancelled step leaves DocSlot and the
    // take as they were.
    DocSlot = doc.slot;
    take.InsertPos = from;
    take.InsertChn = chn;
    // Two channels are captured only for a stereo document with both channels chosen; one selected
    // side gives a mono capture.
    const int channels = memo.WavFmtChannel == 2 && chn == 0 ? 2 : 1;
    frm_.Fmt_Lbl->setText(QStringLiteral("(") + (channels == 2 ? QStringLiteral("Stereo") : QStringLiteral("Mono"))
                          + QStringLiteral(", ") + QString::number(memo.WavFmtFreq) + QStringLiteral(" Hz, ")
                          + QLatin1Char(' ') + QString::number(memo.WavFmtBits) + QStringLiteral(" Bits)"));
    // Position divided by rate gives seconds: sample 88200 at 44100 Hz is shown as 2 seconds.
    frm_.InsertLbl->setText(QStringLiteral("Sample:") + QString::number(from) + QStringLiteral(" (")
                            + SecondsToTimeText(float(double(from) / memo.WavFmtFreq)) + QStringLiteral(")"));
    CaptureEngine& engine = frm_.Engine();
    engine.SetFormat(memo.WavFmtBits, memo.WavFmtFreq, channels);
    engine.LevelMeterScaleSet(frm_.RecShowLPic->height(), frm_.RecShowLPic->width());
    ReserveUpdate();
    return true;
}

FileMemoClass* RecorderDone::TargetDocument() const { return DocumentIn(DocSlot).memo; }

void RecorderDone::ReserveUpdate()
{
    // A document that has gone counts as length 0, which leaves just the marked silences in the
    // reserve.
    const FileMemoClass* doc = TargetDocument();
    frm_.Take().Reserve(frm_.Engine(), doc ? int64_t(doc->WavWaveINos) : 0);
}

bool RecorderDone::insert()
{
    // DocSlot ties the command to the document chosen at opening, whichever one is active now.
    CommandScope cmd(QStringLiteral("Record"), CommandScope::EditsSamples, DocSlot);
    if (!cmd.HasDocument())
        return false;
    return cmd.Run([&] {
        cmd.Busy();
        frm_.Take().InsertInto(cmd.Memo(), cmd.Rec().Bookmarks, frm_.Engine(), DefaultObjColor(11));
        return true;
    });
}

void RecorderDone::DoneClick()
{
    // Read before CaptureHalt(), so the failure path asks for the kind of driver in use at the
    // click.
    const int32_t kind = frm_.CaptureKind;
    frm_.hide();
    {
        WaitCursor wait;
        frm_.CaptureHalt();
    }
    if (!insert()) {
        // The insert was taken back; the recording stays for another try.
        frm_.show();
        int32_t which = kind;
        frm_.InitilizeDriver(which);
        frm_.Done_Btn->setEnabled(true);
        frm_.Start_Btn[0]->setText(QStringLiteral("Restart"));
        return;
    }
    // Copied first so that nothing after close() reads a member of this object.
    const int32_t slot = DocSlot;
    frm_.close();
    try {
        if (WaveEditor_Frm* w = DocumentIn(slot).window)
            w->Refresh_Wave_View();
    } catch (const std::exception& e) {
        MsgBox(QString::fromLocal8Bit(e.what()), vbOKOnly);
    }
}

void RecorderDone::CancelClick()
{
    frm_.hide();
    frm_.close();
}
