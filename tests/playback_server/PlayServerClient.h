#pragma once
// Starts the real playback server and drives it through its D-Bus interface as
// the editor would: one peer connection, method calls, and the MsgBoxOb signals
// collected in order. Used by the tests and the benchmark.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

inline const QString PlayDllPath = QStringLiteral("/PlayDllClass");
inline const QString PlayDllInterface = QStringLiteral("org.sonvera.WaveEditor.PlayDll");

class PlayServerClient : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString listenDir;                    // mode 0700
        QByteArray handshakeLine;             // written with a line feed
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        bool connect = true;                  // connect as the peer after the address
        QString errorFile;                    // the server's standard error; empty: the test's own
    };

    ~PlayServerClient() override;

    // The server executable beside the running program.
    static QString ServerProgram();

    // Starts the server and reads its address (and connects). False with the
    // reason when a step fails.
    bool Start(const Options& options, QString* why);
    // Connects (another) peer to an address; false when that fails at once.
    bool ConnectTo(const QString& address, QString* why);
    void Disconnect();

    QString Address() const { return address_; }
    QProcess& Process() { return *process_; }
    QDBusConnection Connection() const { return QDBusConnection(name_); }

    // Calls a member and delivers the signals that came before its reply.
    QDBusMessage Call(const QString& method, const QList<QVariant>& args = {}, int timeoutMs = 20000);

    // Every MsgBoxOb so far, as (Msg, Ttl).
    const QList<QPair<QString, QString>>& Messages() const { return messages_; }
    // The Ttl of each "S2" status from index from on.
    QStringList StatusesFrom(int from) const;
    int Mark() const { return int(messages_.size()); }
    // Processes events until a status text equal to text comes at or after index
    // from; false after timeoutMs (a guard against a hang, not a measure).
    bool WaitForStatus(const QString& text, int from, int timeoutMs = 30000);
    // The same for a message box titled ttl; its text, or no value after timeoutMs.
    std::optional<QString> WaitForMessage(const QString& ttl, int from, int timeoutMs = 30000);
    bool WaitForExit(int timeoutMs);

private slots:
    void onMsgBoxOb(const QString& Msg, const QString& Ttl);

private:
    std::unique_ptr<QProcess> process_;
    QString address_;
    QString name_;
    bool connected_ = false;
    QList<QPair<QString, QString>> messages_;
};
