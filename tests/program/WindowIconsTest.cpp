// The program's icon on every window and message box, under the program's own
// application object: the window manager draws it in each title bar, for windows
// with no owner (the first-run colour question, the help window, a box shown while
// no window of the program is active) as much as for the main window.

#include "formats/FormatsServices.h"
#include "formats/Mp3ParamFrm.h"
#include "platform/Dialogs.h"
#include "platform/PlatformServices.h"
#include "platform/ServicesOverride.h"
#include "platform/WidgetDialogs.h"
#include "program/EditorApplication.h"
#include "shell/ButtonArt.h"
#include "shell/ButtonPictureEngine.h"
#include "shell/HelpFrm.h"
#include "shell/MotherFrm.h"
#include "shell/ObjColors.h"
#include "storage/STD1.h"

#include "../support/ScriptedMainHost.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QInputDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

std::unique_ptr<QApplication> SvTestNewWidgetApp(int& argc, char** argv)
{
    return std::make_unique<EditorApplication>(argc, argv);
}

namespace {

bool IsProgramIcon(const QIcon& icon)
{
    if (icon.isNull())
        return false;
    const QImage drawn = icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
    return drawn == ButtonArt::ProgramIcon(32).convertToFormat(QImage::Format_ARGB32);
}

// The widget's icon, and the one its native window gives the window manager.
void ExpectProgramIcon(QWidget* w)
{
    ASSERT_NE(w, nullptr);
    SCOPED_TRACE(w->metaObject()->className());
    EXPECT_TRUE(w->isWindow());
    EXPECT_TRUE(IsProgramIcon(w->windowIcon()));
    ASSERT_NE(w->windowHandle(), nullptr);
    EXPECT_TRUE(IsProgramIcon(w->windowHandle()->icon()));
}

class WindowIcons : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(ProgramIniPath()); }
    void TearDown() override
    {
        if (HelpFrm* h = HelpFrm::Loaded())
            h->hide();
        QFile::remove(ProgramIniPath());
    }

    ServicesOverride<PlatformServices> platformServices{platform::Services()};
    ServicesOverride<FormatsServices> formatsServices{formats::Services()};
};

// Each window is opened as the program opens it, with no main window to own it; its
// icon is checked as it shows, then it is closed.
TEST_F(WindowIcons, EveryModalWindowAndBoxShowsTheProgramIcon)
{
    InstallWidgetDialogs();
    Mp3ParamFrm::Install();
    const struct {
        const char* name;
        const char* className;
        std::function<void()> open;
    } cases[] = {
        {"colour scheme question of a first run", "ColorSchemeFrm", [] { ObjColorsLoad(); }},
        {"MP3 parameters", "Mp3ParamFrm",
         [] {
             int32_t rate = 128;
             int32_t mode = 0;
             formats::Services().mp3Params->AskMp3Params(44100, rate, mode);
         }},
        {"message box", "QMessageBox", [] { MsgBox(QStringLiteral("One file saved"), vbOKOnly | vbInformation); }},
        {"input box", "QInputDialog", [] { InputBox(QStringLiteral("Name"), QString(), QStringLiteral("a")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool seen = false;
        QTimer::singleShot(0, qApp, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w) {
                ADD_FAILURE() << "the window did not show";
                return;
            }
            seen = true;
            EXPECT_STREQ(w->metaObject()->className(), c.className);
            ExpectProgramIcon(w);
            w->close();
        });
        c.open();
        EXPECT_TRUE(seen);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST_F(WindowIcons, TheHelpWindowShowsTheProgramIcon)
{
    HelpShowTopic(HelpTopicMain);
    ExpectProgramIcon(HelpFrm::Loaded());
}

TEST_F(WindowIcons, TheMainWindowShowsTheProgramIcon)
{
    ScriptedMainHost host;
    MotherFrm main;
    const QRect screen(0, 0, 1280, 800);
    main.PlacementScreen = [screen] { return screen; };
    main.Engine()->ScreenRect = [screen] { return screen; };
    main.Load();
    main.show();
    ExpectProgramIcon(&main);
}

} // namespace
