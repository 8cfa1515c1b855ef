// The entry dialogs' base: every way out of the dialog against OkClicked, for
// buttons that close it and buttons that only hide it, and a check that refuses OK.

#include "platform/EntryDialog.h"
#include "platform/OkCancelRow.h"

#include "../support/ModalDialogs.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The smallest dialog on the base: an OK and Cancel row and a check with a fixed answer. The row
// is wired either to accept and reject or to the base's hiding handlers, so the same ways out can
// be tried on both.
class Entry : public EntryDialog {
    Q_OBJECT
public:
    // hides: the buttons only hide the dialog; allow: what the dialog's check answers.
    Entry(bool hides, bool allow) : allow_(allow)
    {
        auto* top = new QVBoxLayout(this);
        const OkCancelRow row = hides ? MakeOkCancelRow<Entry>(this, QStringLiteral("OK"), &Entry::hideAfterOk,
                                                                &Entry::hideAfterCancel)
                                      : MakeOkCancelRow<Entry>(this, QStringLiteral("OK"), &Entry::accept,
                                                                &Entry::reject);
        top->addLayout(row.layout);
    }
    // Counts the calls of the check, to show that OK asks it once and cancelling does not ask it.
    int checks = 0;

protected:
    bool entryAccepted() override
    {
        ++checks;
        return allow_;
    }

private:
    bool allow_;
};

enum class Way { OkButton, Enter, CancelButton, Escape, CloseBox };

// Takes one way out of a dialog that is being shown. The buttons are found by their object names,
// so the row must keep naming them OkBtn and CancelBtn.
void Leave(Entry* d, Way way)
{
    switch (way) {
    case Way::OkButton: QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("OkBtn")), Qt::LeftButton); break;
    // The key goes to the dialog and not to a button, so the dialog itself has to turn it into OK.
    case Way::Enter: QTest::keyClick(d, Qt::Key_Return); break;
    case Way::CancelButton:
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("CancelBtn")), Qt::LeftButton);
        break;
    case Way::Escape: QTest::keyClick(d, Qt::Key_Escape); break;
    case Way::CloseBox: d->close(); break;
    }
}

TEST(EntryDialog, EveryWayOutSetsOkClickedOnlyForAnAcceptedOk)
{
    struct Case {
        const char* name;
        bool hides;
        bool allow;
        Way way;
        bool ok;   // OkClicked afterwards
        bool open; // the check refused: the dialog is still shown
        int checks;
    };
    const Case cases[] = {
        {"OK closes", false, true, Way::OkButton, true, false, 1},
        {"Enter is OK", false, true, Way::Enter, true, false, 1},
        {"Cancel", false, true, Way::CancelButton, false, false, 0},
        {"Esc", false, true, Way::Escape, false, false, 0},
        {"close box", false, true, Way::CloseBox, false, false, 0},
        {"OK refused", false, false, Way::OkButton, false, true, 1},
        {"Enter refused", false, false, Way::Enter, false, true, 1},
        {"Cancel needs no check", false, false, Way::CancelButton, false, false, 0},
        {"hiding OK", true, true, Way::OkButton, true, false, 1},
        {"hiding Cancel", true, true, Way::CancelButton, false, false, 0},
        {"Esc with hiding buttons", true, true, Way::Escape, false, false, 0},
        {"close box with hiding buttons", true, true, Way::CloseBox, false, false, 0},
        {"hiding OK refused", true, false, Way::OkButton, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Entry d(c.hides, c.allow);
        // A value left from an earlier showing must not survive: start from the opposite.
        d.OkClicked = !c.ok;
        // A refused OK expects false, and the line above would have started it at true. Starting
        // at false checks that the refusal does not set it.
        if (c.open)
            d.OkClicked = false;
        bool stillOpen = false;
        // Set up before exec, which does not return until the dialog is left.
        OnModal<Entry>(&d, [&](Entry* shown) {
            Leave(shown, c.way);
            // Read before the reject below, which would hide a refused dialog as well.
            stillOpen = shown->isVisible();
            if (stillOpen) {
                EXPECT_FALSE(shown->OkClicked);
                // A refused OK leaves exec running, so the dialog is cancelled here to let the
                // test go on. The check count stays at 1, since cancelling does not ask.
                shown->reject();
            }
        });
        const int result = d.exec();
        EXPECT_EQ(stillOpen, c.open);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.OkClicked, c.ok);
        // Holds for hiding buttons too: an OK that only hides the dialog must still make exec
        // return Accepted.
        EXPECT_EQ(result, c.ok ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(d.checks, c.checks);
    }
}

// A later close resets OkClicked even though the dialog is no longer visible, so a caller must
// read the answer before closing a dialog that its OK only hid.
TEST(EntryDialog, ClosingADialogAlreadyHiddenCountsAsCancel)
{
    Entry d(true, true);
    OnModal<Entry>(&d, [](Entry* shown) { Leave(shown, Way::OkButton); });
    d.exec();
    // Without a true value first, the false below would prove nothing.
    ASSERT_TRUE(d.OkClicked);
    d.close();
    EXPECT_FALSE(d.OkClicked);
}

} // namespace

#include "EntryDialogTest.moc"
