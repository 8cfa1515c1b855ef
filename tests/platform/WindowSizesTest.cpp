// What a window manager and Qt's file dialog draw shows whole in the default fonts:
// a message box is as wide as its title drawn bold with a manager's buttons beside
// it, and the file dialog's list shows a name, a size, a type and a date uncut.

#include "platform/Dialogs.h"
#include "platform/PlatformServices.h"
#include "platform/ServicesOverride.h"
#include "platform/WidgetDialogs.h"
#include "platform/WindowSizes.h"

#include "../support/WholeTitle.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMessageBox>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// Qt's own file dialog in its detail view on folder, sized as the editor sizes its
// dialogs, shown; its list and the list's model (null when Qt names them otherwise).
struct DetailDialog {
    explicit DetailDialog(const QString& folder)
        : dialog(nullptr, QStringLiteral("Open"), folder)
    {
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setViewMode(QFileDialog::Detail);
        SizeForNameSizeAndDate(dialog);
        dialog.show();
        tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        model = tree ? qobject_cast<QFileSystemModel*>(tree->model()) : nullptr;
    }
    QFileDialog dialog;
    QTreeView* tree = nullptr;
    QFileSystemModel* model = nullptr;
};

TEST(WindowSizes, MessageBoxIsWideEnoughForItsTitle)
{
    WidgetDialogResponder widgets;
    ServicesOverride services(platform::Services());
    services->dialogs = &widgets;
    struct Case {
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {"Changing Sampling rate (Frequency format)", "Do you wish to Change Sampling rate?"},
        {"Choose .au file compress option", "Do you wish compress the 16-bit data to 8-bit uLaw?"},
        {"Sonvera Wave Editor", "No"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        int width = 0;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            width = box->width();
            box->button(QMessageBox::No)->click();
        });
        EXPECT_EQ(MsgBox(QLatin1String(c.text), vbYesNo, QLatin1String(c.title)), vbNo);
        EXPECT_GE(width, WidthForTitleAndButtons(QLatin1String(c.title)));
    }
}

// A file of the size shown as "605..MiB" when the column was cut, and a long name.
TEST(WindowSizes, FileDialogShowsNameSizeAndDateWhole)
{
    QTemporaryDir dir;
    const QString name = QStringLiteral("a recording of the evening concert, part 1.wav");
    QFile big(dir.filePath(name));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(qint64(605) * 1024 * 1024 + 333 * 1024));
    big.close();

    DetailDialog d(dir.path());
    ASSERT_NE(d.tree, nullptr);
    ASSERT_NE(d.model, nullptr);
    const QModelIndex row = d.model->index(dir.filePath(name));
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.model->data(row.siblingAtColumn(1)).toString().contains(QLatin1Char('6')); }));
    QCoreApplication::processEvents();
    QHeaderView* header = d.tree->header();
    const QFontMetrics fm(d.tree->font());
    for (int column : {1, 2, 3}) {
        const QString text = d.model->data(row.siblingAtColumn(column)).toString();
        SCOPED_TRACE(text.toStdString());
        // The cell keeps a margin each side of its text.
        EXPECT_GE(header->sectionSize(column), fm.horizontalAdvance(text) + 8);
        EXPECT_LE(header->sectionViewportPosition(column) + fm.horizontalAdvance(text) + 8, d.tree->viewport()->width())
            << "the column lies in view";
    }
    EXPECT_GE(header->sectionSize(0), fm.horizontalAdvance(name) * 3 / 4) << "room for a long name";
    EXPECT_EQ(d.tree->horizontalScrollBar()->maximum(), 0) << "nothing to scroll to";
    d.dialog.reject();
}

// The types the desktop's file types give the files the editor reads and writes, by
// name or, for a name of no known type, by content ("ULAW (Sun) audio" was cut to
// "ULA...dio"). Each file is listed with the type the dialog's own model gives it.
TEST(WindowSizes, FileDialogShowsTheTypeOfEachAudioFileWhole)
{
    QTemporaryDir dir;
    const QByteArray noise(3000, '\x5a');
    const struct {
        const char* name;
        QByteArray contents;
    } files[] = {
        {"song.wav", noise}, {"song.au", noise},  {"song.snd", noise},          {"song.mp3", noise},
        {"song.Mp3", noise}, {"song.raw", noise}, {"song.wma", noise},          {"song.SvBok", "Name=one\r\n"},
        {"song.bok", noise}, {"new.SvBok", {}},   {"folder.SvBok/keep", noise},
    };
    for (const auto& f : files) {
        const QString path = dir.filePath(QLatin1String(f.name));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(f.contents), f.contents.size());
    }

    DetailDialog d(dir.path());
    ASSERT_NE(d.tree, nullptr);
    ASSERT_NE(d.model, nullptr);
    const QModelIndex folder = d.model->index(dir.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.model->rowCount(folder) == 11; }));
    QCoreApplication::processEvents();
    const QFontMetrics fm(d.tree->font());
    QStringList seen;
    for (int r = 0; r < d.model->rowCount(folder); ++r) {
        const QModelIndex type = d.model->index(r, 2, folder);
        const QString text = d.model->data(type).toString();
        SCOPED_TRACE((d.model->data(type.siblingAtColumn(0)).toString() + QStringLiteral(": ") + text).toStdString());
        ASSERT_FALSE(text.isEmpty());
        EXPECT_GE(d.tree->header()->sectionSize(2), fm.horizontalAdvance(text) + 8);
        seen << text;
    }
    seen.removeDuplicates();
    EXPECT_GE(seen.size(), 6) << seen.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(d.tree->horizontalScrollBar()->maximum(), 0) << "nothing to scroll to";
    d.dialog.reject();
}

} // namespace
