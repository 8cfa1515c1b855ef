#include "program/EditorApplication.h"

#include "platform/Dialogs.h"
#include "shell/ButtonArt.h"
#include "storage/SourceFileWatch.h"

#include <QTimer>

#include <exception>

EditorApplication::EditorApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // Before any window exists: the window manager shows it on every window and box.
    ButtonArt::InstallProgramIcon();
    // Coming back to the editor is when another program may have changed a source.
    connect(this, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            SourceFileWatch::Default().CheckSoon();
    });
}

QString EditorApplication::EscapedErrorTitle() { return QStringLiteral("Read Error"); }

QString EditorApplication::EscapedErrorText(const QString& what)
{
    return what + QStringLiteral("\n\nThe editor goes on with what it can read. Your documents and their edits are "
                                 "kept: save them to keep them.");
}

bool EditorApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        tell(QStringLiteral("Not enough memory"));
    } catch (const std::exception& e) {
        tell(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

void EditorApplication::tell(const QString& what)
{
    // A redraw that fails fails again on the next one: one box says it.
    if (told_.contains(what))
        return;
    told_.insert(what);
    QTimer::singleShot(0, this, [what] {
        MsgBox(EscapedErrorText(what), vbOKOnly | vbExclamation, EscapedErrorTitle());
        SourceFileWatch::Default().Check();
    });
}
