/*
 * Opens the box that asks how new bookmarks join an existing list and checks the number each way
 * out returns: 1 to add, 2 to replace, 0 for cancelling or closing. Choose runs the box modally,
 * so the handler given to OnModal is set up beforehand and, once the box is open, checks its
 * contents and leaves it.
 */
#include "bookmarks/BokMrkChosFrm.h"

#include "../support/ModalDialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

TEST(BokMrkChosFrmTest, AnswersFollowTheButtonAndOptionChosen)
{
    enum Step { Ok, ChooseReplaceThenOk, ChooseReplaceThenCancel, CloseBox };
    const struct {
        const char* what;
        Step step;
        int answer;
    } cases[] = {
        {"OK at opening adds", Ok, 1},
        {"OK with the second option replaces", ChooseReplaceThenOk, 2},
        {"Cancel", ChooseReplaceThenCancel, 0},
        {"close box", CloseBox, 0},
    };
    QObject context;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OnModal<BokMrkChosFrm>(&context, [&c](BokMrkChosFrm* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral(" Adding New Bookmarks:"));
            EXPECT_EQ(d->MsgLbl->text(), QStringLiteral("Currently 1 bookmarks exists. <b>2</b>"));
            // The message holds markup on purpose: as plain text the tags must show as typed.
            EXPECT_EQ(d->MsgLbl->textFormat(), Qt::PlainText);
            auto* add = d->findChild<QRadioButton*>(QStringLiteral("AddOpn(1)"));
            auto* replace = d->findChild<QRadioButton*>(QStringLiteral("AddOpn(2)"));
            ASSERT_TRUE(add && replace);
            EXPECT_TRUE(add->isChecked()) << "every use starts from the design state";
            EXPECT_EQ(replace->text(), QStringLiteral("Delete the current list and add only the new ones"));
            // Cancel is also pressed with the second option chosen, so its 0 shows that the option
            // does not count without OK.
            if (c.step == ChooseReplaceThenOk || c.step == ChooseReplaceThenCancel)
                replace->click();
            if (c.step == CloseBox)
                d->close();
            else
                d->findChild<QPushButton*>(c.step == ChooseReplaceThenCancel ? QStringLiteral("CancelBtn")
                                                                              : QStringLiteral("OKBtn"))
                    ->click();
        });
        EXPECT_EQ(BokMrkChosFrm::Choose(QStringLiteral("Currently 1 bookmarks exists. <b>2</b>")), c.answer);
    }
}

} // namespace
