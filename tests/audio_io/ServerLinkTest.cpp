// Starting the server: programs that are not a working playback server are
// refused at creation, and none is left running.

#include "ServerFixture.h"
#include "../support/LongPaths.h"

#include "audio_io/SoundDriverSwitch.h"

namespace {

struct StartCase {
    const char* program;
    const char* reason;
};

class ServerStartTest : public ClientFixture {};

TEST_F(ServerStartTest, ProgramsThatGiveNoAddressAreRefused)
{
    // The socket folder made for each of them goes again.
    QTemporaryDir runtime;
    EnvOverride runtimeDir("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString missing = work.filePath(QStringLiteral("no-such-server"));
    const StartCase cases[] = {
        {"relative/sonvera-wave-editor-server", "Playback server path is not absolute"},
        {"/bin/true", "Playback server ended before giving its address"},
        {"/bin/echo", "Playback server gave no address"}, // prints its arguments
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.program);
        DsPlayOptions options = Options();
        options.serverProgram = QString::fromLatin1(c.program);
        try {
            DsPlayClass ds(options);
            ADD_FAILURE() << "started";
        } catch (const ServerGoneError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QString::fromLatin1(c.reason))) << e.what();
        }
        EXPECT_TRUE(RunningChildren().empty());
        EXPECT_TRUE(QDir(runtime.path()).isEmpty());
    }

    DsPlayOptions options = Options();
    options.serverProgram = missing;
    try {
        DsPlayClass ds(options);
        ADD_FAILURE() << "started";
    } catch (const ServerGoneError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Playback server could not be started")))
            << e.what();
    }
}

// Started in two steps, the same programs are refused with the same reasons, only
// when the start is finished, and none is left running nor its socket folder.
TEST_F(ServerStartTest, StartInTwoStepsRefusesAtTheFinish)
{
    QTemporaryDir runtime;
    EnvOverride runtimeDir("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const StartCase cases[] = {
        {"relative/sonvera-wave-editor-server", "Playback server path is not absolute"},
        {"/bin/true", "Playback server ended before giving its address"},
        {"/bin/echo", "Playback server gave no address"},
        {"/no/such/sonvera-wave-editor-server", "Playback server could not be started"},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.program);
        DsPlayOptions options = Options();
        options.serverProgram = QString::fromLatin1(c.program);
        std::unique_ptr<DsPlayClass> ds;
        ASSERT_NO_THROW(ds = std::make_unique<DsPlayClass>(options, DsPlayClass::StartLater{}));
        try {
            ds->FinishStart();
            ADD_FAILURE() << "started";
        } catch (const ServerGoneError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QString::fromLatin1(c.reason))) << e.what();
        }
        EXPECT_FALSE(ds->Dll);
        EXPECT_FALSE(ds->ConfigAccepted());
        ds.reset();
        EXPECT_TRUE(RunningChildren().empty());
        EXPECT_TRUE(QDir(runtime.path()).isEmpty());
    }
}

TEST_F(ServerStartTest, NoWorkFolderNoServer)
{
    AppTmpDir.clear();
    EXPECT_THROW(DsPlayClass ds(Options()), ServerGoneError);
    EXPECT_TRUE(RunningChildren().empty());
}

// The server's socket is made in a short private folder of the link's own, never
// in the work folder, which may be too long for a socket path; that folder goes
// as soon as the editor is connected.
class ListenFolderTest : public ServerFixture {};

QStringList CommandLineOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (const QByteArray& a : f.readAll().split('\0'))
        out << QFile::decodeName(a);
    return out;
}

TEST_F(ListenFolderTest, ShortPrivateFolderWhateverTheWorkFolder)
{
    const QString longWork = LongFolder(work.path(), 150);
    ASSERT_EQ(QFile::encodeName(longWork).size(), 150);
    const auto heldLong = sys::FolderHold(longWork, nullptr, nullptr);
    ASSERT_TRUE(heldLong);
    // The server reads block files in the folder it is given only.
    store.SetWorkDir(longWork);
    QTemporaryDir runtime(QStringLiteral("/tmp/svtest-XXXXXX"));
    const struct {
        const char* what;
        std::optional<QByteArray> runtimeDir;
        QString root;
    } cases[] = {
        {"under the runtime folder", QFile::encodeName(runtime.path()), runtime.path()},
        {"under /tmp without one", std::nullopt, QStringLiteral("/tmp")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EnvOverride runtimeDir("XDG_RUNTIME_DIR", c.runtimeDir);
        DsPlayOptions options = Options();
        options.workDir = longWork;
        DsPlayClass& ds = StartDsPlay(options);
        ASSERT_TRUE(ds.Dll);
        EXPECT_TRUE(ds.Dll->IsRunning());
        EXPECT_EQ(QFileInfo(ds.Dll->ServerLogPath()).path(), longWork) << "the log stays in the work folder";

        const QStringList args = CommandLineOf(ds.Dll->ServerProcessId());
        ASSERT_GE(args.size(), 3);
        EXPECT_EQ(args[1], QStringLiteral("--listen"));
        const QString listen = args[2];
        EXPECT_EQ(QFileInfo(listen).path(), c.root);
        EXPECT_TRUE(QFileInfo(listen).fileName().startsWith(QStringLiteral("svl-")));
        EXPECT_FALSE(QFileInfo::exists(listen)) << "the socket folder outlives the connection";

        SoundDriverSwitch(-1);
        EXPECT_TRUE(DriverOn());
        EXPECT_TRUE(ds.HandOver(16, 1, 8000, 8000, TempFileList(8000), nullptr));
        ds.Dll->PlayAgain();
        EXPECT_EQ(ds.Dll->PlayRunningDx7State(), 1);
        ds.Dll->StopPlay();
        SoundDriverSwitch(0);
        DsPlay.reset();
        EXPECT_TRUE(QDir(runtime.path()).isEmpty());
    }
}

} // namespace
