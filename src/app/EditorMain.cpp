#include "platform/WidgetDialogs.h"
#include "shell/MotherFrm.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("SonveraWaveEditor"));
    InstallWidgetDialogs();

    MotherFrm window;
    window.Load();
    window.show();
    return app.exec();
}
