#include "platform/WindowSizes.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTreeView>

#include <algorithm>

int WidthForWholeWindowTitle(const QString& title)
{
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    if (font.pointSizeF() > 0 && font.pointSizeF() < 9)
        font.setPointSizeF(9);
    const QFontMetrics fm(font);
    const int button = fm.height() + 8;
    return fm.horizontalAdvance(title) + 5 * button + 4 * fm.averageCharWidth();
}

namespace {

// The widest text of a column among samples, with the room an item view keeps
// round a cell's text.
int CellWidth(const QTreeView& view, const QStringList& samples)
{
    const QFontMetrics fm(view.font());
    int widest = 0;
    for (const QString& s : samples)
        widest = std::max(widest, fm.horizontalAdvance(s));
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    return widest + 2 * margin + 2 * fm.averageCharWidth();
}

void FitToColumns(QFileDialog& dialog)
{
    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!tree)
        return;
    QHeaderView* header = tree->header();
    if (header->count() < 4)
        return;
    // What the dialog's file model writes in each column, at its widest.
    const QLocale locale;
    QStringList sizes;
    for (qint64 unit = 1; unit <= (qint64(1) << 40); unit <<= 10)
        sizes << locale.formattedDataSize(unit * 1023 + unit / 2) << QLocale::system().formattedDataSize(unit * 1023 + unit / 2);
    const QDateTime late(QDate(2028, 12, 28), QTime(23, 58, 58));
    const QStringList dates = {locale.toString(late, QLocale::ShortFormat),
                               QLocale::system().toString(late, QLocale::ShortFormat)};
    const QStringList types = {QStringLiteral("Folder"), QStringLiteral("wav File"), QStringLiteral("SvBok File"),
                               QStringLiteral("Alias")};
    const int want[4] = {CellWidth(*tree, {QString(40, QLatin1Char('n'))}), CellWidth(*tree, sizes),
                         CellWidth(*tree, types), CellWidth(*tree, dates)};
    int columns = 0;
    for (int i = 0; i < 4; ++i) {
        const int w = std::max({header->sectionSize(i), header->sectionSizeHint(i), want[i]});
        header->resizeSection(i, w);
        columns += w;
    }
    // The list takes what the dialog gains; the side bar keeps its width.
    dialog.ensurePolished();
    const QSize hint = dialog.sizeHint();
    const int sideBar = [&] {
        auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
        return splitter && splitter->count() > 0 ? splitter->widget(0)->sizeHint().width() + splitter->handleWidth()
                                                 : 0;
    }();
    const int list = columns + 2 * tree->frameWidth() + tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int margins = 4 * dialog.style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    int width = std::max(hint.width(), sideBar + list + margins);
    int height = std::max(hint.height(), width * 3 / 5);
    if (const QScreen* screen = dialog.screen()) {
        width = std::min(width, screen->availableGeometry().width());
        height = std::min(height, screen->availableGeometry().height());
    }
    dialog.resize(width, height);
}

// Qt makes a dialog's widgets when it first shows: the sizes are set then, before
// the window is mapped.
class FitWhenShown : public QObject {
public:
    explicit FitWhenShown(QFileDialog& dialog)
        : QObject(&dialog), dialog_(dialog)
    {
        dialog.installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == &dialog_ && e->type() == QEvent::Show) {
            dialog_.removeEventFilter(this);
            FitToColumns(dialog_);
            deleteLater();
        }
        return false;
    }

private:
    QFileDialog& dialog_;
};

} // namespace

void SizeForNameSizeAndDate(QFileDialog& dialog) { new FitWhenShown(dialog); }
