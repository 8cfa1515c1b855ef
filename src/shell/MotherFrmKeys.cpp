// The keys of the multiple-document frame: stepping between document windows,
// closing the active document, reaching the menu bar from the keyboard, and the
// active document kept while the window is hidden.

#include "shell/MotherFrm.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProxyStyle>
#include <QShortcut>
#include <QStyleOptionMenuItem>
#include <QStyleFactory>

#include <utility>

namespace {

// The menu bar takes a press and release of Alt as the way into its keyboard mode
// (highlighted title, arrows, Enter, Esc) whatever the desktop style says.
class AltNavigationStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    // Styles such as Fusion highlight a menu title only while its menu is open, so
    // in keyboard mode nothing would show which title the keys are on. The bar has
    // the focus only in that mode (a title under the mouse is current too, but
    // leaves the focus where it was): its current title is drawn as an open one.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        if (element == CE_MenuBarItem && widget && widget->hasFocus() && (option->state & State_Selected)) {
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
                QStyleOptionMenuItem open = *item;
                open.state |= State_Sunken;
                QProxyStyle::drawControl(element, &open, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

} // namespace

void MotherFrm::BuildWindowKeys()
{
    QMenuBar* bar = menuBar();
    auto* style = new AltNavigationStyle(QStyleFactory::create(QApplication::style()->name()));
    style->setParent(bar);
    bar->setStyle(style);

    auto key = [this](QKeySequence seq, auto run) {
        auto* s = new QShortcut(seq, this);
        connect(s, &QShortcut::activated, this, run);
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_F6), [this] { mdiArea_->activateNextSubWindow(); });
    key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6), [this] { mdiArea_->activatePreviousSubWindow(); });
    // Through the menu item, so the close takes File > Close's path and its state.
    key(QKeySequence(Qt::CTRL | Qt::Key_F4), [this] { MenuAction(QStringLiteral("Close_Mnu"))->trigger(); });
    key(QKeySequence(Qt::Key_F10), [this] { MenuBarKeyboardMode(); });
}

void MotherFrm::MenuBarKeyboardMode()
{
    // The menu bar enters its keyboard mode only from an Alt tap, so F10 plays one.
    // Qt reports the Alt key's own event with Alt held, flipping what it is given.
    QKeyEvent press(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(this, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(menuBar(), &release);
}

void MotherFrm::LeaveCloseKeyToFrame(QObject* child)
{
    // Each sub-window's own Close item claims Ctrl+F4 as well; with two of them, or
    // with the frame's key, the key would be ambiguous and do nothing.
    auto* sub = qobject_cast<QMdiSubWindow*>(child);
    if (!sub)
        return;
    const QKeySequence closeKey(Qt::CTRL | Qt::Key_F4);
    for (QAction* a : sub->actions()) {
        QList<QKeySequence> keys = a->shortcuts();
        if (keys.removeAll(closeKey) > 0)
            a->setShortcuts(keys);
    }
}

void MotherFrm::hideEvent(QHideEvent* e)
{
    // Sent before the area hides its windows and lets the active one go.
    activeWhileHidden_ = mdiArea_->currentSubWindow();
    QMainWindow::hideEvent(e);
}

void MotherFrm::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // A window manager may hand the keyboard to this window after it was hidden (the
    // recorder shows in its place): the focus it held is out of sight then and moves
    // on into the next document window, which activates itself. The document that
    // was active when the window went is the active one again.
    const QPointer<QMdiSubWindow> sub = std::exchange(activeWhileHidden_, nullptr);
    if (sub && sub->isVisible() && mdiArea_->activeSubWindow() != sub)
        mdiArea_->setActiveSubWindow(sub);
}
