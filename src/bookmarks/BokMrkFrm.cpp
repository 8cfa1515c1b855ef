/*
 * Shows a document's bookmarks as a list beside the properties of the current one, either to
 * manage them or to pick one. FillUpForm lays the window out for DowhatMode, copies the set into
 * backup_ and fills the list. The set's Current, counted from 1 with 0 for none, ties the two
 * halves together: a click in the list sets it and BookmarkPropertiesShow draws from it. Edits go
 * straight into the document's live set, so OK has nothing to copy, while Cancel puts backup_
 * back. Add, Edit, Delete and Load change the set and then rebuild both halves through
 * BookmarkListFill.
 */
#include "bookmarks/BokMrkFrm.h"

#include "bookmarks/BookmarkEditDialog.h"
#include "bookmarks/BookmarkTextBoxes.h"
#include "bookmarks/OpenSaveBookClass.h"
#include "document/Monks.h"
#include "editing/EditingHost.h"
#include "platform/ControlName.h"
#include "platform/Dialogs.h"
#include "platform/Twips.h"
#include "shell/GuideMessages.h"
#include "shell/HelpFrm.h"
#include "storage/FileMemoClass.h"

#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

// Label and pattern pairs parted by bars, with semicolons between the patterns of one label.
// Loading also accepts *.bok, which SaveFilter does not offer.
const char* const BokMrkFrm::LoadFilter =
    "Sonvera Audio Bookmark files (*.SvBok)|*.svbok;*.bok|All files (*.*)|*.*";
const char* const BokMrkFrm::SaveFilter = "Sonvera Audio Bookmark files (*.SvBok)|*.svbok|All files (*.*)|*.*";

namespace {

// Flag bits of the Windows common file dialog, or-ed together into FileChoice::flags by
// SaveBtn_Click and LoadBtn_Click.
constexpr int32_t HideReadOnlyFlag = 0x4;
constexpr int32_t OverwritePromptFlag = 0x2;
constexpr int32_t PathMustExistFlag = 0x800;
constexpr int32_t FileMustExistFlag = 0x1000;

constexpr int PictureWidth = 120;
constexpr int PictureHeight = 100;
// The height in the picture, in pixels, where the covering box begins. The oval is centred on this
// line, so just its upper half shows.
constexpr int BoxTop = 50;

// The colour picture: an oval in the bookmark's colour, half hidden by a box.
class ColorShapeWidget : public QWidget {
public:
    using QWidget::QWidget;
    // Plain fields without setters: whoever changes one after the widget is shown must call
    // update() to get it repainted.
    QColor fill;
    bool oval = true;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(fill);
        // The 1-pixel pen is centred on the outline, so half a pixel is taken off each side to
        // keep the whole line inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (oval)
            p.drawEllipse(r);
        else
            p.drawRect(r);
    }
};

// Takes a colour stored as 0x00BBGGRR, with red in the low byte. For example 0x00FF8000 gives red
// 0, green 128 and blue 255. The top byte is ignored.
QColor FromWindowsRgb(int32_t c)
{
    const auto u = uint32_t(c);
    return QColor(int(u & 0xFF), int((u >> 8) & 0xFF), int((u >> 16) & 0xFF));
}

// Turns a sample count into seconds with three decimals: 22050 samples at a rate of 44100 give
// "0.500 Sec". A rate of 0, used when the format is not known, gives "0.000 Sec" instead of a
// division by zero.
QString Seconds(double samples, int32_t rate)
{
    return QString::number(rate > 0 ? samples / rate : 0.0, 'f', 3) + QStringLiteral(" Sec");
}

} // namespace

// A slot of 0 is replaced by the active document's number here, once. The window then stays with
// that document even if another one becomes active later. The bookmarks are not read until
// FillUpForm runs.
BokMrkFrm::BokMrkFrm(QWidget* parent, int32_t slot)
    : EntryDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , slot_(slot != 0 ? slot : ActiveMonkNo)
{
    setObjectName(QStringLiteral("BokMrkFrm"));
    setWindowTitle(QStringLiteral(" Manage Bookmarks"));
    setModal(true);

    // Returns the widget as a plain QWidget*, the type of colorShape_ and colorShape2_.
    auto named = [](QWidget* w, const QString& name) {
        w->setObjectName(name);
        return w;
    };
    auto note = [this](const char* text, const QString& name, bool hoverClears) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setObjectName(name);
        l->setWordWrap(true);
        // Mouse tracking is needed for move events to arrive while no button is held. The filter
        // passes them to eventFilter, which empties the guide text.
        if (hoverClears) {
            l->setMouseTracking(true);
            l->installEventFilter(this);
        }
        return l;
    };

    auto* top = new QHBoxLayout(this);
    bookMarkLst_ = new QListWidget(this);
    bookMarkLst_->setObjectName(QStringLiteral("BookMarkLst"));
    top->addWidget(bookMarkLst_, 2);

    auto* right = new QVBoxLayout;
    top->addLayout(right, 3);
    right->addWidget(note("Click on a bookmark name on the left hand side list to see its properties on the right "
                          "hand side.",
                          ControlName("Label1", 2), false));

    auto* frame1 = new QWidget(this);
    frame1->setObjectName(QStringLiteral("Frame1"));
    auto* props = new QGridLayout(frame1);
    props->addWidget(new QLabel(QStringLiteral("Properties:"), frame1), 0, 0, 1, 3);
    nameLbl_ = new QLabel(QStringLiteral("Name:"), frame1);
    nameLbl_->setObjectName(QStringLiteral("NameLbl"));
    nameTxt_ = new QLineEdit(frame1);
    nameTxt_->setObjectName(QStringLiteral("NameTxt"));
    BookmarkNameBoxLimit(nameTxt_);
    remarkLbl_ = new QLabel(QStringLiteral("Remark:"), frame1);
    remarkLbl_->setObjectName(QStringLiteral("RemarkLbl"));
    remarkTxt_ = new QPlainTextEdit(frame1);
    remarkTxt_->setObjectName(QStringLiteral("RemarkTxt"));
    BookmarkRemarkBoxLimit(remarkTxt_);
    remarkTxt_->setMaximumHeight(60);
    props->addWidget(nameLbl_, 1, 0);
    props->addWidget(nameTxt_, 1, 1, 1, 2);
    props->addWidget(remarkLbl_, 2, 0);
    props->addWidget(remarkTxt_, 2, 1, 1, 2);
    // Counts from 1, so fromToLbl_[0] stays null. Loops over this array must start at 1 as well.
    for (int i = 1; i <= 2; ++i) {
        fromToLbl_[i] = new QLabel(frame1);
        fromToLbl_[i]->setObjectName(ControlName("FromToLbl", i));
        props->addWidget(fromToLbl_[i], 3, i - 1);
    }
    for (int i = 0; i <= 4; ++i) {
        posiLbl_[i] = new QLabel(frame1);
        posiLbl_[i]->setObjectName(ControlName("PosiLbl", i));
        posiLbl_[i]->setTextFormat(Qt::PlainText);
        // Labels 0 and 1 go below each other in column 0, the start in samples and in seconds.
        // Labels 2 and 3 do the same for the end in column 1. Label 2, for example, lands in row 4
        // + 0, column 1. Label 4, the duration, gets a row of its own.
        if (i < 4)
            props->addWidget(posiLbl_[i], 4 + i % 2, i / 2);
        else
            props->addWidget(posiLbl_[i], 6, 0, 1, 2);
    }
    // The two shapes are placed by hand and not by a layout, so their parent needs a fixed size.
    auto* picture = new QWidget(frame1);
    picture->setFixedSize(PictureWidth, PictureHeight);
    auto* oval = new ColorShapeWidget(picture);
    colorShape_ = named(oval, QStringLiteral("ColorShape"));
    auto* box = new ColorShapeWidget(picture);
    box->oval = false;
    colorShape2_ = named(box, QStringLiteral("ColorShape2"));
    box->setGeometry(20, BoxTop, 80, PictureHeight - BoxTop - 1);
    // Frame1 and the box take the window's back colour.
    box->fill = palette().color(QPalette::Window);
    // The box must lie above the oval, or the oval's lower half would show.
    box->raise();
    props->addWidget(picture, 3, 2, 4, 1);
    right->addWidget(frame1);
    right->addWidget(note("Color and height of bookmark can be seen in the small picture shown here.",
                          ControlName("Label1", 0), false));
    right->addWidget(note("Bookmark position and size is shown here.", ControlName("Label1", 1), false));
    manageRemLbl_[1] = note("You can change the \"Name\" and \"Remark\" of a bookmark with in this window. You can use "
                            "\"Edit\" to change other properties.",
                            ControlName("ManageRemLbl", 1), true);
    manageRemLbl_[0] = note("You can use \"Save\" button to save all bookmarks to a file and use \"Load\" button to "
                            "load in another file.",
                            ControlName("ManageRemLbl", 0), true);
    selectRemLbl_[0] = note("You can see the \"Name\" and \"Remark\" of a bookmark here, use \"Manage Bookmark\" "
                            "(menu command) to edit this.",
                            ControlName("SelectRemLbl", 0), true);
    selectRemLbl_[1] = note("Choose a bookmark from the list and click OK to continue.", ControlName("SelectRemLbl", 1),
                            true);
    for (QLabel* l : {manageRemLbl_[1], manageRemLbl_[0], selectRemLbl_[0], selectRemLbl_[1]})
        right->addWidget(l);
    right->addStretch(1);

    // The two button frames share one place; only one is shown.
    auto button = [this](QWidget* frame, QLayout* row, const char* caption, const QString& name, auto handler) {
        auto* b = new QPushButton(QLatin1String(caption), frame);
        b->setObjectName(name);
        // In a QDialog, Enter presses an auto-default button. Turning this off keeps Enter in the
        // name box from starting Edit or another command.
        b->setAutoDefault(false);
        row->addWidget(b);
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    for (int i = 0; i <= 1; ++i) {
        buttonsFrame_[i] = new QWidget(this);
        buttonsFrame_[i]->setObjectName(ControlName("ButtonsFrame", i));
        right->addWidget(buttonsFrame_[i]);
    }
    auto* manage = new QGridLayout(buttonsFrame_[0]);
    auto* manageTop = new QHBoxLayout;
    auto* manageBottom = new QHBoxLayout;
    manage->addLayout(manageTop, 0, 0);
    manage->addLayout(manageBottom, 1, 0);
    button(buttonsFrame_[0], manageTop, "Edit", QStringLiteral("EditBtn"), &BokMrkFrm::EditBtn_Click);
    button(buttonsFrame_[0], manageTop, "Add", QStringLiteral("AddBtn"), &BokMrkFrm::AddBtn_Click);
    button(buttonsFrame_[0], manageTop, "Delete", QStringLiteral("DeleteBtn"), &BokMrkFrm::DeleteBtn_Click);
    button(buttonsFrame_[0], manageTop, "Save", QStringLiteral("SaveBtn"), &BokMrkFrm::SaveBtn_Click);
    button(buttonsFrame_[0], manageTop, "Load", QStringLiteral("LoadBtn"), &BokMrkFrm::LoadBtn_Click);
    button(buttonsFrame_[0], manageBottom, "Help", ControlName("HelpBtn", 0), [] { HelpShowTopic(HelpTopicBookmarks); });
    manageBottom->addStretch(1);
    button(buttonsFrame_[0], manageBottom, "OK", QStringLiteral("EditOkBtn"), &BokMrkFrm::EditOkBtn_Click);
    button(buttonsFrame_[0], manageBottom, "Cancel", QStringLiteral("EditCancelBtn"), &BokMrkFrm::EditCancelBtn_Click);
    auto* choose = new QHBoxLayout(buttonsFrame_[1]);
    button(buttonsFrame_[1], choose, "Help", ControlName("HelpBtn", 1), [] { HelpShowTopic(HelpTopicBookmarks); });
    choose->addStretch(1);
    button(buttonsFrame_[1], choose, "OK", QStringLiteral("OKBtn"), &BokMrkFrm::accept);
    button(buttonsFrame_[1], choose, "Cancel", QStringLiteral("CancelBtn"), &BokMrkFrm::reject);

    // A click on the row that is already current does not emit currentRowChanged, and moving with
    // the keyboard does not emit itemClicked, so both signals are connected. One click may run the
    // handler twice, which does no harm, as it sets the same Current again.
    connect(bookMarkLst_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { BookMarkLst_Click(bookMarkLst_->row(item)); });
    connect(bookMarkLst_, &QListWidget::currentRowChanged, this, [this](int row) {
        // The row is -1 when the list has no current item. Passing that on would select bookmark
        // 1.
        if (row >= 0)
            BookMarkLst_Click(row);
    });
    // A double click picks the bookmark and closes the window when choosing. When managing it does
    // nothing beyond the click.
    connect(bookMarkLst_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (DowhatMode != 2)
            return;
        bookMarkLst_->setCurrentItem(item);
        accept();
    });
    connect(nameTxt_, &QLineEdit::textChanged, this, &BokMrkFrm::NameTxt_Change);
    connect(remarkTxt_, &QPlainTextEdit::textChanged, this, &BokMrkFrm::RemarkTxt_Change);
    resize(PixelsX(*this, 7800), PixelsY(*this, 5010));
}

// Looks the set up afresh on each call and gives null once the slot is no longer in use. MonkInUse
// is asked before the array is indexed. Don't keep the pointer across a modal dialog or message
// box.
BookmarkSet* BokMrkFrm::Set() const { return MonkInUse(slot_) ? &Monks[size_t(slot_)].Bookmarks : nullptr; }

// With a DowhatMode other than 1 or 2 the layout is left as built, but the backup and the list are
// still made.
void BokMrkFrm::FillUpForm()
{
    const bool manage = DowhatMode == 1;
    if (DowhatMode == 1 || DowhatMode == 2) {
        setWindowTitle(manage ? QStringLiteral(" Manage Book Marks") : QStringLiteral(" Choose a bookmark name"));
        buttonsFrame_[0]->setVisible(manage);
        buttonsFrame_[1]->setVisible(!manage);
        nameTxt_->setEnabled(manage);
        remarkTxt_->setEnabled(manage);
        for (int i = 0; i <= 1; ++i) {
            manageRemLbl_[i]->setVisible(manage);
            selectRemLbl_[i]->setVisible(!manage);
        }
        const int h = PixelsY(*this, manage ? 5010 : 4515);
        // Taken after the labels and frames are shown or hidden, because the minimum height
        // depends on which of them are visible.
        resize(width(), std::max(h, minimumSizeHint().height()));
    }
    // Must come before BookmarkListFill, which may change Current. Cancel then restores the set
    // just as it was found.
    if (BookmarkSet* set = Set())
        backup_ = *set;
    BookmarkListFill();
}

// Goes by the selection and not by the current row. The test of Count keeps the "No bookmark
// exists" line from being reported as row 0.
int32_t BokMrkFrm::SelectedRow() const
{
    const BookmarkSet* set = Set();
    if (!set || set->Count < 1)
        return -1;
    const QList<QListWidgetItem*> picked = bookMarkLst_->selectedItems();
    return picked.isEmpty() ? -1 : int32_t(bookMarkLst_->row(picked.constFirst()));
}

void BokMrkFrm::fitListToRows()
{
    // Wide enough for the widest row beside a vertical scroll bar, up to half the
    // screen; a longer name scrolls.
    const QFontMetrics fm(bookMarkLst_->font());
    int widest = 0;
    for (int row = 0; row < bookMarkLst_->count(); ++row)
        widest = std::max(widest, fm.horizontalAdvance(bookMarkLst_->item(row)->text()));
    const QStyle* style = bookMarkLst_->style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, bookMarkLst_) + 1;
    // Room for the scroll bar is counted even when none is showing, so the width need not change
    // when the list grows past the window.
    int wide = widest + 2 * margin + 2 * fm.averageCharWidth() + 2 * bookMarkLst_->frameWidth()
             + style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bookMarkLst_);
    if (const QScreen* s = screen())
        wide = std::min(wide, s->availableGeometry().width() / 2);
    bookMarkLst_->setMinimumWidth(wide);
}

void BokMrkFrm::BookmarkListFill()
{
    BookmarkSet* set = Set();
    // Clearing the list and setting its row would otherwise emit currentRowChanged, and
    // BookMarkLst_Click would overwrite Current halfway through the rebuild.
    const QSignalBlocker quiet(bookMarkLst_);
    bookMarkLst_->clear();
    if (set && set->Count > 0) {
        for (const BookmarkRec& b : set->Items)
            bookMarkLst_->addItem(b.Name);
    } else {
        bookMarkLst_->addItem(QStringLiteral("No bookmark exists"));
    }
    // Measures the rows, so it has to follow the filling.
    fitListToRows();
    if (set) {
        // Brings Current into 1 to Count, or to 0 for an empty set. With 4 bookmarks a Current of
        // 5 becomes 4 and a 0 becomes 1. With none, max gives at least 1 and min then gives 0.
        // std::clamp would not do here, since its lower bound may not exceed its upper one.
        set->Current = std::min(std::max(set->Current, 1), set->Count);
        if (set->Current >= 1)
            bookMarkLst_->setCurrentRow(set->Current - 1);
        else
            bookMarkLst_->clearSelection();
    }
    if (!set || set->Current < 1)
        bookMarkLst_->setCurrentRow(-1);
    // Called directly, because the blocked signals can't bring it about.
    BookmarkPropertiesShow();
}

// Draws the right-hand side from Current alone. If that names no bookmark it is reset to 0, the
// boxes and the oval are hidden, and the two captions are reused as a hint to select or add one.
void BokMrkFrm::BookmarkPropertiesShow()
{
    BookmarkSet* set = Set();
    if (!set || !set->CurrentValid()) {
        if (set)
            set->Current = 0;
        nameLbl_->setText(set && set->Count > 0 ? QStringLiteral("Select an item in the list,")
                                                : QStringLiteral("Add a bookmark,"));
        remarkLbl_->setText(QStringLiteral("to see its property here."));
        nameTxt_->hide();
        remarkTxt_->hide();
        colorShape_->hide();
        for (int i = 1; i <= 2; ++i)
            fromToLbl_[i]->clear();
        for (QLabel* l : posiLbl_)
            l->clear();
        return;
    }
    const BookmarkRec& b = set->Item(set->Current);
    nameLbl_->setText(QStringLiteral("Name:"));
    remarkLbl_->setText(QStringLiteral("Remark:"));
    // setText emits textChanged. The flag tells NameTxt_Change that this is no typing, so showing
    // a bookmark never writes to it. fillingRemark_ does the same for the remark.
    fillingName_ = true;
    nameTxt_->setText(b.Name);
    fillingName_ = false;
    fillingRemark_ = true;
    // A copy, so turning CR LF into LF for the box leaves the stored remark alone.
    // RemarkTxt_Change turns the line ends back.
    QString remark = b.Remark;
    remarkTxt_->setPlainText(remark.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    fillingRemark_ = false;
    nameTxt_->show();
    remarkTxt_->show();
    colorShape_->show();

    // Stays 0 when the document has no FileMemo. The sample numbers are then still right and each
    // time reads 0.000.
    const int32_t rate = MonkInUse(slot_) && Monks[size_t(slot_)].FileMemo ? Monks[size_t(slot_)].FileMemo->WavFmtFreq : 0;
    posiLbl_[0]->setText(QString::number(b.MarkFrom));
    posiLbl_[1]->setText(Seconds(b.MarkFrom, rate));
    // Type 1 marks a single position, so just MarkFrom is shown and the labels of the end are
    // emptied, as they may still hold the last bookmark's values.
    if (b.MarkType == 1) {
        fromToLbl_[1]->setText(QStringLiteral("At:"));
        fromToLbl_[2]->clear();
        posiLbl_[2]->clear();
        posiLbl_[3]->clear();
        posiLbl_[4]->setText(QStringLiteral("(One Position)"));
    } else {
        // Both ends belong to the range, hence the + 1 in the duration: from 0 to 44099 is 44100
        // samples, or "1.000 Sec" at a rate of 44100.
        fromToLbl_[1]->setText(QStringLiteral("From:"));
        fromToLbl_[2]->setText(QStringLiteral("To:"));
        posiLbl_[2]->setText(QString::number(b.MarkTo));
        posiLbl_[3]->setText(Seconds(b.MarkTo, rate));
        // In 64 bits: any two 32-bit ends.
        posiLbl_[4]->setText(QStringLiteral("Duration: ") + Seconds(double(int64_t(b.MarkTo) - b.MarkFrom + 1), rate));
    }

    // The cast relies on the constructor having stored a ColorShapeWidget in colorShape_.
    static_cast<ColorShapeWidget*>(colorShape_)->fill = FromWindowsRgb(b.Color);
    // Half the oval's height, 6 twips for each unit of Height on top of 60, kept within 60 to 600.
    // Height 0 gives 60, 50 gives 360, and 90 or more gives 600. The sum is made in 64 bits so
    // that no stored Height can overflow it.
    colorHalfTwips_ = int32_t(std::clamp<int64_t>(6 * int64_t(b.Height) + 60, 60, 600));
    const int h = PixelsY(*this, colorHalfTwips_);
    const QRect box = colorShape2_->geometry();
    // Centres the oval on the box's top edge. With h at 24, for example, it runs from 26 down to
    // 74 and the box hides the part below 50.
    colorShape_->setGeometry(box.left(), box.top() - h, box.width(), 2 * h);
    colorShape_->update();
}

void BokMrkFrm::BookMarkLst_Click(int row)
{
    BookmarkSet* set = Set();
    if (!set)
        return;
    // Rows count from 0 and bookmarks from 1. On the "No bookmark exists" line Count is 0, so
    // Current becomes 0 and the hint is shown.
    set->Current = std::min(std::max(row + 1, 1), set->Count);
    BookmarkPropertiesShow();
}

// Stores each keystroke in the live set at once. Text put in by BookmarkPropertiesShow is skipped
// through fillingName_.
void BokMrkFrm::NameTxt_Change()
{
    BookmarkSet* set = Set();
    if (fillingName_ || !set || !set->CurrentValid())
        return;
    set->Item(set->Current).Name = nameTxt_->text();
}

void BokMrkFrm::RemarkTxt_Change()
{
    BookmarkSet* set = Set();
    if (fillingRemark_ || !set || !set->CurrentValid())
        return;
    // Remarks keep their lines apart with CR LF.
    set->Item(set->Current).Remark = remarkTxt_->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

// Fills in a record of its own and appends it only after the dialog is accepted, so cancelling
// leaves the set untouched. Making Current equal to Count selects the new bookmark in the rebuilt
// list.
void BokMrkFrm::AddBtn_Click()
{
    BookmarkSet* set = Set();
    if (!set)
        return;
    BookmarkRec rec;
    rec.Name = NewBookmarkName(*set);
    rec.MarkType = 0;
    rec.Height = 0;
    if (!BookmarkEditDialog(3, rec, this))
        return;
    // The dialog is modal: look the set up again.
    set = Set();
    if (!set)
        return;
    set->Append(rec);
    set->Current = set->Count;
    BookmarkListFill();
}

void BokMrkFrm::EditBtn_Click()
{
    BookmarkSet* set = Set();
    if (!set || !set->CurrentValid()) {
        MsgBox(QStringLiteral("Select a bookmark to edit"));
        return;
    }
    const int32_t n = set->Current;
    // The dialog edits a copy, which is written back only if accepted.
    BookmarkRec copy = set->Item(n);
    if (!BookmarkEditDialog(0, copy, this))
        return;
    set = Set();
    // The set may have changed while the dialog was open, so n must be checked against Count again
    // before it is used.
    if (!set || n > set->Count)
        return;
    set->Item(n) = copy;
    BookmarkListFill();
}

void BokMrkFrm::DeleteBtn_Click()
{
    BookmarkSet* set = Set();
    if (!set || !set->CurrentValid()) {
        MsgBox(QStringLiteral("Select a bookmark to delete"));
        return;
    }
    const int32_t n = set->Current;
    if (MsgBox(QStringLiteral("Delete bookmark ") + set->Item(n).Name + QStringLiteral(" ?"), vbYesNo) != vbYes)
        return;
    set = Set();
    if (!set)
        return;
    set->Remove(n);
    // Selects the bookmark that moved up into the gap. BookmarkListFill corrects it at the end of
    // the list: deleting number 5 of 5 leaves Current at 4, and deleting the only one leaves 0.
    set->Current = n;
    BookmarkListFill();
}

// Proposes the document's file name with its last extension replaced: "take.one.wav" gives
// "take.one.SvBok". A name without a dot just gets the ending added. It indexes Monks directly, so
// callers check MonkInUse first.
void BokMrkFrm::SideFileDefaultName(QString& name) const
{
    const MonkRecord& rec = Monks[size_t(slot_)];
    QString base = QFileInfo(rec.FileName).fileName();
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        base.truncate(dot);
    name = base + QStringLiteral(".SvBok");
}

void BokMrkFrm::SaveBtn_Click()
{
    if (!MonkInUse(slot_))
        return;
    // Qt does not support exceptions thrown out of a slot, so they end here as a message.
    try {
        EditingHost::FileChoice choice;
        choice.title = QStringLiteral("Choose file name to save bookmark");
        choice.filter = QLatin1String(SaveFilter);
        choice.defaultExt = QStringLiteral("SvBok");
        choice.flags = HideReadOnlyFlag | OverwritePromptFlag | PathMustExistFlag;
        choice.initDir = QFileInfo(Monks[size_t(slot_)].FilePath).path();
        QString name;
        SideFileDefaultName(name);
        choice.fileName = name;
        QString path;
        if (!EditHost().ChooseSaveFile(choice, path) || path.isEmpty())
            return;
        // Saving no bookmarks deletes the target; only a bookmark file may go that way,
        // never an audio file picked under "All files".
        const QString suffix = QFileInfo(path).suffix().toLower();
        // With no bookmarks and "song.wav" picked, for example, this returns before the file is
        // touched.
        if (Monks[size_t(slot_)].Bookmarks.Count < 1 && suffix != QLatin1String("svbok")
            && suffix != QLatin1String("bok"))
            return;
        OpenSaveBookClass::SaveTimeLine(path, slot_);
    } catch (const std::exception& e) {
        MsgBox(QString::fromLocal8Bit(e.what()), vbOKOnly, QStringLiteral("Save Bookmark Error"));
    }
}

void BokMrkFrm::LoadBtn_Click()
{
    if (!MonkInUse(slot_))
        return;
    try {
        EditingHost::FileChoice choice;
        choice.title = QStringLiteral("Choose a file to load bookmark");
        choice.filter = QLatin1String(LoadFilter);
        choice.defaultExt = QStringLiteral("SvBok");
        choice.flags = HideReadOnlyFlag | FileMustExistFlag;
        choice.initDir = QFileInfo(Monks[size_t(slot_)].FilePath).path();
        QString name;
        SideFileDefaultName(name);
        choice.fileName = name;
        QString path;
        if (!EditHost().ChooseFile(choice, path) || path.isEmpty())
            return;
        // Checked again after the dialog, since the file may be gone by now or the flag may not
        // have been enforced.
        if (!QFileInfo::exists(path)) {
            MsgBox(QStringLiteral("File Not found"));
            return;
        }
        // The reader refuses folders, FIFOs and devices with its own message and
        // leaves the set as it was.
        OpenSaveBookClass::LoadTimeLine(path, slot_);
        // Also fits Current to the new Count. backup_ still holds the set from FillUpForm, so
        // Cancel undoes a load too.
        BookmarkListFill();
    } catch (const std::exception& e) {
        MsgBox(QString::fromLocal8Bit(e.what()), vbOKOnly, QStringLiteral("Load Bookmark Error"));
    }
}

// The edits are already in the set. What is left is to clear Current and to mark the set as
// changed.
void BokMrkFrm::EditOkBtn_Click()
{
    if (BookmarkSet* set = Set()) {
        set->Current = 0;
        set->Changed = true;
    }
    accept();
}

// Assigns the whole backup, undoing typed names and remarks as well as added, edited, deleted and
// loaded bookmarks. Files written by Save stay as they are.
void BokMrkFrm::EditCancelBtn_Click()
{
    if (BookmarkSet* set = Set())
        *set = backup_;
    reject();
}

bool BokMrkFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter)
        StatusGuideShow(QString());
    // Passing the event on lets the label handle it as usual; returning true would swallow it.
    return QDialog::eventFilter(watched, event);
}
