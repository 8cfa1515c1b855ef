#include "editor_window/SelectPostMenu.h"

#include "document/Monks.h"
#include "editor_window/WaveEditor_Frm.h"
#include "platform/ControlName.h"
#include "shell/HelpFrm.h"
#include "shell/MainWindowHost.h"
#include "shell/MotherFrm.h"

#include <QAction>
#include <QMenu>

namespace {

WaveEditor_Frm* ActiveWindow()
{
    return MonkInUse(ActiveMonkNo) ? Monks[size_t(ActiveMonkNo)].EditorFrm : nullptr;
}

} // namespace

void InstallSelectPostMenu(MotherFrm& main)
{
    QAction* play = InstallCommand(main, QStringLiteral("SelectPostPlayMnu"));
    play->setEnabled(MainHost().PlaysAudio());
    // The play side has no signal of its own: its state is read as the menu opens.
    QObject::connect(main.SubMenu(QStringLiteral("SelectPostMotherMnu")), &QMenu::aboutToShow, play,
                     [play] { play->setEnabled(MainHost().PlaysAudio()); });
    QObject::connect(play, &QAction::triggered, play, [] {
        if (MainHost().PlaysAudio())
            MainHost().PlayControl(1, 0);
    });

    for (int i = 0; i <= 2; ++i) {
        QAction* enter = InstallCommand(main, ControlName("SelectPostEnterMnu", i));
        QObject::connect(enter, &QAction::triggered, enter, [i] {
            if (WaveEditor_Frm* frm = ActiveWindow())
                frm->EnterSelectRange(i);
        });
    }

    QAction* addBookmark = InstallCommand(main, QStringLiteral("SelectPostAddBmMnu"));
    QAction* addSelection = main.MenuAction(ControlName("Bookmark_Add_Mnu", 0));
    addBookmark->setEnabled(addSelection->isEnabled());
    QObject::connect(addSelection, &QAction::enabledChanged, addBookmark, &QAction::setEnabled);
    QObject::connect(addBookmark, &QAction::triggered, addSelection, [addSelection] {
        if (addSelection->isEnabled())
            addSelection->trigger();
    });

    QAction* help = InstallCommand(main, QStringLiteral("SelectPostHelpMnu"));
    QObject::connect(help, &QAction::triggered, help, [] { HelpShowTopic(HelpTopicHowToSelect); });
}
