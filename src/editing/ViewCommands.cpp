#include "editing/ViewCommands.h"

#include "document/Monks.h"
#include "document/SettingsGlobals.h"
#include "editor_window/CommandScope.h"
#include "editor_window/MouseModes.h"
#include "editor_window/ViewZoom.h"
#include "editor_window/WaveEditor_Frm.h"
#include "platform/ControlName.h"
#include "shell/MotherFrm.h"

#include <QAction>

namespace {

void Zoom(int16_t Index)
{
    const ActiveDoc doc = ActiveDocument();
    if (!doc.slot)
        return;
    switch (Index) {
    // The channel pictures apply a temporary mode at the next mouse event.
    case 0: doc.rec->MouseModeTemp = MouseZoomStart; break;
    case 1: doc.rec->MouseModeTemp = MouseZoomClick; break;
    case 2: View_Zoom(1); break;
    case 3: View_Zoom(2); break;
    default: break;
    }
}

void ViewPrevious()
{
    if (WaveEditor_Frm* frm = ActiveDocument().window)
        frm->ViewPrevious();
}

// item has already toggled its check mark; the setting decides, so both agree after.
void ShowFrequencyGraph(QAction* item)
{
    FrqScaleVisible = !FrqScaleVisible;
    item->setChecked(FrqScaleVisible);
    for (int32_t n : MonksInUse())
        if (WaveEditor_Frm* frm = Monks[size_t(n)].EditorFrm)
            frm->Refresh_Wave_View();
}

} // namespace

void InstallViewCommands(MotherFrm& main)
{
    for (int16_t i = 0; i <= 3; ++i)
        WireCommand(main, ControlName("Zoom_Mnu", i), [i] { Zoom(i); });
    WireCommand(main, QStringLiteral("ViewPrev_Mnu"), [] { ViewPrevious(); });
    WireCommand(main, QStringLiteral("View1to1_Mnu"), [] { View_Zoom(3); });
    WireCommand(main, QStringLiteral("ViewAll_Mnu"), [] { View_Zoom(4); });
    WireCommand(main, QStringLiteral("ViewSelection_Mnu"), [] { View_Zoom(5); });
    // View Bookmark is the Bookmark menu's Go to, and is live exactly when that is.
    QAction* go = main.MenuAction(QStringLiteral("Bookmark_Goto_Mnu"));
    QAction* view = WireCommand(main, QStringLiteral("ViewBookmark_Mnu"), [go] { go->trigger(); });
    view->setEnabled(go->isEnabled());
    QObject::connect(go, &QAction::enabledChanged, view, &QAction::setEnabled);
    QAction* freq = main.MenuAction(QStringLiteral("View_FreqScale_Mnu"));
    WireCommand(main, QStringLiteral("View_FreqScale_Mnu"), [freq] { ShowFrequencyGraph(freq); });
}
