#pragma once
// The document window: one per open document slot, a child of the main window's
// multiple-document area. It owns no document data: it reads and writes the record
// Monks[ThisMonkNo] and reads the samples of that record's store. It draws the
// document's view as a waveform with the time ruler, the overview bar and the status
// panel below, and hands files dropped on it, saving on close and its activation to
// the program through its EditorWindowHost.
//
// The window keeps its controls, its layout, the full redraw and its lifecycle; each
// other concern is a collaborator it owns (see CMakeLists.txt), reached through the
// window's operations, which keep their names and forward to it. The collaborators
// see the window only as the DocumentView it implements.
//
// Controls carry their names as objectName ("Wave_Pic(1)", "SelectLbl(0)"); index 1
// of a per-channel control is the left or only channel, 2 the right.

#include "editor_window/DocumentView.h"
#include "editor_window/WaveEditorControls.h"

#include <QWidget>

#include <cstdint>
#include <memory>

class BookmarkArcs;
class FrequencyDisplays;
class KeyboardCommands;
class MenuToolbarState;
class MotherFrm;
class MouseDrawing;
class MouseModes;
class OverviewBar;
class PicturePane;
class SelectionOverlay;
class SelectionState;
class StatusPanel;
class TimeRuler;
class TypedRanges;
struct MonkRecord;

class WaveEditor_Frm : public QWidget, public DocumentView {
    Q_OBJECT
public:
    explicit WaveEditor_Frm(QWidget* parent = nullptr);
    ~WaveEditor_Frm() override;

    // The document slot, an index into Monks. 0 until the creator binds the window;
    // until then whatever the window records lands in the spare record Monks[0].
    int32_t ThisMonkNo = 0;
    // The record of ThisMonkNo; Monks[0] while the slot is unknown.
    MonkRecord& Rec() const override;
    QWidget& Widget() override { return *this; }
    int32_t MonkNo() const override { return ThisMonkNo; }

    // The operations draw or fit what the redraw, the activation and the collaborators
    // call on: menus, overlays, ruler, overview bar and status panel. Each forwards to
    // the collaborator that owns it; being virtual lets a test watch the order of a redraw.

    // Fits the main window's menus and toolbars to this window's document.
    virtual void MainMenuSetAllForThisWindow();
    // The overview bar below the channels.
    void RefreshScrollScale() override;
    // Whole redraw of the time ruler.
    void RefreshPlayScale() override;
    // The status panel's values; IsDragging while a selection is dragged.
    void RefreshDisplayStatus(bool IsDragging) override;
    // The one full redraw: lays the pictures out for one or two channels, brings the
    // view into the document, writes the geometry into the record, draws background,
    // waveform in the draw style WaveFormDrawStyle and centre line, and backs the
    // channel pictures up into WaveBak_Pic. Call it once after changing the record.
    void Refresh_Wave_View() override;
    // Pointer shapes and cursor-line colour for the effective mouse mode.
    void ResetMousePtrIcon() override;
    // Notes the current view in the view history.
    void ViewPrevNoteValues() override;
    // Notes the current selection in the selection history.
    void SelectPrevNoteValues() override;
    // Steps the selection or view history back and restores that entry.
    void SelectPrevious();
    void ViewPrevious();
    // No selection; ends drawing and every pending gesture.
    void ClearSelection() override;
    // Selects the whole document.
    void SelectAllSub() override;
    // The channel buttons for a one-channel selection (SelBothChan false).
    void MainMenuSetForSelSingleOrBothChan() override;
    // The parts of MainMenuSetAllForThisWindow: the Format menu (and the channel
    // items of the Transform menu), the Draw menu and buttons, the replay buttons.
    void MainMenuSetForFormat();
    void MainMenuSetForDraw();
    void MainMenuSetForPlay();
    // The DrawBtnEnblTimer tick: once drawing has ended, restores the Draw menu and
    // stops the timer. Esc runs it at once.
    void DrawBtnEnblTimer_Timer() override;
    // The channel toolbar: a click by button key, a pointer move at X in the bar's pixels.
    void MouseToolbar_ButtonClick(const QString& key);
    void MouseToolbar_MouseMove(float X);
    // The format labels of the status panel and the main window's format display.
    void ShowFormatOnStatusBar();
    // A value of the selection or the view typed by the user: DoWhat 0 Total,
    // 1 From, 2 To.
    void EnterSelectRange(int32_t DoWhat) override;
    void EnterViewRange(int32_t DoWhat) override;
    // The bookmark under the pointer in channel picture Index, at X, Y pixels.
    void BookmarkHover(int16_t Index, float X, float Y) override;
    // The level meter for sample Pos of channel picture Index.
    void ShowFreqVolAtPos(int32_t Pos, int16_t Index) override;
    // Closes the selection flag toolbar when it is open (a pointer move over a
    // channel picture): both flag squares back in place and 10 x 10.
    void FlagToolBarClose() override;

    // The channel pictures' mouse handlers (Qt's events reach them through the
    // window's event filter): Index 1 or 2, Button 1 left, 2 right, 4 middle, X and Y
    // in the picture's pixels. The double click is the second press of one.
    void Wave_Pic_MouseDown(int16_t Index, int16_t Button, int16_t Shift, float X, float Y);
    void Wave_Pic_MouseMove(int16_t Index, int16_t Button, int16_t Shift, float X, float Y);
    void Wave_Pic_MouseUp(int16_t Index, int16_t Button, int16_t Shift, float X, float Y);
    void Wave_Pic_DblClick(int16_t Index);

    // Takes the display colours; leaves every mouse mode. Does not redraw: callers
    // follow it with Refresh_Wave_View.
    void SetObjectColors();
    // Hides MouseLine(1) and MouseLine(2).
    void MouseLinesHide() override;

    // Controls other parts of the program reach directly (index 1 or 2).
    PicturePane* Wave_Pic(int i) const { return ui_.wavePic[size_t(i)]; }
    PicturePane* WaveBak_Pic(int i) const { return ui_.waveBakPic[size_t(i)]; }
    QWidget* MouseLine(int i) const { return ui_.mouseLine[size_t(i)]; }
    QWidget* PlayPosShp(int i) const { return ui_.playPosShp[size_t(i)]; }
    QTimer* DrawBtnEnblTimer() const { return ui_.drawBtnEnblTimer; }
    // The bookmark arcs, their hit map and the bookmark toolbar.
    BookmarkArcs& BookmarkArcsPart() const;
    // The level meter and the frequency strip, whose timer ticks tests and benchmarks run.
    FrequencyDisplays& FreqDisplays() const { return *frequencyDisplays_; }

protected:
    // The selection overlay in the wave band (Area 1) or the bookmark band (Area 2).
    virtual void DrawSelectionArea(int32_t Area);
    // The selection posts and the selection flag squares.
    virtual void PlaceSelectionPosts();
    // The bookmark marks in the bookmark band.
    virtual void DrawBookmarks();

    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    // WaveEditor_Frm.cpp
    void BuildControls();
    void BuildPictureChildren(int i);
    void Form_Load();
    void Form_Activate();
    void Form_Resize();
    void WavePicResized(int i);
    void HScrollPicResized();
    MotherFrm* FindMotherFrm() const;
    void WatchSubWindow();

    // WaveEditor_FrmClose.cpp
    bool QueryClose();
    void ReleaseSlot();
    void FilesDropped(QDropEvent* e);

    // WaveEditor_FrmRedraw.cpp
    void PlaceChannelPictures(int32_t channels);
    void DrawBackGroundGradient();
    // The frequency strip backs the pictures up once it is painted.
    void BackupWaveView() override;

    WaveEditorControls ui_;
    // Made before the controls (the status panel builds its own); they keep references
    // to the window and to ui_.
    std::unique_ptr<SelectionState> selectionState_;
    std::unique_ptr<MouseDrawing> mouseDrawing_;
    std::unique_ptr<MouseModes> mouseModes_;
    std::unique_ptr<SelectionOverlay> selectionOverlay_;
    std::unique_ptr<BookmarkArcs> bookmarkArcs_;
    std::unique_ptr<TimeRuler> timeRuler_;
    std::unique_ptr<OverviewBar> overviewBar_;
    std::unique_ptr<StatusPanel> statusPanel_;
    std::unique_ptr<TypedRanges> typedRanges_;
    std::unique_ptr<FrequencyDisplays> frequencyDisplays_;
    std::unique_ptr<MenuToolbarState> menuToolbarState_;
    std::unique_ptr<KeyboardCommands> keyboardCommands_;

    QMetaObject::Connection subWindowWatch_;
    bool loaded_ = false;
};
