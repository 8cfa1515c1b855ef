// Typed selection and view values through the duration entry dialog: what is
// accepted, what is refused and with which message, checked on the record of a
// fake document view.

#include "document/Monks.h"
#include "editor_window/EntDurFrm.h"
#include "editor_window/TypedRanges.h"

#include "../support/ModalDialogs.h"
#include "../support/ScriptedResponder.h"
#include "FakeDocumentView.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

const QString SelRefused = q("Out of limit.\r\nEnter value with in the duration of the file.");
const QString ViewRefused = q("Out of limit");

class WatchView : public WindowLikeView {
public:
    int redraws() const { return Count("redraw"); }
    TypedRanges ranges{*this};
};

// What the dialog showed when it opened.
struct Shown {
    QString caption, prompt, refSize, curDur, curSmp, durBox, smpBox;
};

class TypedRangesTest : public ::testing::Test {
protected:
    void SetUp() override { MonksReset(); }
    void TearDown() override { MonksReset(); }

    // A mono document of 1000 samples at 1000 Hz, active (the dialog reads the active
    // document's rate), shown whole; the selection and view given are noted as the
    // gestures that made them would.
    WatchView* Window(int32_t selFrom, int32_t selTo, int32_t length = 1000)
    {
        // The slot lets go of the last document before its store goes.
        MonksReset();
        view = std::make_unique<WatchView>();
        WatchView* frm = view.get();
        MonkRecord& r = frm->record;
        r.FileMemo = std::make_shared<FileMemoClass>(frm->store.store);
        r.FileMemo->WavFmtChannel = 1;
        r.FileMemo->WavFmtBits = 16;
        r.FileMemo->WavFmtFreq = 1000;
        if (length)
            LoadSilence(*r.FileMemo, length);
        const int32_t slot = MonkAppend();
        Monks[size_t(slot)].SlotFree = false;
        Monks[size_t(slot)].FileMemo = r.FileMemo;
        ActiveMonkNo = slot;
        r.ViewFrom = 1;
        r.ViewLen = length;
        r.ViewWholeFile = true;
        frm->Refresh_Wave_View();
        r.SelFrom = selFrom;
        r.SelTo = selTo;
        frm->state.SelectPrevNoteValues();
        r.ViewFrom = 101;
        r.ViewLen = 200;
        r.ViewWholeFile = false;
        frm->state.ViewPrevNoteValues();
        frm->calls.clear();
        return frm;
    }

    // Runs the typed entry, answering the dialog with typed in the samples box
    // (nullopt: Cancel), and the refusal, when one is expected, with OK.
    void Enter(WatchView* frm, char kind, int32_t doWhat, std::optional<QString> typed, bool refused = false)
    {
        OnModal<EntDurFrm>(&frm->window, [&, typed](EntDurFrm* d) {
            shown = Shown{d->windowTitle(),          d->PromptLbl->text(),   d->RefSizeLbl->text(),
                          d->CurSizeDurLbl->text(), d->CurSizeSmpLbl->text(), d->EnterDurTxt->text(),
                          d->EnterSmpTxt->text()};
            if (typed) {
                d->EnterSmpTxt->setText(*typed);
                d->OkBtn->click();
            } else {
                d->CancelBtn->click();
            }
        });
        boxes.clear();
        if (refused)
            boxes.answer(vbOK);
        if (kind == 'S')
            frm->ranges.EnterSelectRange(doWhat);
        else
            frm->ranges.EnterViewRange(doWhat);
    }

    // The one message box shown, or none when text is empty.
    void ExpectRefusal(const QString& text)
    {
        if (text.isEmpty()) {
            EXPECT_TRUE(boxes.shown().empty()) << boxes.texts().toStdString();
            return;
        }
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, text);
        EXPECT_EQ(boxes.shown()[0].title, q(ProgramTitle));
        EXPECT_EQ(boxes.shown()[0].style, int(vbOKOnly));
    }

    MonkRecord& R() { return view->record; }
    std::unique_ptr<WatchView> view;
    Shown shown;
    ScriptedResponder boxes;

};

TEST_F(TypedRangesTest, DialogShowsThePreviousValue)
{
    struct Case {
        char kind;
        int32_t doWhat;
        const char* caption;
        const char* dur;
        const char* smp;
    };
    // Selection 100..200 and view 101..300 at 1000 Hz. The boxes hold exactly the
    // reference texts: 101 samples shown as 00.10 are not read back as 100.
    const Case cases[] = {
        {'S', 0, " Change Selection (Total)", "00.10", "101"}, {'S', 1, " Change Selection (From)", "00.10", "100"},
        {'S', 2, " Change Selection (To)", "00.20", "200"},    {'V', 0, " Change View (Total)", "00.20", "200"},
        {'V', 1, " Change View (From)", "00.10", "101"},       {'V', 2, " Change View (To)", "00.30", "300"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        WatchView* frm = Window(100, 200);
        Enter(frm, c.kind, c.doWhat, std::nullopt);
        EXPECT_EQ(shown.caption, q(c.caption));
        EXPECT_EQ(shown.prompt, q("Enter new value:"));
        EXPECT_EQ(shown.refSize, q("Previous value"));
        EXPECT_EQ(shown.curDur, q(c.dur));
        EXPECT_EQ(shown.curSmp, q(c.smp));
        EXPECT_EQ(shown.durBox, q(c.dur));
        EXPECT_EQ(shown.smpBox, q(c.smp));
        // Cancel changes, notes and redraws nothing.
        EXPECT_EQ(R().SelFrom, 100);
        EXPECT_EQ(R().SelTo, 200);
        EXPECT_EQ(R().ViewFrom, 101);
        EXPECT_EQ(R().ViewLen, 200);
        EXPECT_EQ(R().SelHistIndex, 1);
        EXPECT_EQ(R().ViewHistIndex, 2);
        EXPECT_EQ(frm->redraws(), 0);
        ExpectRefusal(QString());
    }
}

TEST_F(TypedRangesTest, SelectionValues)
{
    struct Case {
        int32_t doWhat;
        int32_t selFrom, selTo; // before
        const char* typed;
        int32_t wantFrom, wantTo; // after
        int32_t noted;            // entries added to the selection history
        bool refused;
    };
    const Case cases[] = {
        {0, 100, 200, "50", 100, 149, 0, false},
        {0, 100, 200, "101", 100, 200, 0, false}, // OK on the unchanged dialog
        {0, 100, 200, "901", 100, 1000, 0, false},
        {0, 100, 200, "902", 100, 200, 0, true}, // past the end
        {0, 100, 200, "0", 100, 200, 0, true},   // a Total below 1 would end before the start
        {0, 100, 200, "-5", 100, 200, 0, true},
        {0, 100, 200, "0.5", 100, 200, 0, true}, // rounds to 0
        {0, 100, 200, "1e12", 100, 200, 0, true},
        {1, 100, 200, "10.5", 10, 200, 1, false}, // halves to even
        {1, 100, 200, "11.5", 12, 200, 1, false},
        {1, 100, 200, "12abc", 12, 200, 1, false},
        {1, 100, 200, "300", 200, 300, 1, false}, // From after To: exchanged
        {1, 100, 200, "0", 100, 200, 0, true},
        {1, 100, 200, "1001", 100, 200, 0, true},
        {1, 100, 200, "1e12", 100, 200, 0, true},
        {1, 100, 200, "abc", 100, 200, 0, true}, // no number reads 0
        {2, 100, 200, "", 100, 200, 0, true},
        {2, 100, 200, "50", 50, 100, 1, false}, // To before From: exchanged
        {2, 100, 200, "1000", 100, 1000, 0, false},
        {2, 100, 200, "-1", 100, 200, 0, true},
        // No selection: the From stays 0 and the typed value becomes the To.
        {1, 0, 0, "5", 0, 5, 0, false},
        {2, 0, 0, "7", 0, 7, 0, false},
        {0, 0, 0, "10", 0, 9, 0, false},
        {0, 0, 0, "1", 0, 0, 0, true}, // the unchanged Total gives a last sample of 0
        {1, 0, 0, "0", 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.doWhat << " " << c.selFrom << ".." << c.selTo << " typed " << c.typed);
        WatchView* frm = Window(c.selFrom, c.selTo);
        const int32_t index = R().SelHistIndex;
        Enter(frm, 'S', c.doWhat, q(c.typed), c.refused);
        EXPECT_EQ(R().SelFrom, c.wantFrom);
        EXPECT_EQ(R().SelTo, c.wantTo);
        EXPECT_EQ(R().SelHistIndex, index + c.noted);
        if (!c.refused) {
            EXPECT_EQ(R().SelFromHist[size_t(R().SelHistIndex)], c.wantFrom);
            EXPECT_EQ(R().SelToHist[size_t(R().SelHistIndex)], c.wantTo);
        }
        EXPECT_EQ(frm->redraws(), c.refused ? 0 : 1);
        EXPECT_EQ(R().ViewFrom, 101) << "the view is left alone";
        EXPECT_EQ(R().ViewLen, 200);
        ExpectRefusal(c.refused ? SelRefused : QString());
    }
}

TEST_F(TypedRangesTest, ViewValues)
{
    struct Case {
        int32_t doWhat;
        const char* typed;
        int32_t wantFrom, wantLen; // after the redraw
        bool refused;
    };
    // The view is 101..300 of 1000 samples.
    const Case cases[] = {
        {0, "300", 101, 300, false},
        {0, "200", 101, 200, false}, // OK on the unchanged dialog
        {0, "900", 101, 900, false}, // ends on the last sample
        {0, "901", 101, 200, true},
        {0, "0", 101, 200, true},
        {0, "1e12", 101, 200, true},
        {0, "10.5", 101, 10, false},
        {1, "900", 801, 200, false}, // accepted past the end; the redraw moves it back
        {1, "0", 101, 200, true},
        {1, "abc", 101, 200, true},
        {1, "1001", 101, 200, true},
        {2, "150", 101, 50, false},
        {2, "300", 101, 200, false},
        {2, "1000", 101, 900, false},
        {2, "100", 101, 200, true}, // before the view's start
        {2, "1001", 101, 200, true},
        {2, "-4", 101, 200, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.doWhat << " typed " << c.typed);
        WatchView* frm = Window(100, 200);
        const int32_t index = R().ViewHistIndex;
        Enter(frm, 'V', c.doWhat, q(c.typed), c.refused);
        EXPECT_EQ(R().ViewFrom, c.wantFrom);
        EXPECT_EQ(R().ViewLen, c.wantLen);
        EXPECT_FALSE(R().ViewWholeFile);
        const bool changed = !c.refused && (c.wantFrom != 101 || c.wantLen != 200);
        EXPECT_EQ(R().ViewHistIndex, index + (changed ? 1 : 0));
        EXPECT_EQ(frm->redraws(), c.refused ? 0 : 1);
        EXPECT_EQ(R().SelFrom, 100) << "the selection is left alone";
        EXPECT_EQ(R().SelTo, 200);
        ExpectRefusal(c.refused ? ViewRefused : QString());
    }
}

TEST_F(TypedRangesTest, ViewTotalLeavesTheWholeFile)
{
    WatchView* frm = Window(0, 0);
    R().ViewFrom = 1;
    R().ViewLen = 1000;
    R().ViewWholeFile = true;
    Enter(frm, 'V', 0, q("400"));
    EXPECT_FALSE(R().ViewWholeFile);
    EXPECT_EQ(R().ViewLen, 400);
    EXPECT_EQ(R().ViewFrom, 1);
}

TEST_F(TypedRangesTest, EmptyDocumentRefusesEveryValue)
{
    for (char kind : {'S', 'V'}) {
        for (int32_t doWhat = 0; doWhat <= 2; ++doWhat) {
            SCOPED_TRACE(testing::Message() << kind << doWhat);
            WatchView* frm = Window(0, 0, 0);
            Enter(frm, kind, doWhat, q("1"), true);
            ExpectRefusal(kind == 'S' ? SelRefused : ViewRefused);
            EXPECT_EQ(R().SelTo, 0);
        }
    }
}

TEST_F(TypedRangesTest, OtherKindsOnlyNoteAndRedraw)
{
    WatchView* frm = Window(100, 200);
    // A dialog must not show; if one does, it is closed and the test fails.
    QTimer::singleShot(0, &frm->window, [] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            ADD_FAILURE() << "a dialog showed";
            w->close();
        }
    });
    R().SelFrom = 300;
    R().ViewFrom = 401;
    frm->ranges.EnterSelectRange(3);
    EXPECT_EQ(R().SelHistIndex, 2);
    EXPECT_EQ(R().ViewHistIndex, 2) << "the selection leaves the view alone";
    EXPECT_EQ(frm->redraws(), 1);
    R().ViewWholeFile = true;
    frm->ranges.EnterViewRange(-1);
    EXPECT_FALSE(R().ViewWholeFile);
    EXPECT_EQ(R().ViewHistIndex, 3);
    EXPECT_EQ(R().ViewFrom, 401);
    EXPECT_EQ(frm->redraws(), 2);
    EXPECT_TRUE(boxes.shown().empty());
}

} // namespace
