#include "platform/Dialogs.h"
#include "platform/WidgetDialogs.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("SonveraWaveEditor"));
    InstallWidgetDialogs();

    QMainWindow window;
    window.setObjectName(QStringLiteral("MotherFrm"));
    window.setWindowTitle(QString::fromLatin1(ProgramTitle));
    window.resize(933, 496);
    window.show();
    return app.exec();
}
