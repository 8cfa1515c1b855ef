/*
 * Checks how message box flags become buttons and a default answer, then how MsgBox and InputBox
 * get their answers from the responder in place. One test queues the answers in a script and reads
 * back what was shown; the other puts real widgets behind the same calls and clicks them from a
 * timer. That timer must be set before the call, which blocks until the box is closed.
 */
#include "platform/Dialogs.h"
#include "platform/PlatformServices.h"
#include "platform/ServicesOverride.h"
#include "platform/WidgetDialogs.h"

#include "../support/ScriptedResponder.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

TEST(Dialogs, ButtonSetsAndDefaults)
{
    EXPECT_EQ(MsgBoxButtons(vbOKOnly), QList<int>{vbOK});
    EXPECT_EQ(MsgBoxButtons(vbYesNoCancel | vbQuestion), (QList<int>{vbYes, vbNo, vbCancel}));
    EXPECT_EQ(MsgBoxButtons(vbAbortRetryIgnore), (QList<int>{vbAbort, vbRetry, vbIgnore}));
    EXPECT_EQ(MsgBoxDefaultAnswer(vbYesNo), vbYes);
    EXPECT_EQ(MsgBoxDefaultAnswer(vbYesNo | vbDefaultButton2), vbNo);
    EXPECT_EQ(MsgBoxDefaultAnswer(vbYesNoCancel | vbDefaultButton3), vbCancel);
    // There is no third button to be the default, so the answer falls back to the only one.
    EXPECT_EQ(MsgBoxDefaultAnswer(vbOKOnly | vbDefaultButton3), vbOK);
}

TEST(Dialogs, ScriptedResponderRecordsAndAnswers)
{
    ScriptedResponder r;
    r.answer(vbNo);
    r.answerInput(QStringLiteral("typed"));
    r.cancelInput();
    EXPECT_EQ(MsgBox(QStringLiteral("Save changes?"), vbYesNoCancel), vbNo);
    EXPECT_EQ(InputBox(QStringLiteral("Name"), QStringLiteral("Bookmark"), QStringLiteral("New-1")), QStringLiteral("typed"));
    // Takes the queued cancel, which comes back as an empty string.
    EXPECT_EQ(InputBox(QStringLiteral("Name")), QString());
    ASSERT_EQ(r.shown().size(), 3u);
    EXPECT_EQ(r.shown()[0].title, QStringLiteral("Sonvera Wave Editor")) << "no title means the program's";
    EXPECT_EQ(r.shown()[1].title, QStringLiteral("Bookmark"));
    EXPECT_EQ(r.shown()[1].defaultText, QStringLiteral("New-1"));
}

// Clicks the button with the given text in the modal box as soon as it shows,
// after checking how it presents its text.
void answerModal(const QString& buttonText, QString* seenText, Qt::TextFormat* seenFormat)
{
    // The timer fires once an event loop runs, here the modal box's own. Both pointers are copied
    // into it, so their targets must live until the box is closed.
    QTimer::singleShot(0, [=] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            answerModal(buttonText, seenText, seenFormat);
            return;
        }
        for (QLabel* l : w->findChildren<QLabel*>()) {
            // Only a label with a '<' is recorded, which picks out the marked-up prompt and passes
            // over labels without one.
            if (!l->text().isEmpty() && l->text().contains(QLatin1Char('<'))) {
                *seenText = l->text();
                *seenFormat = l->textFormat();
            }
        }
        // Replacing the default text shows that InputBox returns the field's content. A message
        // box has no such field.
        if (auto* line = w->findChild<QLineEdit*>())
            line->setText(QStringLiteral("edited"));
        for (QPushButton* b : w->findChildren<QPushButton*>()) {
            // The '&' marks the shortcut letter and is removed from a copy, so "&No" matches "No".
            if (b->text().remove(QLatin1Char('&')) == buttonText) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        }
    });
}

TEST(Dialogs, WidgetBoxesShowPlainTextAndReturnTheClickedAnswer)
{
    WidgetDialogResponder widgets;
    ServicesOverride services(platform::Services());
    // The override holds a plain pointer; widgets is declared before services and so outlives it.
    services->dialogs = &widgets;
    const QString name = QStringLiteral("<b>bold</b> & <i>x</i>.wav");
    QString seen;
    Qt::TextFormat format = Qt::AutoText;
    answerModal(QStringLiteral("No"), &seen, &format);
    EXPECT_EQ(MsgBox(name, vbYesNoCancel | vbQuestion, QStringLiteral("Close")), vbNo);
    EXPECT_EQ(seen, name);
    EXPECT_EQ(format, Qt::PlainText);

    // Cleared so that the next check cannot pass on the text of the first box.
    seen.clear();
    answerModal(QStringLiteral("OK"), &seen, &format);
    EXPECT_EQ(InputBox(name, QStringLiteral("Input"), QStringLiteral("d")), QStringLiteral("edited"));
    EXPECT_EQ(seen, name);
    EXPECT_EQ(format, Qt::PlainText);

    answerModal(QStringLiteral("Cancel"), &seen, &format);
    // The field was edited before the click, yet Cancel must drop the text.
    EXPECT_EQ(InputBox(QStringLiteral("p"), QStringLiteral("Input"), QStringLiteral("d")), QString());
}

} // namespace
