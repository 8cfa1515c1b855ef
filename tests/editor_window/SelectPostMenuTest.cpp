// The main window's selection pop-up menu, which a document window shows over its
// selection posts: its items act on the active document's window.

#include "editor_window/SelectPostMenu.h"
#include "shell/ButtonPictureEngine.h"
#include "shell/HelpFrm.h"
#include "shell/MotherFrm.h"

#include "../support/ScriptedMainHost.h"
#include "EditorFixture.h"
#include "LoadedMother.h"

#include <QAction>
#include <QMenu>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Records the typed entries the items ask of the window.
class WatchedFrm : public WaveEditor_Frm {
public:
    using WaveEditor_Frm::WaveEditor_Frm;
    std::vector<int32_t> entered;
    void EnterSelectRange(int32_t DoWhat) override { entered.push_back(DoWhat); }
};

class SelectPostMenuTest : public EditorTest {
protected:
    void TearDown() override
    {
        if (HelpFrm* help = HelpFrm::Loaded())
            help->hide();
        EditorTest::TearDown();
    }

    int32_t SilentDoc()
    {
        const int32_t slot = NewDoc(1);
        LoadSilence(Doc(slot), 2000);
        return slot;
    }

    // A loaded main window with the selection pop-up installed; document windows
    // made afterwards find it.
    std::unique_ptr<MotherFrm> MakeMother()
    {
        auto m = LoadedMother();
        InstallSelectPostMenu(*m);
        return m;
    }

    ScriptedMainHost mainHost_;
};

TEST_F(SelectPostMenuTest, SelectionMenuItemsActOnTheActiveDocument)
{
    auto mother = MakeMother();
    const int32_t slot = SilentDoc();
    auto* frm = OpenWindow<WatchedFrm>(slot);
    ActiveMonkNo = slot;
    std::vector<std::pair<int32_t, int32_t>> plays;
    int bookmarks = 0;
    QAction* addSelection = mother->MenuAction(QStringLiteral("Bookmark_Add_Mnu(0)"));
    QObject::connect(addSelection, &QAction::triggered, [&] { ++bookmarks; });
    QMenu* menu = mother->SubMenu(QStringLiteral("SelectPostMotherMnu"));
    auto item = [&](const char* name) { return mother->MenuAction(QLatin1String(name)); };

    // Items whose command is not there yet are disabled.
    EXPECT_FALSE(item("SelectPostPlayMnu")->isEnabled());
    EXPECT_FALSE(item("SelectPostAddBmMnu")->isEnabled());
    for (const char* name : {"SelectPostEnterMnu(0)", "SelectPostEnterMnu(1)", "SelectPostEnterMnu(2)",
                             "SelectPostHelpMnu"})
        EXPECT_TRUE(item(name)->isEnabled()) << name;

    // The play side is asked as the menu opens; Add follows the Bookmark menu's item.
    MainHooks::PlayControl = [&](int32_t code, int32_t pos) { plays.emplace_back(code, pos); };
    menu->popup(QPoint(100, 100));
    EXPECT_TRUE(item("SelectPostPlayMnu")->isEnabled());
    menu->hide();
    addSelection->setEnabled(true);
    EXPECT_TRUE(item("SelectPostAddBmMnu")->isEnabled());

    item("SelectPostPlayMnu")->trigger();
    EXPECT_EQ(plays, (std::vector<std::pair<int32_t, int32_t>>{{1, 0}}));
    for (const char* name : {"SelectPostEnterMnu(0)", "SelectPostEnterMnu(1)", "SelectPostEnterMnu(2)"})
        item(name)->trigger();
    EXPECT_EQ(frm->entered, (std::vector<int32_t>{0, 1, 2}));
    item("SelectPostAddBmMnu")->trigger();
    EXPECT_EQ(bookmarks, 1);

    item("SelectPostHelpMnu")->trigger();
    HelpFrm* help = HelpFrm::Loaded();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->Browser()->source(), HelpFrm::PageUrl(QStringLiteral("select.html")));

    // Without an active document the Enter items do nothing.
    ActiveMonkNo = 0;
    item("SelectPostEnterMnu(0)")->trigger();
    EXPECT_EQ(frm->entered.size(), 3u);
}

} // namespace
