// The playback server: sonvera-wave-editor-server --listen DIR
// Reads the handshake value, with the device and inode of the editor's work folder,
// as one decimal line on standard input, prints its
// D-Bus address as one line on standard output and serves PlayDllClass to the
// one editor that connects.

#include "platform/Dialogs.h"
#include "platform/PlatformServices.h"
#include "platform/ServerLinkHost.h"
#include "playback_server/PlayDllClass.h"
#include "playback_server/PlayDllService.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

constexpr int WaitMs = 10000;
// Release replies first; the process ends once the reply is on its way.
constexpr int ReleaseExitMs = 300;

// Message boxes of the block store go to the editor as the server's own.
class ForwardToPeer : public DialogResponder {
public:
    explicit ForwardToPeer(PlayDllClass& play)
        : play_(play)
    {
    }
    int msgBox(const QString& text, int style, const QString& title) override
    {
        play_.RaiseMsg(text, title);
        return MsgBoxDefaultAnswer(style);
    }
    std::optional<QString> inputBox(const QString&, const QString&, const QString&) override { return std::nullopt; }

private:
    PlayDllClass& play_;
};

int Fail(const QString& why, int code)
{
    std::fprintf(stderr, "sonvera-wave-editor-server: %s\n", qUtf8Printable(why));
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 || args[1] != QLatin1String("--listen"))
        return Fail(QStringLiteral("usage: sonvera-wave-editor-server --listen DIR"), 2);
    const QString dir = args[2];

    ServerLinkHost host;
    QString why;
    if (!host.WatchParentAndSignals(&why))
        return Fail(why, 1);
    if (!ServerLinkHost::CheckListenDir(dir, &why))
        return Fail(why, 2);
    const std::optional<sys::ServerHandshake> handshake = ServerLinkHost::ReadHandshake(0, WaitMs, &why);
    if (!handshake)
        return Fail(why, 2);

    PlayDllClass play(handshake->value, handshake->workFolder);
    ForwardToPeer responder(play);
    platform::Services().dialogs = &responder;
    PlayDllService service(play, [&host] { host.QuitAfter(ReleaseExitMs, 0); });
    host.SetObject(QStringLiteral("/PlayDllClass"), &service);
    if (!host.Listen(dir, WaitMs, &why))
        return Fail(why, 1);

    const QByteArray line = host.Address().toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);

    const int code = app.exec();
    play.Release();
    platform::Services().dialogs = nullptr;
    return code;
}
