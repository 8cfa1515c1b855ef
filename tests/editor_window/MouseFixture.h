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
#include "MouseGestures.h"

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

// Where a whole window keeps its pictures and the press's wait timer.
struct WindowPictures {
    static QWidget* Picture(WaveEditor_Frm* frm, int i) { return frm->Wave_Pic(i); }
    static QTimer* WaitTimer(WaveEditor_Frm* frm) { return frm->findChild<QTimer*>(QStringLiteral("MouseMoveWaitTimer")); }
};

class MouseTest : public EditorTest, public MouseGestures<WaveEditor_Frm, WindowPictures> {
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

private:
    std::function<double()> savedChance_;
};
