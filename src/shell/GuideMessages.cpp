#include "shell/GuideMessages.h"

#include "document/SettingsGlobals.h"
#include "shell/UserGuideFrm.h"
#include "storage/STD1.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

namespace {

StatusLineView* g_statusView = nullptr;
QPointer<QMdiArea> g_area;
QPointer<UserGuideFrm> g_window;

// The open guide window; loads one when create is set and none is open.
UserGuideFrm* guideWindow(bool create)
{
    if (g_window && g_window->Unloaded())
        g_window = nullptr;
    if (!g_window && create) {
        g_window = new UserGuideFrm(g_area ? g_area->viewport() : nullptr);
        if (g_area) {
            // A document window raised on activation would cover the guide.
            UserGuideFrm* w = g_window;
            QObject::connect(g_area, &QMdiArea::subWindowActivated, w,
                             [w] { QTimer::singleShot(0, w, [w] { w->raise(); }); });
        }
    }
    return g_window;
}

} // namespace

StatusLineView* SetStatusLineView(StatusLineView* view)
{
    StatusLineView* previous = g_statusView;
    g_statusView = view;
    return previous;
}

void StatusGuideShow(const QString& text)
{
    if (g_statusView)
        g_statusView->SetStatusGuideText(text);
}

void UserGuideShow(const QString& text, QString& key, bool force)
{
    if (!ShowNewUserGuide)
        return;
    if (key.isEmpty())
        key = text.left(50);
    const bool known = IniFileRead(QStringLiteral("I Know"), key, QStringLiteral("No"), QStringLiteral("UserGuide.ini"))
                       == QLatin1String("Yes");
    if (known && !force)
        return;
    UserGuideFrm* w = guideWindow(true);
    w->ShowTip(text, key, known);
    // Shown also when it was loaded hidden: a tip nobody can see guides nobody.
    w->show();
    w->raise();
}

void UserGuideShow(const QString& text, const QString& key, bool force)
{
    QString chosen = key;
    UserGuideShow(text, chosen, force);
}

void SetUserGuideArea(QMdiArea* area) { g_area = area; }

void UserGuideClose()
{
    if (!ShowNewUserGuide)
        return;
    if (UserGuideFrm* w = guideWindow(false))
        w->Unload();
}

void UserGuideFrmSetVisible(bool visible)
{
    UserGuideFrm* w = guideWindow(true);
    w->setVisible(visible);
    if (visible)
        w->raise();
}
