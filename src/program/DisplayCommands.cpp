/*
 * Routes the display, height, draw and pan menu items, and right clicks on the position labels, to
 * shared settings and the active document. The constructor connects the menu items and puts one
 * event filter on the labels. Display choices go into globals shared by all documents and are then
 * saved, while draw and pan only write mode numbers into the active document's record. The
 * value-entry command relies on DisplayLblClicked already telling which label was meant.
 */
#include "program/DisplayCommands.h"

#include "document/Monks.h"
#include "document/ProgramSettings.h"
#include "document/SettingsGlobals.h"
#include "editor_window/CommandScope.h"
#include "editor_window/StatusPanel.h"
#include "editor_window/WaveEditor_Frm.h"
#include "platform/ControlName.h"
#include "platform/Dialogs.h"
#include "program/StartUp.h"
#include "shell/GuideMessages.h"
#include "shell/MotherFrm.h"
#include "storage/FileMemoClass.h"
#include "storage/Numbers.h"

#include <QAction>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
const char* const CRLF = "\r\n";
} // namespace

DisplayCommands::DisplayCommands(MotherFrm& window)
    : QObject(&window)
    , window_(window)
{
    setObjectName(QStringLiteral("DisplayCommands"));
    // This object is the window's child: the window outlives every handler below.
    for (int16_t i = 0; i <= 1; ++i)
        WireCommand(window, ControlName("DisplayToggleMnu", i), [this, i] { DisplayToggleMnu_Click(i); });
    WireCommand(window, QStringLiteral("DisplayEnterValMnu"), [this] { DisplayEnterValMnu_Click(); });
    for (int16_t i = 0; i <= 2; ++i)
        WireCommand(window, ControlName("HeightDisplayToggleMnu", i), [this, i] { HeightDisplayToggleMnu_Click(i); });
    // Both draw items are connected, but only item 1, which starts drawing, begins enabled.
    for (int16_t i = 1; i <= 2; ++i)
        WireCommand(window, ControlName("Draw_Mnu", i), [this, i] { Draw_Mnu_Click(i); })->setEnabled(i == 1);
    WireCommand(window, QStringLiteral("Pan_Mnu"), [this] { Pan_Mnu_Click(); });

    for (int i = 1; i <= 4; ++i)
        if (QLabel* l = window.findChild<QLabel*>(ControlName("DisplayPosLbl", i)))
            l->installEventFilter(this);
}

void DisplayCommands::DisplayToggleMnu_Click(int16_t Index)
{
    ShowHhmmss = Index == 1;
    window_.MenuAction(ControlName("DisplayToggleMnu", 0))->setChecked(!ShowHhmmss);
    window_.MenuAction(ControlName("DisplayToggleMnu", 1))->setChecked(ShowHhmmss);
    // The flag is shared, so windows of all slots in use are refreshed, not just the active one. A
    // slot may have no window.
    for (int32_t n : MonksInUse())
        if (WaveEditor_Frm* frm = Monks[size_t(n)].EditorFrm)
            frm->RefreshDisplayStatus(false);
    settings::SetShowHhmmss(ShowHhmmss);
}

void DisplayCommands::DisplayEnterValMnu_Click()
{
    WaveEditor_Frm* frm = ActiveDocument().window;
    if (!frm)
        return;
    // Codes 0 to 2 address the selection and 3 to 5 the view. Subtracting 3 gives both calls the
    // same 0 to 2 range, so label 4 becomes EnterViewRange(1).
    if (DisplayLblClicked >= 0 && DisplayLblClicked <= 2)
        frm->EnterSelectRange(DisplayLblClicked);
    else if (DisplayLblClicked >= 3 && DisplayLblClicked <= 5)
        frm->EnterViewRange(DisplayLblClicked - 3);
}

void DisplayCommands::HeightDisplayToggleMnu_Click(int16_t Index)
{
    // Stored before the prompt, so an empty answer keeps option 2 together with the previous
    // reference.
    DisplayYHeightOption = Index;
    settings::SetDisplayYHeightOption(DisplayYHeightOption);
    if (Index != 2)
        return;
    const QString answer = InputBox(QStringLiteral("Please enter maximum DB value as a reference") + QLatin1String(CRLF)
                                        + QStringLiteral("Normally you can use 100"),
                                    QString(), QString::number(DisplayYHeightDbVal));
    if (answer.isEmpty())
        return;
    // Clamped as a double first, so a huge answer never overflows the conversion.
    const double db = std::clamp(RoundHalfEven(Val(answer)), 20.0, 100.0);
    DisplayYHeightDbVal = int32_t(db);
    // Multiplying this by a natural logarithm gives the reference times log10. For 100 it is about
    // 43.43, and a ratio of 10 yields 100. It must change whenever DisplayYHeightDbVal does.
    DbValPerLn10 = DisplayYHeightDbVal / std::log(10.0);
    settings::SetDisplayYHeightDbVal(DisplayYHeightDbVal);
}

void DisplayCommands::Draw_Mnu_Click(int16_t Index)
{
    const ActiveDoc doc = ActiveDocument();
    if (!doc.slot)
        return;
    MonkRecord& rec = *doc.rec;
    WaveEditor_Frm* frm = doc.window;
    if (Index == 1) {
        const int32_t rate = doc.memo->WavFmtFreq;
        // The rate is tested first because it is the divisor. At 44100, a view of 44100 samples is
        // exactly one second and passes, while 44101 is refused.
        if (rate <= 0 || double(rec.ViewLen) / rate > 1.0) {
            MsgBox(QStringLiteral("Zoom in (+) to draw with mouse.") + QLatin1String(CRLF)
                       + QStringLiteral("View less than one second duration") + QLatin1String(CRLF)
                       + QStringLiteral("on screen and try again to draw") + QLatin1String(CRLF) + QLatin1String(CRLF)
                       + QStringLiteral("It is better to draw viewing 1:1"),
                   vbOKOnly, QStringLiteral("Draw with mouse failed"));
            return;
        }
        rec.MouseMode = 7;
        // Pan keeps its mode in this field, so clearing it drops a pending pan when drawing
        // starts.
        rec.MouseModeTemp = 0;
        if (frm) {
            frm->MainMenuSetForDraw();
            frm->DrawBtnEnblTimer()->start();
        }
        UserGuideShow(QStringLiteral("With this command scratch with mouse to draw. Use draw done after finishing drawing."));
    } else if (Index == 2) {
        rec.MouseMode = 0;
        if (frm) {
            frm->DrawBtnEnblTimer()->stop();
            frm->MainMenuSetForDraw();
        }
    }
}

void DisplayCommands::Pan_Mnu_Click()
{
    // MouseMode stays as it was, so a drawing mode of 7 is still there underneath the pan.
    if (const ActiveDoc doc = ActiveDocument(); doc.slot)
        doc.rec->MouseModeTemp = 8;
}

bool DisplayCommands::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        // The check marks are set from the option just before the menu appears, so the toggle
        // handler need not maintain them.
        for (int16_t i = 0; i <= 2; ++i)
            window_.MenuAction(ControlName("HeightDisplayToggleMnu", i))->setChecked(i == DisplayYHeightOption);
        if (QMenu* menu = window_.SubMenu(QStringLiteral("HeightDisplayToggleMotherMnu")))
            menu->popup(QCursor::pos());
        // Consumes the right press, so the label itself never receives it. Other events take the
        // normal path.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void InstallDisplayCommands(MotherFrm* main)
{
    // The name lookup makes a second call harmless: without it each menu item would run its
    // handler twice.
    if (main && !main->findChild<DisplayCommands*>(QStringLiteral("DisplayCommands"), Qt::FindDirectChildrenOnly))
        new DisplayCommands(*main);
}
