/*
 * Passes hints to the status line and tips to one shared guide window. A tip must get past the
 * global guide switch and the per-key mark in the ini file, which force overrides, before the
 * window is loaded for it.
 */
#include "shell/GuideMessages.h"

#include "document/SettingsGlobals.h"
#include "shell/ShellServices.h"
#include "shell/UserGuideFrm.h"
#include "storage/STD1.h"

#include <QMdiArea>
#include <QPointer>

namespace {

QPointer<UserGuideFrm> g_window;

// The open guide window; loads one when create is set and none is open.
UserGuideFrm* guideWindow(bool create)
{
    // An unloaded window may still exist as an object, so the pointer is dropped by hand and the
    // window is not reused.
    if (g_window && g_window->Unloaded())
        g_window = nullptr;
    if (!g_window && create) {
        QMdiArea* area = shell::Services().guideArea;
        g_window = new UserGuideFrm(area ? area->viewport() : nullptr);
    }
    return g_window;
}

} // namespace

void StatusGuideShow(const QString& text)
{
    if (StatusLineView* view = shell::Services().statusLine)
        view->SetStatusGuideText(text);
}

void UserGuideShow(const QString& text, QString& key, bool force)
{
    if (!ShowNewUserGuide)
        return;
    // Done before the known check, so the caller gets its key back even when a known tip is not
    // shown.
    if (key.isEmpty())
        key = text.left(50);
    const bool known = IniFileRead(QStringLiteral("I Know"), key, QStringLiteral("No"), QStringLiteral("UserGuide.ini"))
                       == QLatin1String("Yes");
    if (known && !force)
        return;
    // Shown also when it was loaded hidden: a tip nobody can see guides nobody.
    guideWindow(true)->ShowTip(text, key, known);
}

void UserGuideShow(const QString& text, const QString& key, bool force)
{
    QString chosen = key;
    UserGuideShow(text, chosen, force);
}

void UserGuideClose()
{
    if (!ShowNewUserGuide)
        return;
    // Asks without create, so closing down does not load a window just to unload it.
    if (UserGuideFrm* w = guideWindow(false))
        w->Unload();
}

void UserGuideFrmSetVisible(bool visible)
{
    guideWindow(true)->SetShown(visible);
}
