#include "audio_io/DsPlayClass.h"

#include "audio_io/PlayControlState.h"
#include "audio_io/PlayViews.h"

#include "platform/Dialogs.h"
#include "platform/HeldFolder.h"
#include "platform/ServerHandshake.h"
#include "platform/System.h"
#include "storage/BlockListDesc.h"
#include "storage/STD1.h"
#include "storage/SourceFileWatch.h"

#include <QHash>
#include <QRandomGenerator>

std::unique_ptr<DsPlayClass> DsPlay;

namespace {

const char* const ServerExecutable = "sonvera-wave-editor-server";

bool readsSourceInPlace(const BlockCarrBuffClass* list)
{
    if (!list)
        return false;
    const WaveBlockMod& store = list->Store();
    for (int32_t block : list->BuffBlocksGet()) {
        if (store.Block(block).Type == BlkOrg)
            return true;
    }
    return false;
}

// The source files the lists read in place. Two entries of one name with different
// identities (the file was replaced between two opens) cannot both be read by name:
// that name gets an identity no file has, and the server refuses it.
std::vector<PlaySourceFile> SourcesOf(const BlockCarrBuffClass& listL, const BlockCarrBuffClass* listR)
{
    std::vector<PlaySourceFile> sources;
    QHash<QString, size_t> at;
    for (const BlockCarrBuffClass* list : {&listL, listR}) {
        if (!list)
            continue;
        const WaveBlockMod& store = list->Store();
        for (const int32_t block : list->BuffBlocksGet()) {
            if (store.Block(block).Type != BlkOrg)
                continue;
            const OrgFileRecord& o = store.OrgFile(store.Block(block).FileNo);
            const auto it = at.constFind(o.Name);
            if (it == at.constEnd()) {
                at.insert(o.Name, sources.size());
                sources.push_back({o.Name, o.Identity});
            } else if (!sources[*it].identity.Unchanged(o.Identity)) {
                sources[*it].identity = sys::FileIdentity();
            }
        }
    }
    return sources;
}

} // namespace

DsPlayClass::DsPlayClass(DsPlayOptions options)
    : options_(std::move(options))
{
    StartServer();
}

DsPlayClass::DsPlayClass(DsPlayOptions options, StartLater)
    : options_(std::move(options))
{
    LaunchServer();
}

DsPlayClass::~DsPlayClass() { Dll.reset(); }

void DsPlayClass::StartServer()
{
    LaunchServer();
    FinishStart();
}

void DsPlayClass::LaunchServer()
{
    Dll.reset();
    launched_.reset();
    launchFailure_ = nullptr;
    configAccepted_ = false;

    try {
        PlayDllProxy::Launch launch;
        launch.program = options_.serverProgram.isEmpty()
            ? sys::ProgramDir() + QLatin1Char('/') + QLatin1String(ServerExecutable)
            : options_.serverProgram;
        launch.workDir = options_.workDir.isEmpty() ? AppTmpDir : options_.workDir;
        if (launch.workDir.isEmpty())
            throw ServerGoneError("Playback server needs the work folder");
        const int32_t handshake = int32_t(QRandomGenerator::system()->generate());
        // The server reads block files only in the folder of this device and inode.
        const sys::HeldFolder* held = sys::HeldFolderAt(launch.workDir);
        if (!held)
            throw ServerGoneError(("Playback server needs the work folder held open: " + launch.workDir).toStdString());
        launch.handshakeLine = sys::ServerHandshakeLine(handshake, held->Identity());
        launch.callTimeoutMs = options_.callTimeoutMs;
        launch.startTimeoutMs = options_.startTimeoutMs;
        handshake_ = handshake;
        workDir_ = launch.workDir;
        launched_ = std::make_unique<PlayDllProxy>(launch, PlayDllProxy::LaunchOnly{});
    } catch (...) {
        // Thrown by FinishStart, where a start in one step throws it.
        launched_.reset();
        launchFailure_ = std::current_exception();
    }
}

void DsPlayClass::FinishStart()
{
    if (launchFailure_) {
        const std::exception_ptr failure = launchFailure_;
        launchFailure_ = nullptr;
        std::rethrow_exception(failure);
    }
    if (!launched_)
        throw ServerGoneError("Playback server was not launched");
    std::unique_ptr<PlayDllProxy> dll = std::move(launched_);
    dll->Connect();
    const int32_t handshake = handshake_;
    connect(dll.get(), &PlayDllProxy::MsgBoxOb, this, &DsPlayClass::MsgBoxOb);
    connect(dll.get(), &PlayDllProxy::ServerLost, this, [this](const QString& reason) {
        SoundDriverState = 0;
        emit ServerStopped(reason);
    });

    dll->SetMemorySizeToUse(options_.memorySizeToUse < 0 ? WaveBlockMod::Default().MemorySizeToUse()
                                                          : options_.memorySizeToUse);
    configAccepted_ = dll->SetConfig(options_.configValueForTest.value_or(handshake));
    dll->SetAppTmpDir(workDir_);
    dll->SetLoopPlayON(LoopOn);
    if (configAccepted_)
        Dll = std::move(dll);
}

PlayDllProxy& DsPlayClass::Server()
{
    if (!Dll)
        throw ServerError("Playback server is not available");
    return *Dll;
}

void DsPlayClass::ReleasePlayingFiles(bool onlyOriginal)
{
    if (onlyOriginal) {
        const bool inPlace = readsSourceInPlace(PlayBuffL.get()) || (PlayChannels == 2 && readsSourceInPlace(PlayBuffR.get()));
        if (!inPlace)
            return;
    }
    PlayDllProxy& dll = Server();
    try {
        dll.ReleaseFiles();
    } catch (const ServerGoneError&) {
        // A server that is not running holds no file open.
    }
    DisablePauseButton();
}

bool DsPlayClass::HandOver(int32_t bits, int32_t channels, int32_t rate, int32_t waveNos,
                           std::unique_ptr<BlockCarrBuffClass> listL, std::unique_ptr<BlockCarrBuffClass> listR)
{
    if (!listL || (channels == 2 && !listR))
        throw std::invalid_argument("HandOver needs a list for each channel");
    SourceFileWatch::Default().Check();
    if (!SendLists(bits, channels, rate, waveNos, *listL, listR.get()))
        return false;

    // The server now reads the new lists' files; only now may the old lists go.
    PlayBuffL = std::move(listL);
    PlayBuffR = channels == 2 ? std::move(listR) : nullptr;
    PlayChannels = channels;
    return true;
}

bool DsPlayClass::SendLists(int32_t bits, int32_t channels, int32_t rate, int32_t waveNos,
                            const BlockCarrBuffClass& listL, const BlockCarrBuffClass* listR)
{
    if (channels != 2)
        listR = nullptr;
    const std::vector<int32_t> descL = BlockListEncode(listL.Store(), listL.BuffBlocksGet());
    if (descL.empty())
        return false;
    std::vector<int32_t> descR{0};
    if (listR) {
        descR = BlockListEncode(listR->Store(), listR->BuffBlocksGet());
        if (descR.empty())
            return false;
    }
    Server().WriteWaveMemo(bits, channels, rate, waveNos, descL, descR, SourcesOf(listL, listR));
    return true;
}

void DsPlayClass::MsgBoxOb(const QString& Msg, const QString& Ttl)
{
    if (Msg == QLatin1String("S2"))
        ShowPlayStatus(Ttl);
    else
        MsgBox(Msg, vbOKOnly, Ttl);
}
