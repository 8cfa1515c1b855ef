#pragma once
// Document views with no window behind them, for the collaborators' own tests.
// FakeDocumentView is a plain widget holding the channel pictures, the controls
// inside them (posts, flag and bookmark squares with their toolbars, cursor lines)
// and the overview bar, a record of its own, and a log of the window
// operations a collaborator calls; hiding the cursor lines hides them, as the window
// does. WindowLikeView (below) also answers as the window does where a test's results
// depend on it.

#include "document/MonkRecord.h"
#include "document/SettingsGlobals.h"
#include "editor_window/DocumentView.h"
#include "editor_window/PicturePane.h"
#include "editor_window/SelectionState.h"
#include "editor_window/WaveEditorControls.h"
#include "editor_window/WaveViewGeometry.h"
#include "platform/ControlName.h"
#include "shell/ObjColors.h"
#include "shell/PictureButton.h"
#include "storage/FileMemoClass.h"

#include "../support/DocumentLoad.h"
#include "../support/TempStore.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

// The display globals a document view's tests start from, as the window's tests do:
// the default colours, no bookmark band and no frequency strip. Put back on leaving.
class DisplayGlobals {
public:
    DisplayGlobals()
        : colors_(ObjColors), bm_(BmVisible), frq_(FrqScaleVisible)
    {
        for (int32_t n = 1; n <= ObjColorSlots; ++n)
            ObjColors[size_t(n)] = DefaultObjColor(n);
        BmVisible = false;
        FrqScaleVisible = false;
    }
    ~DisplayGlobals()
    {
        ObjColors = colors_;
        BmVisible = bm_;
        FrqScaleVisible = frq_;
    }
    DisplayGlobals(const DisplayGlobals&) = delete;
    DisplayGlobals& operator=(const DisplayGlobals&) = delete;

private:
    std::array<int32_t, ObjColorSlots + 1> colors_;
    bool bm_, frq_;
};

class FakeDocumentView : public DocumentView {
public:
    // Channel pictures w x h, one above the other. The record shows the document from
    // sample 1 at one pixel per sample (sample s at x = s - 1), value 0 at the middle
    // height and 100 units per pixel upwards.
    explicit FakeDocumentView(int w = 401, int h = 200)
    {
        window.resize(w, 2 * h + 17);
        for (int i : {1, 2}) {
            auto* pic = new PicturePane(ControlName("Wave_Pic", i), &window);
            pic->setGeometry(0, (i - 1) * h, w, h);
            ui.wavePic[size_t(i)] = pic;
            ui.waveBakPic[size_t(i)] = new PicturePane(ControlName("WaveBak_Pic", i), &window);
            ui.waveBakPic[size_t(i)]->resize(w, h);
            ui.waveBakPic[size_t(i)]->hide();
            ui.selFlagSqrPic[size_t(i)] = Box("SelFlagSqrPic", i, pic, 10, 10);
            ui.flagToolBarPic[size_t(i)] = Box("FlagToolBarPic", i, ui.selFlagSqrPic[size_t(i)], 126, 22);
            ui.flagToolBarPic[size_t(i)]->hide();
            for (int b = 0; b < 5; ++b) {
                auto* btn = new PictureButton(QStringLiteral("FlagToolBtnPic"), (i - 1) * 10 + b,
                                              ui.flagToolBarPic[size_t(i)], QSize(24, 20));
                btn->move(1 + 25 * b, 1);
                ui.flagToolBtnPic.push_back(btn);
            }
            ui.bookMrkSqrPic[size_t(i)] = Box("BookMrkSqrPic", i, pic, 10, 10);
            ui.bookMrkSqrPic[size_t(i)]->hide();
            ui.bmToolBarPic[size_t(i)] = Box("BmToolBarPic", i, ui.bookMrkSqrPic[size_t(i)], 201, 22);
            ui.bmToolBarPic[size_t(i)]->hide();
            for (int b = 0; b < 8; ++b) {
                auto* btn = new PictureButton(QStringLiteral("BmToolBtnPic"), (i - 1) * 10 + b,
                                              ui.bmToolBarPic[size_t(i)], QSize(24, 20));
                btn->move(1 + 25 * b, 1);
                ui.bmToolBtnPic.push_back(btn);
            }
            ui.dragSelStartPic[size_t(i)] = Box("DragSelStartPic", i, pic, 3, 65);
            ui.dragSelEndPic[size_t(i)] = Box("DragSelEndPic", i, pic, 3, 65);
            ui.mouseLine[size_t(i)] = Box("MouseLine", i, pic, 1, h);
            ui.playPosShp[size_t(i)] = Box("PlayPosShp", i, pic, 1, h);
        }
        // The overview bar below the pictures, its arrows at either end.
        ui.hScrollPic = new PicturePane(QStringLiteral("HScrollPic"), &window);
        ui.hScrollPic->setGeometry(0, 2 * h, w + 4, 17);
        for (int i : {0, 1}) {
            auto* arrow = new QLabel(ui.hScrollPic);
            arrow->setObjectName(ControlName("ArrowImg", i));
            arrow->setGeometry(i == 0 ? w + 4 - 22 : 0, 5, 22, 6);
            ui.arrowImg[size_t(i)] = arrow;
        }
        ui.mouseMoveWaitTimer = new QTimer(&window);
        ui.mouseMoveWaitTimer->setObjectName(QStringLiteral("MouseMoveWaitTimer"));
        ui.mouseMoveWaitTimer->setInterval(70);
        ui.mouseMoveWaitTimer->setSingleShot(true);
        ui.drawBtnEnblTimer = new QTimer(&window);

        record.ViewFrom = 1;
        record.XScale = 1;
        record.YScale = 0.01;
        record.CenterY = h / 2.0;
        record.WaveHeight = h;
    }

    // A document of these samples (and right ones for stereo) at the given rate; no
    // samples leave it empty.
    FileMemoClass& Load(const Samples& left, const Samples& right = {}, int32_t rate = 1000)
    {
        record.FileMemo = std::make_shared<FileMemoClass>(store.store);
        FileMemoClass& doc = *record.FileMemo;
        doc.WavFmtChannel = right.empty() ? 1 : 2;
        doc.WavFmtBits = 16;
        doc.WavFmtFreq = rate;
        if (!left.empty())
            LoadSamples(doc, left, right);
        record.ViewLen = doc.WavWaveINos;
        return doc;
    }

    QWidget& Widget() override { return window; }
    int32_t MonkNo() const override { return slot; }
    MonkRecord& Rec() const override { return record; }

    void Refresh_Wave_View() override { calls.emplace_back("redraw"); }
    void RefreshDisplayStatus(bool IsDragging) override { calls.emplace_back(IsDragging ? "status drag" : "status"); }
    void RefreshPlayScale() override { calls.emplace_back("ruler"); }
    void RefreshScrollScale() override { calls.emplace_back("overview"); }
    void ResetMousePtrIcon() override { calls.emplace_back("pointers"); }
    void MouseLinesHide() override
    {
        calls.emplace_back("lines hidden");
        for (int i : {1, 2})
            ui.mouseLine[size_t(i)]->hide();
    }
    void BackupWaveView() override { calls.emplace_back("backup"); }
    void SelectPrevNoteValues() override { calls.emplace_back("note selection"); }
    void ViewPrevNoteValues() override { calls.emplace_back("note view"); }
    void ClearSelection() override { calls.emplace_back("clear selection"); }
    void SelectAllSub() override { calls.emplace_back("select all"); }
    void FlagToolBarClose() override { calls.emplace_back("flag toolbar closed"); }
    void BookmarkHover(int16_t, float, float) override { calls.emplace_back("bookmark hover"); }
    void ShowFreqVolAtPos(int32_t Pos, int16_t Index) override
    {
        calls.emplace_back("meter " + std::to_string(Pos) + " " + std::to_string(Index));
    }
    void DrawBtnEnblTimer_Timer() override { calls.emplace_back("draw menu"); }
    void MainMenuSetForSelSingleOrBothChan() override { calls.emplace_back("channel buttons"); }
    void EnterSelectRange(int32_t DoWhat) override { calls.emplace_back("enter selection " + std::to_string(DoWhat)); }
    void EnterViewRange(int32_t DoWhat) override { calls.emplace_back("enter view " + std::to_string(DoWhat)); }

    // How often the named operation was called.
    int Count(const std::string& name) const { return int(std::count(calls.begin(), calls.end(), name)); }

    TempStore store{64};
    QWidget window;
    WaveEditorControls ui;
    mutable MonkRecord record;
    int32_t slot = 0;
    std::vector<std::string> calls;

private:
    static QWidget* Box(const char* name, int i, QWidget* parent, int w, int h)
    {
        auto* box = new QWidget(parent);
        box->setObjectName(ControlName(name, i));
        box->resize(w, h);
        return box;
    }
};

// The window's own answers to a collaborator, for the tests whose results depend on
// them: the history notes, Clear and Select All reach a real SelectionState, and the
// redraw brings the view into the document (setting ViewWholeFile again when the view
// is the whole document and noting a view it moved) and writes the geometry of the
// channel pictures into the record, through the functions the window's redraw uses.
// All are still logged.
class WindowLikeView : public FakeDocumentView {
public:
    using FakeDocumentView::FakeDocumentView;

    void SelectPrevNoteValues() override
    {
        FakeDocumentView::SelectPrevNoteValues();
        state.SelectPrevNoteValues();
    }
    void ViewPrevNoteValues() override
    {
        FakeDocumentView::ViewPrevNoteValues();
        state.ViewPrevNoteValues();
    }
    void Refresh_Wave_View() override
    {
        FakeDocumentView::Refresh_Wave_View();
        MonkRecord& r = Rec();
        const FileMemoClass* doc = r.FileMemo.get();
        if (!doc || doc->WavWaveINos < 1)
            return;
        if (WaveViewClamp(r.ViewFrom, r.ViewLen, r.ViewWholeFile, doc->WavWaveINos))
            ViewPrevNoteValues();
        const WaveGeometry g = WaveGeometryFor(ui.wavePic[1]->width(), ui.wavePic[1]->height(), r.ViewLen,
                                               doc->WavFmtBits, BmVisible, FrqScaleVisible);
        r.WavePicWidth = g.WavePicWidth;
        r.XScale = g.XScale;
        r.YScale = g.YScale;
        r.CenterY = g.CenterY;
        r.WaveHeight = g.WaveHeight;
        r.BmBaseY = g.BmBaseY;
        r.BmHeight = g.BmHeight;
    }
    void ClearSelection() override
    {
        FakeDocumentView::ClearSelection();
        state.ClearSelection();
    }
    void SelectAllSub() override
    {
        FakeDocumentView::SelectAllSub();
        state.SelectAllSub();
    }

    SelectionState state{*this};
};
