/*
 * Ties the pop-up's items to their commands, with handlers that look up the active document when
 * they run, so the connections hold whichever document is active. Availability is tracked in two
 * ways: a signal carries changes of the bookmark action, while the play item is queried again as
 * the menu opens.
 */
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
    QAction* play = WireCommand(main, QStringLiteral("SelectPostPlayMnu"), [] {
        if (MainHost().PlaysAudio())
            MainHost().PlayControl(1, 0);
    });
    play->setEnabled(MainHost().PlaysAudio());
    // The play side has no signal of its own: its state is read as the menu opens.
    QObject::connect(main.SubMenu(QStringLiteral("SelectPostMotherMnu")), &QMenu::aboutToShow, play,
                     [play] { play->setEnabled(MainHost().PlaysAudio()); });

    for (int i = 0; i <= 2; ++i)
        WireCommand(main, ControlName("SelectPostEnterMnu", i), [i] {
            // The result is null while the active number is not in use, so the item then does
            // nothing.
            if (WaveEditor_Frm* frm = ActiveWindow())
                frm->EnterSelectRange(i);
        });

    QAction* addSelection = main.MenuAction(ControlName("Bookmark_Add_Mnu", 0));
    QAction* addBookmark = WireCommand(main, QStringLiteral("SelectPostAddBmMnu"), [addSelection] {
        if (addSelection->isEnabled())
            addSelection->trigger();
    });
    // enabledChanged reports later changes alone, so the present state has to be copied once
    // before connecting.
    addBookmark->setEnabled(addSelection->isEnabled());
    QObject::connect(addSelection, &QAction::enabledChanged, addBookmark, &QAction::setEnabled);

    WireCommand(main, QStringLiteral("SelectPostHelpMnu"), [] { HelpShowTopic(HelpTopicHowToSelect); });
}
