#pragma once
// The document window: one per open document slot, a child of the main window's
// multiple-document area. It owns no document data: it reads and writes the record
// Monks[ThisMonkNo] and reads the samples of that record's store. It draws the
// document's view as a waveform with the time ruler, the overview bar and the status
// panel below, and hands files dropped on it, saving on close and its activation to
// the program through its EditorWindowHost.
//
// Controls carry their names as objectName ("Wave_Pic(1)", "SelectLbl(0)"); index 1
// of a per-channel control is the left or only channel, 2 the right.

#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

class MotherFrm;
class PictureButton;
class PicturePane;
class QFrame;
class QLabel;
class QTimer;
class QToolBar;
struct MonkRecord;

class WaveEditor_Frm : public QWidget {
    Q_OBJECT
public:
    explicit WaveEditor_Frm(QWidget* parent = nullptr);
    ~WaveEditor_Frm() override;

    // The document slot, an index into Monks. 0 until the creator binds the window;
    // until then whatever the window records lands in the spare record Monks[0].
    int32_t ThisMonkNo = 0;

    // The virtual operations draw or fit what the redraw and the activation call on:
    // menus, overlays, ruler, overview bar and status panel. They do nothing until
    // those arrive; being virtual lets a test watch the order of a redraw.

    // Fits the main window's menus and toolbars to this window's document.
    virtual void MainMenuSetAllForThisWindow();
    // The overview bar below the channels.
    virtual void RefreshScrollScale();
    // Whole redraw of the time ruler.
    virtual void RefreshPlayScale();
    // The status panel's values; IsDragging while a selection is dragged.
    virtual void RefreshDisplayStatus(bool IsDragging);
    // The one full redraw: lays the pictures out for one or two channels, brings the
    // view into the document, writes the geometry into the record, draws background,
    // waveform in the draw style WaveFormDrawStyle and centre line, and backs the
    // channel pictures up into WaveBak_Pic. Call it once after changing the record.
    void Refresh_Wave_View();
    // Pointer shapes and cursor-line colour for the effective mouse mode.
    virtual void ResetMousePtrIcon();
    // Notes the current view in the view history.
    virtual void ViewPrevNoteValues();
    // Takes the display colours; leaves every mouse mode. Does not redraw: callers
    // follow it with Refresh_Wave_View.
    void SetObjectColors();
    // Hides MouseLine(1) and MouseLine(2).
    void MouseLinesHide();

    // Controls other parts of the program reach directly (index 1 or 2).
    PicturePane* Wave_Pic(int i) const { return wavePic_[size_t(i)]; }
    PicturePane* WaveBak_Pic(int i) const { return waveBakPic_[size_t(i)]; }
    QWidget* MouseLine(int i) const { return mouseLine_[size_t(i)]; }
    QWidget* PlayPosShp(int i) const { return playPosShp_[size_t(i)]; }
    QTimer* DrawBtnEnblTimer() const { return drawBtnEnblTimer_; }

protected:
    // The selection overlay in the wave band (Area 1) or the bookmark band (Area 2).
    virtual void DrawSelectionArea(int32_t Area);
    // The selection posts and the selection flag squares.
    virtual void PlaceSelectionPosts();
    // The bookmark marks in the bookmark band.
    virtual void DrawBookmarks();

    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    // WaveEditor_Frm.cpp
    void BuildControls();
    void BuildPictureChildren(int i);
    void BuildStatusPanel();
    void Form_Load();
    void Form_Activate();
    void Form_Resize();
    void WavePicResized(int i);
    void HScrollPicResized();
    double TwipsPerPixelX() const;
    double TwipsPerPixelY() const;
    int32_t PixelsX(double twips) const;
    int32_t PixelsY(double twips) const;
    MotherFrm* FindMotherFrm() const;
    void WatchSubWindow();

    // WaveEditor_FrmClose.cpp
    bool QueryClose();
    void ReleaseSlot();
    void FilesDropped(QDropEvent* e);

    // WaveEditor_FrmRedraw.cpp
    MonkRecord& Rec() const;
    void PlaceChannelPictures(int32_t channels);
    void DrawBackGroundGradient();
    void BackupWaveView();

    std::array<PicturePane*, 3> wavePic_{};
    std::array<PicturePane*, 3> waveBakPic_{};
    PicturePane* backGroundProcessPic_ = nullptr;
    PicturePane* scalePic_ = nullptr;
    PicturePane* hScrollPic_ = nullptr;
    std::array<QLabel*, 2> arrowImg_{};
    QFrame* bottomFrame_ = nullptr;
    QToolBar* mouseToolbar_ = nullptr;
    QFrame* displayFrame2_ = nullptr;
    QFrame* displayFrame_ = nullptr;
    std::array<QLabel*, 2> displayFmtSmpLbl_{};
    std::array<QLabel*, 2> displayFmtBitsLbl_{};
    std::array<QLabel*, 2> displayDurTimLbl_{};
    std::array<QLabel*, 2> displayDurSmpLbl_{};
    std::array<QLabel*, 4> selectLbl_{};
    std::array<QLabel*, 4> viewLbl_{};

    std::array<QWidget*, 3> selFlagSqrPic_{};
    std::array<QWidget*, 3> flagToolBarPic_{};
    std::array<QWidget*, 3> dragSelStartPic_{};
    std::array<QWidget*, 3> dragSelEndPic_{};
    std::array<QWidget*, 3> bookMrkSqrPic_{};
    std::array<QWidget*, 3> bmToolBarPic_{};
    std::array<QWidget*, 3> mouseLine_{};
    std::array<QWidget*, 3> playPosShp_{};
    std::vector<PictureButton*> flagToolBtnPic_; // indexes 0..4, 10..14 in that order
    std::vector<PictureButton*> bmToolBtnPic_;   // indexes 0..7, 10..17

    QTimer* drawBtnEnblTimer_ = nullptr;
    QTimer* freqDispTimer_ = nullptr;
    QTimer* dispDynEqGrpWaitTimer_ = nullptr;
    QTimer* mouseMoveWaitTimer_ = nullptr;

    bool FlagToolBarOpen = false;
    // The frequency strip's progress: which column offsets are computed, and the
    // upper column bound of its level cache (0: make the cache anew).
    std::vector<bool> FreqStripDone;
    int32_t FreqStripCols = 0;
    QMetaObject::Connection subWindowWatch_;
    bool loaded_ = false;
};
