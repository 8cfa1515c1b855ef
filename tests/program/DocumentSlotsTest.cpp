// The program shell's document slots and file commands, start-up's steps and
// shut-down, each against the real main window and document windows.

#include "audio_io/AudioIoServices.h"
#include "audio_io/DsPlayClass.h"
#include "audio_io/PlayControlState.h"
#include "audio_io/SoundDriverSwitch.h"
#include "bookmarks/BookmarksServices.h"
#include "document/Monks.h"
#include "document/ProgramSettings.h"
#include "document/SettingsGlobals.h"
#include "editing/EditingServices.h"
#include "editor_window/EditorWindowServices.h"
#include "editor_window/WaveEditor_Frm.h"
#include "formats/FormatsServices.h"
#include "formats/OpenSaveClass.h"
#include "platform/FolderTrust.h"
#include "platform/PlatformServices.h"
#include "platform/ServicesOverride.h"
#include "platform/Twips.h"
#include "play_control/TempoFrm.h"
#include "program/CommonDialog.h"
#include "program/DocumentSlots.h"
#include "program/FileCommands.h"
#include "program/ProgramMainHost.h"
#include "program/ProgramServices.h"
#include "program/RecentFiles.h"
#include "program/ShutDown.h"
#include "program/StartUp.h"
#include "shell/ButtonPictureEngine.h"
#include "shell/MotherFrm.h"
#include "shell/ObjColors.h"
#include "shell/PictureButton.h"
#include "shell/ShellServices.h"
#include "shell/ToolsHelpCommands.h"
#include "shell/ToolbarTables.h"
#include "storage/BlockCarrBuffClass.h"
#include "storage/FileMemoClass.h"
#include "storage/STD1.h"
#include "storage/StorageServices.h"
#include "storage/WaveBlockMod.h"

#include "../support/CancelPresser.h"
#include "../support/DocumentGlobals.h"
#include "../support/LongPaths.h"
#include "../support/OtherUser.h"
#include "../support/RawFiles.h"
#include "../support/ScriptedResponder.h"
#include "../support/StalledDecoder.h"

#include <QAbstractButton>
#include <QAction>
#include <QDeadlineTimer>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Box texts are compared whole, so the line end between their lines counts too: a text joined with
// a bare "\n" would fail the comparison.
const QString CR = QStringLiteral("\r\n");

// Answers every box with its default button and records it.
class RecordingResponder : public DialogResponder {
public:
    // The services member is declared after texts but is still built before this body runs, so the
    // dialogs entry can be set here. Members are destroyed in reverse order, so the override goes
    // before the list that msgBox writes to.
    RecordingResponder() { services->dialogs = this; }
    int msgBox(const QString& text, int style, const QString& title) override
    {
        // One entry per box, as "title: text". Tests that use this class look only at whether
        // boxes came up and what they said. How many are expected is fixed with ScriptedResponder
        // instead.
        texts.append(title + QStringLiteral(": ") + text);
        return MsgBoxDefaultAnswer(style);
    }
    // A text question gets no value and isn't recorded, so an empty texts list proves only that no
    // message box was shown.
    std::optional<QString> inputBox(const QString&, const QString&, const QString&) override { return std::nullopt; }
    QStringList texts;

private:
    ServicesOverride<PlatformServices> services{platform::Services()};
};

// Headerless files don't say what format they are in, so the reader has to ask. A fixed answer
// makes the expected lengths computable: at 16 bits and one channel a sample takes two bytes, so
// 8000 bytes become 4000 samples.
class FixedRawFormat : public RawFormatAsker {
public:
    bool AskRawFormat(RawFormat& f) override
    {
        f = RawFormat{8000, 1, 16, 0};
        return true;
    }
};

// Has sox synthesize a 440 Hz sine as a 16-bit wave file and returns whether the tool succeeded.
// The -D option turns dithering off, so the same arguments give the same samples. With the
// defaults the file holds 22050 * 0.2 = 4410 samples, a length the open test relies on.
bool MakeWav(const QString& path, int rate = 22050, int channels = 1, const char* seconds = "0.2")
{
    return RunTool(QStringLiteral("sox"), {QStringLiteral("-D"), QStringLiteral("-n"), QStringLiteral("-r"),
                                           QString::number(rate), QStringLiteral("-c"), QString::number(channels),
                                           QStringLiteral("-b"), QStringLiteral("16"), path, QStringLiteral("synth"),
                                           QLatin1String(seconds), QStringLiteral("sine"), QStringLiteral("440")});
}

void ClearRecentFiles()
{
    // The five positions are settings keys "1" to "5". They are blanked rather than removed, which
    // is why readers of the list must expect empty entries.
    for (int n = 1; n <= 5; ++n)
        SettingWrite(QStringLiteral("LastFiles"), QString::number(n), QString());
}

QStringList RecentNonBlank()
{
    // The stored list may have blank positions, and those are left out here. The order is kept,
    // but an index in this result is not the position of the entry in the menu: with positions 1
    // and 3 filled, the entry of position 3 comes out at index 1.
    QStringList out;
    for (const QString& e : LastFilesEntries())
        if (!e.isEmpty())
            out.append(e);
    return out;
}

// Closes every document without questions and empties the table.
void CloseAllDocuments()
{
    // A window with unsaved data or changed bookmarks would ask before it closes, and outside a
    // test's script nobody answers as intended. Both flags are therefore cleared first. The memo
    // is checked for null because a slot may be in use without one.
    for (int32_t n : MonksInUse()) {
        if (Monks[size_t(n)].FileMemo)
            Monks[size_t(n)].FileMemo->DataChanged = false;
        Monks[size_t(n)].Bookmarks.Changed = false;
        DocumentWindowClose(n);
    }
    // Closing leaves window objects waiting for their deferred delete, and no event loop runs here
    // to carry it out. The events are delivered by hand, before the table is reset, so that no old
    // window outlives the record it belongs to.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    MonksReset();
}

// A main window with the file commands, an empty document table, the default
// format and a folder of audio files; the file dialog is answered from a queue.
class ShellAppTest : public ::testing::Test {
protected:
    // Replaces the program services for one test. As the first member it is destroyed last, after
    // the window and the folders, so the replaced services stay in force for as long as the
    // fixture's objects exist.
    ServicesOverride<ProgramServices> programServices{program::Services()};
    void SetUp() override
    {
        // Settings and document globals belong to the process, not to the fixture. They are put
        // into a known state before the window is made, so that the window is built from this
        // state and not from what the previous test left.
        DocumentGlobalsReset(files.path(), work.path());
        ClearRecentFiles();
        window = std::make_unique<MotherFrm>();
        window->Load();
        commands = new FileCommands(*window);
        window->show();
        // Stands in for the file dialog. The dialog is copied into asked before anything is
        // written to it, so tests see it as the command set it up. Then the front answer is taken:
        // a path is put in FileName and accepted, while an empty optional or an exhausted queue
        // counts as Cancel.
        programServices->answerDialog = [this](CommonDialog& d) {
            asked.push_back(d);
            if (answers.empty())
                return false;
            const std::optional<QString> a = answers.front();
            answers.erase(answers.begin());
            if (!a)
                return false;
            d.FileName = *a;
            return true;
        };
    }

    void TearDown() override
    {
        // The order matters. Documents are closed while the main window that holds them still
        // exists, then the dialog callback is dropped because it captures this fixture, and the
        // main window goes last.
        CloseAllDocuments();
        programServices->answerDialog = nullptr;
        window.reset();
    }

    // Builds a path inside the test's audio folder and creates nothing, so it also serves for
    // files that are meant to be missing.
    QString file(const QString& name) const { return files.filePath(name); }
    // Makes the file and returns its path. A failing sox is reported through EXPECT, which doesn't
    // stop the test, so later failures on the same path may only be consequences of this one.
    QString wav(const QString& name, int rate = 22050, int channels = 1)
    {
        const QString path = file(name);
        EXPECT_TRUE(MakeWav(path, rate, channels)) << "sox failed for " << path.toStdString();
        return path;
    }
    // Queues the answer first and then runs the command, which asks for the dialog while it runs.
    // If the command asked no dialog, the answer would stay queued and be taken by the next one.
    void openThroughDialog(const QString& path)
    {
        answers.push_back(path);
        commands->Open_Mnu_Click();
    }
    // Finds a document by the exact text of its path. A link or another spelling of the same file
    // isn't matched, and if a file is open twice the first slot in the table's order is returned.
    // Slots count from 1, so 0 can mean "not open".
    int32_t slotOf(const QString& path) const
    {
        for (int32_t n : MonksInUse())
            if (Monks[size_t(n)].FilePath == path)
                return n;
        return 0;
    }

    QTemporaryDir files;
    QTemporaryDir work;
    std::unique_ptr<MotherFrm> window;
    FileCommands* commands = nullptr;
    std::vector<std::optional<QString>> answers;
    std::vector<CommonDialog> asked;
};

// --- untitled documents ---

TEST_F(ShellAppTest, NewTakesTheLowestFreeSlotAndKeepsNumbers)
{
    // Slots 1, 2 and 3 are taken and slot 2 is then freed. The next document must go to 2 and not
    // to 4, while the documents in 1 and 3 keep their numbers.
    for (int i = 0; i < 3; ++i)
        commands->New_Mnu_Click();
    ASSERT_EQ(MonksInUse(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(ActiveMonkNo, 3);

    ASSERT_TRUE(DocumentWindowClose(2));
    // Without this the closed window would still be waiting for its deletion, and the count of
    // sub-windows at the end could include it.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(MonksInUse(), (std::vector<int32_t>{1, 3}));
    commands->New_Mnu_Click();
    EXPECT_EQ(ActiveMonkNo, 2);
    EXPECT_EQ(MonkCount, 3);
    // Both the window and the data object carry the slot number they work for. They must agree
    // with the table index, since a stale number would direct them to another document's record.
    EXPECT_EQ(Monks[2].EditorFrm->ThisMonkNo, 2);
    EXPECT_EQ(Monks[2].FileMemo->ThisMonkNo, 2);
    EXPECT_EQ(window->MdiArea()->subWindowList().size(), 3);
}

TEST_F(ShellAppTest, AReusedSlotStartsWithEmptyHistories)
{
    commands->New_Mnu_Click();
    commands->New_Mnu_Click();
    // This refers to the table's record and not to a document, so it remains usable after slot 1
    // is closed and given out again. Whatever the first document left behind would show up through
    // it.
    MonkRecord& r = Monks[1];
    // The first document fills both rings.
    for (int32_t i = 1; i <= 51; ++i) {
        // The values noted are distinct and none is 0: selections run from (1, 6) to (51, 56) and
        // view lengths from 101 to 151. Any entry that survives the reuse therefore can't pass for
        // an empty one.
        r.SelFrom = i;
        r.SelTo = i + 5;
        r.EditorFrm->SelectPrevNoteValues();
        r.ViewFrom = i;
        r.ViewLen = 100 + i;
        r.EditorFrm->ViewPrevNoteValues();
    }
    ASSERT_TRUE(DocumentWindowClose(1));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    commands->New_Mnu_Click();
    ASSERT_EQ(ActiveMonkNo, 1);

    const int32_t length = r.FileMemo->WavWaveINos;
    EXPECT_EQ(r.SelHistIndex, 0);
    // The two histories start differently. A new document notes its whole view at once, so that
    // index stands at 1 and entry 1 holds (1, length). No selection is noted, so the selection
    // index stays at 0 and its entries are all blank.
    EXPECT_EQ(r.ViewHistIndex, 1) << "the new document's whole view is noted once";
    EXPECT_EQ(r.ViewFromHist[1], 1);
    EXPECT_EQ(r.ViewLenHist[1], length);
    for (size_t i = 0; i < r.SelFromHist.size(); ++i) {
        EXPECT_EQ(r.SelFromHist[i], 0) << i;
        EXPECT_EQ(r.SelToHist[i], 0) << i;
        if (i != 1) {
            EXPECT_EQ(r.ViewFromHist[i], 0) << i;
            EXPECT_EQ(r.ViewLenHist[i], 0) << i;
        }
    }
    // Stepping back with only one view noted must land on that whole view again, not on a blank
    // entry, which would give a view of length 0. Stepping back in the selections gives no
    // selection, which is 0 to 0.
    r.EditorFrm->ViewPrevious();
    EXPECT_EQ(r.ViewFrom, 1);
    EXPECT_EQ(r.ViewLen, length);
    r.EditorFrm->SelectPrevious();
    EXPECT_EQ(r.SelFrom, 0);
    EXPECT_EQ(r.SelTo, 0);
}

TEST_F(ShellAppTest, NewAndOpenShowTheFormatOnTheStatusPanel)
{
    // Rate and channels differ from the default format, so the panel of the opened file can't be
    // confused with that of an untitled document. With two untitled documents open, the file takes
    // a third slot instead of replacing one.
    const QString path = wav(QStringLiteral("eight.wav"), 8000, 2);
    commands->New_Mnu_Click();
    commands->New_Mnu_Click();
    openThroughDialog(path);
    ASSERT_EQ(MonksInUse().size(), 3u);
    // Joins the sample rate label and the bits label of one document's window, giving for example
    // "8000Hz 16bits".
    auto format = [](int32_t slot) {
        WaveEditor_Frm* frm = Monks[size_t(slot)].EditorFrm;
        return frm->findChild<QLabel*>(QStringLiteral("DisplayFmtSmpLbl(1)"))->text() + QLatin1Char(' ')
               + frm->findChild<QLabel*>(QStringLiteral("DisplayFmtBitsLbl(1)"))->text();
    };
    const int32_t opened = slotOf(path);
    ASSERT_NE(opened, 0);
    EXPECT_EQ(format(opened), QStringLiteral("8000Hz 16bits"));
    // The windows opened before must keep their own text. An update that went to the wrong
    // window's labels would show here.
    for (int32_t n : MonksInUse())
        if (n != opened) {
            EXPECT_EQ(format(n), QStringLiteral("22050Hz 16bits"));
        }
}

TEST_F(ShellAppTest, UntitledDocumentHoldsTenSecondsOfSilenceInTheFormatAsked)
{
    struct Case {
        int32_t rate, bits, channels, samples;
        int32_t wantRate, wantBits, wantChannels, wantLength;
    };
    // Zeros ask for the defaults. Without a length the document gets ten seconds: 22050 * 10 =
    // 220500 and 44100 * 10 = 441000. At 800 Hz that would be 8000, so the floor of 10000 applies.
    // The last row shows that a length given explicitly is used as it is, even below the floor.
    const Case cases[] = {
        {0, 0, 0, 0, 22050, 16, 1, 220500},      // the default format
        {44100, 8, 2, 0, 44100, 8, 2, 441000},   // stereo: both channels the same length
        {800, 16, 1, 0, 800, 16, 1, 10000},      // the floor of 10000 samples
        {11025, 16, 2, 1234, 11025, 16, 2, 1234}, // a length asked for
    };
    for (const Case& c : cases) {
        // Slot 0 leaves the choice of the slot to the call, which returns the number it took. The
        // cases don't close their documents, so each one gets a slot of its own.
        const int32_t slot = WindowNewFile(0, c.rate, c.bits, c.channels, c.samples);
        SCOPED_TRACE(slot);
        const MonkRecord& r = Monks[size_t(slot)];
        FileMemoClass& m = *r.FileMemo;
        EXPECT_EQ(m.WavFmtFreq, c.wantRate);
        EXPECT_EQ(m.WavFmtBits, c.wantBits);
        EXPECT_EQ(m.WavFmtChannel, c.wantChannels);
        EXPECT_EQ(m.LenL(), c.wantLength);
        // A mono document keeps its samples in the left channel, and its right channel has length
        // 0, not a silent copy.
        EXPECT_EQ(m.LenR(), c.wantChannels == 2 ? c.wantLength : 0);
        EXPECT_FALSE(m.DataChanged);
        EXPECT_FALSE(m.HasUndoData());
        EXPECT_EQ(m.WaveL(c.wantLength / 2), 0);
        EXPECT_EQ(r.FileName, QStringLiteral("New.wav"));
        // An untitled document already has a full path, in the folder last used for wave files,
        // although no file has been written there.
        EXPECT_EQ(r.FilePath, LastWaveDir + QStringLiteral("/New.wav"));
        EXPECT_EQ(r.ViewFrom, 1);
        EXPECT_EQ(r.ViewLen, c.wantLength);
        EXPECT_TRUE(r.SelBothChan);
        EXPECT_EQ(r.EditorFrm->windowTitle(), QStringLiteral("New.wav"));
    }
}

TEST_F(ShellAppTest, NewWindowFitsTheDocumentAreaWithItsStatusPanelInSight)
{
    struct Case {
        const char* what;
        QRect screen; // the main window takes its default size, limited to the screen
        int windows;
        bool designSize; // the window keeps its own size when the area has room for it
    };
    const Case cases[] = {
        {"default main window", QRect(0, 0, 1280, 1024), 1, false},
        {"several windows", QRect(0, 0, 1280, 1024), 4, false},
        {"small screen", QRect(0, 0, 800, 600), 2, false},
        {"large main window", QRect(0, 0, 1900, 1400), 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CloseAllDocuments();
        // The placement is computed against the case's screen and not the real one, so the
        // expected geometry doesn't depend on the machine that runs the test.
        window->PlacementScreen = [&c] { return c.screen; };
        window->MainWindowPlacement(MotherFrm::PlacementRestore);
        // On the 1900 by 1400 screen the main window is enlarged further, so the document area has
        // room for an editor window at its own size of 640 by 360. In the other cases the window
        // only has to fit.
        if (c.designSize)
            window->resize(1800, 1300);
        // Resizing takes effect through events. The area must be measured after they are handled,
        // or the new windows would be compared with the old size.
        QApplication::processEvents();
        const QRect area = window->MdiArea()->viewport()->rect();
        ASSERT_FALSE(area.isEmpty());
        for (int n = 0; n < c.windows; ++n) {
            commands->New_Mnu_Click();
            WaveEditor_Frm* frm = Monks[size_t(ActiveMonkNo)].EditorFrm;
            auto* sub = qobject_cast<QMdiSubWindow*>(frm->parentWidget());
            ASSERT_NE(sub, nullptr);
            EXPECT_TRUE(area.contains(sub->geometry())) << n;
            QWidget* panel = frm->findChild<QWidget*>(QStringLiteral("Bottom_Frame"));
            ASSERT_NE(panel, nullptr);
            // The panel's position is relative to its own window, while the area is in the
            // viewport's coordinates. Mapping the top left corner brings both into the same system
            // before they are compared.
            const QRect panelInArea(panel->mapTo(window->MdiArea()->viewport(), QPoint(0, 0)), panel->size());
            EXPECT_TRUE(area.contains(panelInArea)) << n;
            // QRect::bottom() is top + height - 1, the last row inside the rectangle, hence the 1
            // subtracted from the window's height.
            EXPECT_EQ(panel->geometry().bottom(), frm->height() - 1) << "the panel keeps to the window's bottom edge";
            if (c.designSize) {
                EXPECT_EQ(frm->size(), QSize(640, 360));
            }
        }
    }
}

TEST_F(ShellAppTest, UntouchedNewWindowFailsOnAnyTrace)
{
    struct Case {
        const char* what;
        std::function<void(MonkRecord&)> touch;
    };
    // Each case disturbs exactly one thing, so a failure names the condition that isn't looked at.
    // The first case touches nothing and is the control: without it, a function that returned
    // false for every document would pass.
    const Case cases[] = {
        {"nothing", [](MonkRecord&) {}},
        {"changed flag", [](MonkRecord& r) { r.FileMemo->DataChanged = true; }},
        {"bookmarks changed", [](MonkRecord& r) { r.Bookmarks.Changed = true; }},
        {"name in lower case", [](MonkRecord& r) { r.FileName = QStringLiteral("new.wav"); }},
        {"a point selected", [](MonkRecord& r) { r.SelFrom = r.SelTo = 5; }},
        {"a bookmark", [](MonkRecord& r) { r.Bookmarks.Append(BookmarkRec{}); }},
        {"default rate changed since", [](MonkRecord&) { DefaultSampleRate = 44100; }},
        {"a sample drawn, flag cleared", [](MonkRecord& r) {
             // Writes a single sample of value 7 at position 1000 in place of the silent one. Undo
             // is off during the write and the changed flag is cleared afterwards, so neither of
             // them gives the edit away: only looking at the samples themselves can find it.
             BlockCarrBuffClass one(r.FileMemo->Store());
             one.ReDimSize(1);
             one.SetWaveLR(1, 7);
             BlockCarrBuffClass none(r.FileMemo->Store());
             r.FileMemo->SwitchUndoOff = true;
             r.FileMemo->WaveDataReplace(1000, 1, &one, &none, QString(), false);
             r.FileMemo->SwitchUndoOff = false;
             r.FileMemo->DataChanged = false;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One of the cases changes this global, so it is set back before each document is made.
        // Otherwise the cases after it would start from another default format.
        DefaultSampleRate = 22050;
        const int32_t slot = WindowNewFile(0);
        c.touch(Monks[size_t(slot)]);
        EXPECT_EQ(IsUntouchedNewWindow(slot), std::string(c.what) == "nothing");
        CloseAllDocuments();
    }
}

// --- Open ---

TEST_F(ShellAppTest, OpenReplacesTheOnlyUntouchedDocumentAndSetsTheDialogUp)
{
    const QString path = wav(QStringLiteral("tone.wav"));
    commands->New_Mnu_Click();
    // Changed after the untitled document was made, so the dialog's start folder can only come
    // from the current value. Once the file is opened the same global must hold that file's
    // folder.
    LastWaveDir = QStringLiteral("/somewhere/else");
    openThroughDialog(path);

    ASSERT_EQ(asked.size(), 1u);
    const CommonDialog& d = asked[0];
    EXPECT_EQ(d.DialogTitle, QStringLiteral("Select a Wave file to Open"));
    EXPECT_EQ(d.InitDir, QStringLiteral("/somewhere/else"));
    EXPECT_EQ(d.Flags, 4100);
    EXPECT_EQ(d.DefaultExt, QStringLiteral("wav"));
    // The dialog must open without a name already filled in. The recorded copy shows this because
    // it was taken before the answer was written into the dialog.
    EXPECT_TRUE(d.FileName.isEmpty());
    EXPECT_EQ(d.QtFilters().size(), 6);
    EXPECT_EQ(d.QtFilters().first(), QStringLiteral("Audio files (Wav, Mp3, Au, Raw, Snd) (*.wav *.Mp3 *.au *.raw *.snd)"));

    // The file took over slot 1 because the only open document was untitled and untouched. No
    // second slot is used.
    EXPECT_EQ(MonksInUse(), std::vector<int32_t>{1});
    EXPECT_EQ(ActiveMonkNo, 1);
    const MonkRecord& r = Monks[1];
    EXPECT_EQ(r.FileName, QStringLiteral("tone.wav"));
    EXPECT_EQ(r.FilePath, path);
    // 22050 samples a second for 0.2 seconds make 4410, well short of the 220500 samples of the
    // silence that was there before.
    EXPECT_EQ(r.FileMemo->WavWaveINos, 4410);
    // The samples are the file's, not the silence the document held before.
    int nonZero = 0;
    // A 440 Hz sine at 22050 Hz repeats about every 50 samples, so 100 samples cover two periods.
    // A few of them may be 0 where the wave crosses the axis, which is why more than 90 and not
    // all 100 are required.
    for (int32_t i = 1; i <= 100; ++i)
        nonZero += r.FileMemo->WaveL(i) != 0;
    EXPECT_GT(nonZero, 90);
    EXPECT_FALSE(r.FileMemo->DataChanged);
    EXPECT_EQ(r.EditorFrm->windowTitle(), QStringLiteral("tone.wav"));
    EXPECT_EQ(LastWaveDir, files.path());
    EXPECT_EQ(RecentNonBlank(), QStringList{path});
}

TEST_F(ShellAppTest, OpenTakesANewSlotUnlessTheUntitledDocumentIsTheOnlyOne)
{
    const QString a = wav(QStringLiteral("a.wav"));
    commands->New_Mnu_Click();
    commands->New_Mnu_Click();
    // Slots 1 and 2 are both untouched, yet neither is replaced: an untitled document gives way
    // only when it is the single one open.
    openThroughDialog(a);
    EXPECT_EQ(MonksInUse(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(slotOf(a), 3);

    CloseAllDocuments();
    commands->New_Mnu_Click();
    // A point selection is enough to count as use. The document then stays in slot 1 under its
    // untitled name and the file goes to slot 2.
    Monks[1].SelFrom = Monks[1].SelTo = 10;
    openThroughDialog(a);
    EXPECT_EQ(MonksInUse(), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(Monks[1].FileName, QStringLiteral("New.wav"));
}

TEST_F(ShellAppTest, TheFilterChosenLastIsOfferedNext)
{
    // Replaces the fixture's queue with a dialog in which another filter is chosen and then Cancel
    // is pressed. The copy is taken before FilterIndex is changed, so the second copy shows what
    // the command itself offered: the choice is remembered even though no file was opened.
    programServices->answerDialog = [&](CommonDialog& d) {
        asked.push_back(d);
        d.FilterIndex = 3;
        return false;
    };
    commands->Open_Mnu_Click();
    commands->Open_Mnu_Click();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].FilterIndex, 3);
}

TEST_F(ShellAppTest, CancelledDialogDoesNothing)
{
    commands->New_Mnu_Click();
    // An empty optional is an explicit Cancel. The untitled document stays and nothing is entered
    // in the recent files.
    answers.push_back(std::nullopt);
    commands->Open_Mnu_Click();
    EXPECT_EQ(MonksInUse(), std::vector<int32_t>{1});
    EXPECT_TRUE(RecentNonBlank().isEmpty());
}

TEST_F(ShellAppTest, OpenRefusesAFileOfAnotherType)
{
    const QString text = file(QStringLiteral("notes.txt"));
    ASSERT_TRUE(WriteAllBytes(text, "hello"));
    ScriptedResponder boxes;
    boxes.answer(vbOK);
    openThroughDialog(text);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, FileCommands::CannotOpenText());
    EXPECT_TRUE(boxes.shown()[0].text.startsWith(QStringLiteral("Can not open this file type\r\n\r\nIf you know")));
    // The refusal comes before a document is made and before the file enters the recent list. This
    // differs from a file of a known type whose loading fails: that one does leave an untitled
    // document and a recent entry.
    EXPECT_TRUE(MonksInUse().empty());
    EXPECT_TRUE(RecentNonBlank().isEmpty());
}

TEST_F(ShellAppTest, OpeningAnOpenFileAgainTellsAndActivatesIt)
{
    const QString a = wav(QStringLiteral("a.wav"));
    const QString b = wav(QStringLiteral("b.wav"));
    openThroughDialog(a);
    openThroughDialog(b);
    // The second file must be the active one here, or the activation of the first one checked
    // below would prove nothing.
    ASSERT_EQ(ActiveMonkNo, slotOf(b));

    // The same file spelled through a folder step and through a link counts as open.
    ASSERT_TRUE(QFile::link(a, file(QStringLiteral("link.wav"))));
    // The paths differ as text but lead to one file, so comparing strings would not be enough to
    // find the open document. The slot lookup at the end still uses the path the document was
    // opened with.
    for (const QString& spelling : {a, files.path() + QStringLiteral("/./a.wav"), file(QStringLiteral("link.wav"))}) {
        SCOPED_TRACE(spelling.toStdString());
        ScriptedResponder boxes;
        boxes.answer(vbOK);
        openThroughDialog(spelling);
        ASSERT_EQ(boxes.shown().size(), 1u);
        // The box names the file the way the user chose it, so for the link it says "link.wav" and
        // not the name of the link's target.
        const QString name = QFileInfo(spelling).fileName();
        EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("The file \"") + name + QStringLiteral("\" is already open") + CR
                                             + QStringLiteral("Close the previous one or Save that with a different name")
                                             + CR + QStringLiteral("and try again"));
        EXPECT_EQ(MonksInUse().size(), 2u);
        EXPECT_EQ(ActiveMonkNo, slotOf(a));
        // Makes the other document active again, so that each spelling has to bring the first one
        // to the front by itself.
        window->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(Monks[size_t(slotOf(b))].EditorFrm->parentWidget()));
    }
}

TEST_F(ShellAppTest, NamesDifferingOnlyInCaseOpenSideBySide)
{
    // The two files get different sample rates, so it can be told which of them was really read.
    // If the upper-case name had led to the already open document, 11025 would not be found.
    const QString lower = wav(QStringLiteral("tone.wav"), 22050);
    const QString upper = wav(QStringLiteral("Tone.wav"), 11025);
    openThroughDialog(lower);
    openThroughDialog(upper);
    ASSERT_NE(slotOf(lower), 0);
    ASSERT_NE(slotOf(upper), 0);
    EXPECT_NE(slotOf(lower), slotOf(upper));
    EXPECT_EQ(Monks[size_t(slotOf(upper))].FileMemo->WavFmtFreq, 11025);
    EXPECT_EQ(RecentNonBlank(), (QStringList{upper, lower}));
}

TEST_F(ShellAppTest, EveryReaderIsReachedByItsExtension)
{
    FixedRawFormat rawFormat;
    ServicesOverride services(formats::Services());
    services->rawFormat = &rawFormat;
    // The upper-case extension shows that the choice of the reader ignores letter case. At 8000
    // Hz, 0.1 seconds give the 800 samples expected below.
    const QString au = file(QStringLiteral("clip.AU"));
    ASSERT_TRUE(RunTool(QStringLiteral("sox"), {QStringLiteral("-D"), QStringLiteral("-n"), QStringLiteral("-r"),
                                                 QStringLiteral("8000"), QStringLiteral("-c"), QStringLiteral("1"),
                                                 QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-t"), QStringLiteral("au"), au, QStringLiteral("synth"),
                                                 QStringLiteral("0.1"), QStringLiteral("sine"), QStringLiteral("300")}));
    const QString raw = file(QStringLiteral("pcm.raw"));
    const QString snd = file(QStringLiteral("pcm.snd"));
    // The content is given byte by byte and has no header. With two bytes to a sample, 8000 bytes
    // make 4000 samples and 6000 bytes make 3000. Any header bytes skipped by mistake would change
    // these lengths.
    ASSERT_TRUE(WriteAllBytes(raw, QByteArray(8000, '\x01')));
    ASSERT_TRUE(WriteAllBytes(snd, QByteArray(6000, '\x01')));

    struct Case {
        QString path;
        int32_t rate;
        int32_t length;
    };
    for (const Case& c : {Case{au, 8000, 800}, Case{raw, 8000, 4000}, Case{snd, 8000, 3000}}) {
        SCOPED_TRACE(c.path.toStdString());
        openThroughDialog(c.path);
        const int32_t slot = slotOf(c.path);
        ASSERT_NE(slot, 0);
        EXPECT_EQ(Monks[size_t(slot)].FileMemo->WavFmtFreq, c.rate);
        EXPECT_EQ(Monks[size_t(slot)].FileMemo->WavWaveINos, c.length);
    }
}

TEST_F(ShellAppTest, AFailedLoadLeavesAnUntitledDocumentAndStillEntersTheRecentList)
{
    const QString bad = file(QStringLiteral("bad.wav"));
    ASSERT_TRUE(WriteAllBytes(bad, QByteArray("this is not a wave file at all", 30)));
    const QString mp3 = file(QStringLiteral("song.mp3"));
    // The name has the right extension, so the file passes the type check, but zero bytes hold no
    // MP3 data. The failure thus comes from the external decoder and not from the extension.
    ASSERT_TRUE(WriteAllBytes(mp3, QByteArray(1000, '\0')));
    ASSERT_TRUE(SettingWrite(QStringLiteral("Mp3"), QStringLiteral("ExeName"), QStringLiteral("/usr/bin/lame")));
    for (const QString& path : {bad, mp3}) {
        SCOPED_TRACE(path.toStdString());
        RecordingResponder boxes;
        openThroughDialog(path);
        EXPECT_FALSE(boxes.texts.isEmpty());
        ASSERT_EQ(MonksInUse(), std::vector<int32_t>{1});
        // The failed load must leave a document that is as good as new: the untitled name, no
        // changes, no traces of the file. The path is nevertheless first in the recent list.
        EXPECT_EQ(Monks[1].FileName, QStringLiteral("New.wav"));
        EXPECT_TRUE(IsUntouchedNewWindow(1));
        EXPECT_EQ(RecentNonBlank().first(), path);
        if (path == mp3) {
            EXPECT_TRUE(boxes.texts.join(QLatin1Char('|')).contains(QStringLiteral("Failed in decoding to intermediate wave file")));
        }
        // Both files are expected in slot 1, so the second round has to begin with an empty table.
        CloseAllDocuments();
    }
}

// A decoding ended by its Cancel shows no box: the document is the untitled one, as
// after any load that did not open, and the work folder holds nothing of it.
TEST_F(ShellAppTest, ACancelledMp3DecodingShowsNoBox)
{
    const QString mp3 = file(QStringLiteral("long.mp3"));
    ASSERT_TRUE(WriteAllBytes(mp3, QByteArray(100000, '\0')));
    const StalledDecoder decoder(files.path());
    ASSERT_TRUE(SettingWrite(QStringLiteral("Mp3"), QStringLiteral("ExeName"), decoder.path));
    ServicesOverride storageServices(storage::Services());
    CancelPresser view;
    storageServices->progress = &view;
    // Cancel is held back until the decoder process has a process number. Pressed earlier, it
    // would end the work before there was a process to stop, and the checks on its end would be
    // empty.
    view.ready = [&] { return decoder.Pid() > 0; };

    RecordingResponder boxes;
    openThroughDialog(mp3);
    EXPECT_TRUE(view.pressed);
    // Two separate things are checked: the process is gone, and it didn't come to its own end
    // first. Together they show that it was Cancel that ended it.
    EXPECT_TRUE(StalledDecoder::Gone(decoder.Pid()));
    EXPECT_FALSE(decoder.Finished());
    EXPECT_EQ(boxes.texts, QStringList());
    ASSERT_EQ(MonksInUse(), std::vector<int32_t>{1});
    EXPECT_TRUE(IsUntouchedNewWindow(1));
    // Hidden entries are included, so a leftover under a dotted name isn't missed. The patterns
    // cover both the intermediate wave files and the folders used for a run.
    EXPECT_EQ(QDir(work.path()).entryList({QStringLiteral("tm*.wav"), QStringLiteral("run-*")},
                                          QDir::AllEntries | QDir::Hidden),
              QStringList());
}

// --- recent files ---

TEST_F(ShellAppTest, RecentListMovesReopenedFilesUpAndDropsTheOldest)
{
    // The newest entry stands first, so adding 1 to 5 in turn gives the list from 5 down to 1.
    for (int i = 1; i <= 5; ++i)
        LastFilesUpdate(QStringLiteral("/f/%1.wav").arg(i));
    EXPECT_EQ(LastFilesEntries(), (QStringList{"/f/5.wav", "/f/4.wav", "/f/3.wav", "/f/2.wav", "/f/1.wav"}));

    // An entry already in the list is moved and not added twice: 3 leaves the middle, the others
    // close up and keep their order. Repeating it while it is first changes nothing. A new sixth
    // file then pushes out the last one, here 1.
    LastFilesUpdate(QStringLiteral("/f/3.wav"));
    EXPECT_EQ(LastFilesEntries(), (QStringList{"/f/3.wav", "/f/5.wav", "/f/4.wav", "/f/2.wav", "/f/1.wav"}));
    LastFilesUpdate(QStringLiteral("/f/3.wav"));
    EXPECT_EQ(LastFilesEntries(), (QStringList{"/f/3.wav", "/f/5.wav", "/f/4.wav", "/f/2.wav", "/f/1.wav"}));
    LastFilesUpdate(QStringLiteral("/f/6.wav"));
    EXPECT_EQ(LastFilesEntries(), (QStringList{"/f/6.wav", "/f/3.wav", "/f/5.wav", "/f/4.wav", "/f/2.wav"}));
    // Letter case makes another file.
    LastFilesUpdate(QStringLiteral("/F/6.wav"));
    EXPECT_EQ(LastFilesEntries(), (QStringList{"/F/6.wav", "/f/6.wav", "/f/3.wav", "/f/5.wav", "/f/4.wav"}));
}

TEST_F(ShellAppTest, RecentMenuShowsEachStoredEntryUnderItsPosition)
{
    // Looks an item up by its object name and gives null when there is no such item, so the tests
    // can tell an item that isn't there from one that is only hidden.
    auto item = [this](int n) { return window->findChild<QAction*>(QStringLiteral("FileLastFilesMnu(%1)").arg(n)); };
    // An empty name adds no entry and only rebuilds the menu from the stored list. With nothing
    // stored, the menu shows its placeholder, item 0, greyed out.
    LastFilesUpdate(QString());
    ASSERT_TRUE(item(0));
    EXPECT_TRUE(item(0)->isVisible());
    EXPECT_FALSE(item(0)->isEnabled());
    EXPECT_FALSE(item(1));

    // The two paths lie on either side of the length limit: 1 + 32 + 4 = 37 characters are shown
    // whole, 2 + 32 + 4 = 38 are shortened.
    const QString p37 = QStringLiteral("/") + QString(32, QLatin1Char('a')) + QStringLiteral(".wav");
    const QString p38 = QStringLiteral("/b") + QString(32, QLatin1Char('c')) + QStringLiteral(".wav");
    ASSERT_EQ(p37.size(), 37);
    ASSERT_EQ(p38.size(), 38);
    SettingWrite(QStringLiteral("LastFiles"), QStringLiteral("1"), p37);
    // Position 2 is left blank on purpose. The menu must make no item for it, and the item for
    // position 3 must keep its number and not move up to 2.
    SettingWrite(QStringLiteral("LastFiles"), QStringLiteral("3"), p38);
    SettingWrite(QStringLiteral("LastFiles"), QStringLiteral("4"), QStringLiteral("/x/Rock & Roll.wav"));
    LastFilesUpdate(QString());

    EXPECT_FALSE(item(0)->isVisible());
    ASSERT_TRUE(item(1) && item(3) && item(4));
    EXPECT_FALSE(item(2));
    EXPECT_EQ(item(1)->text(), p37);
    // A shortened path consists of its first 3 characters, " .. " and its last 30: 3 + 4 + 30 =
    // 37, the same as the longest path shown whole.
    EXPECT_EQ(item(3)->text(), QStringLiteral("/bc .. ") + p38.right(30));
    EXPECT_EQ(item(3)->text().size(), 37);
    // Qt takes a single ampersand in an item's text as the mark of a shortcut letter, so it is
    // doubled to appear in the menu as one.
    EXPECT_EQ(item(4)->text(), QStringLiteral("/x/Rock && Roll.wav"));
    EXPECT_TRUE(item(4)->isEnabled());

    // Items follow their menu entry: 1, 3, 4 in this order after the placeholder.
    const QList<QAction*> all = window->SubMenu(QStringLiteral("File_Mnu"))->actions();
    const qsizetype at = all.indexOf(item(0));
    EXPECT_EQ(all.mid(at + 1, 3), (QList<QAction*>{item(1), item(3), item(4)}));
}

TEST_F(ShellAppTest, RecentItemOpensItsFileOrSaysItIsGone)
{
    const QString a = wav(QStringLiteral("a.wav"));
    const QString gone = file(QStringLiteral("gone.wav"));
    // The missing file is entered first, so it ends up at position 2 and the existing one at
    // position 1.
    LastFilesUpdate(gone);
    LastFilesUpdate(a);
    auto item = [this](int n) { return window->findChild<QAction*>(QStringLiteral("FileLastFilesMnu(%1)").arg(n)); };

    {
        ScriptedResponder boxes;
        boxes.answer(vbOK);
        item(2)->trigger();
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("File not found"));
        // A missing file is reported but keeps its place in the list, so it can be chosen again
        // if, for example, its drive comes back.
        EXPECT_EQ(LastFilesEntries().at(1), gone);
    }
    item(1)->trigger();
    EXPECT_EQ(slotOf(a), 1);
    EXPECT_EQ(RecentNonBlank(), (QStringList{a, gone}));
}

// --- drop ---

TEST_F(ShellAppTest, DroppedFileAlwaysGetsANewDocument)
{
    const QString a = wav(QStringLiteral("a.wav"));
    commands->New_Mnu_Click();
    // Starts with a value the call doesn't report in this test, so both the 1 for an accepted drop
    // and the 0 for an ignored one must really have been written.
    int32_t effect = -1;
    commands->OpenDroppedFile(a, effect);
    EXPECT_EQ(effect, 1);
    // The same file is dropped a second time and gets a document of its own. A drop doesn't look
    // for a file that is already open, as the Open command does, nor does it replace the untouched
    // untitled document in slot 1.
    commands->OpenDroppedFile(a, effect);
    EXPECT_EQ(effect, 1);
    EXPECT_EQ(MonksInUse(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(Monks[2].FilePath, a);
    EXPECT_EQ(Monks[3].FilePath, a);
    EXPECT_EQ(RecentNonBlank(), QStringList{a});

    const QString text = file(QStringLiteral("x.txt"));
    ASSERT_TRUE(WriteAllBytes(text, "x"));
    // Three things are ignored without a box: a type that isn't audio, a file that doesn't exist
    // and a folder. Each must leave the table as it was and report 0.
    for (const QString& ignored : {text, file(QStringLiteral("missing.wav")), files.path() + QStringLiteral("/")}) {
        commands->OpenDroppedFile(ignored, effect);
        EXPECT_EQ(effect, 0) << ignored.toStdString();
    }
    EXPECT_EQ(MonksInUse().size(), 3u);
}

TEST_F(ShellAppTest, DropOnTheMainWindowOpensTheFirstFileOnly)
{
    const QString a = wav(QStringLiteral("a.wav"));
    const QString b = wav(QStringLiteral("b.wav"));
    QMimeData data;
    // Two files are offered at once. Only the first one may end up in a document, and the rest is
    // dropped without a message.
    data.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    // The drop reaches the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // Both copying and moving are offered, and the window must settle on copying. A move would
    // tell the source that it may delete its file.
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    ASSERT_EQ(MonksInUse(), std::vector<int32_t>{1});
    EXPECT_EQ(Monks[1].FilePath, a);

    // A file dropped on a document window takes the same way.
    QDragEnterEvent enterWindow(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Monks[1].EditorFrm, &enterWindow);
    QDropEvent onWindow(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Monks[1].EditorFrm, &onWindow);
    EXPECT_EQ(MonksInUse(), (std::vector<int32_t>{1, 2}));
}

// --- close ---

TEST_F(ShellAppTest, ClosingAChangedDocumentAsksAndOnlyNoLetsItGo)
{
    commands->New_Mnu_Click();
    Monks[1].FileMemo->DataChanged = true;
    const QString question = QStringLiteral("The file New.wav is changed.") + CR + QStringLiteral("Do you want to save it?");
    {
        ScriptedResponder boxes;
        // Cancel is tried first because it must change nothing, so the same document can go
        // through the two other answers afterwards.
        boxes.answer(vbCancel);
        commands->Close_Mnu_Click();
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, question);
        // In the message box style the lowest three bits choose the set of buttons, and higher
        // bits stand for such things as the icon. The mask keeps the comparison to the buttons.
        EXPECT_EQ(boxes.shown()[0].style & 7, int(vbYesNoCancel));
    }
    EXPECT_TRUE(MonkInUse(1));
    {
        // "Yes", then the save dialog cancelled: the document stays with its changes.
        ScriptedResponder boxes;
        boxes.answer(vbYes);
        int dialogs = 0;
        // Counts the save dialog and cancels it. The count of 1 shows that "Yes" really led to
        // saving, and that cancelling there didn't make the command ask a second time.
        programServices->answerDialog = [&](CommonDialog&) { return ++dialogs, false; };
        commands->Close_Mnu_Click();
        // The callback refers to a counter that lives only in this block, so it is taken out
        // before the block ends.
        programServices->answerDialog = nullptr;
        EXPECT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(dialogs, 1);
    }
    EXPECT_TRUE(MonkInUse(1));
    EXPECT_TRUE(Monks[1].FileMemo->DataChanged);
    {
        ScriptedResponder boxes;
        boxes.answer(vbNo);
        commands->Close_Mnu_Click();
    }
    EXPECT_FALSE(MonkInUse(1));
    EXPECT_EQ(ActiveMonkNo, 0);
    commands->Close_Mnu_Click(); // nothing to close: nothing happens
}

TEST_F(ShellAppTest, CommandsAreEnabledOnTheirMenuItems)
{
    // Only the file commands are installed on this fixture's window. Items whose commands come
    // from elsewhere, such as saving, must therefore still be off, which the next loop checks.
    for (const char* name : {"New_Mnu", "Open_Mnu", "Close_Mnu", "Exit_Mnu"})
        EXPECT_TRUE(window->MenuAction(QLatin1String(name))->isEnabled()) << name;
    for (const char* name : {"Save_Mnu(0)", "Save_Mnu(1)", "Save_Selected_Mnu", "ExportWma_Mnu"})
        EXPECT_FALSE(window->MenuAction(QLatin1String(name))->isEnabled()) << name;
    // The File buttons New, Open and Close follow their items; Save does not come with them.
    for (int i : {0, 1, 2})
        EXPECT_TRUE(window->Button(QStringLiteral("FileBtnPic"), i)->isEnabled()) << i;
    EXPECT_FALSE(window->Button(QStringLiteral("FileBtnPic"), 3)->isEnabled());
    // Emits the signal of the New button by hand, with the button itself as the sender argument.
    // The untitled document that results shows that the button runs the same command as its menu
    // item.
    emit window->Button(QStringLiteral("FileBtnPic"), 0)->Click(window->Button(QStringLiteral("FileBtnPic"), 0));
    EXPECT_EQ(MonksInUse(), std::vector<int32_t>{1});
}

// With a file open some commands are on and most are still off. Every toolbar
// button shows what its command allows: the grey of its normal look (or its own
// stored disabled picture) while off, the normal look while on.
TEST_F(ShellAppTest, EveryToolbarButtonLooksDisabledWhileItsCommandIsOff)
{
    openThroughDialog(wav(QStringLiteral("tone.wav")));
    ASSERT_EQ(MonksInUse(), std::vector<int32_t>{1});
    ButtonPictureEngine* engine = window->Engine();
    // Draws the button off screen and converts the result to RGB32, so it can be compared pixel by
    // pixel with the stored pictures.
    auto shown = [](PictureButton* b) { return b->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    int off = 0;
    int toggled = 0;
    for (const ToolbarGroupDef& g : ToolbarTables::Groups()) {
        for (const ToolbarButtonDef& d : g.buttons) {
            const QString array = QLatin1String(g.arrayName);
            const QString key = ButtonPictureEngine::ButtonKey(array, d.index);
            SCOPED_TRACE(key.toStdString());
            PictureButton* b = window->Button(array, d.index);
            ASSERT_NE(b, nullptr);
            const QImage normal = engine->StoredPicture(ButtonPictureEngine::NormalStore, key);
            QImage grey = engine->StoredPicture(ButtonPictureEngine::DisabledStore, key);
            // A button may have a disabled picture of its own. Where there is none, the expected
            // look is computed from the normal picture, one pixel at a time, with the engine's own
            // function.
            if (grey.isNull()) {
                grey = QImage(normal.size(), QImage::Format_RGB32);
                for (int y = 0; y < normal.height(); ++y)
                    for (int x = 0; x < normal.width(); ++x)
                        grey.setPixel(x, y, ButtonPictureEngine::DisabledPixel(normal.pixel(x, y)));
            }
            ASSERT_EQ(grey.size(), QSize(32, 24));
            // If the two looks were the same, the comparisons below would pass whatever the button
            // showed.
            ASSERT_NE(grey, normal) << "the disabled look must differ from the enabled one";

            QAction* command = d.target ? window->MenuAction(QLatin1String(d.target)) : nullptr;
            // A button that belongs to a menu command is switched through that command, so that
            // the link from the command to the button is tested as well. Buttons without a target
            // are switched directly.
            std::function<void(bool)> set = [b](bool on) { b->setEnabled(on); };
            if (command)
                set = [command](bool on) { command->setEnabled(on); };
            const bool on = command ? command->isEnabled() : b->isEnabled();
            EXPECT_EQ(b->isEnabled(), on);
            EXPECT_EQ(shown(b), on ? normal : grey) << (on ? "enabled" : "disabled");
            // A command that is off is only looked at and counted. One that is on is switched off
            // and on again, which shows that the picture follows each change and isn't just right
            // at the start.
            if (!on) {
                ++off;
                continue;
            }
            set(false);
            EXPECT_FALSE(b->isEnabled());
            EXPECT_EQ(shown(b), grey) << "after its command went off";
            set(true);
            EXPECT_EQ(shown(b), normal) << "after its command came back";
            ++toggled;
        }
    }
    // Both kinds were seen: commands still off with a file open, and ones that are on.
    EXPECT_GT(off, 0);
    EXPECT_GT(toggled, 0);
}

// --- shut-down ---

class ShutDownTest : public ShellAppTest {
protected:
    void SetUp() override
    {
        ShellAppTest::SetUp();
        // Records the exit code and lets the test go on, where the real program would end its
        // process. An empty value afterwards means that the end was called off.
        programServices->processEnd = [this](int code) { endedWith = code; };
        // Notes the test's folder as the work folder this program run has made. Shut-down is then
        // expected to clear it, so the note is taken back in TearDown before the fixture goes.
        WorkFolderMadeNote(sys::FolderHold(AppTmpDir, nullptr, nullptr));
        // A marker that shut-down overwrites when it stores the tempo. As long as it reads
        // "untouched", no settings have been written.
        SettingWrite(QStringLiteral("Setting"), QStringLiteral("TempoFor"), QStringLiteral("untouched"));
    }
    void TearDown() override
    {
        WorkFolderMadeNote(nullptr);
        ShellAppTest::TearDown();
    }
    std::optional<int> endedWith;
};

TEST_F(ShutDownTest, ADocumentThatRefusesCancelsTheWholeEnd)
{
    commands->New_Mnu_Click();
    commands->New_Mnu_Click();
    Monks[1].FileMemo->DataChanged = true;
    Monks[2].FileMemo->DataChanged = true;
    ScriptedResponder boxes;
    // The answers are given in slot order. Document 1 is let go without saving and document 2
    // refuses, which stops the end. What was already closed isn't brought back, so only slot 2
    // remains in use.
    boxes.answer(vbNo);
    boxes.answer(vbCancel);
    EXPECT_FALSE(window->close());
    EXPECT_FALSE(MonkInUse(1));
    EXPECT_TRUE(MonkInUse(2));
    EXPECT_EQ(ActiveMonkNo, 2);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(endedWith);
    EXPECT_EQ(SettingRead(QStringLiteral("Setting"), QStringLiteral("TempoFor"), QString()), QStringLiteral("untouched"));
    EXPECT_TRUE(QFileInfo(AppTmpDir).isDir());
}

TEST_F(ShutDownTest, TheEndWritesSettingsAndRemovesOnlyItsOwnFiles)
{
    commands->New_Mnu_Click();
    // Values that differ from the defaults are set, so that finding them in the settings proves
    // they were written at the end and not merely left over.
    DefaultSampleRate = 48000;
    TempoFor = 0.5;
    TempoRev = 1;
    LastWaveDir = QStringLiteral("/music/my folder");
    BmRemarkVis = true;
    // This file has a name of the program's own kind and lies directly in the work folder, so it
    // must be removed. The files that follow must survive: one is inside a subfolder and the other
    // outside the work folder.
    ASSERT_TRUE(WriteAllBytes(AppTmpDir + QStringLiteral("/tm99.tmp"), "x"));
    // A folder inside is not ours to empty; the work folder then stays.
    const QString inner = AppTmpDir + QStringLiteral("/keep");
    ASSERT_TRUE(QDir().mkdir(inner));
    ASSERT_TRUE(WriteAllBytes(inner + QStringLiteral("/kept.txt"), "x"));
    const QString beside = QFileInfo(AppTmpDir).path() + QStringLiteral("/beside.txt");
    ASSERT_TRUE(WriteAllBytes(beside, "x"));

    EXPECT_TRUE(window->close());
    EXPECT_EQ(endedWith, std::optional<int>(1));
    EXPECT_FALSE(MonkInUse(1));
    EXPECT_FALSE(Monks[1].FileMemo);
    EXPECT_FALSE(PlayBuffL);
    auto read = [](const char* s, const char* k) { return SettingRead(QLatin1String(s), QLatin1String(k), QStringLiteral("<none>")); };
    EXPECT_EQ(read("Format", "SamplingRate"), QStringLiteral("48000"));
    EXPECT_EQ(read("Format", "Channel"), QStringLiteral("1"));
    EXPECT_EQ(read("Format", "Bits"), QStringLiteral("16"));
    // Tempo values are stored with three decimals: 0.5 becomes "0.500" and 1 becomes "1.000".
    EXPECT_EQ(read("Setting", "TempoFor"), QStringLiteral("0.500"));
    EXPECT_EQ(read("Setting", "TempoRev"), QStringLiteral("1.000"));
    EXPECT_EQ(read("Path", "Last Wave Dir"), QStringLiteral("/music/my folder"));
    EXPECT_EQ(read("General", "BmRemarkVis"), QStringLiteral("1"));
    EXPECT_EQ(read("General", "BmVisible"), QStringLiteral("1"));

    EXPECT_FALSE(QFile::exists(AppTmpDir + QStringLiteral("/tm99.tmp")));
    EXPECT_TRUE(QFile::exists(inner + QStringLiteral("/kept.txt")));
    EXPECT_TRUE(QFile::exists(beside));
    QFile::remove(beside);
    // This global outlives the fixture, so it is put back by hand for the tests that follow.
    BmRemarkVis = false;
}

// Tools > Play Speed / Tempo opens the window through the program's host; the end
// closes it, which stores its place.
TEST_F(ShutDownTest, TheEndClosesTheTempoWindow)
{
    ServicesOverride shellServices(shell::Services());
    // The menu command reaches the tempo window through the host, and the host needs to know the
    // main window. Both are set before the commands are installed and triggered.
    shellServices->mainHost = &ProgramMainHost::Instance();
    programServices->mainWindow = window.get();
    InstallToolsHelpCommands(window.get());
    QAction* command = window->MenuAction(QStringLiteral("SoundTmpoMnu"));
    ASSERT_TRUE(command);
    EXPECT_TRUE(command->isEnabled());
    command->trigger();
    TempoFrm* tempo = TempoFrmOf(window.get(), false);
    ASSERT_TRUE(tempo);
    EXPECT_TRUE(TempoFrmShown);
    tempo->move(15, 30);

    EXPECT_TRUE(window->close());
    EXPECT_FALSE(TempoFrmShown);
    // The position is stored as "x,y" in twips and not in pixels. The expected text is built with
    // the same conversion, so the test holds at any screen resolution.
    EXPECT_EQ(SettingRead(QStringLiteral("TempoWindow"), QStringLiteral("Position"), QString()),
              QStringLiteral("%1,%2").arg(TwipsX(*window, 15)).arg(TwipsY(*window, 30)));
}

TEST_F(ShutDownTest, ExitEndsTheProgramAndRemovesAnEmptyWorkFolder)
{
    // Goes through the menu item and not through the window's close call, so both ways to the end
    // are covered. With nothing left in it, the work folder itself is removed as well.
    window->MenuAction(QStringLiteral("Exit_Mnu"))->trigger();
    EXPECT_EQ(endedWith, std::optional<int>(1));
    EXPECT_FALSE(QFileInfo::exists(AppTmpDir));
}

// --- start-up ---

TEST(StartUpSteps, MemoryBudgetFollowsThePhysicalMemory)
{
    // The cases sit at the steps where the share changes: all of 10000000, 66% just below
    // 33000000, half from there, 33% from 66500000 and a quarter at 157000000. The budget thus
    // drops at a step: one more byte takes 21779999 to 16500000. The last two cases reach the cap
    // of 67108864, and the 64 GB total needs a 64-bit argument.
    const std::pair<int64_t, int32_t> cases[] = {
        {10000000, 10000000}, {32999999, 21779999}, {33000000, 16500000}, {66499999, 33250000},
        {66500000, 21945000}, {157000000, 39250000}, {536870912, 67108864}, {int64_t(64) << 30, 67108864},
    };
    for (const auto& [total, budget] : cases)
        EXPECT_EQ(MemorySizeFor(total), budget) << total;
}

TEST(StartUpSteps, SettingsAreCheckedIntoTheirGlobals)
{
    struct Case {
        const char* section;
        const char* key;
        const char* stored;
        // The globals have different types, so each is read through a function that gives a
        // double. It is called after the settings have been read, and therefore sees the new
        // value.
        std::function<double()> value;
        double want;
    };
    // A stored value outside the accepted range, or one that isn't a number, gives the default and
    // not the nearest allowed value: 24 bits become 16 and a tempo of 0.05 becomes 1. Accepted
    // values stand beside them to show that the check doesn't simply reset everything. The case
    // with 40 looks at a derived global, 40 divided by the natural logarithm of 10.
    const Case cases[] = {
        {"Format", "Channel", "3", [] { return DefaultChannels; }, 1},
        {"Format", "Channel", "2", [] { return DefaultChannels; }, 2},
        {"Format", "Bits", "24", [] { return DefaultBits; }, 16},
        {"Format", "Bits", "8", [] { return DefaultBits; }, 8},
        {"Format", "SamplingRate", "48000", [] { return DefaultSampleRate; }, 22050},
        {"Format", "SamplingRate", "1e99", [] { return DefaultSampleRate; }, 22050},
        {"Format", "SamplingRate", "44100", [] { return DefaultSampleRate; }, 44100},
        {"Setting", "TempoFor", "0.05", [] { return TempoFor; }, 1},
        {"Setting", "TempoFor", "2", [] { return TempoFor; }, 2},
        {"Setting", "TempoRev", "2.5", [] { return TempoRev; }, 1},
        {"Setting", "TempoRev", "fast", [] { return TempoRev; }, 1},
        {"General", "ShowNewUserGuide", "5", [] { return ShowNewUserGuide; }, 1},
        {"Setting", "LoopOn", "2", [] { return LoopOn; }, 0},
        {"General", "ShowHhmmss", "7", [] { return ShowHhmmss; }, 1},
        {"General", "DisplayYHeightDbVal", "10", [] { return DisplayYHeightDbVal; }, 100},
        {"General", "DisplayYHeightDbVal", "40", [] { return DbValPerLn10; }, 40 / std::log(10.0)},
        {"General", "UndoOptionON", "0", [] { return UndoOptionON; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
        SettingWrite(QLatin1String(c.section), QLatin1String(c.key), QLatin1String(c.stored));
        StartUpSettingsRead();
        EXPECT_DOUBLE_EQ(c.value(), c.want);
        // The key must be known to the table of settings. Its default text is then written back,
        // so that no case is influenced by the value of the one before it.
        const settings::KeyDef* def = settings::FindKey(QLatin1String(c.section), QLatin1String(c.key));
        ASSERT_TRUE(def);
        SettingWrite(QLatin1String(c.section), QLatin1String(c.key), QLatin1String(def->defaultText));
    }
    // Reads once more with the defaults in place, so the globals don't keep the last case's values
    // for other tests.
    StartUpSettingsRead();
    EXPECT_EQ(LastSaveDir, LastWaveDir);
}

// Each test calls setUp with a value for the TmpDir0 setting, which runs the folder set-up as at
// program start and returns the work folder it made. Every folder made this way is remembered and
// removed at the end, whichever root it landed in, and the stored setting is put back.
class TempFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        TempPathInit();
        keepTmpDir0 = SettingRead(QStringLiteral("General"), QStringLiteral("TmpDir0"), QString());
    }
    void TearDown() override
    {
        SettingWrite(QStringLiteral("General"), QStringLiteral("TmpDir0"), keepTmpDir0);
        for (const QString& d : made)
            QDir(d).removeRecursively();
    }
    QString setUp(const QString& tmpDir0)
    {
        SettingWrite(QStringLiteral("General"), QStringLiteral("TmpDir0"), tmpDir0);
        TempFoldersSetup();
        // Noted here and not computed from the argument, because the work folder may have been
        // made under another root than the one asked for.
        made.append(AppTmpDir);
        return AppTmpDir;
    }
    QString keepTmpDir0;
    QStringList made;
};

TEST_F(TempFolders, EachInstanceGetsAPrivateFolderOfItsOwn)
{
    QTemporaryDir root;
    // The names an older build gave around the current second (folders and files alike) are no hindrance.
    const int now = QTime::currentTime().msecsSinceStartOfDay() / 1000;
    // Occupies the six names from one second back to four seconds ahead, so the test may take a
    // moment without running out of them. Odd numbers become folders and even ones files, which
    // covers both kinds of obstacle.
    for (int n = now - 1; n <= now + 4; ++n) {
        const QString name = root.filePath(QStringLiteral("sv%1").arg(n));
        if (n % 2)
            QDir().mkdir(name);
        else
            WriteAllBytes(name, "x");
    }
    const QString first = setUp(root.path());
    const QString second = setUp(root.path());
    for (const QString& dir : {first, second}) {
        SCOPED_TRACE(dir.toStdString());
        EXPECT_EQ(QFileInfo(dir).path(), root.path());
        // Six letters or digits follow "sv". A count of seconds within a day has at most five
        // digits, so none of the names occupied above could match by chance.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^sv[A-Za-z0-9]{6}$")).match(QFileInfo(dir).fileName()).hasMatch());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &st), 0);
        // Read, write and search for the owner and nothing for anyone else, whatever permissions
        // the root folder has.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    EXPECT_NE(first, second);
    EXPECT_EQ(TempRootDir, root.path());
    // The wave block store follows the latest set-up, so it points to the second folder.
    EXPECT_EQ(WaveBlockMod::Default().WorkDir(), second);
    EXPECT_FALSE(SettingRead(QStringLiteral("General"), QStringLiteral("InstalledPath"), QString()).isEmpty());
    EXPECT_FALSE(SettingRead(QStringLiteral("General"), QStringLiteral("FreeHardDisk"), QString()).isEmpty());
}

TEST_F(TempFolders, AnUnusableRootGivesWayToTheSystemFolder)
{
    QTemporaryDir scratch;
    const QString regular = scratch.filePath(QStringLiteral("plain"));
    ASSERT_TRUE(WriteAllBytes(regular, "x"));
    // A folder nobody can make a folder in: a read-only one, or for root /proc.
    QString unwritable = scratch.filePath(QStringLiteral("readonly"));
    // Root isn't held back by permission bits, so a read-only folder would not fail for it. There
    // /proc is used, in which nobody can create a folder.
    if (::geteuid() == 0) {
        unwritable = QStringLiteral("/proc");
    } else {
        ASSERT_TRUE(QDir().mkdir(unwritable));
        QFile::setPermissions(unwritable, QFile::ReadOwner | QFile::ExeOwner);
    }
    // Folders in which other users could rename the work folder and put a link in its place.
    QStringList open;
    // Three ways of being open: to group and others, to the group alone and to others alone. Each
    // one must be enough for the folder to be refused.
    for (const mode_t mode : {0777, 0770, 0703}) {
        open.append(scratch.filePath(QStringLiteral("open%1").arg(mode, 0, 8)));
        ASSERT_EQ(::mkdir(QFile::encodeName(open.last()).constData(), 0700), 0);
        // The mode given to mkdir is reduced by the process's umask. Setting it with chmod
        // afterwards makes sure that the folder really has the bits under test.
        ASSERT_EQ(::chmod(QFile::encodeName(open.last()).constData(), mode), 0);
    }
    struct Case {
        QString tmpDir0;
        bool told;
    };
    // The first two roots don't exist and are passed over without a word. The others exist but
    // can't be used, and for these the user is told once which folder serves instead.
    for (const Case& c : {Case{QStringLiteral("/no/such/folder"), false}, Case{regular + QStringLiteral("/below"), false},
                          Case{unwritable, true}, Case{open[0], true}, Case{open[1], true}, Case{open[2], true}}) {
        SCOPED_TRACE(c.tmpDir0.toStdString());
        ScriptedResponder boxes;
        if (c.told)
            boxes.answer(vbOK);
        const QString dir = setUp(c.tmpDir0);
        EXPECT_EQ(TempRootDir, SysTempDir);
        EXPECT_EQ(QFileInfo(dir).path(), SysTempDir);
        EXPECT_TRUE(QFileInfo(dir).isDir());
        if (c.told) {
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_TRUE(boxes.shown()[0].text.contains(SysTempDir + QStringLiteral(" is used instead")));
        }
    }
    // Refused folders must be left as they were: a trial folder made in them and forgotten would
    // show up here.
    for (const QString& root : open)
        EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList()) << root.toStdString();
    // The loop only looked for the end of the message. This checks the full text once, with the
    // refused folder and the reason in it.
    ScriptedResponder boxes;
    boxes.answer(vbOK);
    setUp(open[0]);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("The work folder cannot be created in %1: other users may write to "
                                                    "it, and it has no sticky bit\r\nThe system temporary folder %2 is "
                                                    "used instead.")
                                         .arg(open[0], SysTempDir));
}

// With no TmpDir0 and a system temporary folder ($TMPDIR) others may write without
// its sticky bit, or one of another user, the editor goes on to /tmp; the box names
// the folder refused and why.
TEST_F(TempFolders, AnUnsafeSystemFolderGivesWayToTmp)
{
    QTemporaryDir scratch;
    struct Case {
        const char* name;
        mode_t mode;
        bool theirs;
        const char* why;
    };
    std::vector<Case> cases = {{"open", 0777, false, "other users may write to it, and it has no sticky bit"}};
    // Giving a folder to another user takes root, so this case is added only when the test runs as
    // root.
    if (::geteuid() == 0)
        cases.push_back({"theirs", 0755, true, "it belongs to another user"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString unsafe = scratch.filePath(QLatin1String(c.name));
        const QByteArray path = QFile::encodeName(unsafe);
        ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
        if (c.theirs) {
            ASSERT_EQ(::chown(path.constData(), OtherUid, OtherGid), 0);
        }
        ASSERT_EQ(::chmod(path.constData(), c.mode), 0);
        const QString keepSys = SysTempDir;
        // The system folder is replaced only for the one call and put back before the checks, so
        // an assertion that ends the test early can't leave the wrong folder behind.
        SysTempDir = unsafe;
        ScriptedResponder boxes;
        boxes.answer(vbOK);
        // An empty setting means that no root of the user's own is asked for, so the search begins
        // with the system temporary folder.
        const QString dir = setUp(QString());
        SysTempDir = keepSys;
        EXPECT_EQ(TempRootDir, QStringLiteral("/tmp"));
        EXPECT_EQ(QFileInfo(dir).path(), QStringLiteral("/tmp"));
        EXPECT_EQ(WaveBlockMod::Default().WorkDir(), dir);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("The work folder cannot be created in %1: %2\r\nThe system "
                                                        "temporary folder /tmp is used instead.")
                                             .arg(unsafe, QLatin1String(c.why)));
        EXPECT_EQ(QDir(unsafe).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
}

// Another user may fill a shared root with folders of every name an older build
// would take, in a second: the start is not stopped, and theirs stay.
TEST_F(TempFolders, AnotherUsersFoldersNeverStopTheStart)
{
    if (const QString missing = OtherUserMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    SharedFolder shared;
    ASSERT_TRUE(shared.isValid());
    // The script runs as the other user. Its 200000 numbered folders include every second of a
    // day, 0 to 86399, and the two last ones have the form of the names used now.
    ASSERT_EQ(AsOtherUser(shared.path(), QStringLiteral("import os\n"
                                                        "for i in range(200000): os.mkdir('sv%d' % i)\n"
                                                        "os.mkdir('svAAAAAA'); os.mkdir('svzzzzzz')\n")),
              0);
    ScriptedResponder boxes;
    const QString dir = setUp(shared.path());
    EXPECT_TRUE(boxes.shown().empty()) << boxes.texts().toStdString();
    EXPECT_EQ(TempRootDir, shared.path());
    EXPECT_EQ(QFileInfo(dir).path(), shared.path());
    // lstat looks at the entry itself and not at what a link leads to, so a link to a folder with
    // the right owner and mode would not pass.
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(dir).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());
    // The wider mask also takes in the set-id and sticky bits, all of which must be off.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // The other user's 200000 numbered and 2 named folders are all still there, and exactly one
    // has been added.
    EXPECT_EQ(QDir(shared.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 200000 + 2 + 1);
}

// The folder the editor is started in varies; the home folder does not.
TEST_F(TempFolders, ARelativeRootIsReadFromTheHomeFolder)
{
    QTemporaryDir home;
    QTemporaryDir cwd;
    // The name "reltmp" exists in both places and "onlyhere" only in the current folder. Which
    // root comes out thus tells which folder the path was read from.
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("reltmp/inner")));
    ASSERT_TRUE(QDir(cwd.path()).mkpath(QStringLiteral("reltmp")));
    ASSERT_TRUE(QDir(cwd.path()).mkpath(QStringLiteral("onlyhere")));
    EnvOverride homeVar("HOME", QFile::encodeName(home.path()));
    const QString keptCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(cwd.path()));
    struct Case {
        const char* tmpDir0;
        QString root;
    };
    // The leading "./" and the trailing slash are cleaned away in the resulting root. The last two
    // don't lead to a usable folder from the home folder, so the system folder is taken, and
    // without a box.
    for (const Case& c : {Case{"reltmp", home.filePath(QStringLiteral("reltmp"))},
                          Case{"./reltmp/inner/", home.filePath(QStringLiteral("reltmp/inner"))},
                          Case{"onlyhere", SysTempDir}, Case{"../x", SysTempDir}}) {
        SCOPED_TRACE(c.tmpDir0);
        ScriptedResponder boxes;
        const QString dir = setUp(QLatin1String(c.tmpDir0));
        EXPECT_TRUE(boxes.shown().empty()) << boxes.texts().toStdString();
        EXPECT_EQ(TempRootDir, c.root);
        EXPECT_EQ(QFileInfo(dir).path(), c.root);
        EXPECT_TRUE(QFileInfo(dir).isDir());
    }
    // The current folder must hold just what the test put there, and its "reltmp" must still be
    // empty: nothing was created relative to it.
    EXPECT_EQ(QDir(cwd.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("onlyhere"), QStringLiteral("reltmp")}));
    EXPECT_EQ(QDir(cwd.filePath(QStringLiteral("reltmp"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList());
    // The current folder belongs to the whole process and is about to be deleted, so the former
    // one is made current again.
    QDir::setCurrent(keptCwd);
}

// OpenCommandLineFile with a main window and its first document.
class CommandLine : public ShellAppTest {
protected:
    void SetUp() override
    {
        ShellAppTest::SetUp();
        // Both the folder and the file have a blank in their names, so a command line that is
        // simply cut at the first blank leads to no file.
        folder = file(QStringLiteral("my music"));
        QDir().mkpath(folder);
        song = folder + QStringLiteral("/the song.wav");
        ASSERT_TRUE(MakeWav(song));
        commands->New_Mnu_Click();
    }
    QString folder;
    QString song;
};

TEST_F(CommandLine, OpensTheNamedFileIntoTheFirstDocument)
{
    const QString cases[] = {
        QStringLiteral("\"") + song + QStringLiteral("\""),  // quoted
        QStringLiteral("  ") + song + QStringLiteral("  "),  // the whole text names the file
        QStringLiteral("\"") + song + QStringLiteral("\" -x"),
    };
    for (const QString& line : cases) {
        SCOPED_TRACE(line.toStdString());
        ClearRecentFiles();
        // Puts an untitled document back into slot 1, so that each command line begins with the
        // same first document and not with the file of the round before.
        WindowNewFile(1);
        OpenCommandLineFile(line);
        EXPECT_EQ(MonksInUse(), std::vector<int32_t>{1});
        EXPECT_EQ(Monks[1].FilePath, song);
        EXPECT_EQ(LastWaveDir, folder);
        EXPECT_EQ(RecentNonBlank(), QStringList{song});
    }
    // A path without blanks followed by more words: the words are dropped.
    const QString plain = file(QStringLiteral("plain.wav"));
    ASSERT_TRUE(MakeWav(plain));
    // The text as a whole names no file, so the part before the first blank is tried. Slot 1 still
    // holds the song from the last round here, and the file takes its place too.
    OpenCommandLineFile(plain + QStringLiteral(" extra words"));
    EXPECT_EQ(Monks[1].FilePath, plain);
}

TEST_F(CommandLine, AnythingElseIsToldAndLeavesTheUntitledDocument)
{
    const QString text = file(QStringLiteral("readme.txt"));
    ASSERT_TRUE(WriteAllBytes(text, "x"));
    const QString cases[] = {
        QStringLiteral("\"") + song,          // an opening quote without its end
        text,                                 // not an audio file
        file(QStringLiteral("missing.wav")),  // no such file
        QStringLiteral("-platform offscreen"),
    };
    for (const QString& line : cases) {
        SCOPED_TRACE(line.toStdString());
        ScriptedResponder boxes;
        boxes.answer(vbOK);
        OpenCommandLineFile(line);
        ASSERT_EQ(boxes.shown().size(), 1u);
        // The box repeats the command line exactly as it was given, including a lone opening
        // quote.
        EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("Command line string is not a wave file name to open") + CR + line);
        EXPECT_EQ(Monks[1].FileName, QStringLiteral("New.wav"));
        EXPECT_TRUE(RecentNonBlank().isEmpty());
    }
    // The arguments are joined with single blanks and without quotes. The boundary between "/a b"
    // and "c.wav" is lost by that, which is why the whole text is also tried as one file name.
    EXPECT_EQ(CommandLineText({QStringLiteral("/a b"), QStringLiteral("c.wav")}), QStringLiteral("/a b c.wav"));
}

// All of start-up in a fresh settings, data and temporary folder, then the end.
class MainStepsTest : public ::testing::Test {
protected:
    // Start-up fills every layer's services; each test's are put back after it.
    ServicesOverride<PlatformServices> platformServices{platform::Services()};
    ServicesOverride<StorageServices> storageServices{storage::Services()};
    ServicesOverride<FormatsServices> formatsServices{formats::Services()};
    ServicesOverride<AudioIoServices> audioIoServices{audio_io::Services()};
    ServicesOverride<ShellServices> shellServices{shell::Services()};
    ServicesOverride<EditorWindowServices> editorWindowServices{editor_window::Services()};
    ServicesOverride<EditingServices> editingServices{editing::Services()};
    ServicesOverride<BookmarksServices> bookmarksServices{bookmarks::Services()};
    ServicesOverride<ProgramServices> programServices{program::Services()};
    void SetUp() override
    {
        ASSERT_TRUE(QDir(fresh.path()).mkpath(QStringLiteral("config")));
        ASSERT_TRUE(QDir(fresh.path()).mkpath(QStringLiteral("data")));
        ASSERT_TRUE(QDir(fresh.path()).mkpath(QStringLiteral("tmp")));
        // The document table and the start-up flag are globals that an earlier test in the same
        // process may have left set. Start-up has to find them as in a new process.
        MonksReset();
        StartupDone = false;
    }
    void TearDown() override { MonksReset(); }

    // The first run asks nothing; a run of an earlier user.
    void KnownUser()
    {
        // Writes a settings file in which a drawing style is already chosen. With it start-up
        // doesn't show the colour-scheme chooser, so a test can count the boxes that do appear.
        ASSERT_TRUE(QDir(fresh.path()).mkpath(QStringLiteral("config/SonveraWaveEditor")));
        ASSERT_TRUE(WriteAllBytes(fresh.filePath(QStringLiteral("config/SonveraWaveEditor/SonveraWaveEditor.ini")),
                                  "[Color]\nWaveFormDrawStyle=3\n[General]\nDx7Msg=1\n"));
    }

    void UseTemporaryRoot(const QString& root)
    {
        // The old value comes back first, so that the new one keeps the original to put back.
        tmp_.reset();
        tmp_ = std::make_unique<EnvOverride>("TMPDIR", QFile::encodeName(root));
    }

    // Runs start-up; the first run's colour-scheme chooser is answered with OK.
    std::unique_ptr<MotherFrm> MainStepsAnswered(const QString& commandLine)
    {
        // Start-up doesn't return while the chooser is open, so the answer has to come from inside
        // the dialog's own event loop. A timer with no delay fires there again and again until it
        // finds a modal window with an "OkBtn" and clicks it. Without a chooser it finds nothing,
        // and chooserAnswered stays false.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                if (auto* ok = modal->findChild<QAbstractButton*>(QStringLiteral("OkBtn"))) {
                    chooserAnswered = true;
                    ok->click();
                }
            }
        });
        answer.start(0);
        // MainSteps gives back a plain pointer, which is owned from here on by the caller's
        // unique_ptr. It may be null, so the tests check it before they use it.
        std::unique_ptr<MotherFrm> window(MainSteps(commandLine));
        answer.stop();
        return window;
    }
    bool chooserAnswered = false;

    // File > Exit's end, so that the next MainSteps starts as afresh.
    void EndForNextStart(MotherFrm& window)
    {
        std::optional<int> endedWith;
        programServices->processEnd = [&](int code) { endedWith = code; };
        EXPECT_TRUE(window.close());
        EXPECT_EQ(endedWith, std::optional<int>(1));
        MonksReset();
        StartupDone = false;
    }

    // Declared before the environment overrides, which are built from its path. It is also
    // destroyed after them, so the variables are restored before the folder goes.
    QTemporaryDir fresh;
    EnvOverride config{"XDG_CONFIG_HOME", QFile::encodeName(fresh.filePath(QStringLiteral("config")))};
    EnvOverride data{"XDG_DATA_HOME", QFile::encodeName(fresh.filePath(QStringLiteral("data")))};

private:
    // Held by a pointer, unlike the other overrides, so that UseTemporaryRoot can end it and start
    // another in the middle of a test.
    std::unique_ptr<EnvOverride> tmp_ = std::make_unique<EnvOverride>(
        "TMPDIR", QFile::encodeName(fresh.filePath(QStringLiteral("tmp"))));
};

TEST_F(MainStepsTest, StartsFreshAndEndsCleanly)
{
    const QString song = fresh.filePath(QStringLiteral("tmp/first.wav"));
    // Rate and channels differ from the default format. The channel count later shows that the
    // file was read, and the default rate must still be 22050 after it.
    ASSERT_TRUE(MakeWav(song, 11025, 2));
    std::unique_ptr<MotherFrm> window = MainStepsAnswered(QStringLiteral("\"") + song + QStringLiteral("\""));
    ASSERT_TRUE(window);
    EXPECT_TRUE(chooserAnswered);

    auto read = [](const char* k) { return SettingRead(QStringLiteral("General"), QLatin1String(k), QString()); };
    EXPECT_TRUE(ErrTrapOn);
    EXPECT_TRUE(StartupDone);
    EXPECT_EQ(AppPathDir, fresh.filePath(QStringLiteral("data/SonveraWaveEditor/Work")));
    EXPECT_TRUE(QFileInfo(AppPathDir).isDir());
    EXPECT_EQ(LastSaveDir, AppPathDir);
    EXPECT_EQ(TempRootDir, fresh.filePath(QStringLiteral("tmp")));
    EXPECT_EQ(QFileInfo(AppTmpDir).path(), TempRootDir);
    EXPECT_TRUE(QFileInfo(AppTmpDir).fileName().startsWith(QStringLiteral("sv")));
    EXPECT_EQ(WaveBlockMod::Default().WorkDir(), AppTmpDir);
    for (const char* k : {"InstalledPath", "FreeHardDisk", "PhyMemorySz", "PhyMemoryLoad", "DirectXInstalled"})
        EXPECT_FALSE(read(k).isEmpty()) << k;
    // The budget must follow from the memory size that start-up stored, so the test holds on a
    // machine with any amount of memory.
    EXPECT_EQ(WaveBlockMod::Default().MemorySizeToUse(), MemorySizeFor(read("PhyMemorySz").toLongLong()));
    // The style comes from the chooser, which was answered with OK without a change. It is the
    // same value that KnownUser writes to keep the chooser away.
    EXPECT_EQ(SettingRead(QStringLiteral("Color"), QStringLiteral("WaveFormDrawStyle"), QString()), QStringLiteral("3"));
    EXPECT_EQ(DefaultSampleRate, 22050);
    ASSERT_TRUE(DsPlay);
    EXPECT_TRUE(DsPlay->Dll);
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("PlayPosLbl"))->text(), QStringLiteral("Ready"));

    // The command-line file went into the first document.
    EXPECT_EQ(MonksInUse(), std::vector<int32_t>{1});
    EXPECT_EQ(Monks[1].FilePath, song);
    EXPECT_EQ(Monks[1].FileMemo->WavFmtChannel, 2);
    EXPECT_EQ(LastFilesEntries().first(), song);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->findChild<QWidget*>(QStringLiteral("UserGuideFrm"))->isVisible());
    // The selection pop-up's items that need nothing still to come are wired.
    for (const char* item : {"SelectPostEnterMnu(0)", "SelectPostEnterMnu(2)", "SelectPostHelpMnu"})
        EXPECT_TRUE(window->MenuAction(QLatin1String(item))->isEnabled()) << item;
    // Every menu item has its command installed but Quick Transcript, which does
    // nothing, and the recent-file entries, which the File menu runs by their index.
    const QSet<QString> unmarked = {QStringLiteral("QTBoxMnu")};
    int items = 0;
    for (QAction* a : window->findChildren<QAction*>()) {
        const QString name = a->objectName();
        // Leaves out what isn't a command: unnamed actions, separators, entries that open a
        // submenu, actions that the window doesn't know under their own name, and the recent
        // files.
        if (name.isEmpty() || a->isSeparator() || a->menu() || window->MenuAction(name) != a
            || name.startsWith(QLatin1String("FileLastFilesMnu")))
            continue;
        ++items;
        EXPECT_EQ(MotherFrm::CommandInstalled(a), !unmarked.contains(name)) << name.toStdString();
    }
    // Guards the loop above: if the filter left out nearly everything, its checks would pass
    // without having tested anything.
    EXPECT_GT(items, 100);

    std::optional<int> endedWith;
    programServices->processEnd = [&](int code) { endedWith = code; };
    // The path is copied before the window closes, so the check afterwards doesn't depend on what
    // shut-down does with the global.
    const QString workFolder = AppTmpDir;
    EXPECT_TRUE(window->close());
    EXPECT_EQ(endedWith, std::optional<int>(1));
    EXPECT_FALSE(DsPlay);
    EXPECT_FALSE(QFileInfo::exists(workFolder));
    EXPECT_EQ(SettingRead(QStringLiteral("Path"), QStringLiteral("Last Wave Dir"), QString()),
              fresh.filePath(QStringLiteral("tmp")));
    EXPECT_EQ(SettingRead(QStringLiteral("Setting"), QStringLiteral("TempoFor"), QString()), QStringLiteral("1.000"));
}

// The default folder for audio files is used only when no one but this user or root
// can have made it what it is, as the settings folder; otherwise one box names it and
// why, the home folder stands in for it (for a Last Wave Dir stored as the Work
// folder too), and the start goes on.
TEST_F(MainStepsTest, ADefaultAudioFolderOthersCouldChangeGivesWayToTheHomeFolder)
{
    SharedFolder shared;
    ASSERT_TRUE(shared.isValid());
    // Some cases need files that belong to another user. They can be made only where the test is
    // able to act as that user, and are passed over elsewhere.
    const bool asRoot = OtherUserMissing().isEmpty();
    // Write permission for the group is harmless only if nobody else is in the group. On a machine
    // where the group has other members, the case that expects acceptance is passed over.
    const bool privateGroup = sys::GroupMembersBesides(::getegid(), ::geteuid()).isEmpty();
    QTemporaryDir elsewhere;
    const auto nobody = [](const QString& folder, const QString& script) {
        EXPECT_EQ(AsOtherUser(folder, script), 0) << script.toStdString();
    };
    const struct {
        const char* what;
        bool needsRoot;
        bool needsPrivateGroup;
        // Makes what stands in data, the XDG_DATA_HOME folder.
        std::function<void(const QString& data)> make;
        // The folder named is the one that caused the refusal, which need not be the Work folder:
        // where a parent belongs to another user, it is the parent that the box must name.
        const char* named; // relative to data; nullptr: the Work folder is used
        const char* why;   // DATA standing for data
        bool fix;
    } cases[] = {
        {"their Work folder", true, false,
         [&](const QString& data) { nobody(data, QStringLiteral("import os; os.makedirs('SonveraWaveEditor/Work', 0o777); "
                                                               "os.chmod('SonveraWaveEditor/Work', 0o777)")); },
         "SonveraWaveEditor/Work", "it belongs to another user (nobody)", false},
        {"their dangling link", true, false,
         [&](const QString& data) { nobody(data, QStringLiteral("import os; os.symlink('/nowhere/at/all', 'SonveraWaveEditor')")); },
         "SonveraWaveEditor/Work", "it cannot be made: DATA/SonveraWaveEditor is a symbolic link of another user (nobody)", false},
        {"their folder above a new one of ours", true, false,
         [&](const QString& data) { nobody(data, QStringLiteral("import os; os.mkdir('SonveraWaveEditor'); os.chmod('SonveraWaveEditor', 0o777)")); },
         "SonveraWaveEditor", "it belongs to another user (nobody)", false},
        {"ours, every user may write it", false, false,
         [](const QString& data) {
             ASSERT_TRUE(QDir(data).mkpath(QStringLiteral("SonveraWaveEditor/Work")));
             // chmod is used because the umask would take away write permission from a folder as
             // it is created.
             ASSERT_EQ(::chmod(QFile::encodeName(data + QStringLiteral("/SonveraWaveEditor/Work")).constData(), 0777), 0);
         },
         "SonveraWaveEditor/Work", "other users may write it (every user)", true},
        {"a file at its name", false, false,
         [](const QString& data) {
             ASSERT_TRUE(QDir(data).mkpath(QStringLiteral("SonveraWaveEditor")));
             ASSERT_TRUE(WriteAllBytes(data + QStringLiteral("/SonveraWaveEditor/Work"), "not a folder"));
         },
         "SonveraWaveEditor/Work", "it cannot be made: Not a directory", false},
        {"ours through a link of ours", false, false,
         [&](const QString& data) {
             // The link and the folder it leads to both belong to this user, so the path is
             // accepted and is kept as written, through the link.
             ASSERT_TRUE(QDir(elsewhere.path()).mkpath(QStringLiteral("Work")));
             ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.path()).constData(),
                                 QFile::encodeName(data + QStringLiteral("/SonveraWaveEditor")).constData()), 0);
         },
         nullptr, nullptr, false},
        {"ours, writable by our private group", false, true,
         [](const QString& data) {
             ASSERT_TRUE(QDir(data).mkpath(QStringLiteral("SonveraWaveEditor/Work")));
             for (const char* f : {"/SonveraWaveEditor", "/SonveraWaveEditor/Work"})
                 ASSERT_EQ(::chmod(QFile::encodeName(data + QLatin1String(f)).constData(), 0775), 0);
         },
         nullptr, nullptr, false},
    };
    ASSERT_NO_FATAL_FAILURE(KnownUser());
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if ((c.needsRoot && !asRoot) || (c.needsPrivateGroup && !privateGroup))
            continue;
        // Each case that runs gets an empty data folder of its own, so nothing made for one case
        // can affect the next.
        const QString data = shared.filePath(QString::number(++n));
        ASSERT_TRUE(QDir().mkdir(data));
        // Everyone may create entries here, but the sticky bit keeps users from removing or
        // renaming each other's, as in /tmp. This lets the other user prepare a case, while the
        // data folder itself gives no reason for a refusal.
        ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 01777), 0);
        EnvOverride dataHome("XDG_DATA_HOME", QFile::encodeName(data));
        const QString work = data + QStringLiteral("/SonveraWaveEditor/Work");
        // As an earlier run stored it.
        ASSERT_TRUE(SettingWrite(QStringLiteral("Path"), QStringLiteral("Last Wave Dir"), work));
        ASSERT_NO_FATAL_FAILURE(c.make(data));

        std::unique_ptr<MotherFrm> window;
        ScriptedResponder boxes;
        // An answer is queued only where a box is expected. The cases without one check afterwards
        // that no text was shown.
        if (c.named)
            boxes.answer(vbOK);
        window = MainStepsAnswered(QString());
        ASSERT_TRUE(window) << boxes.texts().toStdString();
        EXPECT_TRUE(StartupDone);
        if (!c.named) {
            EXPECT_EQ(boxes.texts(), QString());
            EXPECT_EQ(AppPathDir, work);
            EXPECT_EQ(LastWaveDir, work);
        } else {
            const QString home = QDir::homePath();
            // All three folders must move to the home folder. The last wave folder had been stored
            // as the refused one, so it would otherwise lead straight back to it.
            EXPECT_EQ(AppPathDir, home);
            EXPECT_EQ(LastWaveDir, home);
            EXPECT_EQ(LastSaveDir, home);
            ASSERT_EQ(boxes.shown().size(), 1u) << boxes.texts().toStdString();
            const QString named = data + QLatin1Char('/') + QLatin1String(c.named);
            const QString why = QString::fromUtf8(c.why).replace(QStringLiteral("DATA"), data);
            const QString fix = c.fix ? QStringLiteral("\r\nRunning chmod go-w %1 closes it to them.").arg(named) : QString();
            EXPECT_EQ(boxes.shown()[0].text,
                      QStringLiteral("The default folder for audio files \"%1\" is not used: %2.%3\r\n"
                                     "The home folder \"%4\" is the default in its place until the editor is started again.")
                          .arg(named, why, fix, home));
        }
        // A new document's folder is the default one.
        ASSERT_EQ(MonksInUse(), std::vector<int32_t>{1});
        // The check goes as far as the document, because its path is what a later save starts
        // from.
        EXPECT_EQ(QFileInfo(Monks[1].FilePath).path(), c.named ? QDir::homePath() : work);

        ASSERT_NO_FATAL_FAILURE(EndForNextStart(*window));
    }
}

// Qt's own settings (the file dialog's history) go into the settings folder the
// editor checked, by its descriptor, or into the work folder when that is refused:
// never beside it, where another user may put a link, a FIFO or a lock.
TEST_F(MainStepsTest, QtsDialogStateIsKeptInTheCheckedSettingsFolderOrTheWorkFolder)
{
    const QString folder = fresh.filePath(QStringLiteral("config/SonveraWaveEditor"));
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "the settings folder refused" : "the settings folder used");
        ASSERT_NO_FATAL_FAILURE(KnownUser());
        // Write permission for everyone makes the settings folder one that start-up refuses. The
        // first round removes all access for others, so the folder is used.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), refused ? 0777 : 0700), 0);
        std::unique_ptr<MotherFrm> window;
        {
            ScriptedResponder boxes;
            if (refused)
                boxes.answer(vbOK);
            window = MainStepsAnswered(QString());
            ASSERT_TRUE(window);
            EXPECT_EQ(boxes.shown().size(), refused ? 1u : 0u) << boxes.texts().toStdString();
        }
        // Read after start-up, since the work folder gets its name only there.
        const QString expected = refused ? AppTmpDir : folder;
        {
            // This opens Qt's own settings under the name its file dialog uses and writes a
            // history as the dialog would. The path is then asked of Qt itself, not assumed.
            QSettings qt(QSettings::UserScope, QStringLiteral("QtProject"));
            qt.setValue(QStringLiteral("FileDialog/history"), QStringList{QStringLiteral("/a"), QStringLiteral("/b")});
            qt.sync();
            EXPECT_EQ(qt.status(), QSettings::NoError);
            // The file name Qt reports may lead through a descriptor or a link, so both sides are
            // resolved to their real folder before they are compared.
            EXPECT_EQ(QFileInfo(QFileInfo(qt.fileName()).canonicalPath()).canonicalFilePath(),
                      QFileInfo(expected).canonicalFilePath()) << qt.fileName().toStdString();
        }
        EXPECT_TRUE(ReadAllBytes(expected + QStringLiteral("/QtProject.conf")).contains("history=/a, /b"));
        EXPECT_FALSE(QFileInfo::exists(fresh.filePath(QStringLiteral("config/QtProject.conf"))));
        ASSERT_NO_FATAL_FAILURE(EndForNextStart(*window));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        // After the end, the history survives only where it was written into the settings folder.
        // In the refused case it went with the work folder.
        EXPECT_EQ(QFileInfo::exists(folder + QStringLiteral("/QtProject.conf")), !refused);
        QFile::remove(folder + QStringLiteral("/QtProject.conf"));
    }
}

// A temporary root too long for a socket path inside (libdbus's limit is 107
// bytes): the server still starts, and what is handed over plays, as SDL's disk
// driver records it.
TEST_F(MainStepsTest, ALongTemporaryRootStillPlays)
{
    const QString root = LongFolder(fresh.filePath(QStringLiteral("tmp")), 150);
    ASSERT_GE(QFile::encodeName(root).size(), 150);
    UseTemporaryRoot(root);
    EnvOverride runtime("XDG_RUNTIME_DIR", std::nullopt);
    const QString device = fresh.filePath(QStringLiteral("device.raw"));
    // SDL's disk driver writes what it is given to a file and needs no sound card. The next two
    // variables name that file and set the pause between its writes.
    EnvOverride driver("SDL_AUDIODRIVER", QByteArray("disk"));
    EnvOverride output("SDL_DISKAUDIOFILE", QFile::encodeName(device));
    EnvOverride pace("SDL_DISKAUDIODELAY", QByteArray("4"));
    ASSERT_NO_FATAL_FAILURE(KnownUser());

    // Never zero, so the device's silence can be told from it.
    const QString song = fresh.filePath(QStringLiteral("tone.wav"));
    // The sine is scaled to 0.4 and shifted up by 0.5, so the samples lie between 0.1 and 0.9 of
    // full scale. At 8000 Hz, half a second gives 4000 of them.
    ASSERT_TRUE(RunTool(QStringLiteral("sox"), {QStringLiteral("-D"), QStringLiteral("-n"), QStringLiteral("-r"),
                                                QStringLiteral("8000"), QStringLiteral("-c"), QStringLiteral("1"),
                                                QStringLiteral("-b"), QStringLiteral("16"), song, QStringLiteral("synth"),
                                                QStringLiteral("0.5"), QStringLiteral("sine"), QStringLiteral("200"),
                                                QStringLiteral("vol"), QStringLiteral("0.4"), QStringLiteral("dcshift"),
                                                QStringLiteral("0.5")}));
    // Through a file rather than a pipe: a loaded machine has been seen to hand back an empty pipe.
    const QString rawFile = fresh.filePath(QStringLiteral("tone.raw"));
    ASSERT_TRUE(RunTool(QStringLiteral("sox"), {QStringLiteral("-V1"), song, QStringLiteral("-t"), QStringLiteral("raw"),
                                                QStringLiteral("-e"), QStringLiteral("signed"), QStringLiteral("-b"),
                                                QStringLiteral("16"), QStringLiteral("-L"), rawFile}));
    const std::vector<int16_t> expected = Int16sOf(ReadAllBytes(rawFile));
    ASSERT_EQ(expected.size(), 4000u);
    // Zeros are taken out of the recording later on. If the tone itself contained one, the
    // comparison would fail for the wrong reason.
    ASSERT_EQ(std::count(expected.begin(), expected.end(), int16_t(0)), 0);

    std::unique_ptr<MotherFrm> window(MainSteps(QStringLiteral("\"") + song + QStringLiteral("\"")));
    ASSERT_TRUE(window);
    EXPECT_EQ(QFileInfo(AppTmpDir).path(), root);
    ASSERT_TRUE(DsPlay && DsPlay->Dll);
    EXPECT_TRUE(DsPlay->Dll->IsRunning());
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("PlayPosLbl"))->text(), QStringLiteral("Ready"));

    ASSERT_EQ(MonksInUse(), std::vector<int32_t>{1});
    FileMemoClass& doc = *Monks[1].FileMemo;
    ASSERT_EQ(doc.WavWaveINos, 4000);
    std::unique_ptr<BlockCarrBuffClass> l, r;
    // Collects the whole document into new buffers, which are then moved to the player. The local
    // pointers must not be used after that.
    doc.WaveCollectData_ForPlay(1, doc.WavWaveINos, 0, l, r);
    ASSERT_TRUE(DsPlay->HandOver(16, 1, 8000, doc.WavWaveINos, std::move(l), std::move(r)));
    DsPlay->Dll->PlayAgain();
    QDeadlineTimer guard(30000);
    // Events are handled while waiting, so whatever depends on the event loop goes on during play.
    // The deadline of 30 seconds keeps a play that doesn't end from hanging the test run.
    while (DsPlay->Dll->PlayRunningDx7State() != 0 && !guard.hasExpired()) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
    ASSERT_EQ(DsPlay->Dll->PlayRunningDx7State(), 0) << "play did not end";
    // Closing the device completes its file.
    SoundDriverSwitch(0);
    std::vector<int16_t> played = Int16sOf(ReadAllBytes(device));
    // The device writes silence before and after the tone. With all zeros removed, what remains
    // must equal the file sample for sample, so a lost, doubled or altered block is noticed.
    played.erase(std::remove(played.begin(), played.end(), int16_t(0)), played.end());
    EXPECT_EQ(played, expected);

    programServices->processEnd = [](int) {};
    const QString workFolder = AppTmpDir;
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(DsPlay);
    EXPECT_FALSE(QFileInfo::exists(workFolder));
    window.reset();
}

// A settings file that is a link to /dev/zero: start-up goes on with the defaults,
// names the file once, and leaves the link alone. Address space is capped, so that
// reading the device fails the test instead of filling the machine's memory.
TEST_F(MainStepsTest, StartsWithDefaultsWhenTheSettingsFileIsADevice)
{
    const QString ini = fresh.filePath(QStringLiteral("config/SonveraWaveEditor/SonveraWaveEditor.ini"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(ini).path()));
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(ini).constData()), 0);

    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &before), 0);
    // Allows 2 GiB more than the process already uses. VmSize is given in units of 1024 bytes,
    // hence the shift by 10 to get bytes.
    rlim_t cap = rlim_t(2) << 30;
    for (const QByteArray& line : ReadAllBytes(QStringLiteral("/proc/self/status")).split('\n'))
        if (line.startsWith("VmSize:"))
            cap += rlim_t(line.mid(7).trimmed().split(' ').value(0).toULongLong()) << 10;
    // Only the soft limit is lowered, and not above the hard one, which setrlimit would reject.
    // The hard limit stays as it was, so the old soft limit can be restored after start-up.
    const rlimit capped{std::min(cap, before.rlim_max), before.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &capped), 0);

    std::unique_ptr<MotherFrm> window;
    {
        ScriptedResponder boxes;
        boxes.answer(vbOK);
        window = MainStepsAnswered(QString());
        ::setrlimit(RLIMIT_AS, &before);
        // Start-up reads many settings, but the unusable file may be reported only once and not at
        // each access.
        ASSERT_EQ(boxes.shown().size(), 1u) << boxes.texts().toStdString();
        EXPECT_TRUE(boxes.shown()[0].text.contains(QStringLiteral("\"") + ini + QStringLiteral("\"")))
            << boxes.texts().toStdString();
        EXPECT_TRUE(boxes.shown()[0].text.contains(QStringLiteral("not an ordinary file"))) << boxes.texts().toStdString();
    }
    ASSERT_TRUE(window);
    EXPECT_TRUE(StartupDone);
    EXPECT_EQ(DefaultSampleRate, 22050);
    EXPECT_EQ(DefaultChannels, 1);
    EXPECT_EQ(QFile::symLinkTarget(ini), QStringLiteral("/dev/zero"));

    // Listens during shut-down, which would normally write the settings. It must neither report
    // the file again nor write through the link or put a new file in its place.
    RecordingResponder laterBoxes;
    std::optional<int> endedWith;
    programServices->processEnd = [&](int code) { endedWith = code; };
    EXPECT_TRUE(window->close());
    EXPECT_EQ(endedWith, std::optional<int>(1));
    EXPECT_TRUE(laterBoxes.texts.isEmpty()) << laterBoxes.texts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(QFile::symLinkTarget(ini), QStringLiteral("/dev/zero")) << "the settings written at the end replaced it";
}

} // namespace
