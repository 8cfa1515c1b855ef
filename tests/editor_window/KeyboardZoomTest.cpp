// The zoom keys end in View_Zoom; the views they give follow its zoom steps.

#include "editor_window/MouseModes.h"

#include "EditorFixture.h"
#include "../support/ScriptedMainHost.h"
#include "../support/ScriptedResponder.h"

#include <QTest>

namespace {

// Runs the zoom keys through a real document window rather than the fake view, so a key travels
// from the focused kind of widget to the record's view. Each case opens its own document, and
// boxes records any message box, which the test expects to find empty at the end.
class ZoomKeys : public EditorTest {
protected:
    // A mono document of n samples of silence with its window, made active.
    WaveEditor_Frm* Document(int32_t n)
    {
        slot = NewDoc(1);
        LoadSilence(Doc(slot), n);
        WaveEditor_Frm* frm = OpenWindow(slot, 400, 300);
        ActiveMonkNo = slot;
        return frm;
    }
    ScriptedMainHost mainHost_;
    ScriptedResponder boxes;
    int32_t slot = 0;
};

TEST_F(ZoomKeys, ZoomKeysGiveTheZoomStepsViews)
{
    // Zooming in cuts a fifth off both sides: 1000 samples from 1001 become 600 from 1201, and
    // zooming out reverses that. With 21 samples the step gives 12.6, rounded to 13, and a start
    // of 1005.2, rounded to 1005; 20 samples are not divided further. Near the end, 100 grows to
    // 167, and the start becomes 1000 - 167 = 833, because a third of 100 before 901 would run
    // past the document.
    struct Case {
        const char* what;
        int32_t length;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int32_t from, len;
        int32_t expectFrom, expectLen; // expectLen -1: the picture's width
        bool expectWhole;
    };
    const Case cases[] = {
        {"F3 zooms in", 100000, Qt::Key_F3, Qt::NoModifier, 1001, 1000, 1201, 600, false},
        {"Up zooms in", 100000, Qt::Key_Up, Qt::NoModifier, 1001, 1000, 1201, 600, false},
        {"F2 zooms out", 100000, Qt::Key_F2, Qt::NoModifier, 1201, 600, 1001, 1000, false},
        {"Down zooms out", 100000, Qt::Key_Down, Qt::NoModifier, 1201, 600, 1001, 1000, false},
        {"F3 on 20 samples", 100000, Qt::Key_F3, Qt::NoModifier, 1001, 20, 1001, 20, false},
        {"F3 on 21 samples", 100000, Qt::Key_F3, Qt::NoModifier, 1001, 21, 1005, 13, false},
        {"F2 near the end", 1000, Qt::Key_F2, Qt::NoModifier, 901, 100, 833, 167, false},
        {"F4 one sample per pixel", 100000, Qt::Key_F4, Qt::NoModifier, 1001, 1000, 1001, -1, false},
        {"Ctrl+Up one sample per pixel", 100000, Qt::Key_Up, Qt::ControlModifier, 1001, 1000, 1001, -1, false},
        {"F5 whole document", 100000, Qt::Key_F5, Qt::NoModifier, 1001, 1000, 1, 100000, true},
        {"Ctrl+Down whole document", 100000, Qt::Key_Down, Qt::ControlModifier, 1001, 1000, 1, 100000, true},
        {"Shift+Up does nothing", 100000, Qt::Key_Up, Qt::ShiftModifier, 1001, 1000, 1001, 1000, false},
        {"Alt+Down does nothing", 100000, Qt::Key_Down, Qt::AltModifier, 1001, 1000, 1001, 1000, false},
    };
    // The keys have to work the same from a label, a selection handle picture and the wave
    // picture, so the whole table runs once per widget.
    for (const char* target : {"SelectLbl(1)", "DragSelStartPic(1)", "Wave_Pic(1)"})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " on " + target);
            WaveEditor_Frm* frm = Document(c.length);
            MonkRecord& r = Rec(slot);
            // Starts as false, so a true afterwards must come from F5 or Ctrl+Down.
            r.ViewWholeFile = false;
            r.ViewFrom = c.from;
            r.ViewLen = c.len;
            frm->Refresh_Wave_View();
            QTest::keyClick(frm->findChild<QWidget*>(QString::fromLatin1(target)), c.key, c.mods);
            EXPECT_EQ(r.ViewFrom, c.expectFrom);
            // The width is read from the window itself, since one sample per pixel depends on how
            // wide the picture came out.
            EXPECT_EQ(r.ViewLen, c.expectLen < 0 ? frm->Wave_Pic(1)->width() : c.expectLen);
            EXPECT_EQ(r.ViewWholeFile, c.expectWhole);
            frm->close();
        }
    EXPECT_TRUE(boxes.shown().empty());
}

} // namespace
