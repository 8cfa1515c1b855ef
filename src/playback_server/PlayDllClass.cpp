/*
 * Takes a wave over from the peer, owns the state and timers the players share, and passes play
 * commands to the one player in use. DxObj picks that player and records it in driverKind_, which
 * OnPlayer reads to route a call. WriteWaveMemo must follow, since it fills the block lists and
 * has the player create its sound buffer; the start commands then set direction and position in
 * the state before they call the player. ReleaseFiles takes the wave away again, and Release the
 * player as well.
 */
#include "playback_server/PlayDllClass.h"

#include <QHash>

#include <optional>
#include <type_traits>

#include "playback_server/HandOverCheck.h"
#include "playback_server/PlayApiClass.h"
#include "playback_server/StreamDx7Class.h"

namespace {
constexpr int32_t RateLowest = 1000;
constexpr int32_t RateHighest = 200000;
} // namespace

PlayDllClass::PlayDllClass(int32_t handshake, std::optional<sys::FolderIdentity> workFolder, QObject* parent)
    : QObject(parent)
    , expectedWorkFolder_(workFolder)
    , handshake_(handshake)
{
}

PlayDllClass::~PlayDllClass()
{
    if (!released_)
        Release();
}

// driverKind_ is left as it is, so the caller must set it to match. The pointers are cleared
// because this can run twice in a row, as in Release, and deleting null does nothing.
void PlayDllClass::DropPlayers()
{
    delete StrmDx7Cls;
    StrmDx7Cls = nullptr;
    delete PlayApiCls;
    PlayApiCls = nullptr;
}

// Any former player goes first, since both kinds use the same timers and state. The result is 1
// for the stream player, 2 for the fallback and -1 after an exception; an argument of 0 or less
// switches the driver off and comes back unchanged.
int32_t PlayDllClass::DxObj(int32_t MFrmHwnd)
{
    try {
        DropPlayers();
        driverKind_ = 0;
        s_.PlayRunState = 0;
        if (MFrmHwnd > 0) {
            StrmDx7Cls = new StreamDx7Class(s_, timers_, this);
            connect(StrmDx7Cls, &StreamDx7Class::MsgBoxOb, this, &PlayDllClass::MsgBoxOb);
            if (StrmDx7Cls->PutONDx7Ds(MFrmHwnd)) {
                driverKind_ = 1;
                MFrmHwnd = 1;
            } else {
                DropPlayers();
                // The device itself is opened only when a wave is handed over.
                PlayApiCls = new PlayApiClass(s_, timers_, this);
                connect(PlayApiCls, &PlayApiClass::MsgBoxOb, this, &PlayDllClass::MsgBoxOb);
                driverKind_ = 2;
                MFrmHwnd = 2;
            }
        }
    } catch (const std::exception&) {
        driverKind_ = 0;
        MFrmHwnd = -1;
        DropPlayers();
    }
    return MFrmHwnd;
}

// Acceptance is kept: once the right value has come, a later wrong one still returns true. Until
// then WriteWaveMemo stores the wave but creates no sound buffer.
bool PlayDllClass::SetConfig(int32_t NewConfig)
{
    if (NewConfig == handshake_)
        s_.ConfigAccepted = true;
    return s_.ConfigAccepted;
}

void PlayDllClass::SetMemorySizeToUse(int32_t bytes)
{
    if (bytes < 0)
        throw PlayError(QStringLiteral("The memory budget %1 is negative").arg(bytes));
    s_.MemorySizeToUse = bytes;
    s_.Store.SetMemorySizeToUse(bytes);
}

void PlayDllClass::SetAppTmpDir(const QString& dir)
{
    if (!dir.isEmpty() && !dir.startsWith(QLatin1Char('/')))
        throw PlayError(QStringLiteral("The block-file folder \"%1\" is not an absolute path").arg(dir));
    std::unique_ptr<sys::HeldFolder> held;
    if (!dir.isEmpty()) {
        // By its path alone the folder could be one another user put there.
        QString why = QStringLiteral("its device and inode were not given at the start");
        if (expectedWorkFolder_)
            held = sys::FolderHold(dir, &*expectedWorkFolder_, &why);
        if (!held)
            throw PlayError(QStringLiteral("The block-file folder is not the editor's work folder: %1").arg(why));
    }
    // The refusals above throw before this point, so the folder held so far stays in use. An empty
    // dir arrives here with nothing held and clears the folder in the state and the store.
    workFolder_ = std::move(held);
    s_.AppTmpDir = workFolder_ ? workFolder_->Path() : QString();
    s_.Store.SetWorkDir(s_.AppTmpDir);
}

// The generic lambda is compiled for both player classes and must give the same type for each. An
// empty optional means the driver is off, which differs from a player's false: PlayAgain adds no
// failure text for the first, while PlayAt and PlayUTurn use value_or(false) to treat both as
// failed.
template <class F>
auto PlayDllClass::OnPlayer(F&& call)
{
    using R = decltype(call(*StrmDx7Cls));
    if constexpr (std::is_void_v<R>) {
        if (driverKind_ == 0) {
            Status(QStringLiteral("Driver is Off"));
            return;
        }
        if (driverKind_ == 1)
            call(*StrmDx7Cls);
        else
            call(*PlayApiCls);
    } else {
        if (driverKind_ == 0) {
            Status(QStringLiteral("Driver is Off"));
            return std::optional<R>();
        }
        return std::optional<R>(driverKind_ == 1 ? call(*StrmDx7Cls) : call(*PlayApiCls));
    }
}

namespace {

constexpr size_t IdentityWords = 5; // device, inode, size, modification and change time

// The words lie flat, five to a file in the order of names: the second file has words 5 to 9, and
// three files need exactly 15. The count is checked first so that no index below can pass the end.
QHash<QString, sys::FileIdentity> SourceIdentities(const QStringList& names, const std::vector<int64_t>& words)
{
    if (words.size() != size_t(names.size()) * IdentityWords)
        throw PlayError(
            QStringLiteral("%1 identity words were given for %2 source files").arg(words.size()).arg(names.size()));
    QHash<QString, sys::FileIdentity> ids;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        if (!name.startsWith(QLatin1Char('/')))
            throw PlayError(QStringLiteral("The source file \"%1\" is not an absolute path").arg(name));
        if (ids.contains(name))
            throw PlayError(QStringLiteral("The source file \"%1\" is named twice").arg(name));
        const int64_t* w = &words[size_t(i) * IdentityWords];
        sys::FileIdentity& id = ids[name];
        id.Dev = uint64_t(w[0]);
        id.Ino = uint64_t(w[1]);
        id.Size = w[2];
        id.MtimeNs = w[3];
        id.CtimeNs = w[4];
    }
    return ids;
}

} // namespace

// A zero length or unknown format is answered with texts only, while a bad length, rate, identity
// or block list throws. The old wave is given up at ReleaseFiles, after the checks, so until then
// its lists and WaveNos stand.
void PlayDllClass::WriteWaveMemo(int32_t FmtBits, int32_t FmtChannal, int32_t FmtFriq, int32_t WaveNos,
                                 const std::vector<int32_t>& BlkInLstL, const std::vector<int32_t>& BlkInLstR,
                                 const QStringList& OrgFileNames, const std::vector<int64_t>& OrgFileIds)
{
    Status(QStringLiteral("Writing to Play Buffer"));
    if (WaveNos == 0) {
        emit MsgBoxOb(QStringLiteral("Zero size wave found"), QStringLiteral("Play wave error"));
        Status(QStringLiteral("Sound Buffer Failed"));
        return;
    }
    if ((FmtChannal != 1 && FmtChannal != 2) || (FmtBits != 8 && FmtBits != 16)) {
        emit MsgBoxOb(QStringLiteral("Format not Known to write wave file"), QStringLiteral("Play wave error"));
        Status(QStringLiteral("Sound Buffer Failed"));
        return;
    }
    // The last frame + 1 must still be a 32-bit position.
    if (WaveNos < 0 || WaveNos == INT32_MAX)
        throw PlayError(QStringLiteral("The wave length %1 is out of range").arg(WaveNos));
    if (FmtFriq < RateLowest || FmtFriq > RateHighest)
        throw PlayError(QStringLiteral("The sampling rate %1 Hz is outside %2..%3 Hz")
                            .arg(FmtFriq)
                            .arg(RateLowest)
                            .arg(RateHighest));

    // HandOverDecode checks source files against these identities, so they must be in the store
    // before the first list is decoded.
    s_.Store.OrgFilesExpect(SourceIdentities(OrgFileNames, OrgFileIds));

    // Both lists are checked before anything changes; a mono hand-over ignores the second.
    const std::vector<int32_t> left = HandOverDecode(s_.Store, BlkInLstL, WaveNos, QStringLiteral("Left list"));
    std::vector<int32_t> right;
    if (FmtChannal == 2) {
        try {
            right = HandOverDecode(s_.Store, BlkInLstR, WaveNos, QStringLiteral("Right list"));
        } catch (...) {
            // The caller owns decoded blocks, so when the right list fails the left ones must be
            // released here or they would stay in the store.
            HandOverRelease(s_.Store, left);
            throw;
        }
    }

    s_.PlayDir = 1;
    s_.ChunkReadPos = 1;
    // Must come before the lines below: it sets WaveNos to 0 and replaces both list objects, which
    // would discard the new wave.
    ReleaseFiles();
    s_.WaveNos = WaveNos;
    s_.PlayListL->BuffBlocksPutFresh(left);
    s_.PlayListR->BuffBlocksPutFresh(right);
    s_.FmtBits = FmtBits;
    s_.FmtChannal = FmtChannal;
    s_.FmtFriq = FmtFriq;

    if (s_.ConfigAccepted) {
        const auto made = OnPlayer([](auto& p) { return p.CreateSoundBuffer(); });
        // No value means the driver is off; the wave is still kept and the hand-over ends in Done.
        if (made && !*made) {
            Status(QStringLiteral("Sound Buffer Failed"));
            return;
        }
    }
    s_.PlayListL->QuickBufferLength = s_.ChunkFrames;
    s_.PlayListR->QuickBufferLength = s_.ChunkFrames;
    Status(QStringLiteral("Done"));
}

void PlayDllClass::PlayAgain()
{
    if (s_.WaveNos < 1) {
        Status(QStringLiteral("Play Again - Failed"));
        emit MsgBoxOb(QStringLiteral("Not ready"), QStringLiteral("Do \"Play New\" first"));
        return;
    }
    s_.PlayDir = 1;
    s_.ChunkReadPos = 1;
    if (const auto ok = OnPlayer([](auto& p) { return p.PlayMe(); }); ok && !*ok) {
        Status(QStringLiteral("Play Failed"));
        TellSoundDeviceProblem();
    }
}

void PlayDllClass::PlayAgainRev()
{
    if (s_.WaveNos < 1) {
        Status(QStringLiteral("Play Again Rev. - Failed"));
        emit MsgBoxOb(QStringLiteral("Not ready"), QStringLiteral("Do \"Play New\" first"));
        return;
    }
    s_.PlayDir = -1;
    // The read position counts from the wave's end in reverse play, so 1 is the last frame.
    s_.ChunkReadPos = 1;
    if (const auto ok = OnPlayer([](auto& p) { return p.PlayMe(); }); ok && !*ok) {
        Status(QStringLiteral("Play Failed"));
        TellSoundDeviceProblem();
    }
}

void PlayDllClass::PlayAt(int32_t Pos, int32_t dir)
{
    s_.PlayDir = dir;
    s_.PlayPos = Pos;
    if (!OnPlayer([](auto& p) { return p.PlayAtCurrentPosition(); }).value_or(false)) {
        Status(QStringLiteral("Play at.. failed"));
        TellSoundDeviceProblem();
    }
}

void PlayDllClass::TellSoundDeviceProblem()
{
    if (driverKind_ == 0 || s_.SoundDeviceWhy.isEmpty())
        return;
    emit MsgBoxOb(s_.SoundDeviceWhy
                      + QStringLiteral("\n\nConnect a sound device, or close the program that holds it, then put the "
                                       "Sound driver Off and On in the Options window (Tools-Options menu). When "
                                       "SDL_AUDIODRIVER is set, it must name a sound driver this machine has."),
                  QStringLiteral("Play Failed"));
}

void PlayDllClass::PlayAtPos(int32_t Pos) { PlayAt(Pos, 1); }

void PlayDllClass::PlayAtPosRev(int32_t Pos) { PlayAt(Pos, -1); }

void PlayDllClass::PlayUTurn()
{
    if (!OnPlayer([](auto& p) { return p.UTurn(); }).value_or(false)) {
        Status(QStringLiteral("U-Turn Failed"));
        TellSoundDeviceProblem();
    }
}

void PlayDllClass::PlayPause()
{
    try {
        OnPlayer([](auto& p) { p.PlayPause(); });
    } catch (const std::exception&) {
        Status(QStringLiteral("Play Pause error"));
    }
}

void PlayDllClass::PlayContinue()
{
    if (s_.WaveNos < 1) {
        Status(QStringLiteral("Nothing to Continue"));
        return;
    }
    try {
        OnPlayer([](auto& p) { p.PlayContinue(); });
    } catch (const std::exception&) {
        Status(QStringLiteral("Play Continue error"));
    }
}

// The player is stopped before the read handles close, since a running one could still need them.
// With the driver off the handles are closed all the same.
void PlayDllClass::StopPlay()
{
    try {
        OnPlayer([](auto& p) { p.StopPlay(); });
        s_.CloseReadHandles();
    } catch (const std::exception&) {
        emit MsgBoxOb(QStringLiteral("Stop Play error"), QStringLiteral("Stop Play error"));
    }
}

// Play stops first because the player works from the lists replaced here. WaveNos 0 then makes
// PlayAgain, PlayAgainRev and PlayContinue refuse until a new hand-over.
void PlayDllClass::ReleaseFiles()
{
    StopPlay();
    s_.PlayListL = std::make_unique<BlockCarrBuffClass>(s_.Store);
    s_.PlayListR = std::make_unique<BlockCarrBuffClass>(s_.Store);
    s_.WaveNos = 0;
}

// The stream player is asked anew, while the fallback player's position is the one its last poll
// or UpdatePlayPosition call left.
int32_t PlayDllClass::PlayCurrentPosition()
{
    if (driverKind_ == 1)
        StrmDx7Cls->UpdatePlayPosition();
    return driverKind_ == 0 ? 0 : s_.PlayPos;
}

void PlayDllClass::UpdatePlayPosition()
{
    try {
        if (driverKind_ == 1)
            StrmDx7Cls->UpdatePlayPosition();
        else if (driverKind_ == 2)
            PlayApiCls->UpdatePlayPosition();
    } catch (const std::exception&) {
        s_.PlayPos = 0;
    }
}

// The player goes before the lists it reads. released_ is set last, so if a step throws, the
// destructor runs Release again.
void PlayDllClass::Release()
{
    DxObj(0);
    ReleaseFiles();
    DropPlayers();
    released_ = true;
}
