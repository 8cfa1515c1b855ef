/*
 * Shows message and input boxes with Qt widgets, in terms of the vb answer and style numbers.
 * msgBox turns the style into buttons, an icon and a default, runs the box, and maps the clicked
 * button back to its answer number. InstallWidgetDialogs puts the responder into the platform
 * services, through which other code can reach it.
 */
#include "platform/WidgetDialogs.h"

#include "platform/PlatformServices.h"
#include "platform/WindowSizes.h"

#include <QApplication>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace {
QMessageBox::StandardButton toStandard(int answer)
{
    switch (answer) {
    case vbOK: return QMessageBox::Ok;
    case vbCancel: return QMessageBox::Cancel;
    case vbAbort: return QMessageBox::Abort;
    case vbRetry: return QMessageBox::Retry;
    case vbIgnore: return QMessageBox::Ignore;
    case vbYes: return QMessageBox::Yes;
    case vbNo: return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon toIcon(int style)
{
    // Only these bits of style choose the icon; a value matching no case shows none.
    switch (style & 0x70) {
    case vbCritical: return QMessageBox::Critical;
    case vbQuestion: return QMessageBox::Question;
    case vbExclamation: return QMessageBox::Warning;
    case vbInformation: return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}
} // namespace

int WidgetDialogResponder::msgBox(const QString& text, int style, const QString& title)
{
    QMessageBox box(toIcon(style), title, text, QMessageBox::NoButton, QApplication::activeWindow());
    // Otherwise Qt guesses the format, and a text that looks like markup would be rendered instead
    // of shown as written.
    box.setTextFormat(Qt::PlainText);
    const QList<int> answers = MsgBoxButtons(style);
    for (int a : answers)
        box.addButton(toStandard(a));
    box.setDefaultButton(toStandard(MsgBoxDefaultAnswer(style)));
    // Escape means Cancel where there is one, else the only button.
    if (answers.contains(vbCancel))
        box.setEscapeButton(toStandard(vbCancel));
    else if (answers.size() == 1)
        box.setEscapeButton(toStandard(answers.front()));
    // The box sizes itself to its text; at the least as wide as its title needs.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const QMargins m = grid->contentsMargins();
        // The layout adds its margins round the spacer, so they are taken off first: a title
        // needing 400 pixels with margins of 10 at each side gives a spacer of 380.
        const int wide = WidthForWholeWindowTitle(box.windowTitle()) - m.left() - m.right();
        // A row of its own, spanning the existing columns, widens the box without moving its
        // contents. The layout takes ownership of the item.
        grid->addItem(new QSpacerItem(wide, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (int a : answers) {
        if (box.button(toStandard(a)) == clicked)
            return a;
    }
    // Reached when the box closed without one of its answer buttons being recorded as clicked.
    return answers.contains(vbCancel) ? vbCancel : answers.back();
}

std::optional<QString> WidgetDialogResponder::inputBox(const QString& prompt, const QString& title,
                                                       const QString& defaultText)
{
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextValue(defaultText);
    // QInputDialog offers no setter for its label's text format, so the label is looked up among
    // the children, after setLabelText.
    for (QLabel* label : dialog.findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    // nullopt tells a cancelled box from one accepted with an empty text.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

void InstallWidgetDialogs()
{
    // Static, so the pointer stored in the services stays valid after this function returns, and a
    // repeated call installs the same object.
    static WidgetDialogResponder responder;
    platform::Services().dialogs = &responder;
}
