#pragma once
// A fixture that runs the editor's server client against the real playback
// server of the build (build/bin), with SDL's silent dummy sound driver, a fresh
// 0700 work folder shared by the server and a block store of its own, and the
// main window's views played by recorders.

#include "audio_io/AudioIoServices.h"
#include "audio_io/DsPlayClass.h"
#include "audio_io/PlayControlState.h"
#include "audio_io/PlayViews.h"
#include "platform/HeldFolder.h"
#include "platform/ServicesOverride.h"

#include "platform/System.h"
#include "storage/STD1.h"

#include "../support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

// Processes started by this test process that are still running (not zombies).
inline std::vector<qint64> RunningChildren()
{
    std::vector<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 2)
            continue;
        if (fields[1].toLongLong() == qint64(getpid()) && fields[0] != "Z" && fields[0] != "X")
            found.push_back(pid);
    }
    return found;
}

inline bool IsRunningChild(qint64 pid)
{
    const std::vector<qint64> children = RunningChildren();
    return pid > 0 && std::find(children.begin(), children.end(), pid) != children.end();
}

// What the main window does, recorded.
struct RecordingViews : PlayStatusView, PlayButtonsView, ActiveWindowSource {
    QStringList statuses;
    int pauseDisabled = 0;
    int32_t windowId = 4242;

    RecordingViews()
    {
        services->playStatus = this;
        services->playButtons = this;
        services->activeWindow = this;
    }
    void SetPlayStatus(const QString& text) override { statuses.append(text); }
    void DisablePauseButton() override { ++pauseDisabled; }
    int32_t ActiveDocumentWindowId() override { return windowId; }
    ServicesOverride<AudioIoServices> services{audio_io::Services()};
};

// Work folders, block store, views and play globals, set up and put back.
class ClientFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("SDL_AUDIODRIVER", "dummy");
        ASSERT_TRUE(work.isValid() && sources.isValid());
        savedAppTmpDir_ = AppTmpDir;
        AppTmpDir = work.path();
        store.SetWorkDir(work.path());
        store.SetMemorySizeToUse(int64_t(64) << 20);
        SoundDriverState = 0;
        PlayChannels = 0;
        LoopOn = false;
    }

    void TearDown() override
    {
        DsPlay.reset();
        PlayBuffL.reset();
        PlayBuffR.reset();
        PlayChannels = 0;
        SoundDriverState = 0;
        LoopOn = false;
        AppTmpDir = savedAppTmpDir_;
    }

    static DsPlayOptions Options()
    {
        DsPlayOptions o;
        o.memorySizeToUse = int64_t(64) << 20;
        return o;
    }

    DsPlayClass& StartDsPlay(DsPlayOptions options = Options())
    {
        DsPlay = std::make_unique<DsPlayClass>(options);
        return *DsPlay;
    }

    bool DriverOn() const { return SoundDriverState == 1 || SoundDriverState == 2; }

    // n samples of silence.
    std::unique_ptr<BlockCarrBuffClass> SilenceList(int32_t n)
    {
        auto list = std::make_unique<BlockCarrBuffClass>(store);
        list->ReDimSize(n);
        return list;
    }

    // One block of n samples in memory; inFile gives it its temporary-file copy.
    std::unique_ptr<BlockCarrBuffClass> TempFileList(int32_t n, bool inFile = true)
    {
        const int32_t b = store.BlockCreate(n, BlkMem);
        BlockRecord& r = store.BlockMutable(b);
        r.WavPos = 1;
        for (int32_t i = 0; i < n; ++i)
            r.Samples[size_t(i)] = int16_t((i % 200) * 100 - 10000);
        if (inFile)
            store.BlockWriteToFile(b);
        auto list = std::make_unique<BlockCarrBuffClass>(store);
        list->BuffBlocksPutFresh({b});
        return list;
    }

    // n samples read in place from a 16-bit mono source file outside the work folder.
    std::unique_ptr<BlockCarrBuffClass> SourceFileList(int32_t n)
    {
        const QString path = sources.filePath(QStringLiteral("source%1.raw").arg(++sourceCount_));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(qsizetype(n) * 2, '\x10'));
        f.close();
        const int32_t entry = store.OrgFileRegister(path, 1, 16);
        EXPECT_NE(entry, 0);
        const int32_t b = store.BlockCreate(n, BlkSilence);
        store.BlockPlaceInFile(b, BlkOrg, entry, 1);
        store.BlockMutable(b).WavPos = 1;
        auto list = std::make_unique<BlockCarrBuffClass>(store);
        list->BuffBlocksPutFresh({b});
        return list;
    }

    QTemporaryDir work;    // the editor's work folder, 0700
    // Held as the editor holds its own: the server reads only a held folder.
    std::unique_ptr<sys::HeldFolder> heldWork{sys::FolderHold(work.path(), nullptr, nullptr)};
    QTemporaryDir sources; // audio files read in place
    WaveBlockMod store;
    RecordingViews views;

private:
    QString savedAppTmpDir_;
    int sourceCount_ = 0;
};

// The same with the real server of the build, which must exist.
class ServerFixture : public ClientFixture {
protected:
    void SetUp() override
    {
        ClientFixture::SetUp();
        ASSERT_TRUE(QFileInfo::exists(sys::ProgramDir() + QStringLiteral("/sonvera-wave-editor-server")))
            << "the playback server is not built in " << sys::ProgramDir().toStdString();
    }
};
