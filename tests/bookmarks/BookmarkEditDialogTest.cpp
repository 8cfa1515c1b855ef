// The bookmark add and edit dialog driven as the user drives it: clicks and typing
// on the offscreen platform, positions taken from a document in the table.

#include "bookmarks/BokMrkEdtFrm.h"
#include "bookmarks/BookmarkEditDialog.h"
#include "bookmarks/BookmarksServices.h"
#include "platform/ControlName.h"
#include "platform/ServicesOverride.h"
#include "shell/GuideMessages.h"
#include "shell/ShellServices.h"

#include "../editor_window/EditorFixture.h"
#include "../support/ModalDialogs.h"
#include "../support/ScriptedResponder.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>

#include <stdexcept>

namespace {

// Runs the modal bookmark form on a document of 5000 silent samples and checks two results: the
// record passed by reference and the returned flag that tells whether it changed. The fixture
// opens the document, makes it the active one and views samples 1001 to 2000; tests then set the
// selection, play range or view before the form opens. Answers are queued first, because the
// dialog call returns only once its steps have closed the form. Most tests are tables whose rows
// give the input, the text shown in the boxes and the values stored after Ok. Message boxes are
// answered in advance by a scripted responder, which also records their texts.
QString q(const char* s) { return QString::fromUtf8(s); }

using Steps = std::function<void(BokMrkEdtFrm*)>;

// The lookup goes by object name and its result is used at once, so the name here must match the
// one the form gives its button.
void Ok(BokMrkEdtFrm* d) { d->findChild<QPushButton*>(q("OkBtn"))->click(); }
void Cancel(BokMrkEdtFrm* d) { d->findChild<QPushButton*>(q("CancelBtn"))->click(); }

// Replaces a box's text the way typing does: one change per character.
void Type(QLineEdit* box, const char* text)
{
    // Deleting the selection first makes the box pass through empty text, so typing "900" gives
    // the form "", "9", "90" and "900" in turn. Its conversion has to cope with each of these
    // partial values.
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, q(text));
}

class BookmarkEditDialogTest : public EditorTest {
protected:
    // As a member, the override exists before SetUp runs and until after TearDown, so a chooser
    // set by a test holds for that whole span.
    ServicesOverride<BookmarksServices> bookmarksServices{bookmarks::Services()};
    void SetUp() override
    {
        EditorTest::SetUp();
        slot = NewDoc(1, 16, 44100);
        LoadSilence(Doc(slot), 5000);
        ActiveMonkNo = slot;
        // The view covers 1001 to 1001 + 1000 - 1 = 2000. Several expected positions below are
        // worked out from these two numbers.
        Rec(slot).ViewFrom = 1001;
        Rec(slot).ViewLen = 1000;
        // Each test starts without a colour chooser; the colour test sets its own for each case.
        bookmarksServices->chooseColor = nullptr;
    }
    void TearDown() override
    {
        // The active slot is a global, so it is reset before the base class takes the document
        // apart.
        ActiveMonkNo = 0;
        EditorTest::TearDown();
    }

    // Runs the dialog on rec with steps answering it; the steps close it.
    bool Run(int32_t mode, BookmarkRec& rec, const Steps& steps)
    {
        // The steps are registered before the dialog call, which blocks until they close the form.
        // The context object lives on the stack and so ends with this one run.
        QObject context;
        OnModal<BokMrkEdtFrm>(&context, steps);
        return BookmarkEditDialog(mode, rec);
    }

    // A range bookmark whose values the form can show exactly: height 30 is a list item and the
    // remark already has CR LF line ends. Ok on an untouched form must therefore give back an
    // equal record, provided both ends lie within the document.
    static BookmarkRec Range(int32_t from, int32_t to)
    {
        BookmarkRec r;
        r.Name = q("Intro");
        r.Remark = q("first line\r\nsecond line");
        r.MarkType = 2;
        r.MarkFrom = from;
        r.MarkTo = to;
        r.Height = 30;
        r.Color = 0x123456;
        return r;
    }

    int32_t slot = 0;
};

TEST_F(BookmarkEditDialogTest, AddModesTakeTheirPositionsAndOfferOnlyTheirSource)
{
    Rec(slot).SelFrom = 10;
    Rec(slot).SelTo = 20;
    Rec(slot).PlayFrom = 300;
    Rec(slot).PlayTo = 400;
    // In all four rows the mode number is also the index of the checked source. With the view at
    // 1001 and 1000 long, mode 2 gives 1001 + 1000 - 1 = 2000, while mode 3 starts its To box at
    // 1001 + 1000 = 2001.
    const struct {
        int32_t mode;
        int source;           // chosen
        bool othersEnabled;   // the other sources
        int32_t from, to, type;
    } cases[] = {
        {1, 1, false, 10, 20, 2},
        {2, 2, false, 1001, 2000, 2},
        {3, 3, true, 1001, 2001, 2},
        {4, 4, false, 300, 400, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        BookmarkRec rec;
        // Any height other than 50 would do: the 50 stored at the end shows that an add sets its
        // own height and ignores the one it is given.
        rec.Height = 80;
        const bool changed = Run(c.mode, rec, [&c](BokMrkEdtFrm* d) {
            EXPECT_EQ(d->windowTitle(), q(" Add New Bookmark"));
            EXPECT_EQ(d->NameTxt->text(), q("New")) << "an empty name";
            EXPECT_EQ(d->HeightCmb->currentText(), q("50%"));
            // The option array is used from index 1. Only mode 3 leaves the other sources open to
            // choice; the other add modes lock the form to the source they were started with.
            for (int i = 1; i <= 4; ++i) {
                EXPECT_EQ(d->SrcOption[size_t(i)]->isChecked(), i == c.source) << i;
                EXPECT_EQ(d->SrcOption[size_t(i)]->isEnabled(), i == c.source || c.othersEnabled) << i;
            }
            EXPECT_EQ(d->EnterSamplesTxt[1]->isEnabled(), c.mode == 3) << "typing only with Enter Value";
            EXPECT_EQ(d->EnterSamplesTxt[2]->text(), QString::number(c.to));
            Ok(d);
        });
        EXPECT_TRUE(changed) << "an add reports a change even untouched";
        EXPECT_EQ(rec.Name, q("New"));
        EXPECT_EQ(rec.MarkFrom, c.from);
        EXPECT_EQ(rec.MarkTo, c.to);
        EXPECT_EQ(rec.MarkType, c.type);
        EXPECT_EQ(rec.Height, 50);
        // Like the height, the colour of an add is a fixed start value and does not come from the
        // record passed in.
        EXPECT_EQ(rec.Color, ObjColors[12]);
        EXPECT_EQ(rec.MarkFloating, 0);
    }
}

TEST_F(BookmarkEditDialogTest, OnePointSelectionAddsAFlag)
{
    // Equal ends make the form choose type 1, a flag, in place of type 2, and a flag has no end of
    // its own to type. The name is kept because only an empty one is replaced by "New".
    Rec(slot).SelFrom = Rec(slot).SelTo = 77;
    BookmarkRec rec;
    rec.Name = q("New-4");
    EXPECT_TRUE(Run(1, rec, [](BokMrkEdtFrm* d) {
        EXPECT_TRUE(d->TypOption[1]->isChecked());
        EXPECT_FALSE(d->EnterSamplesTxt[2]->isEnabled());
        Ok(d);
    }));
    EXPECT_EQ(rec.Name, q("New-4"));
    EXPECT_EQ(rec.MarkType, 1);
    EXPECT_EQ(rec.MarkFrom, 77);
    EXPECT_EQ(rec.MarkTo, 77);
}

TEST_F(BookmarkEditDialogTest, SelectionModeWithoutSelectionShowsNoDialog)
{
    ScriptedResponder boxes;
    boxes.answer(vbOK);
    BookmarkRec rec = Range(5, 9);
    const BookmarkRec before = rec;
    // The dialog is called directly and not through Run, since it returns false before any form
    // appears and no steps would be used up. The message box answer has to be queued before this
    // call.
    EXPECT_FALSE(BookmarkEditDialog(1, rec));
    EXPECT_EQ(boxes.texts(), q("No selection found to add Bookmark"));
    EXPECT_EQ(rec.MarkFrom, before.MarkFrom);
    EXPECT_EQ(rec.MarkTo, before.MarkTo);
}

TEST_F(BookmarkEditDialogTest, ViewSourceInEnterModeGivesOneSampleMoreThanAddView)
{
    BookmarkRec rec;
    EXPECT_TRUE(Run(3, rec, [](BokMrkEdtFrm* d) {
        // This typed start must survive the switch to the view source and back, so the form has to
        // keep typed values apart from those it fills in.
        Type(d->EnterSamplesTxt[1], "5");
        d->SrcOption[2]->click();
        EXPECT_EQ(d->EnterSamplesTxt[1]->text(), q("1001"));
        EXPECT_EQ(d->EnterSamplesTxt[2]->text(), q("2001"));
        EXPECT_FALSE(d->EnterSamplesTxt[1]->isEnabled()) << "typing ends with Enter Value";
        d->SrcOption[3]->click();
        EXPECT_EQ(d->EnterSamplesTxt[1]->text(), q("5")) << "Enter Value brings back what was typed";
        // Going back to the view before Ok shows that the source checked last decides what is
        // stored, not the 5 typed earlier.
        d->SrcOption[2]->click();
        Ok(d);
    }));
    EXPECT_EQ(rec.MarkFrom, 1001);
    EXPECT_EQ(rec.MarkTo, 2001);
}

TEST_F(BookmarkEditDialogTest, HeightsShowTheNearestItemAndStoreItsTens)
{
    // Heights go to the nearest ten, with halves going to the even one: 15 is 1.5 tens and becomes
    // 20, 25 is 2.5 and also becomes 20, 35 becomes 40. The result is held within 10 to 100, so
    // -40 gives 10 and 250 gives 100.
    const struct {
        int32_t height;
        const char* shown;
        int32_t stored;
    } cases[] = {{0, "10%", 10}, {14, "10%", 10}, {15, "20%", 20}, {25, "20%", 20}, {35, "40%", 40},
                 {100, "100%", 100}, {250, "100%", 100}, {-40, "10%", 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        BookmarkRec rec = Range(100, 200);
        rec.Height = c.height;
        const bool changed = Run(0, rec, [&c](BokMrkEdtFrm* d) {
            EXPECT_EQ(d->HeightCmb->currentText(), q(c.shown));
            Ok(d);
        });
        EXPECT_EQ(rec.Height, c.stored);
        // Rounding alone counts as a change: 14 comes back as 10 and reports true although nothing
        // was touched, while 100 stays 100 and reports false.
        EXPECT_EQ(changed, c.stored != c.height);
    }
}

TEST_F(BookmarkEditDialogTest, EditReportsChangeOnlyWhenAFieldDiffers)
{
    enum Act { OkUntouched, CancelAfterEdits, CloseAfterEdits, RenameThenOk, FloatingThenOk };
    const struct {
        const char* what;
        Act act;
        bool changed;
    } cases[] = {
        {"Ok untouched", OkUntouched, false},
        {"Cancel", CancelAfterEdits, false},
        {"close box", CloseAfterEdits, false},
        {"renamed", RenameThenOk, true},
        {"made floating", FloatingThenOk, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BookmarkRec rec = Range(100, 200);
        // The copy is the yardstick for Cancel and the close box, which must leave each compared
        // field of the caller's record as it was.
        const BookmarkRec before = rec;
        const bool changed = Run(0, rec, [&c](BokMrkEdtFrm* d) {
            EXPECT_EQ(d->windowTitle(), q(" Edit Bookmark"));
            EXPECT_TRUE(d->SrcOption[3]->isChecked());
            EXPECT_FALSE(d->SrcOption[1]->isEnabled()) << "no selection";
            EXPECT_EQ(d->RemarkTxt->toPlainText(), q("first line\nsecond line"));
            // Three acts make the same edits and differ only in how the form is closed, so a
            // difference in the outcome comes from Ok, Cancel or the close box alone.
            if (c.act == RenameThenOk || c.act == CancelAfterEdits || c.act == CloseAfterEdits) {
                d->NameTxt->setText(q("Chorus"));
                Type(d->EnterSamplesTxt[1], "150");
                d->TypOption[1]->click();
            }
            // The second position option is the floating one and is stored as 1; the other acts
            // leave the field at 0.
            if (c.act == FloatingThenOk)
                d->PosOption[2]->click();
            if (c.act == CancelAfterEdits)
                Cancel(d);
            else if (c.act == CloseAfterEdits)
                d->close();
            else
                Ok(d);
        });
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(rec.Name, c.act == RenameThenOk ? q("Chorus") : before.Name);
        // The text box works with single line feeds, so the remark has to be turned back to CR LF
        // before it is compared. Otherwise an untouched Ok would report a change.
        EXPECT_EQ(rec.Remark, before.Remark) << "line ends kept";
        EXPECT_EQ(rec.MarkFrom, c.act == RenameThenOk ? 150 : 100);
        EXPECT_EQ(rec.MarkType, c.act == RenameThenOk ? 1 : 2);
        EXPECT_EQ(rec.MarkFloating, c.act == FloatingThenOk ? 1 : 0);
        EXPECT_EQ(rec.Color, before.Color);
        EXPECT_EQ(rec.Height, before.Height);
    }
}

// Pasted texts are cut to the most the boxes take; the remark's line ends become CR LF.
TEST_F(BookmarkEditDialogTest, PastedTextsAreCutToWhatTheBoxesTake)
{
    BookmarkRec rec = Range(100, 200);
    EXPECT_TRUE(Run(0, rec, [](BokMrkEdtFrm* d) {
        d->NameTxt->clear();
        // Inserting goes through the box's length limit as a paste does: of 40000 characters the
        // first 32767 stay.
        d->NameTxt->insert(QString(40000, QLatin1Char('n')));
        d->RemarkTxt->clear();
        d->RemarkTxt->insertPlainText(QString(40000, QLatin1Char('\n')));
        Ok(d);
    }));
    EXPECT_EQ(rec.Name, QString(32767, QLatin1Char('n')));
    // The limit counts characters in the box, where a line end is one. Stored, each becomes two,
    // so 32767 line ends make a remark of 65534 characters.
    EXPECT_EQ(rec.Remark, q("\r\n").repeated(32767));
}

TEST_F(BookmarkEditDialogTest, FlagStoresItsStartAsEnd)
{
    BookmarkRec rec = Range(100, 500);
    EXPECT_TRUE(Run(0, rec, [](BokMrkEdtFrm* d) {
        // The end is moved to 900 first, so the 100 expected later can only come from the start.
        // Choosing the flag overwrites what was typed as well as the end stored before.
        Type(d->EnterSamplesTxt[2], "900");
        d->TypOption[1]->click();
        EXPECT_FALSE(d->EnterSamplesTxt[2]->isEnabled());
        EXPECT_FALSE(d->EnterTimeTxt[2]->isEnabled());
        EXPECT_EQ(d->EnterSamplesTxt[2]->text(), q("100"));
        EXPECT_EQ(d->EnterTimeTxt[2]->text(), d->EnterTimeTxt[1]->text());
        Ok(d);
    }));
    EXPECT_EQ(rec.MarkType, 1);
    EXPECT_EQ(rec.MarkFrom, 100);
    EXPECT_EQ(rec.MarkTo, 100);
}

TEST_F(BookmarkEditDialogTest, TypedPositionsConvertAndFillTheOtherBoxes)
{
    // Positions convert at 44100 samples per second: 0.1 s gives 4410 and 0.05 s gives 2205, while
    // sample 900 gives 0.0204, shown as "0.020". The box typed in keeps its text as it is; only
    // the other one is rewritten. Text that is no number counts as 0, which is stored as 1, the
    // first sample. Ends in the wrong order, 900 and 200, are not swapped.
    const struct {
        const char* what;
        int box;           // 1 from samples, 2 from time, 3 to samples, 4 to time
        const char* typed;
        const char* samples; // the samples box of that end afterwards
        const char* time;    // its time box afterwards
        int32_t from, to;
    } cases[] = {
        {"time at 44100", 2, "0.1", "4410", "0.1", 4410, 200},
        {"samples", 1, "4410", "4410", "0.100", 4410, 200},
        {"samples round half to even", 1, "2.5", "2.5", "0.000", 2, 200},
        {"leading number only", 1, "12abc", "12abc", "0.000", 12, 200},
        {"not a number is kept at the first sample", 3, "abc", "abc", "0.000", 100, 1},
        {"from after to stays as typed", 1, "900", "900", "0.020", 900, 200},
        {"to in seconds", 4, "0.05", "2205", "0.05", 100, 2205},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BookmarkRec rec = Range(100, 200);
        EXPECT_TRUE(Run(0, rec, [&c](BokMrkEdtFrm* d) {
            // Boxes 1 and 2 belong to the start, 3 and 4 to the end, and odd numbers are sample
            // boxes. Box 3 thus gives end 2 and, as 3 % 2 is 1, its samples box.
            const size_t end = c.box <= 2 ? 1 : 2;
            Type(c.box % 2 ? d->EnterSamplesTxt[end] : d->EnterTimeTxt[end], c.typed);
            EXPECT_EQ(d->EnterSamplesTxt[end]->text(), q(c.samples));
            EXPECT_EQ(d->EnterTimeTxt[end]->text(), q(c.time));
            Ok(d);
        }));
        EXPECT_EQ(rec.MarkFrom, c.from);
        EXPECT_EQ(rec.MarkTo, c.to);
    }
}

TEST_F(BookmarkEditDialogTest, TooLargeTypedPositionsAreRefusedWithAMessage)
{
    // Each value falls outside a signed 32-bit position: 3000000000 is above 2147483647,
    // -2147483649 is one below the lowest, and 50000 s at 44100 is 2205000000 samples.
    const struct {
        int box;
        const char* typed;
    } cases[] = {{1, "3000000000"}, {3, "-2147483649"}, {2, "50000"}, {4, "1e300"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ScriptedResponder boxes;
        boxes.answer(vbOK);
        BookmarkRec rec = Range(100, 200);
        const QString text = q(c.typed);
        EXPECT_FALSE(Run(0, rec, [&c, &text](BokMrkEdtFrm* d) {
            const size_t end = c.box <= 2 ? 1 : 2;
            QLineEdit* box = c.box % 2 ? d->EnterSamplesTxt[end] : d->EnterTimeTxt[end];
            box->setText(text); // one change, so one message
            Ok(d);
        }));
        // The texts of all boxes shown are compared at once, so this also proves there was just
        // one. The refused value does not reach the record, and the dialog reports no change.
        EXPECT_EQ(boxes.texts(), q("Overflow"));
        EXPECT_EQ(boxes.shown()[0].title, q("Sonvera Wave Editor"));
        EXPECT_EQ(rec.MarkFrom, 100);
        EXPECT_EQ(rec.MarkTo, 200);
    }
}

TEST_F(BookmarkEditDialogTest, SourcesWithoutTheirRangeWarnAndTakeZero)
{
    Rec(slot).SelFrom = 40;
    Rec(slot).SelTo = 0; // half a selection counts as none
    ScriptedResponder boxes;
    // Two answers are queued for the two warnings, first for the play source and then for the
    // selection source.
    boxes.answer(vbOK);
    boxes.answer(vbOK);
    BookmarkRec rec = Range(100, 200);
    EXPECT_TRUE(Run(0, rec, [](BokMrkEdtFrm* d) {
        EXPECT_FALSE(d->SrcOption[1]->isEnabled());
        d->SrcOption[4]->click();
        EXPECT_EQ(d->EnterSamplesTxt[1]->text(), q("0"));
        EXPECT_FALSE(d->EnterSamplesTxt[1]->isEnabled());
        d->SrcOption[3]->click();
        EXPECT_EQ(d->EnterSamplesTxt[1]->text(), q("100"));
        // A click on a disabled button does nothing in Qt, so the option is enabled by hand to
        // reach the warning behind it.
        d->SrcOption[1]->setEnabled(true);
        d->SrcOption[1]->click();
        Ok(d);
    }));
    EXPECT_EQ(boxes.texts(), q("No play selection exists to add Bookmark | No selection found to add Bookmark"));
    // The half selection is taken as it stands, 40 and 0. On storing, the 0 is raised to the first
    // sample, which leaves the end before the start.
    EXPECT_EQ(rec.MarkFrom, 40);
    EXPECT_EQ(rec.MarkTo, 1) << "stored within the document";
}

// Whatever the dialog is given, offers or is typed, it stores ends within the
// document's 5000 samples.
TEST_F(BookmarkEditDialogTest, EndsAreKeptWithinTheDocument)
{
    enum Act { Untouched, ViewSource, TypeFromAndTo };
    // Limits are applied on storing, not on typing: the box still shows "9000" or "7000" while
    // 5000 is stored. A view at 4001 with 1000 samples would give 5001 in Enter Value, and the
    // form already cuts that to 5000. Cutting an existing bookmark counts as a change even when
    // the user touched nothing.
    const struct {
        const char* what;
        int32_t mode;
        int32_t viewFrom;
        BookmarkRec given;
        Act act;
        const char* shownTo; // the To box when the dialog opens, or after the act
        int32_t from, to;
        bool changed;
    } cases[] = {
        {"Enter Value on a view to the end", 3, 4001, {}, Untouched, "5000", 4001, 5000, true},
        {"Enter Value on the whole file", 3, 1, {}, Untouched, "5000", 1, 5000, true},
        {"Add View on a view to the end", 2, 4001, {}, Untouched, "5000", 4001, 5000, true},
        {"Current View chosen in Enter Value", 3, 4001, Range(10, 20), ViewSource, "5000", 4001, 5000, true},
        {"typed past both ends", 3, 1001, {}, TypeFromAndTo, "9000", 1, 5000, true},
        {"an edit of a bookmark past the end", 0, 1001, Range(4000, 7000), Untouched, "7000", 4000, 5000, true},
        {"an edit within stays unchanged", 0, 1001, Range(4000, 5000), Untouched, "5000", 4000, 5000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rec(slot).ViewFrom = c.viewFrom;
        Rec(slot).ViewLen = 1000;
        // This case views the whole document, so the start plus the length is 5001, again one past
        // the end.
        if (c.viewFrom == 1)
            Rec(slot).ViewLen = 5000;
        BookmarkRec rec = c.given;
        const bool changed = Run(c.mode, rec, [&c](BokMrkEdtFrm* d) {
            if (c.act == ViewSource)
                d->SrcOption[2]->click();
            if (c.act == TypeFromAndTo) {
                Type(d->EnterSamplesTxt[1], "-5");
                Type(d->EnterSamplesTxt[2], "9000");
            }
            EXPECT_EQ(d->EnterSamplesTxt[2]->text(), q(c.shownTo));
            Ok(d);
        });
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(rec.MarkFrom, c.from);
        EXPECT_EQ(rec.MarkTo, c.to);
        EXPECT_TRUE(rec.isValidFor(5000));
    }
}

TEST_F(BookmarkEditDialogTest, ColourChooserSetsTheButtonColour)
{
    enum Answer { Chosen, Cancelled, Fails };
    const struct {
        const char* what;
        Answer answer;
        int32_t stored;
    } cases[] = {{"chosen", Chosen, 0x00ff8000}, {"cancelled", Cancelled, 0x123456}, {"fails", Fails, 0x123456}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedResponder boxes;
        // Only the failing chooser leads to a message box, so only that case queues an answer.
        if (c.answer == Fails)
            boxes.answer(vbOK);
        QString title;
        // The chooser overwrites this -1, so the later comparison also proves that it was called,
        // and with the bookmark's own colour.
        int32_t initial = -1;
        bookmarksServices->chooseColor = [&](QWidget*, const QString& t, int32_t init) -> std::optional<int32_t> {
            title = t;
            initial = init;
            // An exception from the chooser must not escape the click. Its text is shown in a box,
            // the old colour stays and the form can still be closed with Ok.
            if (c.answer == Fails)
                throw std::runtime_error("no colours today");
            return c.answer == Chosen ? std::optional<int32_t>(0x00ff8000) : std::nullopt;
        };
        BookmarkRec rec = Range(100, 200);
        const bool changed = Run(0, rec, [](BokMrkEdtFrm* d) {
            d->ColorBtn->click();
            Ok(d);
        });
        EXPECT_EQ(title, q("Select Color for Bookmark"));
        EXPECT_EQ(initial, 0x123456);
        EXPECT_EQ(rec.Color, c.stored);
        EXPECT_EQ(changed, c.answer == Chosen);
        if (c.answer == Fails) {
            EXPECT_EQ(boxes.texts(), q("no colours today"));
            EXPECT_EQ(boxes.shown()[0].title, q("Bookmark menu error"));
        }
    }
}

// Keeps each text in order, empty ones included, so a test can count the calls as well as read
// them.
struct StatusLine : StatusLineView {
    QStringList shown;
    void SetStatusGuideText(const QString& text) override { shown << text; }
};

TEST_F(BookmarkEditDialogTest, PointerOnACaptionOrHelpTextClearsTheStatusHint)
{
    StatusLine line;
    ServicesOverride services(shell::Services());
    // The service holds a plain pointer to the local status line. The line is declared before the
    // override and so outlives it.
    services->statusLine = &line;
    BookmarkRec rec = Range(100, 200);
    Run(0, rec, [](BokMrkEdtFrm* d) {
        for (int i : {0, 12}) {
            auto* label = d->findChild<QLabel*>(ControlName("Label1", i));
            ASSERT_TRUE(label) << i;
            // The event is sent straight to the label and handled before the call returns, so no
            // real pointer movement is needed.
            QEvent enter(QEvent::Enter);
            QCoreApplication::sendEvent(label, &enter);
        }
        EXPECT_EQ(d->findChild<QLabel*>(ControlName("Label1", 13)), nullptr);
        Cancel(d);
    });
    // One empty text for each of the two labels: entering a label clears the hint once, and
    // nothing else writes to the line.
    EXPECT_EQ(line.shown, (QStringList{QString(), QString()}));
}

} // namespace
