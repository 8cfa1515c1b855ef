/*
 * Builds the bookmark editor and keeps its four position boxes in step with one pair of sample
 * positions, PositionFrom and PositionTo. A typed value enters through PositionTyped and a picked
 * source through SrcOption_Click; both store positions and then call UpdateFromTo, which writes
 * the boxes and decides which can be edited. Two fields tie this together: updating_ mutes the
 * text signals that UpdateFromTo itself causes, and typing_ names the box being typed in, so that
 * its text is left alone.
 */
#include "bookmarks/BokMrkEdtFrm.h"

#include "bookmarks/BookmarkTextBoxes.h"
#include "bookmarks/BookmarksServices.h"
#include "document/Monks.h"
#include "platform/ControlName.h"
#include "platform/Dialogs.h"
#include "platform/OkCancelRow.h"
#include "platform/PlainLabel.h"
#include "shell/GuideMessages.h"
#include "shell/ObjColors.h"
#include "storage/BookmarkRec.h"
#include "storage/FileMemoClass.h"
#include "storage/Numbers.h"

#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

// The number is checked before it is used as an index; callers must handle null when no document
// is active.
const MonkRecord* ActiveRecord() { return MonkInUse(ActiveMonkNo) ? &Monks[size_t(ActiveMonkNo)] : nullptr; }

// Never returns 0, because times are computed by dividing by it. Without a file the rate is 1, so
// times and samples show the same number: 500 samples read as 500.000.
double ActiveRate()
{
    const MonkRecord* rec = ActiveRecord();
    const int32_t rate = rec && rec->FileMemo ? rec->FileMemo->WavFmtFreq : 0;
    return rate > 0 ? rate : 1;
}

int64_t ActiveLength()
{
    const MonkRecord* rec = ActiveRecord();
    return rec && rec->FileMemo ? rec->FileMemo->WavWaveINos : 0;
}

// Clears the main window's hint when the pointer comes onto a caption or help text.
class HintClearer : public QObject {
public:
    using QObject::QObject;

protected:
    // The event is only observed: the base class's answer is returned, so the label still receives
    // it.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Enter)
            StatusGuideShow(QString());
        return QObject::eventFilter(watched, event);
    }
};

// For example, 66150 samples at a rate of 44100 give 1.500. Three decimals are coarser than one
// sample at such rates, so the positions themselves are kept in samples.
QString TimeText(int32_t pos, double rate) { return QString::number(double(pos) / rate, 'f', 3); }

} // namespace

BokMrkEdtFrm::BokMrkEdtFrm(QWidget* parent)
    : EntryDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("BokMrkEdtFrm"));
    setWindowTitle(QStringLiteral(" Edit Bookmark"));
    setModal(true);

    auto* hints = new HintClearer(this);
    // Captions and help texts are numbered in the order they are created, so adding one in between
    // renames those after it.
    int labelNo = 0;
    const auto label = [&](const QString& text) {
        QLabel* l = WrappedLabel(this, ControlName("Label1", labelNo++), text);
        l->installEventFilter(hints);
        return l;
    };

    NameTxt = new QLineEdit(this);
    NameTxt->setObjectName(QStringLiteral("NameTxt"));
    BookmarkNameBoxLimit(NameTxt);
    RemarkTxt = new QPlainTextEdit(this);
    RemarkTxt->setObjectName(QStringLiteral("RemarkTxt"));
    BookmarkRemarkBoxLimit(RemarkTxt);
    RemarkTxt->setFixedHeight(60);
    ColorBtn = new QPushButton(this);
    ColorBtn->setObjectName(QStringLiteral("ColorBtn"));
    // Push buttons in a dialog are auto-default, so without this the Enter key could open the
    // color chooser.
    ColorBtn->setAutoDefault(false);
    connect(ColorBtn, &QPushButton::clicked, this, &BokMrkEdtFrm::ColorBtn_Click);
    HeightCmb = new QComboBox(this);
    HeightCmb->setObjectName(QStringLiteral("HeightCmb"));
    // The entry's index is i - 1: index 0 is 10% and index 9 is 100%.
    for (int i = 1; i <= 10; ++i)
        HeightCmb->addItem(QStringLiteral("%1%").arg(i * 10));

    auto* fields = new QGridLayout;
    fields->addWidget(label(QStringLiteral("Name:")), 0, 0);
    fields->addWidget(NameTxt, 0, 1);
    fields->addWidget(label(QStringLiteral("Remark:")), 1, 0);
    fields->addWidget(RemarkTxt, 1, 1);
    fields->addWidget(label(QStringLiteral("Color:")), 2, 0);
    fields->addWidget(ColorBtn, 2, 1);
    fields->addWidget(label(QStringLiteral("Height:")), 3, 0);
    fields->addWidget(HeightCmb, 3, 1);

    // Fills buttons from index 1, so that the indexes match the object names and the numbers
    // passed to SrcOption_Click; slot 0 is not filled here. Each group box is the parent of its
    // buttons, which makes them exclusive within that box only.
    const auto optionFrame = [this](const QString& title, const QStringList& captions, const char* name,
                                    QRadioButton** buttons) {
        auto* box = new QGroupBox(title, this);
        auto* layout = new QVBoxLayout(box);
        for (int i = 0; i < captions.size(); ++i) {
            auto* b = new QRadioButton(captions[i], box);
            b->setObjectName(ControlName(name, i + 1));
            layout->addWidget(b);
            buttons[i + 1] = b;
        }
        return box;
    };
    QGroupBox* typFrame = optionFrame(QStringLiteral("Type:"),
                                      {QStringLiteral("Flag (One point)"), QStringLiteral("Range (2 points)")},
                                      "TypOption", TypOption.data());
    QGroupBox* posFrame = optionFrame(QStringLiteral("Positioning:"), {QStringLiteral("Fixed"), QStringLiteral("Floating")},
                                      "PosOption", PosOption.data());
    QGroupBox* srcFrame = optionFrame(QStringLiteral("Choose position from:"),
                                      {QStringLiteral("Current Selection"), QStringLiteral("Current View"),
                                       QStringLiteral("Enter Value"), QStringLiteral("Current Play")},
                                      "SrcOption", SrcOption.data());
    TypOption[2]->setChecked(true);
    PosOption[1]->setChecked(true);
    SrcOption[3]->setChecked(true);
    // The clicked signal comes from the user and not from setChecked, so setting the options in
    // code does not run these handlers.
    for (int i = 1; i <= 2; ++i)
        connect(TypOption[size_t(i)], &QRadioButton::clicked, this, [this] { UpdateFromTo(); });
    for (int i = 1; i <= 4; ++i)
        connect(SrcOption[size_t(i)], &QRadioButton::clicked, this, [this, i] { SrcOption_Click(i); });

    auto* posBox = new QGroupBox(QStringLiteral("Current position:"), this);
    auto* posGrid = new QGridLayout(posBox);
    posGrid->addWidget(label(QStringLiteral("From:")), 0, 1);
    posGrid->addWidget(label(QStringLiteral("To:")), 0, 2);
    posGrid->addWidget(label(QStringLiteral("Samples:")), 1, 0);
    posGrid->addWidget(label(QStringLiteral("Time:(sec.)")), 2, 0);
    for (int i = 1; i <= 2; ++i) {
        auto* s = new QLineEdit(posBox);
        s->setObjectName(ControlName("EnterSamplesTxt", i));
        auto* t = new QLineEdit(posBox);
        t->setObjectName(ControlName("EnterTimeTxt", i));
        EnterSamplesTxt[size_t(i)] = s;
        EnterTimeTxt[size_t(i)] = t;
        posGrid->addWidget(s, 1, i);
        posGrid->addWidget(t, 2, i);
        // The second pass gives from = 2, so its samples box reports as 3 and its time box as 4.
        const int from = i == 1 ? 0 : 2; // boxes 1, 2 are From, 3, 4 are To
        connect(s, &QLineEdit::textChanged, this, [this, from] { PositionTyped(from + 1); });
        connect(t, &QLineEdit::textChanged, this, [this, from] { PositionTyped(from + 2); });
    }

    auto* help = new QVBoxLayout;
    for (const char* text :
         {"Flag is one point selection used for operation like insert. Range is two point (from && to) selection, used "
          "for most editing operations.",
          "Floating will move when you delete or insert audio before it, keeping the audio in the bookmark same. Fixed "
          "will stay at one time location even if the audio is shifted.",
          "Choose from where the position of this bookmark be set.", "Color can be changed by clicking on the color button.",
          "Name and remark can be used to identify the bookmark. Color and Height can changed to visually differentiate "
          "each bookmark."})
        help->addWidget(label(QString::fromUtf8(text)));

    const OkCancelRow row = MakeOkCancelRow<BokMrkEdtFrm>(this, QStringLiteral("Ok"), &BokMrkEdtFrm::hideAfterOk,
                                                          &BokMrkEdtFrm::hideAfterCancel);

    auto* left = new QVBoxLayout;
    left->addLayout(fields);
    auto* options = new QHBoxLayout;
    options->addWidget(typFrame);
    options->addWidget(posFrame);
    left->addLayout(options);
    left->addWidget(srcFrame);
    left->addWidget(posBox);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    auto* helpBox = new QWidget(this);
    helpBox->setLayout(help);
    helpBox->setFixedWidth(220);
    columns->addWidget(helpBox);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(row.layout);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    SetButtonColor(0);
}

// Keeps the number beside the painted button, because the color chooser starts from color_ and not
// from the style sheet.
void BokMrkEdtFrm::SetButtonColor(int32_t color)
{
    color_ = color;
    ColorBtn->setStyleSheet(QStringLiteral("background-color: %1;").arg(ColorFromRgbValue(color).name()));
}

// Rewrites the boxes from the positions without changing the positions. The box named by typing_
// is skipped, since rewriting it would reformat the text under the user's cursor: typing 1.5 would
// at once become 1.500.
void BokMrkEdtFrm::UpdateFromTo()
{
    // Must be set before the first setText, which emits textChanged at once and would otherwise
    // lead back into PositionTyped.
    updating_ = true;
    const double rate = ActiveRate();
    // Only the third source, Enter Value, lets the user edit the boxes; the others show them
    // disabled.
    const bool typable = SrcOption[3]->isChecked();
    if (typing_ != 1)
        EnterSamplesTxt[1]->setText(QString::number(PositionFrom));
    if (typing_ != 2)
        EnterTimeTxt[1]->setText(TimeText(PositionFrom, rate));
    EnterSamplesTxt[1]->setEnabled(typable);
    EnterTimeTxt[1]->setEnabled(typable);
    // A flag has one point, so the To boxes are locked and mirror the From boxes.
    if (TypOption[1]->isChecked()) {
        EnterSamplesTxt[2]->setEnabled(false);
        EnterTimeTxt[2]->setEnabled(false);
        if (typing_ != 3 && typing_ != 4) {
            // Copies the text after the From boxes have been updated. PositionTo is left as it
            // was, so its value shows again when Range is chosen.
            EnterSamplesTxt[2]->setText(EnterSamplesTxt[1]->text());
            EnterTimeTxt[2]->setText(EnterTimeTxt[1]->text());
        }
    } else {
        EnterSamplesTxt[2]->setEnabled(typable);
        EnterTimeTxt[2]->setEnabled(typable);
        if (typing_ != 3)
            EnterSamplesTxt[2]->setText(QString::number(PositionTo));
        if (typing_ != 4)
            EnterTimeTxt[2]->setText(TimeText(PositionTo, rate));
    }
    updating_ = false;
    // The mark holds for one update only; the next one, such as after a source is picked, must
    // write all the boxes.
    typing_ = 0;
}

// Takes both positions from the source with the given number and shows them.
void BokMrkEdtFrm::SrcOption_Click(int index)
{
    const MonkRecord* rec = ActiveRecord();
    // A default record takes the place of a missing one, so the cases below need no null checks.
    const MonkRecord none;
    const MonkRecord& r = rec ? *rec : none;
    switch (index) {
    case 1:
        // The message does not end the case: the record's values are still taken over and shown.
        if (r.SelFrom == 0 || r.SelTo == 0)
            MsgBox(QStringLiteral("No selection found to add Bookmark"));
        PositionFrom = r.SelFrom;
        PositionTo = r.SelTo;
        break;
    case 2:
        PositionFrom = r.ViewFrom;
        // The sum is formed in double, so it cannot overflow a 32-bit integer before it is
        // rounded.
        PositionTo = BookmarkEndWithin(RoundToInt32(double(r.ViewFrom) + r.ViewLen), ActiveLength());
        break;
    case 3:
        // Brings back the values last typed, which PositionTyped stores apart so that looking at
        // another source does not lose them.
        PositionFrom = PositionFromBak;
        PositionTo = PositionToBak;
        break;
    case 4:
        if (r.PlayFrom == 0)
            MsgBox(QStringLiteral("No play selection exists to add Bookmark"));
        PositionFrom = r.PlayFrom;
        PositionTo = r.PlayTo;
        break;
    default:
        break;
    }
    UpdateFromTo();
}

// Box 1 is From in samples, 2 From in time, 3 To in samples and 4 To in time. A time is multiplied
// by the rate and rounded to a whole sample: 1.5 typed in box 2 at a rate of 44100 stores 66150
// and puts 66150 into box 1.
void BokMrkEdtFrm::PositionTyped(int box)
{
    if (updating_)
        return;
    const bool time = box == 2 || box == 4;
    QLineEdit* edit = time ? EnterTimeTxt[box == 2 ? 1 : 2] : EnterSamplesTxt[box == 1 ? 1 : 2];
    // Checked before conversion: a typed value past the 32-bit range keeps the old positions.
    const double value = RoundHalfEven(Val(edit->text()) * (time ? ActiveRate() : 1.0));
    // The finite test is needed besides the limits, because NaN passes both comparisons. At a rate
    // of 44100, a time of 50000 seconds would be 2205000000 samples, above the limit of
    // 2147483647.
    if (!std::isfinite(value) || value < double(std::numeric_limits<int32_t>::min())
        || value > double(std::numeric_limits<int32_t>::max())) {
        MsgBox(QStringLiteral("Overflow"));
        return;
    }
    const auto pos = int32_t(value);
    if (box <= 2)
        PositionFrom = PositionFromBak = pos;
    else
        PositionTo = PositionToBak = pos;
    // Set before the update so that UpdateFromTo skips this box and refreshes its partner in the
    // other unit.
    typing_ = box;
    UpdateFromTo();
}

void BokMrkEdtFrm::ColorBtn_Click()
{
    const QString title = QStringLiteral("Select Color for Bookmark");
    try {
        // Stays empty when the user cancels, and the present color is then kept.
        std::optional<int32_t> chosen;
        // A chooser set in the services takes the place of Qt's dialog.
        if (const auto& chooseColor = bookmarks::Services().chooseColor) {
            chosen = chooseColor(this, title, color_);
        } else {
            const QColor c = QColorDialog::getColor(ColorFromRgbValue(color_), this, title,
                                                    QColorDialog::DontUseNativeDialog);
            // QColorDialog reports a cancel as an invalid color.
            if (c.isValid())
                chosen = RgbValueFromColor(c);
        }
        if (chosen)
            SetButtonColor(*chosen);
    } catch (const std::exception& e) {
        // Caught here because Qt does not support exceptions passing from a slot through its event
        // loop.
        MsgBox(QString::fromUtf8(e.what()), vbOKOnly, QStringLiteral("Bookmark menu error"));
    }
}

