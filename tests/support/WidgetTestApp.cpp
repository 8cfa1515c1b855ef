// The application object for test binaries that show widgets: the offscreen
// platform, quiet about what it cannot do, with a private runtime folder for the
// main window's instance lock and the dummy sound driver unless one is chosen.

#include <QApplication>
#include <QDir>
#include <QFile>

#include <memory>

namespace {
QtMessageHandler g_defaultHandler = nullptr;

// The offscreen platform reports every mouse grab and raise it cannot do.
void QuietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.startsWith(QLatin1String("This plugin does not support")))
        return;
    g_defaultHandler(type, context, text);
}
} // namespace

// Weak, so a binary that tests the program's own application object makes that.
__attribute__((weak)) std::unique_ptr<QApplication> SvTestNewWidgetApp(int& argc, char** argv)
{
    return std::make_unique<QApplication>(argc, argv);
}

int SvTestMakeApp(int& argc, char** argv, std::unique_ptr<QCoreApplication>& app)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    g_defaultHandler = qInstallMessageHandler(QuietOffscreen);
    const QString runtime = QDir::tempPath() + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    app = SvTestNewWidgetApp(argc, argv);
    return 0;
}
