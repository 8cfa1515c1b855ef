// Starting the server: programs that are not a working playback server are
// refused at creation, and none is left running.

#include "ServerFixture.h"

namespace {

struct StartCase {
    const char* program;
    const char* reason;
};

class ServerStartTest : public ClientFixture {};

TEST_F(ServerStartTest, ProgramsThatGiveNoAddressAreRefused)
{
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

TEST_F(ServerStartTest, NoWorkFolderNoServer)
{
    AppTmpDir.clear();
    EXPECT_THROW(DsPlayClass ds(Options()), ServerGoneError);
    EXPECT_TRUE(RunningChildren().empty());
}

} // namespace
