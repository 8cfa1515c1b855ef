/*
 * Keeps the recent-files list in the settings and mirrors it in the File menu. LastFilesUpdate
 * reads the stored entries, reorders them, writes them back and then rebuilds the menu from a
 * fresh read, so the menu shows what was stored.
 */
#include "program/RecentFiles.h"

#include "platform/ControlName.h"
#include "program/DocumentSlots.h"
#include "shell/MotherFrm.h"
#include "storage/STD1.h"

#include <QAction>
#include <QMenu>

namespace {

constexpr int Entries = 5;
const char* const Section = "LastFiles";

QString ItemName(int n) { return ControlName("FileLastFilesMnu", n); }

void MenuRebuild(const QStringList& entries)
{
    MotherFrm* window = MainWindow();
    if (!window)
        return;
    QAction* placeholder = window->MenuAction(ItemName(0));
    QMenu* file = window->SubMenu(QStringLiteral("File_Mnu"));
    if (!placeholder || !file)
        return;
    placeholder->setVisible(true);
    // Deleting an action also takes it out of its menu, so the old items are gone before the
    // insert position is worked out.
    for (int n = 1; n <= Entries; ++n)
        delete window->findChild<QAction*>(ItemName(n));

    const QList<QAction*> items = file->actions();
    const qsizetype at = items.indexOf(placeholder);
    // The items go before whatever follows the placeholder, which keeps them in order 1 to 5.
    // Null, when nothing follows, makes insertAction append.
    QAction* before = at >= 0 && at + 1 < items.size() ? items[at + 1] : nullptr;
    bool any = false;
    for (int n = 1; n <= Entries; ++n) {
        if (entries[n - 1].trimmed().isEmpty())
            continue;
        // A file name is shown as it is: "&" would otherwise mark a shortcut.
        QString caption = LastFileCaption(entries[n - 1]);
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        auto* item = new QAction(caption, file);
        item->setObjectName(ItemName(n));
        // The stored position, not the menu row: with entry 2 blank, the second item shown still
        // carries 3.
        item->setProperty("LastFileIndex", n);
        file->insertAction(before, item);
        any = true;
    }
    if (any)
        placeholder->setVisible(false);
    else
        placeholder->setEnabled(false);
}

} // namespace

QStringList LastFilesEntries()
{
    QStringList out;
    for (int n = 1; n <= Entries; ++n)
        out.append(SettingRead(QLatin1String(Section), QString::number(n), QString()));
    return out;
}

QString LastFileCaption(const QString& path)
{
    if (path.size() < 38)
        return path;
    // Shortened captions have 3 + 4 + 30 = 37 characters, so a path of 38 is the first to be cut.
    return path.left(3) + QStringLiteral(" .. ") + path.right(30);
}

void LastFilesUpdate(const QString& path)
{
    QStringList entries = LastFilesEntries();
    if (!path.isEmpty()) {
        qsizetype found = -1;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (!entries[i].trimmed().isEmpty() && SameFilePath(entries[i], path)) {
                found = i;
                break;
            }
        }
        if (found != 0) {
            // One entry leaves and one is put in front, so the list stays at five. A path found at
            // index 2 moves up from there; an unknown path pushes out index 4, the oldest.
            entries.removeAt(found > 0 ? found : Entries - 1);
            entries.prepend(path);
        }
        for (int n = 1; n <= Entries; ++n)
            SettingWrite(QLatin1String(Section), QString::number(n), entries[n - 1]);
    }
    MenuRebuild(LastFilesEntries());
}
