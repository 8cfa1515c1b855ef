/*
 * Installs a Qt message handler that queues ordinary messages and turns a fatal one into a single
 * line and an exit. The constructor fills the globals before installing the handler, since a
 * message may arrive at once. Done, which the destructor also runs, puts the previous handler
 * back, detaches the queue under the mutex and prints it in the order received. This state is
 * global because Qt takes a plain function as handler.
 */
#include "platform/DisplayOpenGuard.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <mutex>

#include <unistd.h>

namespace {

struct Kept {
    QtMsgType type;
    QByteArray category;
    QString text;
};

const char* g_program = "";
QtMessageHandler g_previous = nullptr;
// Qt's own threads may log while the application object is made.
std::mutex g_keptMutex;
QList<Kept>* g_kept = nullptr;

QByteArray DisplayLine()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const QByteArray display = qgetenv("DISPLAY");
    // An unset QT_QPA_PLATFORM counts as xcb: "wayland" is named in the line, "xcb" goes on to
    // DISPLAY.
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return "cannot open the display of the platform " + platform;
    if (display.isEmpty())
        return "no display: DISPLAY is not set";
    return "cannot open the display " + display;
}

void Keep(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s: %s\n", g_program, DisplayLine().constData());
        std::fflush(nullptr);
        // Nothing has been made yet that needs an end.
        ::_exit(1);
    }
    const std::lock_guard<std::mutex> lock(g_keptMutex);
    // A thread already in here when Done detaches the queue finds null and prints directly.
    if (g_kept)
        g_kept->append({type, QByteArray(context.category ? context.category : ""), text});
    else
        qt_message_output(type, context, text);
}

} // namespace

DisplayOpenGuard::DisplayOpenGuard(const char* program)
{
    g_program = program;
    g_kept = new QList<Kept>;
    g_previous = qInstallMessageHandler(Keep);
}

DisplayOpenGuard::~DisplayOpenGuard() { Done(); }

void DisplayOpenGuard::Done()
{
    if (!held_)
        return;
    held_ = false;
    qInstallMessageHandler(g_previous);
    QList<Kept>* kept = nullptr;
    {
        const std::lock_guard<std::mutex> lock(g_keptMutex);
        kept = g_kept;
        g_kept = nullptr;
    }
    for (const Kept& k : *kept)
        qt_message_output(k.type, QMessageLogContext(nullptr, 0, nullptr, k.category.constData()), k.text);
    delete kept;
}
