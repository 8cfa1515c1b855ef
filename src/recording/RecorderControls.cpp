/*
 * Drives the controls that the recorder window and its collaborators share, and makes and colours
 * the simple ones. The RecorderControls methods work through pointers that start null, so each may
 * be called only after its controls are built.
 */
#include "recording/RecorderControls.h"

#include "recording/CaptureEngine.h"
#include "recording/LevelMeterPic.h"
#include "shell/ObjColors.h"

#include <QLabel>
#include <QPushButton>

namespace RecorderUi {

void Hint(QWidget* w, const QString& text) { w->setProperty("recHint", text); }

void SetTextColour(QWidget* w, uint32_t bgr)
{
    QPalette p = w->palette();
    // Both roles are set because labels draw with WindowText and edit boxes with Text.
    p.setColor(QPalette::WindowText, ColorFromRgbValue(int32_t(bgr)));
    p.setColor(QPalette::Text, ColorFromRgbValue(int32_t(bgr)));
    w->setPalette(p);
}

// An empty palette drops the colours SetTextColour set, so the widget inherits its colours again.
void SetWindowTextColour(QWidget* w) { w->setPalette(QPalette()); }

QLabel* Label(const QString& text, QWidget* parent, const QString& name)
{
    auto* l = new QLabel(text, parent);
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

QPushButton* Button(const QString& text, QWidget* parent, const QString& name)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

} // namespace RecorderUi

void RecorderControls::ClearMeters()
{
    RecShowLPic->Clear();
    RecShowRPic->Clear();
}

void RecorderControls::SetRightMeterBack(int channels)
{
    RecShowRPic->SetBackColor(channels == 2 ? RecorderUi::White : RecorderUi::Grey);
}

void RecorderControls::PlaceSilenceArrow(const CaptureEngine& engine)
{
    const int top =
        engine.SilenceThresholdPointerTop(RecShowLPic->y(), RecShowLPic->height(), RecorderUi::ArrowHeight);
    // As laid out by the window, the right meter is at x 34, so the arrow stands at 34 + 22 + 2 =
    // 58 and, 12 wide, ends at 70, short of the frames at 74.
    SilenArrowImg->move(RecShowRPic->x() + RecorderUi::MeterWidth + 2, top);
}

void RecorderControls::SetFormatLabel(const QString& text, uint32_t colour)
{
    FmtSup_Lbl->setText(text);
    RecorderUi::SetTextColour(FmtSup_Lbl, colour);
}

void RecorderControls::SetStatus(const QString& text) { Rec_Stat_Lbl->setText(text); }
