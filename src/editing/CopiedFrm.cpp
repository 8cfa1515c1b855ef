/*
 * Builds a fixed-size note from twip measures: two bold lines for the caller, a wrapped hint and
 * an OK button. ShowNote creates the dialog on the stack, fills the first two labels and runs it
 * modally, so the window and its labels are gone once the call returns.
 */
#include "editing/CopiedFrm.h"

#include "platform/Twips.h"
#include "platform/WindowSizes.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {

QFont NoteFont(bool bold)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(8.25);
    f.setBold(bold);
    return f;
}

} // namespace

CopiedFrm::CopiedFrm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("CopiedFrm"));
    setWindowTitle(QStringLiteral(" Wave samples placed in private ClipBoard"));
    // Wider than designed when the window manager's title needs it; the OK button stays centred.
    const int designed = PixelsX(*this, 4800);
    const int wide = std::max(designed, WidthForWholeWindowTitle(windowTitle()));
    setFixedSize(wide, PixelsY(*this, 1905));

    // Label tops in twips; the third label is the hint and the only one not bold.
    const int tops[3] = {180, 480, 780};
    for (int i = 0; i < 3; ++i) {
        auto* l = new QLabel(this);
        l->setObjectName(QStringLiteral("SamplesLbl(%1)").arg(i));
        l->setTextFormat(Qt::PlainText); // file names are outside text
        l->setFont(NoteFont(i < 2));
        l->move(PixelsX(*this, 120), PixelsY(*this, tops[i]));
        samplesLbl_[i] = l;
    }
    QLabel* note = samplesLbl_[2];
    note->setWordWrap(true);
    note->setText(QStringLiteral("Note: You can paste it anywhere in this wave file or in another instance of Wave "
                                 "Editor. (You can run multiple Editors windows at the same time, to edit multiple "
                                 "files)."));
    // Wrapping, text and width must be set before adjustSize, which then finds the height the
    // wrapped text needs at this width.
    note->setFixedWidth(PixelsX(*this, 4695));
    note->adjustSize();

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("Command1"));
    ok->setDefault(true);
    // Half of the extra width is added to the designed left edge: with designed 320 and wide 400
    // the button moves 40 pixels to the right.
    ok->setGeometry(PixelsX(*this, 1800) + (wide - designed) / 2, PixelsY(*this, 1500), PixelsX(*this, 975),
                    PixelsY(*this, 315));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void CopiedFrm::ShowNote(QWidget* parent, const QString& line0, const QString& line1)
{
    CopiedFrm note(parent);
    // Label 2 is left out because the constructor has already given it its text and size.
    for (int i = 0; i < 2; ++i) {
        note.SamplesLbl(i)->setText(i == 0 ? line0 : line1);
        note.SamplesLbl(i)->adjustSize(); // the label sizes to its text
    }
    // Blocks in a nested event loop until OK or the close button ends it.
    note.exec();
}
