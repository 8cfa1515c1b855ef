/*
 * Hosts the recorder window: creates the collaborators, lays out their frames, hands them the keys
 * and shuts them down. The public operations forward to source_, states_, options_ or done_. An
 * application-wide event filter sees a key before the focused control does and offers it to take_
 * as a hot key. unload does its work once, from closeEvent or the destructor: it halts capture,
 * writes the settings and brings hidden windows back.
 */
#include "recording/Recd_Frm.h"

#include "editor_window/CommandScope.h"
#include "editor_window/WaveEditor_Frm.h"
#include "platform/ControlName.h"
#include "platform/Dialogs.h"
#include "platform/SoundIn.h"
#include "platform/WaitCursor.h"
#include "recording/CaptureSourcePanel.h"
#include "recording/LevelMeterPic.h"
#include "recording/RecorderDone.h"
#include "recording/RecorderOptions.h"
#include "recording/RecordingPanel.h"
#include "shell/DirectXCheck.h"
#include "shell/GuideMessages.h"
#include "shell/HelpFrm.h"
#include "shell/MotherFrm.h"
#include "storage/Numbers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include <algorithm>

using namespace RecorderUi;

namespace {

// Draws a triangle 8 pixels wide pointing left, with a 4 pixel shaft behind it. The tip lies at
// half of ArrowHeight, so the picture's vertical centre is the point indicated.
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

// The QPointer turns null when the window is deleted, which WA_DeleteOnClose brings about on
// closing, so RecdFrmOf can then create a new one.
QPointer<Recd_Frm>& TheRecorder()
{
    static QPointer<Recd_Frm> r;
    return r;
}

} // namespace

Recd_Frm* RecdFrmOf(MotherFrm* main, bool create)
{
    QPointer<Recd_Frm>& r = TheRecorder();
    // main matters only when a window is created; an existing recorder is returned whatever main
    // is passed.
    if (!r && create)
        r = new Recd_Frm(main);
    return r.data();
}

// Members are initialised in the order the class declares them, whatever the order of this list.
// states_ receives engine_ before that is constructed, so its constructor may keep the reference
// but not use it. The public references at the end bind to fields of source_ and take_, which must
// therefore exist first.
Recd_Frm::Recd_Frm(MotherFrm* main)
    : QWidget(main, Qt::Window)
    , main_(main)
    , sound_(std::make_unique<SoundIn>())
    , recording_(std::make_unique<RecordingPanel>(*this))
    , states_(engine_, take_, *recording_)
    , engine_(states_)
    , source_(std::make_unique<CaptureSourcePanel>(*this))
    , options_(std::make_unique<RecorderOptions>(*this))
    , done_(std::make_unique<RecorderDone>(*this))
    , CaptureKind(source_->Kind)
    , InsertPos(take_.InsertPos)
    , InsertChn(take_.InsertChn)
    , SilenceMarkPos(take_.SilenceMarkPos)
    , HotMarkFrom(take_.HotMarkFrom)
    , HotMarkTo(take_.HotMarkTo)
{
    setObjectName(QStringLiteral("Recd_Frm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QLatin1String(ProgramTitle) + QStringLiteral(" - Record Audio"));
    CaptureDevices = [this] { return sound_->Devices(); };
    DirectXMinorVersion = [] { return DirectXMajorVersion(DirectXSetupGetVersion()); };
    engine_.Attach(sound_.get());
    // These calls create the meters and frames, which the code below dereferences for the fills,
    // the meter drawing and the window size.
    buildMeters();
    source_->Build();
    options_->Build();
    recording_->Build(states_);
    done_->Build();
    // In a short window the lower frames slide over the upper ones: they must cover them.
    for (QWidget* w : {static_cast<QWidget*>(SrcFrame), static_cast<QWidget*>(AdvFrame),
                       static_cast<QWidget*>(CaptureFrame), DoneBtnFrame})
        w->setAutoFillBackground(true);
    // Channel 0 goes to the left meter, any other to the right; the signal's second argument is
    // not used.
    connect(&engine_, &CaptureEngine::LevelMeterDraw, this,
            [this](int channel, int, double barTop, uint32_t colour) {
                (channel == 0 ? RecShowLPic : RecShowRPic)->DrawBar(barTop, colour);
            });
    states_.Connect();
    options_->Load();
    // Tall enough for the frames to stand stacked, not slid over each other.
    const int frames = SrcFrame->sizeHint().height() + AdvFrame->sizeHint().height()
                       + CaptureFrame->sizeHint().height() + DoneBtnFrame->sizeHint().height() + 6;
    const int wide = std::max({SrcFrame->sizeHint().width(), AdvFrame->sizeHint().width(),
                               CaptureFrame->sizeHint().width()});
    // With MeterWidth 22, layoutControls starts the frames at x 74. This width is 82 + wide, which
    // after the 6 pixel margin leaves them wide + 2 pixels.
    resize(2 * MeterWidth + 32 + wide + 6, std::max(frames, 300));
    qApp->installEventFilter(this);
}

Recd_Frm::~Recd_Frm()
{
    // Removed first, so no event is filtered through a window being torn down. unload is still due
    // here if the window is deleted without a close event, for instance by its parent.
    qApp->removeEventFilter(this);
    if (!unloaded_)
        unload();
}

void Recd_Frm::buildMeters()
{
    RecShowLPic = new LevelMeterPic(this);
    RecShowLPic->setObjectName(QStringLiteral("RecShowLPic"));
    Hint(RecShowLPic, QStringLiteral("Volume - Left channel"));
    RecShowRPic = new LevelMeterPic(this);
    RecShowRPic->setObjectName(QStringLiteral("RecShowRPic"));
    RecShowRPic->SetBackColor(Grey);
    Hint(RecShowRPic, QStringLiteral("Volume - Right channel"));
    // Filled from index 1, to match the numbers in the object names.
    LabelLR[1] = Label(QStringLiteral("L"), this, ControlName("LabelLR", 1));
    LabelLR[2] = Label(QStringLiteral("R"), this, ControlName("LabelLR", 2));
    for (int i : {1, 2})
        LabelLR[size_t(i)]->setAlignment(Qt::AlignHCenter);
    SilenArrowImg = new QLabel(this);
    SilenArrowImg->setObjectName(QStringLiteral("SilenArrowImg"));
    SilenArrowImg->setPixmap(ArrowPicture());
    SilenArrowImg->setFixedSize(12, ArrowHeight);
    Hint(SilenArrowImg, QStringLiteral("Silence threshold pointer."));
}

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
    // Leaves MeterTop above and 20 pixels below, where the 16 pixel letters stand. At H 300 the
    // meters are 272 high and the letters start at 280.
    const int meterH = std::max(40, int(RoundHalfEven(H - MeterTop - 20)));
    RecShowLPic->setGeometry(8, MeterTop, MeterWidth, meterH);
    RecShowRPic->setGeometry(8 + MeterWidth + 4, MeterTop, MeterWidth, meterH);
    // The engine needs the new scale first, as PlaceSilenceArrow asks it for the pointer's
    // position; the arrow also reads the meter geometry set just above.
    engine_.LevelMeterScaleSet(meterH, MeterWidth);
    PlaceSilenceArrow(engine_);
    LabelLR[1]->setGeometry(RecShowLPic->x(), MeterTop + meterH, MeterWidth, 16);
    LabelLR[2]->setGeometry(RecShowRPic->x(), MeterTop + meterH, MeterWidth, 16);

    const int left = RecShowRPic->x() + MeterWidth + 18;
    const int w = std::max(100, width() - left - 6);
    const int srcH = SrcFrame->sizeHint().height();
    const int advH = AdvFrame->sizeHint().height();
    const int capH = CaptureFrame->sizeHint().height();
    const int barH = DoneBtnFrame->sizeHint().height();
    SrcFrame->setGeometry(left, 0, w, srcH);
    // A frame stands 3 pixels under the one above, or moves up until all below it fits. With
    // heights 120, 160, 90 and 40, H 500 gives advTop min(207, 123) = 123 and capTop min(370, 286)
    // = 286; H 300 gives 7 and 170, so AdvFrame slides over SrcFrame and the bar ends at 300.
    const int advTop = std::min(std::max(0, H - advH - capH - barH - 3), srcH + 3);
    AdvFrame->setGeometry(left, advTop, w, advH);
    const int capTop = std::min(std::max(0, H - capH - barH), advTop + advH + 3);
    CaptureFrame->setGeometry(left, capTop, w, capH);
    DoneBtnFrame->setGeometry(left, capTop + capH, w, barH);
}

bool Recd_Frm::InitilizeForm() { return done_->InitilizeForm(); }
void Recd_Frm::InitilizeDriver(int32_t& which) { source_->InitilizeDriver(which); }
void Recd_Frm::RecordStart() { states_.RecordStart(); }
void Recd_Frm::RecordStop() { states_.RecordStop(); }
void Recd_Frm::RecordPause() { states_.RecordPause(); }
void Recd_Frm::RecordContinue() { states_.RecordContinue(); }
void Recd_Frm::CaptureHalt() { source_->CaptureHalt(); }
void Recd_Frm::DoneClick() { done_->DoneClick(); }
void Recd_Frm::CancelClick() { done_->CancelClick(); }
void Recd_Frm::MoreOptionsClick() { options_->MoreOptionsClick(); }
void Recd_Frm::ShowFormatsClick() { source_->ShowFormatsClick(); }

void Recd_Frm::HotKey(int key)
{
    if (take_.HotKey(key, settings_, engine_))
        done_->ReserveUpdate();
}

bool Recd_Frm::eventFilter(QObject* watched, QEvent* e)
{
    auto* w = qobject_cast<QWidget*>(watched);
    // The filter is on the application, so it sees events for other windows too. Those pass
    // untouched: typing in a dialog opened over the recorder triggers no hot key.
    if (!w || w->window() != this)
        return QWidget::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::KeyPress: {
        // sendEvent brings the copy through this filter again; the flag lets it go on to the
        // control without a second HotKey.
        if (resendingKey_)
            break;
        auto* ke = static_cast<QKeyEvent*>(e);
        // F1 ends here: neither HotKey nor the control gets it.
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
        // A press on a frame's bare area moves the focus to the left meter, so an edit box being
        // typed in gets its FocusOut.
        if (w == SrcFrame || w == AdvFrame || w == CaptureFrame)
            RecShowLPic->setFocus();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, e);
}

void Recd_Frm::closeEvent(QCloseEvent* e)
{
    // Once accepted, the close deletes the window; the destructor then finds unloaded_ set and
    // does not unload again.
    unload();
    e->accept();
}

void Recd_Frm::unload()
{
    if (unloaded_)
        return;
    // Set before the work starts, so a call arriving during it returns at once.
    unloaded_ = true;
    {
        WaitCursor wait;
        // The order counts: the device watch stops first, capture is halted while sound_ is still
        // open, and only then is sound_ closed.
        source_->StopDeviceChange();
        CaptureHalt();
        sound_->Close();
        options_->Write();
        engine_.CarrierL.reset();
        engine_.CarrierR.reset();
        take_.Release();
    }
    if (QCoreApplication::closingDown())
        return;
    // main_ is a QPointer and null once the main window is gone, which the destructor path can
    // meet.
    if (main_ && !main_->isVisible())
        main_->show();
    if (WaveEditor_Frm* w = DocumentIn(done_->DocSlot).window)
        if (!w->isVisible())
            w->show();
}
