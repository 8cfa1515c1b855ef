/*
 * Builds the real main window against a scripted host, a fixed screen and a fixed pointer, and
 * checks its menus, toolbar buttons, status line, play controls, layout, stored placement and
 * instance lock. Make constructs a window, replaces its screen and pointer sources and only then
 * loads it, since loading already uses them. Globals and stored settings that loading reads must
 * therefore be set before Make. Each test has its own runtime folder, so a lock from another test
 * or a running editor does not count. Placement is stored in twips, and most tests of it rely on
 * 15 twips to a pixel.
 */
#include "document/Monks.h"
#include "document/ProgramSettings.h"
#include "document/SettingsGlobals.h"
#include "platform/Twips.h"
#include "shell/About_Frm.h"
#include "shell/ButtonArt.h"
#include "shell/ButtonPictureEngine.h"
#include "shell/GuideMessages.h"
#include "shell/MotherFrm.h"
#include "shell/PictureButton.h"
#include "shell/ToolTipFrm.h"
#include "shell/ToolbarTables.h"
#include "storage/FileMemoClass.h"
#include "storage/STD1.h"
#include "storage/StorageServices.h"
#include "storage/UndoUi.h"

#include "../support/OtherUser.h"
#include "../support/ScopedEnv.h"
#include "../support/ScriptedMainHost.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The menu bar as lines "Name|Caption", two blanks of indent per level; "-" for
// an unnamed separator.
const char* const ExpectedMenus[] = {
    "File_Mnu|File",
    "  New_Mnu|New",
    "  Open_Mnu|Open",
    "  Close_Mnu|Close",
    "  -",
    "  Save_Mnu(0)|Save",
    "  Save_Mnu(1)|Save As",
    "  Save_Selected_Mnu|Save Selected Part",
    "  -",
    "  File_ChangeSize_Mnu|Change Size",
    "  Format_Mnu|Format",
    "    Format_Channel_Mono_Menu|Mono",
    "    Format_Channel_Stereo_Menu|Stereo",
    "    -",
    "    Format_Bit_Menu(0)|8 Bit",
    "    Format_Bit_Menu(1)|16 Bit",
    "    -",
    "    Format_FrQ_Menu(0)|11025 Hz",
    "    Format_FrQ_Menu(1)|22050 Hz",
    "    Format_FrQ_Menu(2)|44100 Hz",
    "    Format_FrQ_Menu(3)|8000 Hz",
    "    Format_FrQ_Menu(4)|12000 Hz",
    "    Format_FrQ_Menu(5)|16000 Hz",
    "    Format_FrQ_Menu(6)|24000 Hz",
    "    Format_FrQ_Menu(7)|32000 Hz",
    "    Format_FrQ_Menu(8)|48000 Hz",
    "    Format_FrQ_Menu(9)|Custom Hz",
    "    Format_FrQ_Menu(10)|Other Hz",
    "  -",
    "  Save_Bookmark_Mnu|Save Bookmarked Parts",
    "  ExportWma_Mnu|Export to Wma",
    "  -",
    "  FileLastFilesMnu(0)|Open Last File",
    "  -",
    "  Exit_Mnu|Exit",
    "Edit_Mnu|Edit",
    "  Undo_Mnu(1)|Undo",
    "  Undo_Mnu(2)|Clear Undo Backup Data",
    "  Undo_Mnu(3)|Undo On/Off",
    "  -",
    "  Edit_Copy_Mnu|Copy - Selected",
    "  Edit_CopyFile_Mnu|Copy - Another file",
    "  -",
    "  Edit_PasteMother_Mnu|Paste ..",
    "    Edit_Paste_Mnu(1)|Replace",
    "    Edit_Paste_Mnu(2)|Insert",
    "    Edit_Paste_Mnu(3)|Multi-Insert",
    "    Edit_Paste_Mnu(4)|Mix",
    "    Edit_Paste_Mnu(5)|Modulate",
    "    Edit_Paste_Mnu(6)|Cross Fade",
    "    Edit_PasteNew_Mnu|New",
    "  -",
    "  Edit_Cut_Mnu|Cut",
    "  Edit_Delete_Mnu|Delete",
    "  Edit_Trim_Mnu|Trim",
    "  Edit_Lap_Mnu|Lap (Overlap / Transition)",
    "Select_Mnu|Select",
    "  SelectReset_Mnu|Reset",
    "  -",
    "  SelectMouse_Mnu(0)|Select (use mouse)",
    "  SelectMouse_Mnu(1)|Select Start (use mouse)",
    "  SelectMouse_Mnu(2)|Select End (use mouse)",
    "  -",
    "  SelectPrev_Mnu|Select Previous",
    "  SelectAll_Mnu|Select All",
    "  SelectView_Mnu|Select View",
    "  SelectPlay_Mnu|Select Play",
    "  SelectBookmark_Mnu|Select Bookmark (S)",
    "  -",
    "  SelectBoth_Mnu|Select Both Channels",
    "  SelectOther_Mnu|Select Other Channel",
    "  -",
    "  QTBoxMnu|Quick Transcript    (Q)",
    "View_Mnu|View",
    "  Zoom_Mnu(0)|Zoom (mouse select) (Z)",
    "  Zoom_Mnu(1)|Zoom In/Out - at mouse click (X)",
    "  Zoom_Mnu(2)|Zoom In    (F3)",
    "  Zoom_Mnu(3)|Zoom Out (F2)",
    "  -",
    "  ViewPrev_Mnu|View Previous",
    "  View1to1_Mnu|View 1 : 1 (F4)",
    "  ViewAll_Mnu|View All   (F5)",
    "  ViewSelection_Mnu|View Selection",
    "  ViewBookmark_Mnu|View Bookmark",
    "  -",
    "  Pan_Mnu|Pan (drag with mouse)",
    "  -",
    "  View_FreqScale_Mnu|Show Frequency Graph",
    "Bookmark_Mnu|Bookmark",
    "  Bookmark_Add_Mnu(0)|Add Selection (B)",
    "  Bookmark_Add_Mnu(1)|Add View",
    "  Bookmark_Add_Mnu(2)|Add Play",
    "  Bookmark_Add_Mnu(3)|Add - Enter Value",
    "  -",
    "  Bookmark_Delete_Mnu(0)|Delete Selected",
    "  Bookmark_Delete_Mnu(1)|Delete one from list",
    "  -",
    "  Bookmark_Goto_Mnu|Go to",
    "  Bookmark_Manage_Mnu|Manage / Edit (M)",
    "  -",
    "  Bookmark_Show_Mnu|Show Bookmarks",
    "  Bookmark_ShowRem_Mnu|Show Bookmark Remarks",
    "Volume_Mnu|Volume",
    "  Volume_Maximize_Mnu|Maximize",
    "  -",
    "  Volume_FadeOut_Mnu|Fade Out",
    "  Volume_FadeIn_Mnu|Fade In",
    "  -",
    "  Volume_ChangeMother_Mnu|Change ..",
    "    Volume_Change_Mnu(0)|Enter %",
    "    Volume_Change_Mnu(10)|-",
    "    Volume_Change_Mnu(11)|200%",
    "    Volume_Change_Mnu(12)|160%",
    "    Volume_Change_Mnu(13)|120%",
    "    Volume_Change_Mnu(14)|85%",
    "    Volume_Change_Mnu(15)|70%",
    "    Volume_Change_Mnu(16)|50%",
    "    Volume_Change_Mnu(17)|25%",
    "  Volume_SimpCmpMother_Mnu|Simple Compress/Expand",
    "    Volume_SimpComp_Mnu(0)|Enter %",
    "    Volume_SimpComp_Mnu(10)|-",
    "    Volume_SimpComp_Mnu(11)|200%",
    "    Volume_SimpComp_Mnu(12)|160%",
    "    Volume_SimpComp_Mnu(13)|120%",
    "    Volume_SimpComp_Mnu(14)|85%",
    "    Volume_SimpComp_Mnu(15)|70%",
    "    Volume_SimpComp_Mnu(16)|50%",
    "    Volume_SimpComp_Mnu(17)|25%",
    "    Volume_SimpComp_Mnu(20)|-",
    "    Volume_SimpComp_Mnu(21)|100% = Maximize",
    "  Volume_DynComp_Mnu|Dynamic Compress/Expand",
    "  -",
    "  Volume_Silence_Mnu|Silence",
    "Generate_Mnu|Generate",
    "  Draw_Mnu(1)|Draw (with mouse)",
    "  Draw_Mnu(2)|Draw Done",
    "  -",
    "  Generate_Silence_Mnu|Silence",
    "  Generate_InstSilen_Mnu|Insert Silence",
    "  -",
    "  Generate_Sine_Mnu|Sine Wave",
    "  Generate_Noise_Mnu|Noise",
    "Effects_Mnu|Effects",
    "  Equalize_Mnu(0)|Equalizer",
    "  Equalize_Mnu(1)|Band Pass/Stop Filter",
    "  EffectNoisReduMotherMnu|Noise Reduction",
    "    EffectNoisReduMnu(0)|Choose Pure Noise",
    "    EffectNoisReduMnu(1)|Apply Noise Filter",
    "  Echo_Mnu|Echo",
    "  Reverb_Mnu|Reverb",
    "  Modulate_Mnu|Modulate",
    "  Stretch_Mnu(0)|Stretch / Shrink",
    "  Stretch_Mnu(1)|Change Speed",
    "  -",
    "  DeleteSilence_Mnu|Delete Silence",
    "Wave_Mnu|Transform",
    "  Wave_Reverse_Mnu|Reverse",
    "  Wave_Invert_Mnu|Invert",
    "  Wave_MoveUpDn_Mnu|Move Up/Down",
    "  Wave_MoveFoBk_Mnu|Move Forward/Back",
    "  -",
    "  Interchange_Mnu|Interchange Left-Right",
    "  ChannelMixMnu|Channel Mix",
    "Tools_Mnu|Tools",
    "  SoundTmpoMnu|Play Speed / Tempo",
    "  SoundVolMnu|Volume Control",
    "  Record_Mnu|Record",
    "  -",
    "  MnuCDRipper|CD Ripper / Extractor",
    "  -",
    "  Options_Mnu|Options",
    "Help_Mother_Mnu|Help",
    "  Help_Mnu(0)|Main Help Page",
    "  Help_Mnu(1)|How to .. ? (FAQ)",
    "  Help_Mnu(2)|Program Features",
    "  Help_Mnu(3)|End Users License Agreement",
    "  -",
    "  MnuWebsite(0)|Visit Sonvera website",
    "  MnuWebsite(1)|Ask a question",
    "  MnuWebsite(3)|What is new",
    "  -",
    "  About_Menu|About Sonvera Wave Editor",
    "PopMnu|*",
    "  DisplayToggleMotherMnu|*",
    "    DisplayToggleMnu(0)|Samples",
    "    DisplayToggleMnu(1)|hh:mm:ss.ss",
    "    -",
    "    DisplayEnterValMnu|Enter Value",
    "  SelectPostMotherMnu|*",
    "    SelectPostPlayMnu|Play",
    "    SelectPostEnterMotherMnu|Enter Values",
    "      SelectPostEnterMnu(0)|Enter Duration",
    "      SelectPostEnterMnu(1)|Enter Start",
    "      SelectPostEnterMnu(2)|Enter End",
    "    SelectPostAddBmMnu|Add to Bookmark (B)",
    "    -",
    "    SelectPostHelpMnu|Help - How To Select?",
    "  Pop_ChangeSizeMother_Mnu|*",
    "    Pop_ChangeSize_Mnu|Change Size",
    "  HeightDisplayToggleMotherMnu|*",
    "    HeightDisplayToggleMnu(0)|Height",
    "    HeightDisplayToggleMnu(1)|Percentage",
    "    HeightDisplayToggleMnu(2)|DB",
    "  BookmrkHeightMotherPopMnu|*",
    "    BookmrkHeightPopMnu(1)|10%",
    "    BookmrkHeightPopMnu(2)|20%",
    "    BookmrkHeightPopMnu(3)|30%",
    "    BookmrkHeightPopMnu(4)|40%",
    "    BookmrkHeightPopMnu(5)|50%",
    "    BookmrkHeightPopMnu(6)|60%",
    "    BookmrkHeightPopMnu(7)|70%",
    "    BookmrkHeightPopMnu(8)|80%",
    "    BookmrkHeightPopMnu(9)|90%",
    "    BookmrkHeightPopMnu(10)|100%",
};

// Captions of the hidden pop-up parents are free: "*" takes any.
void ListMenu(const QList<QAction*>& actions, int depth, const QStringList& expected, QStringList& out)
{
    // Lists each item before the items of its own menu, which is the order of the table. The
    // indent is part of the line, so an item that moves to another level fails the comparison.
    for (QAction* a : actions) {
        const QString indent(depth * 2, QLatin1Char(' '));
        QString caption = a->isSeparator() ? QStringLiteral("-") : a->text();
        const QString line = indent + a->objectName() + QLatin1Char('|');
        // The whole line with indent and name must be in the table with a "*", so a caption is let
        // through only for that very item at that depth.
        if (expected.contains(line + QLatin1Char('*')))
            caption = QStringLiteral("*");
        // An action without a name comes out as a bare dash. A named one, such as
        // Volume_Change_Mnu(10), keeps its name in front of the dash.
        out << (a->objectName().isEmpty() ? indent + QStringLiteral("-") : line + caption);
        if (a->menu())
            ListMenu(a->menu()->actions(), depth + 1, expected, out);
    }
}

// Gives each test known values for the globals the window reads, and a runtime folder of its own.
// Windows are locals of the test bodies, so they are gone before the folder is deleted with the
// fixture.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtimeDir.isValid());
        // The window keeps its instance lock in this folder. Without a folder of its own, a test
        // could find the lock taken and get a second instance, which neither restores nor saves
        // its placement.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
        // With no settings file the window starts from the default placement and settings.
        QFile::remove(ProgramIniPath());
        LoopOn = false;
        TempoFor = 1;
        TempoRev = 1;
        ShowNewUserGuide = false; // no guide window in these tests
        UndoOptionON = true;
        ActiveMonkNo = 0;
    }

    void TearDown() override
    {
        // A test may end with the pointer still over a button. A grab left behind would take the
        // mouse events of the next test.
        if (QWidget* g = QWidget::mouseGrabber())
            g->releaseMouse();
    }

    ScriptedMainHost host;

    std::unique_ptr<MotherFrm> Make(QRect screen = QRect(0, 0, 1280, 800))
    {
        auto w = std::make_unique<MotherFrm>();
        // Set before Load, because Load fits the stored placement to this screen; the placement
        // test passes a smaller one to see the window cut down to it.
        w->PlacementScreen = [screen] { return screen; };
        w->Engine()->ScreenRect = [screen] { return screen; };
        // A fixed pointer keeps the button engine's results independent of where the real pointer
        // happens to be.
        w->Engine()->CursorPos = [] { return QPoint(200, 200); };
        w->Load();
        // The window is loaded but not shown. Tests that click, or that look at visibility, show
        // it themselves.
        return w;
    }

    static PictureButton* Btn(MotherFrm& w, const char* array, int i)
    {
        // A function that returns a value can't use ASSERT, so a wrong name is recorded here and
        // the nullptr still goes back to the caller.
        PictureButton* b = w.Button(QLatin1String(array), i);
        EXPECT_NE(b, nullptr) << array << i;
        return b;
    }

    static QAction* Act(MotherFrm& w, const char* name)
    {
        // Members of a menu array carry their index in the name, as in "Undo_Mnu(3)".
        QAction* a = w.MenuAction(QLatin1String(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }

    static QImage Stored(MotherFrm& w, ButtonPictureEngine::Store s, const QString& key)
    {
        // Reads a picture from the engine's store by key, whatever the button shows at that
        // moment, so looks can be compared that belong to no button of their own.
        return w.Engine()->StoredPicture(s, key);
    }

    static QString Status(MotherFrm& w) { return w.findChild<QLabel*>(QStringLiteral("StatusGuidsLbl"))->text(); }

    // The event goes straight to the target, even for a point outside it. Tests use this to leave
    // a button: x = 40 lies beyond its width of 32.
    static void Move(QWidget* target, QPoint at)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    }

    static void StoreWindowSize(const QString& text)
    {
        // Writes the text as it is, so short or odd entries can be tried as well. The fields are
        // state, left, top, width and height, the last four in twips.
        settings::WriteText(*settings::FindKey(QStringLiteral("MainWindow"), QStringLiteral("Window Size")), text);
    }

    QTemporaryDir runtimeDir;
};

TEST_F(MainWindow, MenusMatchTheirTables)
{
    auto w = Make();
    QStringList expected;
    for (const char* line : ExpectedMenus)
        expected << QLatin1String(line);
    QStringList actual;
    ListMenu(w->menuBar()->actions(), 0, expected, actual);
    // Comparing one joined text lets gtest print the lines that differ, rather than only report
    // that two lists are unequal.
    EXPECT_EQ(actual.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
}

TEST_F(MainWindow, LoadSetsCaptionAndMenuStates)
{
    // Set before Make, because loading takes the ticks of the menu items from these globals.
    ShowHhmmss = true;
    BmVisible = true;
    BmRemarkVis = true;
    FrqScaleVisible = false;
    UndoOptionON = false;
    auto w = Make();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Sonvera Wave Editor"));
    EXPECT_FALSE(Act(*w, "Undo_Mnu(3)")->isChecked());
    // The parent of the pop-up menus sits on the menu bar as an ordinary menu, so it has to be
    // hidden to stay out of the user's sight.
    EXPECT_FALSE(Act(*w, "PopMnu")->isVisible());
    EXPECT_FALSE(Act(*w, "DisplayToggleMnu(0)")->isChecked());
    EXPECT_TRUE(Act(*w, "DisplayToggleMnu(1)")->isChecked());
    EXPECT_TRUE(Act(*w, "Bookmark_Show_Mnu")->isChecked());
    EXPECT_TRUE(Act(*w, "Bookmark_ShowRem_Mnu")->isChecked());
    EXPECT_FALSE(Act(*w, "View_FreqScale_Mnu")->isChecked());
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("PlayPosLbl"))->text(), QString());
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("PlayStatusLbl"))->text(), QStringLiteral("Play Status"));
    EXPECT_EQ(w->findChild<QWidget*>(QStringLiteral("TopFramePic"))->height(), 54);
    EXPECT_EQ(w->findChild<QWidget*>(QStringLiteral("BottomFramePic"))->height(), 54);
    // Loading registers the window as the undo menu of the storage side, which reports through it
    // what can be undone.
    EXPECT_EQ(storage::Services().undoMenu, w.get());
}

TEST_F(MainWindow, OnlyCommandsThatExistAreEnabled)
{
    auto w = Make();
    // These two are wired by the window itself. Any other item stays disabled until WireCommand
    // gives it a handler, so a new built-in command has to be added here.
    const QSet<QString> available = {QStringLiteral("Exit_Mnu"), QStringLiteral("About_Menu")};
    for (QAction* a : w->findChildren<QAction*>()) {
        // Skips unnamed actions, separators and the parents of submenus, whose state follows their
        // items and is checked below.
        if (a->objectName().isEmpty() || a->isSeparator() || a->menu())
            continue;
        EXPECT_EQ(a->isEnabled(), available.contains(a->objectName())) << a->objectName().toStdString();
    }
    // Submenus whose items are all disabled are disabled too; top-level menus stay open.
    EXPECT_FALSE(Act(*w, "Format_Mnu")->isEnabled());
    EXPECT_FALSE(Act(*w, "Volume_ChangeMother_Mnu")->isEnabled());
    EXPECT_TRUE(Act(*w, "Volume_Mnu")->isEnabled());
    // The parent must follow at once, with no reload: one enabled item is enough to open its
    // submenu.
    Act(*w, "Volume_Change_Mnu(13)")->setEnabled(true);
    EXPECT_TRUE(Act(*w, "Volume_ChangeMother_Mnu")->isEnabled());
}

TEST_F(MainWindow, AWiredCommandIsEnabledInstalledAndRunsOnEachTrigger)
{
    auto w = Make();
    QAction* all = Act(*w, "SelectAll_Mnu");
    ASSERT_FALSE(all->isEnabled());
    ASSERT_FALSE(MotherFrm::CommandInstalled(all));
    int runs = 0;
    // Wiring returns the action it found, enables it and marks it as installed, but does not run
    // the handler.
    EXPECT_EQ(WireCommand(*w, QStringLiteral("SelectAll_Mnu"), [&] { ++runs; }), all);
    EXPECT_TRUE(all->isEnabled());
    EXPECT_TRUE(MotherFrm::CommandInstalled(all));
    EXPECT_EQ(runs, 0) << "wiring runs nothing";
    all->trigger();
    all->trigger();
    EXPECT_EQ(runs, 2);

    // A handler of a checkable item may take the state the click left.
    QAction* show = Act(*w, "Bookmark_Show_Mnu");
    ASSERT_TRUE(show->isCheckable());
    // Starts from unticked, so the two triggers leave true and then false. The handler gets the
    // state after the click, not the one before it.
    show->setChecked(false);
    QList<bool> seen;
    WireCommand(*w, QStringLiteral("Bookmark_Show_Mnu"), [&](bool checked) { seen << checked; });
    show->trigger();
    show->trigger();
    EXPECT_EQ(seen, (QList<bool>{true, false}));
}

TEST_F(MainWindow, WiringAnItemTheMenusLackFailsNamingIt)
{
    auto w = Make();
    // Collects the names of the wired actions, so the lists before and after the failed call can
    // be compared as a whole.
    auto installed = [&] {
        QStringList names;
        for (QAction* a : w->findChildren<QAction*>())
            if (MotherFrm::CommandInstalled(a))
                names << a->objectName();
        return names;
    };
    const QStringList before = installed();
    EXPECT_EQ(before, (QStringList{QStringLiteral("Exit_Mnu"), QStringLiteral("About_Menu")}))
        << "the window wires only its own two items";
    bool ran = false;
    try {
        // The name differs from the real SelectAll_Mnu by one underscore. Such a slip must raise
        // an error that names the item, and leave the handler unrun and the set of wired items as
        // it was.
        WireCommand(*w, QStringLiteral("Select_All_Mnu"), [&] { ran = true; });
        ADD_FAILURE() << "no error for an unknown item";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("Select_All_Mnu"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(installed(), before);
}

TEST_F(MainWindow, ButtonsOfDisabledCommandsAreDisabledWithTheirGreyLook)
{
    auto w = Make();
    EXPECT_FALSE(Btn(*w, "FileBtnPic", 0)->isEnabled());
    // A grey look has two sources: a picture registered as disabled for that button or, where
    // there is none, one the engine computes from the button's key. The list below covers buttons
    // of the first kind.
    EXPECT_EQ(Btn(*w, "FileBtnPic", 0)->Picture(), w->Engine()->DisabledLook(QStringLiteral("FileBtnPic0")))
        << "no stored disabled picture: the computed grey one";
    // This button opens a submenu and has no single item to follow, so it is disabled as long as
    // that whole submenu has nothing enabled.
    EXPECT_FALSE(Btn(*w, "VolumeBtnPic", 3)->isEnabled()) << "its pop-up holds no enabled item";
    EXPECT_FALSE(Btn(*w, "ToolsBtnPic", 3)->isEnabled());
    struct Grey {
        const char* array;
        int index;
    };
    for (Grey g : {Grey{"EditBtnPic", 0}, Grey{"GenerateBtnPic", 0}, Grey{"GenerateBtnPic", 1}, Grey{"PlayBtnPic", 0},
                   Grey{"PlayBtnPic", 4}, Grey{"PlayBtnPic", 6}, Grey{"PlayBtnPic", 8}, Grey{"PlayBtnPic", 9}}) {
        PictureButton* b = Btn(*w, g.array, g.index);
        EXPECT_FALSE(b->isEnabled()) << g.array << g.index;
        EXPECT_EQ(b->Picture(), Stored(*w, ButtonPictureEngine::DisabledStore,
                                       ButtonPictureEngine::ButtonKey(QLatin1String(g.array), g.index)))
            << g.array << g.index;
    }
    // Three buttons work from the start: the loop switch and the two gear buttons change state of
    // the window itself and need no wired command.
    EXPECT_TRUE(Btn(*w, "PlayBtnPic", 7)->isEnabled()) << "the loop switch works without the play side";
    EXPECT_TRUE(Btn(*w, "PlayBtn2Pic", 0)->isEnabled());
    EXPECT_TRUE(Btn(*w, "PlayBtn2Pic", 1)->isEnabled());

    // A command that becomes available enables its button.
    Act(*w, "New_Mnu")->setEnabled(true);
    EXPECT_TRUE(Btn(*w, "FileBtnPic", 0)->isEnabled());
    // The grey look must go when the command comes to life, so the picture is compared as well as
    // the enabled state.
    Act(*w, "Draw_Mnu(1)")->setEnabled(true);
    EXPECT_TRUE(Btn(*w, "GenerateBtnPic", 0)->isEnabled());
    EXPECT_EQ(Btn(*w, "GenerateBtnPic", 0)->Picture(),
              Stored(*w, ButtonPictureEngine::NormalStore, QStringLiteral("GenerateBtnPic0")));
}

// Walks the registration table and the button table, to catch a button added to one without its
// pictures or its menu item in the other.
TEST_F(MainWindow, EveryRegisteredKeyHasItsPicturesAndEveryButtonACommand)
{
    auto w = Make();
    const QSize popup(24, 20);
    int keys = 0;
    for (const PictureRegistrationDef& r : ToolbarTables::Registration()) {
        const QString array = QLatin1String(r.arrayName);
        const bool isPopup = array == QLatin1String("FlagToolBtnPic") || array == QLatin1String("BmToolBtnPic");
        for (int i = 0; i < r.count; ++i) {
            // Some rows register each picture under a second index ten higher: index 3 then fills
            // the keys for 3 and 13.
            QList<int> indices{i};
            if (r.alsoPlusTen)
                indices << i + 10;
            for (int k : indices) {
                const QString key = ButtonPictureEngine::ButtonKey(array, k);
                // Each key needs all three looks, normal, hover and pressed, in its proper size:
                // 24 by 20 for the two pop-up tool arrays, 32 by 24 for the rest.
                for (auto s : {ButtonPictureEngine::NormalStore, ButtonPictureEngine::HoverStore,
                               ButtonPictureEngine::PressedStore})
                    EXPECT_EQ(Stored(*w, s, key).size(), isPopup ? popup : QSize(32, 24)) << key.toStdString();
                ++keys;
            }
        }
    }
    // Equal counts mean that no key was registered twice, which would leave fewer stored keys than
    // were counted, and that the store holds none the table lacks.
    EXPECT_EQ(w->Engine()->StoredKeys(ButtonPictureEngine::NormalStore).size(), keys);
    // Disabled looks: the Undo button, the two draw buttons and every play button.
    QStringList grey = w->Engine()->StoredKeys(ButtonPictureEngine::DisabledStore);
    // Sorted so that the comparison doesn't depend on the order in which the store returns its
    // keys.
    grey.sort();
    EXPECT_EQ(grey.join(QLatin1Char(' ')).toStdString(),
              "EditBtnPic0 GenerateBtnPic0 GenerateBtnPic1 PlayBtnPic0 PlayBtnPic1 PlayBtnPic2 PlayBtnPic3 PlayBtnPic4 "
              "PlayBtnPic5 PlayBtnPic6 PlayBtnPic7 PlayBtnPic8 PlayBtnPic9");

    for (const ToolbarGroupDef& g : ToolbarTables::Groups()) {
        for (const ToolbarButtonDef& d : g.buttons) {
            PictureButton* b = Btn(*w, g.arrayName, d.index);
            EXPECT_EQ(b->size(), QSize(32, 24));
            EXPECT_FALSE(b->ToolTipText.isEmpty());
            // The target is looked up according to the command: a click needs a menu item of that
            // name, a pop-up needs a submenu. Buttons with other commands are not checked for a
            // target.
            if (d.command == ToolbarCommand::MenuClick) {
                EXPECT_NE(w->MenuAction(QLatin1String(d.target)), nullptr) << d.target;
            } else if (d.command == ToolbarCommand::MenuPopup) {
                EXPECT_NE(w->SubMenu(QLatin1String(d.target)), nullptr) << d.target;
            }
        }
    }
}

TEST_F(MainWindow, ButtonPicturesAreOpaqueAndPairwiseDistinct)
{
    // Holds a hash of the raw pixels of each picture; inserting one that is already there reports
    // a button that looks the same as an earlier one.
    std::set<QByteArray> seen;
    int pictures = 0;
    for (const PictureRegistrationDef& r : ToolbarTables::Registration()) {
        for (int i = 0; i < r.count; ++i) {
            const QImage img = ButtonArt::Picture(QLatin1String(r.arrayName), i);
            ASSERT_FALSE(img.isNull()) << r.arrayName << i;
            EXPECT_FALSE(img.hasAlphaChannel());
            const QByteArray bytes(reinterpret_cast<const char*>(img.constBits()), int(img.sizeInBytes()));
            EXPECT_TRUE(seen.insert(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1)).second)
                << r.arrayName << i << " looks like another button";
            ++pictures;
        }
    }
    // Counts one picture for each index of a row, leaving out the second keys ten higher. The
    // number has to change together with the registration table.
    EXPECT_EQ(pictures, 106);
    EXPECT_EQ(ButtonArt::ProgramIcon().size(), QSize(32, 32));
}

TEST_F(MainWindow, ButtonTextsFollowTheirTables)
{
    auto w = Make();
    struct Case {
        const char* array;
        int index;
        const char* tip;
        const char* target;
    };
    const Case cases[] = {
        {"FileBtnPic", 4, "Save As..", "Save_Mnu(1)"},
        {"FileBtnPic", 6, "Change size", "File_ChangeSize_Mnu"},
        {"EditBtnPic", 0, "Undo", "Undo_Mnu(1)"},
        {"EditBtnPic", 12, "Trim (keep selected, delete the rest)", "Edit_Trim_Mnu"},
        {"GenerateBtnPic", 1, "Done - draw with mouse", "Draw_Mnu(2)"},
        {"EffectBtnPic", 3, "Apply Noise Filter", "EffectNoisReduMnu(1)"},
        {"ToolsBtnPic", 2, "CD Ripper / Extractor", "MnuCDRipper"},
        {"ViewBtnPic", 9, "Pan (drag with mouse)", "Pan_Mnu"},
        {"SelectBtnPic", 8, "Select Bookmark", "SelectBookmark_Mnu"},
        {"PlayBtnPic", 8, "Play speed", "SoundTmpoMnu"},
        {"PlayBtnPic", 9, "Record", "Record_Mnu"},
    };
    for (const Case& c : cases) {
        // The tip is read from the built button and the target from the table, so the loop covers
        // both the table and its transfer to the window.
        EXPECT_EQ(Btn(*w, c.array, c.index)->ToolTipText, QLatin1String(c.tip));
        const ToolbarButtonDef* d = ToolbarTables::Button(QLatin1String(c.array), c.index);
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->target, c.target);
    }
    EXPECT_STREQ(ToolbarTables::Button(QStringLiteral("VolumeBtnPic"), 3)->hint,
                 "Use this to change the volume from the current level, like a local increase or decrease for a "
                 "selected part.");
    // Having no hint is different from having an empty one: moving over a Tools button leaves the
    // status line as it was, while an empty hint clears it.
    EXPECT_EQ(ToolbarTables::Button(QStringLiteral("ToolsBtnPic"), 0)->hint, nullptr);
    EXPECT_EQ(ToolbarTables::PlayGuideTip(2),
              QStringLiteral("This black button will play the play selection on scale, not the current wave-form "
                             "(green) selection.\nSelecting or clicking on the scale will also play."));
}

TEST_F(MainWindow, ClickingAButtonRunsItsMenuItem)
{
    auto w = Make();
    w->show();
    for (const ToolbarGroupDef& g : ToolbarTables::Groups()) {
        for (const ToolbarButtonDef& d : g.buttons) {
            if (d.command != ToolbarCommand::MenuClick)
                continue;
            QAction* a = Act(*w, d.target);
            // A button follows its menu item, so enabling the item is what makes the button
            // clickable.
            a->setEnabled(true);
            PictureButton* b = Btn(*w, g.arrayName, d.index);
            ASSERT_TRUE(b->isEnabled()) << g.arrayName << d.index;
            // Counts how often the item is triggered, so the test needs no handler for any of the
            // commands.
            QSignalSpy spy(a, &QAction::triggered);
            QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
            // The tempo button opens its window on the press already.
            const bool tempo = QLatin1String(g.arrayName) == QLatin1String("PlayBtnPic") && d.index == 8;
            // The tempo button triggers once on the press and once more when the click is
            // complete, hence 2.
            EXPECT_EQ(spy.count(), tempo ? 2 : 1) << g.arrayName << d.index;
            // A press flag left set after the release would carry over into the next button's
            // click.
            EXPECT_FALSE(w->Engine()->ButtonPressOn);
        }
    }
}

TEST_F(MainWindow, PopupButtonShowsItsSubmenu)
{
    auto w = Make();
    w->show();
    // One enabled item in the submenu is enough to enable the button that opens it.
    Act(*w, "Volume_SimpComp_Mnu(21)")->setEnabled(true);
    PictureButton* b = Btn(*w, "VolumeBtnPic", 4);
    ASSERT_TRUE(b->isEnabled());
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QMenu* m = w->SubMenu(QStringLiteral("Volume_SimpCmpMother_Mnu"));
    // The click returns while the menu is still open, so the button shows it without waiting for a
    // choice. It is hidden again here, because an open pop-up keeps taking the mouse and the keys.
    EXPECT_TRUE(m->isVisible());
    m->hide();
}

TEST_F(MainWindow, MouseMovesWriteStatusHints)
{
    auto w = Make();
    w->show();
    Act(*w, "New_Mnu")->setEnabled(true);
    Act(*w, "Options_Mnu")->setEnabled(true);
    PictureButton* newBtn = Btn(*w, "FileBtnPic", 0);
    // One move over an enabled button does three things: it writes the hint, switches the hover
    // state on and sets the tool tip, whose text starts with a blank.
    Move(newBtn, QPoint(5, 5));
    EXPECT_EQ(Status(*w), QStringLiteral("Use this button to create a new audio file."));
    EXPECT_TRUE(w->Engine()->ButtonHoverOn);
    EXPECT_EQ(w->Engine()->ToolTip()->TipText(), QStringLiteral(" New"));
    // The point lies outside the button, which ends the hover before the next button is tried.
    Move(newBtn, QPoint(40, 5));

    Move(Btn(*w, "ToolsBtnPic", 3), QPoint(5, 5));
    EXPECT_EQ(Status(*w), QStringLiteral("Use this button to create a new audio file.")) << "Tools buttons give no hint";
    Move(Btn(*w, "ToolsBtnPic", 3), QPoint(40, 5));

    struct Area {
        const char* name;
        const char* hint;
    };
    const Area areas[] = {
        {"TopFramePic", ""},
        {"StatusGuidsLbl", "Move the mouse over any button or control to see its description/help here."},
        {"BottomFramePic", ""},
        {"DispFrqVolPic", "Graphical audio volume of different bands at mouse position."},
        {"EditBtnFramePic", ""},
        {"PlayPosLbl", "Current playing position is shown there."},
        {"DisplayPosLbl(2)", "Current sample height at mouse position. Right mouse click to change display option."},
        {"HelpDummeyPic", ""},
    };
    for (const Area& a : areas) {
        // Puts a known text on the line first, so an area with an empty hint is seen to clear it
        // and not merely to leave it alone.
        StatusGuideShow(QStringLiteral("before"));
        Move(w->findChild<QWidget*>(QLatin1String(a.name)), QPoint(0, 0));
        EXPECT_EQ(Status(*w), QLatin1String(a.hint)) << a.name;
    }
}

TEST_F(MainWindow, AClickOnThePlayStatusLabelShowsItsHint)
{
    auto w = Make();
    w->show();
    auto* label = w->findChild<QLabel*>(QStringLiteral("PlayStatusLbl"));
    StatusGuideShow(QStringLiteral("before"));
    QTest::mouseClick(label, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    // The right button must leave the line alone. The hint expected after the left click, "Play
    // status", differs from the label's own text in its small "s", so the two can't be mistaken
    // for each other.
    EXPECT_EQ(Status(*w), QStringLiteral("before")) << "a click is the left button's";
    QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(Status(*w), QStringLiteral("Play status"));
}

// The menu titles drawn in the highlight colour, by what most of their pixels show.
QStringList HighlightedTitles(MotherFrm& w)
{
    QMenuBar* bar = w.menuBar();
    // Draws the bar into an image as it would appear. The RGB32 format gives opaque pixels, which
    // can be compared directly with the opaque highlight colour.
    const QImage drawn = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb highlight = bar->palette().color(QPalette::Highlight).rgb();
    QStringList out;
    for (QAction* a : bar->actions()) {
        // Cuts the title's rectangle to the image, so no pixel outside it is read. A title that
        // isn't drawn gives an empty rectangle and is skipped below.
        const QRect r = bar->actionGeometry(a).intersected(drawn.rect());
        int lit = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                lit += drawn.pixel(x, y) == highlight;
        // More than half the pixels must be lit: a title of 40 by 20 needs over 400. A thin frame
        // or a few letters in the highlight colour are not enough.
        if (!r.isEmpty() && lit * 2 > r.width() * r.height())
            out << a->objectName();
    }
    return out;
}

// F10, or Alt pressed and released alone, highlights the first menu title with the
// keyboard on the menu bar; the arrows move the highlight along it, Enter opens a
// menu, Esc closes the menu and then leaves the bar, giving the keys back.
TEST_F(MainWindow, F10AndAnAltTapTakeTheKeyboardToTheMenuBar)
{
    auto w = Make();
    w->show();
    w->activateWindow();
    // Only an active window can hold the keyboard focus, so the focus checks below would mean
    // nothing without this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    QMenuBar* bar = w->menuBar();
    QWidget* start = w->MdiArea();
    // Both ways run on the same window, so the second also shows that the first left the bar, the
    // focus and the highlight as it found them.
    for (const char* way : {"F10", "Alt"}) {
        SCOPED_TRACE(way);
        start->setFocus();
        ASSERT_TRUE(start->hasFocus());
        EXPECT_EQ(HighlightedTitles(*w), QStringList());
        if (QLatin1String(way) == QLatin1String("F10")) {
            QTest::keyClick(start, Qt::Key_F10);
        } else {
            // The press carries the Alt modifier and the release does not, since the key is up
            // again by then. No other key comes between, which is what makes it a tap.
            QTest::keyPress(start, Qt::Key_Alt, Qt::AltModifier);
            QTest::keyRelease(start, Qt::Key_Alt, Qt::NoModifier);
        }
        EXPECT_TRUE(bar->hasFocus());
        EXPECT_EQ(bar->activeAction(), Act(*w, "File_Mnu"));
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the title is highlighted, its menu stays shut";
        EXPECT_EQ(HighlightedTitles(*w), QStringList{QStringLiteral("File_Mnu")});

        QTest::keyClick(bar, Qt::Key_Right);
        EXPECT_EQ(bar->activeAction(), Act(*w, "Edit_Mnu"));
        EXPECT_EQ(HighlightedTitles(*w), QStringList{QStringLiteral("Edit_Mnu")});
        // From Edit the first Left goes to File and the second wraps round to Help. PopMnu comes
        // after Help in the menu bar, but it is hidden and must be passed over.
        QTest::keyClick(bar, Qt::Key_Left);
        QTest::keyClick(bar, Qt::Key_Left);
        EXPECT_EQ(bar->activeAction(), Act(*w, "Help_Mother_Mnu")) << "Left wraps past File";
        EXPECT_EQ(HighlightedTitles(*w), QStringList{QStringLiteral("Help_Mother_Mnu")});
        QTest::keyClick(bar, Qt::Key_Return);
        EXPECT_EQ(QApplication::activePopupWidget(), w->SubMenu(QStringLiteral("Help_Mother_Mnu")));
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(HighlightedTitles(*w), QStringList{QStringLiteral("Help_Mother_Mnu")})
            << "back on the bar with the menu shut";
        // The first Esc went to the open menu and only shut it. This one goes to whatever holds
        // the focus now, and must leave the bar.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(bar->hasFocus());
        EXPECT_TRUE(start->hasFocus()) << "the keys go back where they were";
        EXPECT_EQ(HighlightedTitles(*w), QStringList());
    }
}

TEST_F(MainWindow, StatusLineShowsOutsideTextAsPlainText)
{
    auto w = Make();
    // Qt's automatic text format would take this for markup and drop the tags from the display.
    // File names can contain such characters, so they have to appear as typed.
    StatusGuideShow(QStringLiteral("<b>file & name</b>.wav"));
    EXPECT_EQ(Status(*w), QStringLiteral("<b>file & name</b>.wav"));
    // text() returns the same string in either format, so the format of each label is checked as
    // well.
    for (const char* name : {"StatusGuidsLbl", "PlayStatusLbl", "PlayPosLbl", "DisplayPosLbl(1)", "SpeedDispLbl(1)"})
        EXPECT_EQ(w->findChild<QLabel*>(QLatin1String(name))->textFormat(), Qt::PlainText) << name;
}

TEST_F(MainWindow, UndoMenuInterfaceSetsItemAndButton)
{
    auto w = Make();
    ActiveMonkNo = 3;
    EXPECT_EQ(w->ActiveDocument(), 3);
    PictureButton* undo = Btn(*w, "EditBtnPic", 0);
    // The flag governs both undo items and the toolbar button together, while the caption is set
    // whichever way the flag goes.
    w->SetUndoMenu(QStringLiteral("Undo [Cut]"), true);
    EXPECT_EQ(Act(*w, "Undo_Mnu(1)")->text(), QStringLiteral("Undo [Cut]"));
    EXPECT_TRUE(Act(*w, "Undo_Mnu(1)")->isEnabled());
    EXPECT_TRUE(Act(*w, "Undo_Mnu(2)")->isEnabled());
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->Picture(), Stored(*w, ButtonPictureEngine::NormalStore, QStringLiteral("EditBtnPic0")));

    w->SetUndoMenu(QStringLiteral("Undo [Nothing]"), false);
    EXPECT_EQ(Act(*w, "Undo_Mnu(1)")->text(), QStringLiteral("Undo [Nothing]"));
    EXPECT_FALSE(Act(*w, "Undo_Mnu(1)")->isEnabled());
    EXPECT_FALSE(Act(*w, "Undo_Mnu(2)")->isEnabled());
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(undo->Picture(), Stored(*w, ButtonPictureEngine::DisabledStore, QStringLiteral("EditBtnPic0")));
}

TEST_F(MainWindow, GearCyclesAndNormalGearShowsAtOnce)
{
    auto w = Make();
    w->show();
    int requests = 0;
    // Each hand-over of a new speed must arrive as code 3. The hooks refer to locals of this test,
    // so changing playing later changes the answer the window gets.
    MainHooks::PlayControl = [&](int32_t code, int32_t) { EXPECT_EQ(code, 3); ++requests; };
    bool playing = false;
    MainHooks::DirectSoundPlaying = [&] { return playing; };
    PictureButton* next = Btn(*w, "PlayBtn2Pic", 1);
    // The gear looks are stored under keys of their own and copied to the gear button, so the
    // button's stored picture tells which gear it shows.
    auto look = [&](int i) { return Stored(*w, ButtonPictureEngine::NormalStore, QStringLiteral("PlayGearBtnPic%1").arg(i)); };
    // From gear 1 the clicks go to 2, 3, then round to 0.5 and back to 1. The looks are numbered
    // by speed, so 0.5 has look 0 and gear 1 has look 1.
    const struct {
        float gear;
        int look;
    } steps[] = {{2, 2}, {3, 3}, {0.5f, 0}, {1, 1}};
    for (auto s : steps) {
        QTest::mouseClick(next, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        EXPECT_EQ(w->PlayGear, s.gear);
        EXPECT_EQ(Stored(*w, ButtonPictureEngine::NormalStore, QStringLiteral("PlayBtn2Pic1")), look(s.look));
    }
    EXPECT_EQ(requests, 0) << "nothing plays: the new gear waits for the next play";

    // Moves on to gear 2 while nothing plays, so that the normal-gear button below has something
    // to change.
    QTest::mouseClick(next, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    playing = true;
    QTest::mouseClick(Btn(*w, "PlayBtn2Pic", 0), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(w->PlayGear, 1);
    EXPECT_EQ(next->Picture(), look(1)) << "normal gear shows its look at once";
    // Pausing and continuing are the same request, code 3 sent twice: once to stop the sound and
    // once to start it again at the new speed.
    EXPECT_EQ(requests, 2) << "pause and continue hand over the new speed";
}

TEST_F(MainWindow, LoopButtonTogglesSwitchLookAndSetting)
{
    auto w = Make();
    w->show();
    std::vector<bool> passed;
    // Records each value handed over, so the test sees the order as well as the last state.
    MainHooks::LoopToServer = [&](bool on) { passed.push_back(on); };
    PictureButton* loop = Btn(*w, "PlayBtnPic", 7);
    auto look = [&](int i) { return Stored(*w, ButtonPictureEngine::NormalStore, QStringLiteral("PlayLoopBtnPic%1").arg(i)); };
    EXPECT_EQ(loop->Picture(), look(0));
    QTest::mouseClick(loop, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // The global, the stored setting, the button's look and the value handed to the server must
    // all change on the same click.
    EXPECT_TRUE(LoopOn);
    EXPECT_TRUE(settings::LoopOn());
    EXPECT_EQ(Stored(*w, ButtonPictureEngine::NormalStore, QStringLiteral("PlayBtnPic7")), look(1));
    QTest::mouseClick(loop, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(LoopOn);
    EXPECT_FALSE(settings::LoopOn());
    EXPECT_EQ(loop->Picture(), look(0));
    EXPECT_EQ(passed, (std::vector<bool>{true, false}));
}

TEST_F(MainWindow, PlayButtonsSendTheirRequestsToPlayControl)
{
    auto w = Make();
    w->show();
    std::vector<int32_t> codes;
    MainHooks::PlayControl = [&](int32_t code, int32_t pos) {
        EXPECT_EQ(pos, 0);
        codes.push_back(code);
    };
    for (int i = 0; i <= 6; ++i) {
        PictureButton* b = Btn(*w, "PlayBtnPic", i);
        // No sound is open, so the buttons would start disabled. Enabling them directly lets the
        // test check the request codes alone.
        w->ButtonPictureEnabled(b, int16_t(i));
        // Button 1 lies hidden in the same place as button 0, and a click needs it visible.
        if (i == 1)
            b->show();
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    }
    // In the order of the buttons 0 to 6: button 1 sends 10, for instance, and button 4 sends 3,
    // the code the gear change uses as well.
    EXPECT_EQ(codes, (std::vector<int32_t>{1, 10, 11, 12, 3, 2, 4}));
}

// With a play side the two play buttons work at once; the others wait for the first
// hand-over.
TEST_F(MainWindow, WithAPlaySideOnlyThePlayButtonsStartEnabled)
{
    // The hook is installed before Make, so that the window finds a play side when it loads;
    // buttons 0 and 1 are then enabled and 2 to 6 are not.
    MainHooks::PlayControl = [](int32_t, int32_t) {};
    auto w = Make();
    for (int i = 0; i <= 6; ++i)
        EXPECT_EQ(Btn(*w, "PlayBtnPic", i)->isEnabled(), i <= 1) << i;
}

TEST_F(MainWindow, SpeedLabelsShowTheTempos)
{
    const struct {
        // The label shows whole percentages, and 0.125, which is 12.5%, must come out as 12% and
        // not 13%.
        double tempo;
        const char* text;
    } cases[] = {{0.7, "70%"}, {1, "100%"}, {0.125, "12%"}, {2, "200%"}};
    for (auto c : cases) {
        // Set before Make, because the labels are filled while the window loads. TempoFor belongs
        // to label 1 and TempoRev to label 2, which stays at 100% throughout.
        TempoFor = c.tempo;
        TempoRev = 1;
        auto w = Make();
        EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("SpeedDispLbl(1)"))->text(), QLatin1String(c.text));
        EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("SpeedDispLbl(2)"))->text(), QStringLiteral("100%"));
    }
}

TEST_F(MainWindow, StripsAreLaidOutInRows)
{
    auto w = Make();
    w->show();
    QApplication::processEvents();
    // Positions are relative to the parent, so both the top and the bottom strip have their rows
    // at y = 0 and y = 27.
    auto frame = [&](const char* n) { return w->findChild<QWidget*>(QLatin1String(n))->geometry(); };
    EXPECT_EQ(frame("FileBtnFramePic").topLeft(), QPoint(1, 0));
    // QRect::right() is the last pixel inside, so adding 3 leaves a gap of two pixels. A frame at
    // x = 1 that is 100 wide ends at 100, and the next starts at 103.
    EXPECT_EQ(frame("EditBtnFramePic").topLeft(), QPoint(frame("FileBtnFramePic").right() + 3, 0));
    EXPECT_EQ(frame("VolumeBtnFramePic").topLeft(), QPoint(1, 27));
    for (auto [before, after] : {std::pair{"VolumeBtnFramePic", "GenerateBtnFramePic"},
                                 std::pair{"GenerateBtnFramePic", "EffectBtnFramePic"},
                                 std::pair{"EffectBtnFramePic", "TransBtnFramePic"},
                                 std::pair{"TransBtnFramePic", "ToolsBtnFramePic"}})
        EXPECT_EQ(frame(after).topLeft(), QPoint(frame(before).right() + 3, 27)) << after;
    EXPECT_EQ(frame("ViewBtnFramePic").topLeft(), QPoint(1, 0));
    const QRect play = frame("PlayBtnFramePic");
    EXPECT_EQ(play.topLeft(), QPoint(frame("ViewBtnFramePic").right() + 3, 0));
    EXPECT_EQ(frame("SelectBtnFramePic").topLeft(), QPoint(1, 27));
    // The second play frame starts after the select frame or under the first play frame, whichever
    // is further right. Its width of 67 is two buttons of 32 with one pixel before, between and
    // after them.
    EXPECT_EQ(frame("PlayBtnFrame2Pic"), QRect(std::max(frame("SelectBtnFramePic").right() + 3, play.left()), 27, 67, 26));

    // Play buttons 0, 2, 3, ..., 9 one pixel apart; 1 hidden under 0.
    EXPECT_FALSE(Btn(*w, "PlayBtnPic", 1)->isVisible());
    EXPECT_EQ(Btn(*w, "PlayBtnPic", 1)->x(), Btn(*w, "PlayBtnPic", 0)->x());
    int x = Btn(*w, "PlayBtnPic", 0)->x();
    for (int i = 2; i <= 9; ++i) {
        // Each step is one button of 32 pixels and a gap of one, so button 9 stands 8 * 33 = 264
        // pixels right of button 0.
        x += 33;
        EXPECT_EQ(Btn(*w, "PlayBtnPic", i)->x(), x) << i;
    }
    // The frame ends one pixel after the last button.
    EXPECT_EQ(play.width(), x + 32 + 1);
    auto* posLbl = w->findChild<QLabel*>(QStringLiteral("PlayPosLbl"));
    EXPECT_EQ(posLbl->x(), play.right() + 3);
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("PlayStatusLbl"))->x(), posLbl->x());

    // Wide: the displays stand at the right edges of their strips.
    QWidget* top = w->findChild<QWidget*>(QStringLiteral("TopFramePic"));
    QWidget* bottom = w->findChild<QWidget*>(QStringLiteral("BottomFramePic"));
    QWidget* display = w->findChild<QWidget*>(QStringLiteral("DisplayFrame1Pic"));
    QWidget* frq = w->findChild<QWidget*>(QStringLiteral("DispFrqVolPic"));
    w->resize(1200, 600);
    // The strips are laid out in answer to the resize, so pending events are handled before the
    // positions are read.
    QApplication::processEvents();
    EXPECT_EQ(display->geometry().right() + 1, top->width());
    EXPECT_EQ(frq->geometry().right() + 1, bottom->width());

    // Narrow: never left of pixel 500, never over the play-position label.
    w->resize(300, 300);
    QApplication::processEvents();
    EXPECT_EQ(display->x(), 500);
    // The frequency display stops exactly where the play-position label ends. The position display
    // has its own fixed limit at 500.
    EXPECT_EQ(frq->x(), posLbl->x() + posLbl->width());
}

TEST_F(MainWindow, WindowNeverGetsSmallerThanTheMinimumSize)
{
    auto w = Make();
    w->show();
    // Asks for 3000 by 2250 twips at 96 dots per inch, below the minimum of 7500 by 5000, which is
    // 500 by 334 pixels there.
    w->resize(200, 150);
    QApplication::processEvents();
    EXPECT_GE(w->width() * TwipsPerPixelX(*w), 7500);
    EXPECT_GE(w->height() * TwipsPerPixelY(*w), 5000);
    // The remembered width must be the one the window really got, not the one asked for.
    EXPECT_EQ(w->MainWindowPos[3], std::lround(w->width() * TwipsPerPixelX(*w)));
}

// Stored placement, screen in pixels, and the placement the window then takes.
TEST_F(MainWindow, RestoredPlacementIsCheckedAgainstTheScreen)
{
    // Both stored and expected hold state, left, top, width and height. State 0 is normal, 1
    // minimised and 2 maximised.
    struct Case {
        const char* stored;
        QRect screen;
        std::array<int32_t, 5> expected;
    };
    const QRect wide(0, 0, 1280, 800); // 19200 x 12000 twips at 96 dots per inch
    const QRect small(0, 0, 640, 480); // 9600 x 7200 twips
    // Sizes: fewer than five fields give the defaults, 14000 by 7440. A width of 6000 is below the
    // minimum of 7500 and becomes the default, cut to 9600 on the small screen. A height of 4000
    // becomes 7440, and 8000 is cut to the small screen's 7200. Fractions are dropped, so 9000.5
    // gives 9000.
    const Case cases[] = {
        {"-1,-1,-1,-1,-1", wide, {0, 0, 0, 14000, 7440}},
        {"0,300,450", wide, {0, 0, 0, 14000, 7440}},
        {"0,300,450,6000,6000", wide, {0, 300, 450, 14000, 6000}},
        {"0,300,450,6000,6000", small, {0, 300, 450, 9600, 6000}},
        {"0,18000,300,9000,6000", wide, {0, 0, 300, 9000, 6000}},
        {"0,300,11000,9000,6000", wide, {0, 300, 0, 9000, 6000}},
        {"0,-15,300,9000,6000", wide, {0, 0, 300, 9000, 6000}},
        {"1,300,300,9000,6000", wide, {0, 300, 300, 9000, 6000}},
        {"0,0,0,9000,4000", wide, {0, 0, 0, 9000, 7440}},
        {"0,0,0,9000,8000", small, {0, 0, 0, 9000, 7200}},
        {"0,150.4,300,9000.5,6000", wide, {0, 150, 300, 9000, 6000}},
        {"2,300,300,9000,6000", wide, {2, 300, 300, 9000, 6000}},
    };
    // Positions: left 18000 plus width 9000 is 27000, beyond the 19200 of the wide screen, so left
    // becomes 0. Top 11000 plus 6000 is 17000, beyond 12000, so top becomes 0 and left stays. A
    // negative left also gives 0. A stored state of 1 becomes 0, so the window never starts
    // minimised.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        StoreWindowSize(QLatin1String(c.stored));
        auto w = Make(c.screen);
        // The pixel checks below divide by 15, which holds only at 96 dots per inch.
        ASSERT_DOUBLE_EQ(TwipsPerPixelX(*w), 15);
        EXPECT_EQ(w->MainWindowPos, c.expected);
        EXPECT_EQ(w->isMaximized(), c.expected[0] == 2);
        // A maximised window takes its place and size from the screen, so the stored numbers can
        // be compared only for the normal state.
        if (c.expected[0] == 0) {
            EXPECT_EQ(w->pos(), QPoint(c.expected[1] / 15, c.expected[2] / 15));
            EXPECT_EQ(w->size(), QSize(c.expected[3] / 15, c.expected[4] / 15));
        }
    }
}

TEST_F(MainWindow, PlacementIsRememberedOnResizeAndSavedOnClose)
{
    {
        auto w = Make();
        w->show();
        w->resize(700, 400);
        // A move brings no resize event, so this position is not yet remembered when the window
        // closes and has to be read at the save.
        w->move(30, 45); // a move alone is caught at the save
        QApplication::processEvents();
        Act(*w, "Exit_Mnu")->trigger();
        EXPECT_FALSE(w->isVisible());
    }
    // In twips: 30 and 45 pixels are 450 and 675, and 700 by 400 pixels are 10500 by 6000.
    EXPECT_EQ(settings::MainWindowSize(), (std::array<int32_t, 5>{0, 450, 675, 10500, 6000}));
}

TEST_F(MainWindow, MaximisedOrMinimisedAtExitKeepsTheLastNormalSize)
{
    {
        auto w = Make();
        w->show();
        w->resize(800, 500);
        // Handles the resize first, so that the normal size is remembered before the window is
        // maximised.
        QApplication::processEvents();
        w->showMaximized();
        QApplication::processEvents();
        w->close();
    }
    auto saved = settings::MainWindowSize();
    // The state says maximised while the size is still the last normal one: 800 by 500 pixels are
    // 12000 by 7500 twips.
    EXPECT_EQ(saved[0], 2);
    EXPECT_EQ(saved[3], 12000);
    EXPECT_EQ(saved[4], 7500);
    {
        // Starts from what the first window saved, in a scope of its own so that the first has
        // given up its lock.
        auto w = Make();
        EXPECT_TRUE(w->isMaximized()) << "it reopens maximised";
        w->show();
        QApplication::processEvents();
        w->showNormal();
        w->resize(640, 380);
        QApplication::processEvents();
        w->showMinimized();
        QApplication::processEvents();
        w->close();
    }
    saved = settings::MainWindowSize();
    // A minimised window is saved as normal, with the size it had before: 640 by 380 pixels are
    // 9600 by 5700 twips.
    EXPECT_EQ(saved[0], 0);
    EXPECT_EQ(saved[3], 9600);
    EXPECT_EQ(saved[4], 5700);
}

TEST_F(MainWindow, SecondInstanceNeitherRestoresNorSaves)
{
    StoreWindowSize(QStringLiteral("0,1500,1200,9000,6000"));
    auto first = Make();
    EXPECT_FALSE(first->IsSecondInstance);
    // The stored 1500 and 1200 twips are 100 and 80 pixels, so the first window did restore its
    // place.
    EXPECT_EQ(first->pos(), QPoint(100, 80));

    // Both windows live in one process. This works because an flock belongs to the opened file and
    // not to the process, so a second open in the same program still finds it taken.
    auto second = Make();
    EXPECT_TRUE(second->IsSecondInstance);
    EXPECT_NE(second->pos(), QPoint(100, 80));
    second->show();
    second->resize(900, 600);
    QApplication::processEvents();
    second->close();
    // The second window was resized and closed, yet the setting is as written at the start.
    EXPECT_EQ(settings::MainWindowSize(), (std::array<int32_t, 5>{0, 1500, 1200, 9000, 6000}));

    // The second window is still alive here but never held the lock, so once the first is gone the
    // third can take it.
    first.reset();
    auto third = Make();
    EXPECT_FALSE(third->IsSecondInstance) << "the lock ends with the instance that held it";
}

// The temporary root start-up chose, as TempFoldersSetup leaves it, for as long as
// the object lives.
class RootInUse {
public:
    // Takes the old value in the initialiser, before the body overwrites the global. The
    // destructor puts it back even if an ASSERT ends the test early.
    explicit RootInUse(const QString& root) : kept_(TempRootDir) { TempRootDir = root; }
    ~RootInUse() { TempRootDir = kept_; }
    // A copy would put the old root back a second time, possibly while another object still relies
    // on its own.
    RootInUse(const RootInUse&) = delete;
    RootInUse& operator=(const RootInUse&) = delete;

private:
    QString kept_;
};

// Without a private runtime folder the lock goes into the temporary root the work
// folder was made under, never into $TMPDIR when start-up refused it for another.
TEST_F(MainWindow, WithoutARuntimeFolderTheLockIsInTheRootInUse)
{
    QTemporaryDir refused, used;
    ASSERT_TRUE(refused.isValid() && used.isValid());
    // Mode 0777 without the sticky bit lets any user replace files in the folder, so it is one
    // that start-up would turn down.
    ASSERT_EQ(::chmod(QFile::encodeName(refused.path()).constData(), 0777), 0);
    ScopedEnv tmp("TMPDIR", QFile::encodeName(refused.path()));
    // An empty value means that there is no runtime folder, which sends the lock to the temporary
    // root.
    ScopedEnv runtime("XDG_RUNTIME_DIR", QByteArray());
    RootInUse root(used.path());
    auto first = Make();
    EXPECT_FALSE(first->IsSecondInstance);
    // The root may be shared by several users, so the name carries the effective user id and each
    // user gets a lock of their own. The name used in the private runtime folder has no id.
    const QString lock = used.filePath(QStringLiteral("SonveraWaveEditor-%1.lock").arg(::geteuid()));
    // Opening read-only is enough for an flock. O_NOFOLLOW makes the open fail if a link is found
    // at the name.
    const int fd = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    ASSERT_GE(fd, 0) << lock.toStdString();
    // This is a separate open of the file, so the attempt must fail while the first window lives.
    // LOCK_NB makes it fail at once where it would otherwise wait for ever.
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the first instance holds it";
    ::close(fd);
    EXPECT_TRUE(Make()->IsSecondInstance);
    // Hidden files are listed too, so not even a leading dot would conceal a lock made in the
    // wrong folder.
    EXPECT_EQ(QDir(refused.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// Another user's file at a name the lock might have, mode 0666 and locked by them,
// or a link at the name: none makes this editor a second instance, whose placement
// would never be saved.
TEST_F(MainWindow, OnlyAnInstanceOfThisUserIsAnother)
{
    // The test needs a second user on the system, and is skipped with the reason where none can be
    // had.
    if (const QString missing = OtherUserMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    SharedFolder sharedRuntime, sharedTemp;
    ASSERT_TRUE(sharedRuntime.isValid() && sharedTemp.isValid());
    RootInUse root(sharedTemp.path());
    const QString ownName = QStringLiteral("SonveraWaveEditor-%1.lock").arg(::geteuid());
    OtherUserRunning other;
    // Runs as the other user: it creates and locks both names in both folders, reports ready, and
    // then waits on its input so that the locks stay held. The separate fchmod is needed because
    // the umask may trim the mode given to open.
    ASSERT_TRUE(other.Start(sharedTemp.path(), QStringLiteral(
        "import fcntl, os, sys\n"
        "for folder in ['%1', '%2']:\n"
        "    for name in ['SonveraWaveEditor.lock', '%3']:\n"
        "        fd = os.open(os.path.join(folder, name), os.O_CREAT | os.O_RDWR, 0o666)\n"
        "        os.fchmod(fd, 0o666)\n"
        "        fcntl.flock(fd, fcntl.LOCK_EX)\n"
        "print('ready', flush=True)\n"
        "sys.stdin.read()\n").arg(sharedRuntime.path(), sharedTemp.path(), ownName)));

    // A file of this user held by someone else, as a link's target.
    const QString held = runtimeDir.filePath(QStringLiteral("held"));
    // The test itself holds this lock. An editor that followed the link would find the file locked
    // and take itself for a second instance.
    const int heldFd = ::open(QFile::encodeName(held).constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(heldFd, 0);
    ASSERT_EQ(::flock(heldFd, LOCK_EX | LOCK_NB), 0);
    // Never created here. An editor that followed the link to it and created its lock would leave
    // this file behind as proof.
    const QString absent = runtimeDir.filePath(QStringLiteral("absent"));
    const QString link = runtimeDir.filePath(QStringLiteral("SonveraWaveEditor.lock"));

    struct Case {
        const char* what;
        QString runtime;    // XDG_RUNTIME_DIR
        QString linkTarget; // a link to it at the lock's name in the runtime folder
    };
    // Each case puts something at the lock's usual place that must not be taken for a running
    // editor of this user, while the other user's locks stay held in the shared folders.
    const Case cases[] = {
        {"a runtime folder others may write", sharedRuntime.path(), {}},
        {"no runtime folder", {}, {}},
        {"a link to a locked file", runtimeDir.path(), held},
        {"a link to nothing", runtimeDir.path(), absent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv runtime("XDG_RUNTIME_DIR", QFile::encodeName(c.runtime));
        // Removes the link of the case before, not its target, so that the new one can be made
        // under the same name.
        QFile::remove(link);
        if (!c.linkTarget.isEmpty()) {
            ASSERT_TRUE(QFile::link(c.linkTarget, link));
        }
        // Written anew for each case, because the window of the case before has saved its own
        // placement over it.
        StoreWindowSize(QStringLiteral("0,1500,1200,9000,6000"));
        auto w = Make();
        EXPECT_FALSE(w->IsSecondInstance);
        EXPECT_EQ(w->pos(), QPoint(100, 80));
        w->show();
        w->move(30, 45);
        QApplication::processEvents();
        w->close();
        const auto saved = settings::MainWindowSize();
        // Moving to 30, 45 pixels must be saved as 450, 675 twips. A second instance would have
        // left 1500, 1200 in place.
        EXPECT_EQ(QPoint(saved[1], saved[2]), QPoint(450, 675)) << "the placement is saved";
        // Asks for the target itself, since exists() on the link would follow it.
        EXPECT_FALSE(QFileInfo::exists(absent)) << "the link is not followed";
    }
    QFile::remove(link);
    ::close(heldFd);
}

// Root's editor leaves the lock files of another user's editor, which is not running
// now, free for that user's next start.
TEST_F(MainWindow, LeavesAnotherUsersLockToThem)
{
    if (const QString missing = OtherUserMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    SharedFolder sharedTemp;
    ASSERT_TRUE(sharedTemp.isValid());
    RootInUse root(sharedTemp.path());
    ScopedEnv runtime("XDG_RUNTIME_DIR", QByteArray());
    // Covers the name with the other user's id and the plain one, as that user's editor might have
    // left either.
    const QString names = QStringLiteral("['SonveraWaveEditor.lock', 'SonveraWaveEditor-%1.lock']").arg(OtherUid);
    // The other user makes the files with mode 0600 and closes them unlocked, as after an editor
    // that has ended. The mode does not keep root out, so a window run by root could open and lock
    // them if it took any file it found.
    ASSERT_EQ(AsOtherUser(sharedTemp.path(), QStringLiteral("import os\n"
                                                            "for name in %1:\n"
                                                            "    os.close(os.open(name, os.O_CREAT | os.O_RDWR, 0o600))\n")
                                                 .arg(names)),
              0);
    auto w = Make();
    EXPECT_FALSE(w->IsSecondInstance);
    // Runs while w is still alive and holds its own lock. LOCK_NB raises an error in the script if
    // either file is locked, and the exit status is then not 0.
    EXPECT_EQ(AsOtherUser(sharedTemp.path(), QStringLiteral("import fcntl, os\n"
                                                            "for name in %1:\n"
                                                            "    fcntl.flock(os.open(name, os.O_RDWR), fcntl.LOCK_EX | fcntl.LOCK_NB)\n")
                                                 .arg(names)),
              0)
        << "the other user's editor still gets its lock";
}

TEST_F(MainWindow, AboutOpensTheAboutBox)
{
    auto w = Make();
    QString shown;
    // The box is modal and runs its own event loop inside trigger(), so the code that closes it
    // must be queued beforehand. The timer fires within that loop, notes the name and closes the
    // box, which lets trigger() return.
    QTimer::singleShot(0, w.get(), [&] {
        if (QWidget* d = QApplication::activeModalWidget()) {
            shown = d->objectName();
            d->close();
        }
    });
    Act(*w, "About_Menu")->trigger();
    // If no box had opened, shown would still be empty and the comparison would fail.
    EXPECT_EQ(shown, QStringLiteral("About_Frm"));
}

} // namespace
