#pragma once
// Mouse gestures on the channel pictures of a document window, sent as Qt's mouse
// events so they pass the window's event filter, at the pixel of a given sample.

#include "editor_window/MouseModes.h"
#include "platform/ServicesOverride.h"
#include "shell/GuideMessages.h"
#include "shell/ShellServices.h"
#include "shell/UserGuideFrm.h"

#include "../support/RecordedStatusLine.h"
#include "EditorFixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

#include <functional>

// A window that counts its full redraws (each ends with RefreshDisplayStatus(false))
// and the drag feedback's status refreshes.
class CountingFrm : public WaveEditor_Frm {
public:
    using WaveEditor_Frm::WaveEditor_Frm;
    void RefreshDisplayStatus(bool IsDragging) override
    {
        ++(IsDragging ? dragRefreshes : redraws);
        WaveEditor_Frm::RefreshDisplayStatus(IsDragging);
    }
    int redraws = 0;
    int dragRefreshes = 0;
};

class MouseTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        savedChance_ = MouseModes::HintChance;
        MouseModes::HintChance = [] { return 0.5; }; // no hint left to chance
    }
    void TearDown() override
    {
        UserGuideClose();
        MouseModes::HintChance = savedChance_;
        EditorTest::TearDown();
    }

    // The x of sample s in the current view.
    static double XOf(WaveEditor_Frm* frm, int64_t s)
    {
        const MonkRecord& rec = frm->Rec();
        return (double(s) - rec.ViewFrom) * rec.XScale;
    }
    // The y of sample value v.
    static double YOf(WaveEditor_Frm* frm, double v) { return frm->Rec().CenterY - v * frm->Rec().YScale; }

    static void Send(WaveEditor_Frm* frm, int i, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
                     QPointF at)
    {
        QWidget* pic = frm->Wave_Pic(i);
        QMouseEvent e(type, at, pic->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(pic, &e);
    }
    static void PressAt(WaveEditor_Frm* frm, int i, Qt::MouseButton b, QPointF at)
    {
        Send(frm, i, QEvent::MouseButtonPress, b, b, at);
    }
    static void MoveTo(WaveEditor_Frm* frm, int i, QPointF at, Qt::MouseButtons held = Qt::LeftButton)
    {
        Send(frm, i, QEvent::MouseMove, Qt::NoButton, held, at);
    }
    static void ReleaseAt(WaveEditor_Frm* frm, int i, Qt::MouseButton b, QPointF at)
    {
        Send(frm, i, QEvent::MouseButtonRelease, b, Qt::NoButton, at);
    }
    // The second press of a double click, as Qt sends it.
    static void DoubleAt(WaveEditor_Frm* frm, int i, Qt::MouseButton b, QPointF at)
    {
        Send(frm, i, QEvent::MouseButtonDblClick, b, b, at);
    }

    // The same at the middle height of the picture, by sample.
    static QPointF At(WaveEditor_Frm* frm, int64_t s) { return {XOf(frm, s), frm->Rec().CenterY}; }
    static void Press(WaveEditor_Frm* frm, int i, Qt::MouseButton b, int64_t s) { PressAt(frm, i, b, At(frm, s)); }
    // A move once the press's wait is over.
    static void Move(WaveEditor_Frm* frm, int i, int64_t s, Qt::MouseButtons held = Qt::LeftButton)
    {
        Tick(frm);
        MoveTo(frm, i, At(frm, s), held);
    }
    static void Release(WaveEditor_Frm* frm, int i, Qt::MouseButton b, int64_t s) { ReleaseAt(frm, i, b, At(frm, s)); }
    static void Click(WaveEditor_Frm* frm, int i, Qt::MouseButton b, int64_t s)
    {
        Press(frm, i, b, s);
        Release(frm, i, b, s);
    }

    // MouseMoveWaitTimer's tick.
    static void Tick(WaveEditor_Frm* frm)
    {
        auto* timer = frm->findChild<QTimer*>(QStringLiteral("MouseMoveWaitTimer"));
        ASSERT_NE(timer, nullptr);
        if (timer->isActive())
            QMetaObject::invokeMethod(timer, "timeout");
    }

    // The key of the new-user tip on show, "" when none is.
    static QString TipShown()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* g = qobject_cast<UserGuideFrm*>(w); g && !g->Unloaded() && g->isVisible())
                return g->ShortText1;
        return QString();
    }

private:
    std::function<double()> savedChance_;
};
