/*
 * Turns each typed call of the editor into one D-Bus method call on the server process and checks
 * the answer before handing it back. Starting takes two steps, launch and then Connect, and calls
 * work only after both. Calls go through call(), those with an integer result through intReply(),
 * while Release takes its own path because it also runs in the destructor. Signals travel the
 * other way, from link_ to this object's own signals.
 */
#include "audio_io/PlayDllProxy.h"

#include <QDBusMetaType>
#include <QMetaType>

#include <algorithm>
#include <limits>

namespace {

const QString ObjectPath = QStringLiteral("/PlayDllClass");
const QString Interface = QStringLiteral("org.sonvera.WaveEditor.PlayDll");

// QtDBus marshals the registered QList<int>, not a std::vector.
QList<int> toList(const std::vector<int32_t>& v) { return QList<int>(v.begin(), v.end()); }

[[noreturn]] void badReply(const char* method)
{
    throw ServerError(std::string("Playback server gave an unexpected answer to ") + method);
}

} // namespace

// The delegated constructor has finished when Connect runs, so if Connect throws, the destructor
// still runs and releases the launched server.
PlayDllProxy::PlayDllProxy(const Launch& launch)
    : PlayDllProxy(launch, LaunchOnly{})
{
    Connect();
}

PlayDllProxy::PlayDllProxy(const Launch& launch, LaunchOnly)
    : link_(ObjectPath, Interface)
{
    // QtDBus cannot marshal these list types until they are registered; WriteWaveMemo sends both.
    qDBusRegisterMetaType<QList<int>>();
    qDBusRegisterMetaType<QList<qlonglong>>();
    link_.SetCallTimeout(launch.callTimeoutMs);
    link_.Subscribe(QStringLiteral("MsgBoxOb"));
    connect(&link_, &ServerLink::SignalReceived, this, [this](const QString& name, const QList<QVariant>& args) {
        // The count is tested before the arguments are indexed; a signal of another name or shape
        // is dropped silently.
        if (name != QLatin1String("MsgBoxOb") || args.size() != 2 || args[0].metaType().id() != QMetaType::QString
            || args[1].metaType().id() != QMetaType::QString)
            return;
        emit MsgBoxOb(args[0].toString(), args[1].toString());
    });
    connect(&link_, &ServerLink::Lost, this, &PlayDllProxy::ServerLost);

    ServerLaunch how;
    how.program = launch.program;
    how.listenOption = QStringLiteral("--listen");
    how.logDir = launch.workDir;
    how.stdinLine = launch.handshakeLine;
    how.startTimeoutMs = launch.startTimeoutMs;
    link_.Launch(how);
}

void PlayDllProxy::Connect() { link_.Connect(); }

PlayDllProxy::~PlayDllProxy() { Release(); }

QList<QVariant> PlayDllProxy::call(const char* method, const QList<QVariant>& args)
{
    return link_.Call(QString::fromLatin1(method), args);
}

// Accepts exactly one 32-bit integer; an empty answer or another type becomes a ServerError
// instead of a silent 0.
int32_t PlayDllProxy::intReply(const char* method, const QList<QVariant>& args)
{
    const QList<QVariant> reply = call(method, args);
    if (reply.size() != 1 || reply[0].metaType().id() != QMetaType::Int)
        badReply(method);
    return reply[0].toInt();
}

int32_t PlayDllProxy::DxObj(int32_t mFrmHwnd)
{
    // What counts as a valid answer depends on the request: DxObj(0) may bring 0 or -1, so a 1
    // there is rejected, while a window id above 0 may bring only 1, 2 or -1.
    const int32_t result = intReply("DxObj", {QVariant(int(mFrmHwnd))});
    // The server answers its driver kind, an error, or the off value it was given.
    if (mFrmHwnd > 0 ? (result != 1 && result != 2 && result != -1) : (result != mFrmHwnd && result != -1))
        badReply("DxObj");
    return result;
}

int32_t PlayDllProxy::PlayCurrentPosition() { return intReply("PlayCurrentPosition"); }

void PlayDllProxy::PlayAgain() { call("PlayAgain"); }

void PlayDllProxy::PlayAgainRev() { call("PlayAgainRev"); }

int32_t PlayDllProxy::PlayRunningDx7State() { return intReply("PlayRunningDx7State"); }

void PlayDllProxy::PlayUTurn() { call("PlayUTurn"); }

bool PlayDllProxy::SetConfig(int32_t newConfig)
{
    const QList<QVariant> reply = call("SetConfig", {QVariant(int(newConfig))});
    if (reply.size() != 1 || reply[0].metaType().id() != QMetaType::Bool)
        badReply("SetConfig");
    return reply[0].toBool();
}

void PlayDllProxy::StopPlay() { call("StopPlay"); }

void PlayDllProxy::PlayContinue() { call("PlayContinue"); }

void PlayDllProxy::UpdatePlayPosition() { call("UpdatePlayPosition"); }

void PlayDllProxy::PlayPause() { call("PlayPause"); }

void PlayDllProxy::WriteWaveMemo(int32_t fmtBits, int32_t fmtChannal, int32_t fmtFriq, int32_t waveNos,
                                 const std::vector<int32_t>& blkInLstL, const std::vector<int32_t>& blkInLstR,
                                 const std::vector<PlaySourceFile>& sources)
{
    // The source files travel as two parallel lists, one name and five numbers per file in the
    // same order. Two files give 2 names and 10 numbers, the second file's starting at index 5.
    // The order of the five fields is part of the call's format.
    QStringList names;
    QList<qlonglong> ids;
    for (const PlaySourceFile& f : sources) {
        names << f.name;
        ids << qlonglong(f.identity.Dev) << qlonglong(f.identity.Ino) << qlonglong(f.identity.Size)
            << qlonglong(f.identity.MtimeNs) << qlonglong(f.identity.CtimeNs);
    }
    call("WriteWaveMemo",
         {QVariant(int(fmtBits)), QVariant(int(fmtChannal)), QVariant(int(fmtFriq)), QVariant(int(waveNos)),
          QVariant::fromValue(toList(blkInLstL)), QVariant::fromValue(toList(blkInLstR)), QVariant(names),
          QVariant::fromValue(ids)});
}

void PlayDllProxy::SetMemorySizeToUse(int64_t bytes)
{
    // The argument is a 32-bit integer, so a budget of 3221225472 bytes is sent as 2147483647 and
    // a negative one as 0.
    const int64_t limited = std::clamp<int64_t>(bytes, 0, std::numeric_limits<int32_t>::max());
    call("SetMemorySizeToUse", {QVariant(int(limited))});
}

void PlayDllProxy::SetLoopPlayON(bool on) { call("SetLoopPlayON", {QVariant(on)}); }

void PlayDllProxy::SetPlayTempoFor(double factor) { call("SetPlayTempoFor", {QVariant(factor)}); }

void PlayDllProxy::SetPlayTempoRev(double factor) { call("SetPlayTempoRev", {QVariant(factor)}); }

void PlayDllProxy::SetAppTmpDir(const QString& dir) { call("SetAppTmpDir", {QVariant(dir)}); }

void PlayDllProxy::ReleaseFiles() { call("ReleaseFiles"); }

void PlayDllProxy::PlayAtPos(int32_t pos) { call("PlayAtPos", {QVariant(int(pos))}); }

void PlayDllProxy::PlayAtPosRev(int32_t pos) { call("PlayAtPosRev", {QVariant(int(pos))}); }

// The destructor calls this, so nothing may be thrown from here: an exception leaving a destructor
// ends the program.
void PlayDllProxy::Release() { link_.CallFinal(QStringLiteral("Release")); }

bool PlayDllProxy::IsRunning() const { return link_.IsAlive(); }

qint64 PlayDllProxy::ServerProcessId() const { return link_.ProcessId(); }

QString PlayDllProxy::ServerLogPath() const { return link_.LogPath(); }
