#pragma once
// Mouse gestures on a document's channel pictures, sent as Qt's mouse events
// straight to the picture so they pass the event filter on it, at the pixel of a
// given sample. Pictures tells where a view keeps its pictures and the press's
// wait timer: a whole window and the fake view keep them apart.

#include "document/MonkRecord.h"
#include "shell/UserGuideFrm.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdint>

template <class View, class Pictures>
struct MouseGestures {
    // The x of sample s in the current view.
    static double XOf(View* v, int64_t s)
    {
        const MonkRecord& rec = v->Rec();
        return (double(s) - rec.ViewFrom) * rec.XScale;
    }
    // The y of sample value y.
    static double YOf(View* v, double y) { return v->Rec().CenterY - y * v->Rec().YScale; }

    static void Send(View* v, int i, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPointF at)
    {
        QWidget* pic = Pictures::Picture(v, i);
        QMouseEvent e(type, at, pic->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(pic, &e);
    }
    static void PressAt(View* v, int i, Qt::MouseButton b, QPointF at) { Send(v, i, QEvent::MouseButtonPress, b, b, at); }
    static void MoveTo(View* v, int i, QPointF at, Qt::MouseButtons held = Qt::LeftButton)
    {
        Send(v, i, QEvent::MouseMove, Qt::NoButton, held, at);
    }
    static void ReleaseAt(View* v, int i, Qt::MouseButton b, QPointF at)
    {
        Send(v, i, QEvent::MouseButtonRelease, b, Qt::NoButton, at);
    }
    // The second press of a double click, as Qt sends it.
    static void DoubleAt(View* v, int i, Qt::MouseButton b, QPointF at)
    {
        Send(v, i, QEvent::MouseButtonDblClick, b, b, at);
    }

    // The same at the middle height of the picture, by sample.
    static QPointF At(View* v, int64_t s) { return {XOf(v, s), v->Rec().CenterY}; }
    static void Press(View* v, int i, Qt::MouseButton b, int64_t s) { PressAt(v, i, b, At(v, s)); }
    // A move once the press's wait is over.
    static void Move(View* v, int i, int64_t s, Qt::MouseButtons held = Qt::LeftButton)
    {
        Tick(v);
        MoveTo(v, i, At(v, s), held);
    }
    static void Release(View* v, int i, Qt::MouseButton b, int64_t s) { ReleaseAt(v, i, b, At(v, s)); }
    static void Click(View* v, int i, Qt::MouseButton b, int64_t s)
    {
        Press(v, i, b, s);
        Release(v, i, b, s);
    }

    // MouseMoveWaitTimer's tick.
    static void Tick(View* v)
    {
        QTimer* timer = Pictures::WaitTimer(v);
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
};
