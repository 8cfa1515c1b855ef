// The manager's Load button on the main window's real file dialog: which side files
// it lists.

#include "bookmarks/BokMrkFrm.h"
#include "document/Monks.h"
#include "editing/EditingServices.h"
#include "platform/ServicesOverride.h"
#include "program/ProgramEditingHost.h"
#include "storage/FileMemoClass.h"

#include "../support/ModalDialogs.h"
#include "../support/ScriptedResponder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Eight empty files go into a temporary folder, a document slot is pointed at song.wav in that
// folder, and LoadBtn is clicked. The handler given to OnModal reads the rows from the dialog's
// own model and then rejects it, so the click can return without loading anything. The names are
// compared after the form is gone.
TEST(SideFileDialogTest, LoadListsBookmarkFilesWhateverTheirLetterCase)
{
    QTemporaryDir dir;
    // Five names must be listed. The other three must not, and x.bokx is there to catch a filter
    // that matches only the start of an extension.
    for (const char* name : {"a.SvBok", "b.svbok", "c.BOK", "d.Bok", "e.SVBOK", "song.wav", "notes.txt", "x.bokx"}) {
        QFile f(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    MonksReset();
    const int32_t slot = MonkAppend();
    Monks[size_t(slot)].SlotFree = false;
    Monks[size_t(slot)].FileMemo = std::make_shared<FileMemoClass>();
    Monks[size_t(slot)].FileName = QStringLiteral("song.wav");
    Monks[size_t(slot)].FilePath = dir.filePath(QStringLiteral("song.wav"));
    ActiveMonkNo = slot;
    ServicesOverride services(editing::Services());
    services->host = &ProgramEditingHost::Instance();

    QStringList listed;
    QString title;
    QObject context;
    // This has to be in place before the click, because the dialog then runs its own event loop
    // and the test body gets no turn until it closes.
    OnModal<QFileDialog>(&context, [&](QFileDialog* d) {
        title = d->windowTitle();
        auto* view = d->findChild<QListView*>(QStringLiteral("listView"));
        auto* model = view ? qobject_cast<QFileSystemModel*>(view->model()) : nullptr;
        if (!model) {
            ADD_FAILURE() << "no file list";
            d->reject();
            return;
        }
        // The model fills in the background; a bound only against a hang.
        QElapsedTimer waited;
        waited.start();
        while (model->rowCount(view->rootIndex()) < 5 && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Five rows end the wait above, so this extra pass gives a wrongly listed sixth file a
        // chance to appear and fail the comparison.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        for (int i = 0; i < model->rowCount(view->rootIndex()); ++i)
            listed << model->index(i, 0, view->rootIndex()).data().toString();
        d->reject();
    });
    {
        BokMrkFrm f;
        f.DowhatMode = 1;
        f.FillUpForm();
        f.findChild<QPushButton*>(QStringLiteral("LoadBtn"))->click();
    }
    MonksReset();

    // The model's row order is not part of what is tested. The first letters differ, so sorting
    // gives one fixed order.
    listed.sort();
    EXPECT_EQ(title, QStringLiteral("Choose a file to load bookmark"));
    EXPECT_EQ(listed, (QStringList{"a.SvBok", "b.svbok", "c.BOK", "d.Bok", "e.SVBOK"}));
}

} // namespace
