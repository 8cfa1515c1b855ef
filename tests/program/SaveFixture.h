#pragma once
// The program's save commands against the real main window and document windows:
// a fixture with a folder of sox-made files, a scripted file dialog and the
// helpers that read samples back through sox.


#include "bookmarks/BokMrkSavFrm.h"
#include "bookmarks/BookmarksServices.h"
#include "document/Monks.h"
#include "document/SettingsGlobals.h"
#include "editing/SelConfFrm.h"
#include "editor_window/EditorWindowHost.h"
#include "editor_window/EditorWindowServices.h"
#include "editor_window/StatusPanel.h"
#include "editor_window/WaveEditor_Frm.h"
#include "formats/FormatsServices.h"
#include "formats/OpenSaveClass.h"
#include "platform/ServicesOverride.h"
#include "platform/System.h"
#include "program/CommonDialog.h"
#include "program/DisplayCommands.h"
#include "program/DocumentSlots.h"
#include "program/ProgramServices.h"
#include "program/RecentFiles.h"
#include "program/SaveCommands.h"
#include "program/StartUp.h"
#include "shell/MotherFrm.h"
#include "storage/BlockCarrBuffClass.h"
#include "storage/DiskSpace.h"
#include "storage/FileMemoClass.h"
#include "storage/STD1.h"
#include "storage/StorageServices.h"
#include "storage/WaveBlockMod.h"

#include "../support/DocumentGlobals.h"
#include "../support/ModalDialogs.h"
#include "../support/RawFiles.h"
#include "../support/ScriptedResponder.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Each test file has its own copy.
namespace {


using Samples = std::vector<int16_t>;
inline QString q(const char* s) { return QString::fromUtf8(s); }
const QString CR = q("\r\n");

// A different tone in each channel, so a swapped or lost channel shows.
inline bool SoxTone(const QString& path, int rate, int channels, int frames)
{
    return RunTool(q("sox"), {q("-D"), q("-R"), q("-r"), QString::number(rate), q("-c"), QString::number(channels),
                              q("-n"), q("-b"), q("16"), path, q("synth"), QString::number(frames) + q("s"),
                              q("sine"), q("440"), q("sine"), q("1250")});
}

// A file's samples as sox decodes them, interleaved 16-bit; a headerless file is
// described to it.
inline Samples SoxRead(const QString& path, int rawRate = 0, int rawChannels = 0)
{
    QStringList args{q("-D")};
    if (rawRate)
        args << q("-t") << q("raw") << q("-r") << QString::number(rawRate) << q("-c") << QString::number(rawChannels)
             << q("-e") << q("signed-integer") << q("-b") << q("16") << q("-L");
    args << path << q("-t") << q("raw") << q("-e") << q("signed-integer") << q("-b") << q("16") << q("-L") << q("-");
    QByteArray out;
    EXPECT_TRUE(RunTool(q("sox"), args, &out)) << "sox could not read " << path.toStdString();
    return Int16sOf(out);
}

// Channels and rate as sox reads them from a file's header.
inline QString SoxInfo(const QString& path, const char* what)
{
    QByteArray out;
    EXPECT_TRUE(RunTool(q("soxi"), {q(what), path}, &out));
    return QString::fromUtf8(out).trimmed();
}

// Samples from..to of the document on the channels of workChn, interleaved.
inline Samples DocSamples(FileMemoClass& d, int32_t from = 1, int32_t to = 0, int32_t workChn = 0)
{
    if (to == 0)
        to = d.WavWaveINos;
    if (d.WavFmtChannel == 1)
        workChn = 1;
    Samples l, r, v;
    d.QuickBuffGet(from, to - from + 1, workChn, l, r);
    for (int32_t i = 0; i <= to - from; ++i) {
        if (workChn != 2)
            v.push_back(l[size_t(i)]);
        if (workChn != 1)
            v.push_back(r[size_t(i)]);
    }
    return v;
}

inline QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

struct FixedMp3 : Mp3ParamsAsker {
    int calls = 0;
    bool AskMp3Params(int32_t, int32_t&, int32_t&) override
    {
        ++calls;
        return true;
    }
};

struct FixedWma : WmaParamsAsker {
    bool AskWmaParams(int32_t, int32_t, int32_t&) override { return true; }
};

struct NoClipboard : ClipboardTextTarget {
    void SetClipboardText(const QString&) override {}
};

// A document window that counts the status redraws asked of it.
class CountingWindow : public WaveEditor_Frm {
public:
    int refreshes = 0;
    std::vector<std::pair<char, int32_t>> entered; // 'S' selection, 'V' view, with DoWhat
    void RefreshDisplayStatus(bool IsDragging) override
    {
        EXPECT_FALSE(IsDragging);
        ++refreshes;
    }
    void EnterSelectRange(int32_t DoWhat) override { entered.push_back({'S', DoWhat}); }
    void EnterViewRange(int32_t DoWhat) override { entered.push_back({'V', DoWhat}); }
};

struct Answer {
    QString path;
    int32_t filterIndex = 1;
};

// A main window with the save and display commands, an empty document table and
// a folder of files; the file dialog is answered from a queue (none left: Cancel).
class SaveCommandsTest : public ::testing::Test {
protected:
    // Installing the save commands fills the editor window's and bookmarks' services too.
    ServicesOverride<StorageServices> storageServices{storage::Services()};
    ServicesOverride<FormatsServices> formatsServices{formats::Services()};
    ServicesOverride<EditorWindowServices> editorWindowServices{editor_window::Services()};
    ServicesOverride<BookmarksServices> bookmarksServices{bookmarks::Services()};
    ServicesOverride<ProgramServices> programServices{program::Services()};
    void SetUp() override
    {
        DocumentGlobalsReset(files.path(), work.path());
        ShowNewUserGuide = false;
        TempoFor = 1.0;
        AuEncodingChoice = 0;
        LastSaveDir = files.path();
        storageServices->diskFreeSpace = [] { return int64_t(1) << 50; };
        for (int n = 1; n <= 5; ++n)
            SettingWrite(q("LastFiles"), QString::number(n), QString());
        SettingWrite(q("Mp3"), q("ExeName"), q("/usr/bin/lame"));
        SettingWrite(q("Wma"), q("WM8EUTILExe"), sys::ProgramDir() + q("/wmaenc"));
        formatsServices->mp3Params = &mp3;
        formatsServices->wmaParams = &wma;
        formatsServices->clipboardText = &clipboard;

        window = std::make_unique<MotherFrm>();
        window->Load();
        programServices->mainWindow = window.get();
        InstallSaveCommands(window.get());
        InstallDisplayCommands(window.get());
        window->show();
        CommonDialog1().FilterIndex = 1;
        programServices->answerDialog = [this](CommonDialog& d) {
            asked.push_back(d);
            if (answers.empty())
                return false;
            const Answer a = answers.front();
            answers.erase(answers.begin());
            d.FileName = a.path;
            d.FilterIndex = a.filterIndex;
            return true;
        };
    }

    void TearDown() override
    {
        for (int32_t n : MonksInUse()) {
            if (Monks[size_t(n)].FileMemo)
                Monks[size_t(n)].FileMemo->DataChanged = false;
            Monks[size_t(n)].Bookmarks.Changed = false;
            DocumentWindowClose(n);
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MonksReset();
        programServices->answerDialog = nullptr;
        window.reset();
    }

    QString file(const QString& name) const { return files.filePath(name); }

    // A document read from a sox-made WAV file; its slot.
    int32_t openTone(const QString& name, int rate = 22050, int channels = 2, int frames = 3000)
    {
        const QString path = file(name);
        EXPECT_TRUE(SoxTone(path, rate, channels, frames));
        const int32_t slot = WindowNewFile(0);
        EXPECT_TRUE(WindowOpenFile(files.path(), name, slot));
        ActiveMonkNo = slot;
        return slot;
    }

    // Changes one sample of the left channel, as an edit would.
    static void Touch(int32_t slot, int32_t pos, int16_t value)
    {
        FileMemoClass& m = *Monks[size_t(slot)].FileMemo;
        BlockCarrBuffClass one(m.Store());
        one.ReDimSize(1);
        one.SetWaveLR(1, value);
        BlockCarrBuffClass none(m.Store());
        m.WaveDataReplace(pos, 1, &one, &none, q("Test"), true);
        ASSERT_TRUE(m.DataChanged);
    }

    QTemporaryDir files;
    QTemporaryDir work;
    std::unique_ptr<MotherFrm> window;
    std::vector<Answer> answers;
    std::vector<CommonDialog> asked;
    FixedMp3 mp3;
    FixedWma wma;
    NoClipboard clipboard;
};


} // namespace
