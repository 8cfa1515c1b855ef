/*
 * Exposes the playback object to D-Bus callers by forwarding each slot to target_ inside guarded.
 * Arguments are converted where the types differ, and results go back as they are. guarded turns
 * an exception from the target into an error reply, so it does not reach Qt's dispatcher. Texts
 * travel the other way, from the target's MsgBoxOb signal to the one here.
 */
#include "playback_server/PlayDllService.h"

#include "playback_server/PlayDllClass.h"

#include <QDBusError>

#include <exception>
#include <type_traits>
#include <vector>

namespace {
std::vector<int32_t> Words(const QList<int>& list) { return std::vector<int32_t>(list.begin(), list.end()); }
} // namespace

PlayDllService::PlayDllService(PlayDllClass& target, std::function<void()> released, QObject* parent)
    : QObject(parent)
    , target_(target)
    , released_(std::move(released))
{
    connect(&target_, &PlayDllClass::MsgBoxOb, this, &PlayDllService::MsgBoxOb);
}

// After sendErrorReply Qt D-Bus ignores the slot's return value, so R{} only satisfies the return
// type. In a direct call, with no D-Bus message to answer, the failure shows only as that default:
// 0 for DxObj, false for SetConfig.
template <typename F>
auto PlayDllService::guarded(F&& f) -> decltype(f())
{
    using R = decltype(f());
    try {
        return f();
    } catch (const std::exception& e) {
        const QString text = QString::fromStdString(e.what());
        if (calledFromDBus())
            sendErrorReply(QDBusError::Failed, text);
    } catch (...) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::Failed, QStringLiteral("Unknown failure"));
    }
    if constexpr (!std::is_void_v<R>)
        return R{};
}

int PlayDllService::DxObj(int MFrmHwnd)
{
    return guarded([&] { return target_.DxObj(MFrmHwnd); });
}
int PlayDllService::PlayCurrentPosition()
{
    return guarded([&] { return target_.PlayCurrentPosition(); });
}
void PlayDllService::PlayAgain()
{
    guarded([&] { target_.PlayAgain(); });
}
void PlayDllService::PlayAgainRev()
{
    guarded([&] { target_.PlayAgainRev(); });
}
// The fallback player sets this to 0 when stopped, 1 when playing, 2 when playing in a loop and 3
// when paused.
int PlayDllService::PlayRunningDx7State()
{
    return guarded([&] { return target_.PlayRunningDx7State(); });
}
void PlayDllService::PlayUTurn()
{
    guarded([&] { target_.PlayUTurn(); });
}
bool PlayDllService::SetConfig(int NewConfig)
{
    return guarded([&] { return target_.SetConfig(NewConfig); });
}
void PlayDllService::StopPlay()
{
    guarded([&] { target_.StopPlay(); });
}
void PlayDllService::PlayContinue()
{
    guarded([&] { target_.PlayContinue(); });
}
void PlayDllService::UpdatePlayPosition()
{
    guarded([&] { target_.UpdatePlayPosition(); });
}
void PlayDllService::PlayPause()
{
    guarded([&] { target_.PlayPause(); });
}
void PlayDllService::WriteWaveMemo(int FmtBits, int FmtChannal, int FmtFriq, int WaveNos, const QList<int>& BlkInLstL,
                                   const QList<int>& BlkInLstR, const QStringList& OrgFileNames,
                                   const QList<qlonglong>& OrgFileIds)
{
    // The lists are copied inside the lambda, so a failed allocation also becomes an error reply.
    guarded([&] {
        target_.WriteWaveMemo(FmtBits, FmtChannal, FmtFriq, WaveNos, Words(BlkInLstL), Words(BlkInLstR), OrgFileNames,
                              std::vector<int64_t>(OrgFileIds.begin(), OrgFileIds.end()));
    });
}
void PlayDllService::SetMemorySizeToUse(int MemorySizeToUse)
{
    guarded([&] { target_.SetMemorySizeToUse(MemorySizeToUse); });
}
// Only a flag changes: the fallback player looks at it on a start and when the wave has ended, so
// switching it off lets the current pass finish.
void PlayDllService::SetLoopPlayON(bool LoopPlayON)
{
    guarded([&] { target_.SetLoopPlayON(LoopPlayON); });
}
void PlayDllService::SetPlayTempoFor(double PlayTempoFor)
{
    guarded([&] { target_.SetPlayTempoFor(PlayTempoFor); });
}
void PlayDllService::SetPlayTempoRev(double PlayTempoRev)
{
    guarded([&] { target_.SetPlayTempoRev(PlayTempoRev); });
}
void PlayDllService::SetAppTmpDir(const QString& AppTmpDir)
{
    guarded([&] { target_.SetAppTmpDir(AppTmpDir); });
}
void PlayDllService::ReleaseFiles()
{
    guarded([&] { target_.ReleaseFiles(); });
}
void PlayDllService::PlayAtPos(int Pos)
{
    guarded([&] { target_.PlayAtPos(Pos); });
}
void PlayDllService::PlayAtPosRev(int Pos)
{
    guarded([&] { target_.PlayAtPosRev(Pos); });
}
void PlayDllService::Release()
{
    guarded([&] { target_.Release(); });
    // Stands outside guarded, so it also runs when Release failed. An empty std::function would
    // throw when called, hence the test.
    if (released_)
        released_();
}
