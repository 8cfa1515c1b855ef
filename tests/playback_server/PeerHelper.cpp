// A stand-in process for the lifecycle tests, killed by them on purpose:
//   playback_peer_helper connect ADDRESS   connects as the server's peer and waits
//   playback_peer_helper spawn SERVER DIR HANDSHAKE
//                                          starts the server as its child and waits
// Each prints one line when ready ("connected", or the server's pid and address).

#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcess>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() == 3 && a[1] == QLatin1String("connect")) {
        const QDBusConnection c = QDBusConnection::connectToPeer(a[2], QStringLiteral("helper"));
        if (!c.isConnected())
            return 1;
        std::printf("connected\n");
    } else if (a.size() == 5 && a[1] == QLatin1String("spawn")) {
        auto* server = new QProcess(&app);
        server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server->start(a[2], {QStringLiteral("--listen"), a[3]});
        if (!server->waitForStarted())
            return 1;
        server->write(a[4].toUtf8() + '\n');
        while (!server->canReadLine())
            if (!server->waitForReadyRead(15000))
                return 1;
        const QByteArray address = server->readLine().trimmed();
        std::printf("%lld %s\n", server->processId(), address.constData());
    } else {
        std::fprintf(stderr, "usage: playback_peer_helper connect ADDRESS | spawn SERVER DIR HANDSHAKE\n");
        return 2;
    }
    std::fflush(stdout);
    return app.exec();
}
