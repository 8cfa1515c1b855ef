#include "platform/WindowSizes.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QMimeDatabase>
#include <QRegularExpression>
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

// What the dialog's file model writes in the Type column for the files it lists: the
// file types of the names its filters and the editor's own files take, and of the
// contents a name of no known type is told by, in the desktop's language.
QStringList TypeTexts(const QFileDialog& dialog)
{
    QStringList suffixes = {QStringLiteral("wav"), QStringLiteral("mp3"), QStringLiteral("au"),
                            QStringLiteral("snd"), QStringLiteral("raw"), QStringLiteral("wma"),
                            QStringLiteral("SvBok"), QStringLiteral("bok")};
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([^\\s;()*?\\[\\]]+)"));
    for (const QString& filter : dialog.nameFilters())
        for (const QRegularExpressionMatch& m : pattern.globalMatch(filter))
            suffixes << m.captured(1);
    const QMimeDatabase mime;
    QStringList texts;
    for (const QString& suffix : suffixes)
        for (const QMimeType& type : mime.mimeTypesForFileName(QStringLiteral("x.") + suffix))
            texts << type.comment();
    for (const char* byContent : {"text/plain", "application/octet-stream", "application/x-zerosize"})
        texts << mime.mimeTypeForName(QLatin1String(byContent)).comment();
    if (const QAbstractFileIconProvider* icons = dialog.iconProvider())
        texts << icons->type(QFileInfo(dialog.directory().absolutePath()));
    return texts;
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
    const int want[4] = {CellWidth(*tree, {QString(40, QLatin1Char('n'))}), CellWidth(*tree, sizes),
                         CellWidth(*tree, TypeTexts(dialog)), CellWidth(*tree, dates)};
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
    const int needed = sideBar + list + margins;
    int width = std::max(hint.width(), needed);
    int height = std::max(hint.height(), width * 3 / 5);
    if (const QScreen* screen = dialog.screen()) {
        width = std::min(width, screen->availableGeometry().width());
        height = std::min(height, screen->availableGeometry().height());
    }
    // On a screen too narrow for all four, the name gives way: a long one is still
    // told by its start, the other columns are of no use cut.
    if (needed > width) {
        const int nameLeast = std::max(header->sectionSizeHint(0), CellWidth(*tree, {QString(24, QLatin1Char('n'))}));
        header->resizeSection(0, std::max(nameLeast, header->sectionSize(0) - (needed - width)));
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
