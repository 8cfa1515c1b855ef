/*
 * Builds the document window's controls, gives them their starting state and lays them out when
 * the window is resized. The constructor runs BuildControls and then Form_Load, which sets loaded_
 * and makes the first Form_Resize; later resize events go through the same method, which ends in
 * the full redraw. Activation arrives from the surrounding MDI subwindow or, for a free-standing
 * window, from its own event, and makes this document the program's active one. The collaborators
 * share the controls through ui_, so a pointer there must be set before one of them uses it.
 */
#include "editor_window/WaveEditor_Frm.h"

#include "document/Monks.h"
#include "editor_window/BookmarkArcs.h"
#include "editor_window/EditorWindowHost.h"
#include "editor_window/FrequencyDisplays.h"
#include "editor_window/KeyboardCommands.h"
#include "editor_window/LabelFont.h"
#include "editor_window/MenuToolbarState.h"
#include "editor_window/MouseDrawing.h"
#include "editor_window/MouseModes.h"
#include "editor_window/OverviewBar.h"
#include "editor_window/PicturePane.h"
#include "editor_window/SelectionOverlay.h"
#include "editor_window/SelectionState.h"
#include "editor_window/StatusPanel.h"
#include "editor_window/TimeRuler.h"
#include "editor_window/TypedRanges.h"
#include "platform/ControlName.h"
#include "platform/Shell.h"
#include "platform/Twips.h"
#include "shell/MotherFrm.h"
#include "shell/ObjColors.h"
#include "shell/PictureButton.h"
#include "storage/Numbers.h"
#include "storage/STD1.h"
#include "storage/SourceFileWatch.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMdiSubWindow>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

namespace {

// Design sizes in twips.
constexpr double ScalePicHeightTw = 240;
constexpr double HScrollPicHeightTw = 255;
constexpr double MouseToolbarLeftTw = 60;
constexpr double ArrowImgWidthTw = 330;
constexpr double ArrowImgHeightTw = 90;
constexpr double DisplayFrameRightGapTw = 45;

// The channel views never get narrower than this; a narrower window clips them.
constexpr int32_t MinWavePicWidth = 250;
// Client size before the first layout by the MDI area.
constexpr int DesignWidth = 640;
constexpr int DesignHeight = 360;

// The toolbar widths in BuildPictureChildren follow from these counts: 1 + 25 * 5 = 126 and 1 + 25
// * 8 = 201. Change them together.
constexpr int FlagButtons = 5;
constexpr int BmButtons = 8;

// The parent owns the box. Without autoFillBackground a plain child widget would not paint the
// palette's Window colour and its parent would show through.
QWidget* MakeBox(const QString& name, QWidget* parent, const QColor& back)
{
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, back);
    w->setPalette(pal);
    return w;
}

void Paint(QWidget* w, const QColor& back, const QColor& text)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, back);
    pal.setColor(QPalette::WindowText, text);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

} // namespace

// The collaborators get references to the window and to ui_ while the control pointers are still
// null, so their constructors can't use a control. MouseModes also takes *mouseDrawing_, which
// must therefore stay declared before it in the class. Virtual calls made from here, such as the
// first redraw, run this class's versions and not those of a derived class.
WaveEditor_Frm::WaveEditor_Frm(QWidget* parent)
    : QWidget(parent),
      selectionState_(std::make_unique<SelectionState>(*this)),
      mouseDrawing_(std::make_unique<MouseDrawing>(*this, ui_)),
      mouseModes_(std::make_unique<MouseModes>(*this, ui_, *mouseDrawing_)),
      selectionOverlay_(std::make_unique<SelectionOverlay>(*this, ui_)),
      bookmarkArcs_(std::make_unique<BookmarkArcs>(*this, ui_)),
      timeRuler_(std::make_unique<TimeRuler>(*this, ui_)),
      overviewBar_(std::make_unique<OverviewBar>(*this, ui_)),
      statusPanel_(std::make_unique<StatusPanel>(*this, ui_)),
      typedRanges_(std::make_unique<TypedRanges>(*this)),
      frequencyDisplays_(std::make_unique<FrequencyDisplays>(*this, ui_)),
      menuToolbarState_(std::make_unique<MenuToolbarState>(*this, ui_)),
      keyboardCommands_(std::make_unique<KeyboardCommands>(*this))
{
    setObjectName(QStringLiteral("WaveEditor_Frm"));
    // Qt deletes the window once a close is accepted, so nothing may keep a pointer to it after
    // that; ReleaseSlot clears the one in the record.
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(pal);
    resize(DesignWidth, DesignHeight);
    BuildControls();
    Form_Load();
}

// Defined here because the unique_ptr members need the complete collaborator types, which the
// header only declares.
WaveEditor_Frm::~WaveEditor_Frm() = default;

void WaveEditor_Frm::BuildControls()
{
    for (int i : {1, 2}) {
        PicturePane* pic = new PicturePane(ControlName("Wave_Pic", i), this);
        pic->setCursor(Qt::CrossCursor);
        pic->setAcceptDrops(true);
        // Mouse and drop events of the picture go to this window's eventFilter. Mouse tracking
        // makes moves arrive with no button held, too.
        pic->installEventFilter(this);
        pic->setMouseTracking(true);
        ui_.wavePic[size_t(i)] = pic;
        ui_.waveBakPic[size_t(i)] = new PicturePane(ControlName("WaveBak_Pic", i), this);
        ui_.waveBakPic[size_t(i)]->hide();
    }
    ui_.backGroundProcessPic = new PicturePane(QStringLiteral("BackGroundProcessPic"), this);
    ui_.backGroundProcessPic->hide();
    ui_.backGroundProcessPic->resize(0, 0); // no background made yet

    ui_.scalePic = new PicturePane(QStringLiteral("ScalePic"), this);
    ui_.scalePic->setFont(LabelFont());
    ui_.scalePic->resize(DesignWidth + 4, PixelsY(*this, ScalePicHeightTw));
    ui_.scalePic->installEventFilter(this);
    ui_.scalePic->setMouseTracking(true);

    ui_.hScrollPic = new PicturePane(QStringLiteral("HScrollPic"), this);
    ui_.hScrollPic->resize(DesignWidth + 4, PixelsY(*this, HScrollPicHeightTw));
    for (int i : {0, 1}) {
        auto* arrow = new QLabel(ui_.hScrollPic);
        arrow->setObjectName(ControlName("ArrowImg", i));
        arrow->resize(PixelsX(*this, ArrowImgWidthTw), PixelsY(*this, ArrowImgHeightTw));
        // Centred in height. ArrowImg(1) stays at the left edge, while HScrollPicResized moves
        // ArrowImg(0) to the right one.
        arrow->move(0, (ui_.hScrollPic->height() - arrow->height()) / 2);
        ui_.arrowImg[size_t(i)] = arrow;
    }

    // Must come before any use of bottomFrame, which is null until the panel is built.
    statusPanel_->Build(DesignWidth);
    // Moves over the panel itself and over the window's background clear the hint.
    ui_.bottomFrame->setMouseTracking(true);
    ui_.bottomFrame->installEventFilter(this);
    setMouseTracking(true);
    for (int i : {1, 2})
        BuildPictureChildren(i);

    auto makeTimer = [this](const char* name, int ms) {
        auto* t = new QTimer(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setInterval(ms);
        return t;
    };
    ui_.drawBtnEnblTimer = makeTimer("DrawBtnEnblTimer", 500);
    ui_.freqDispTimer = makeTimer("FreqDispTimer", 100);
    ui_.dispDynEqGrpWaitTimer = makeTimer("DispDynEqGrpWaitTimer", 100);
    ui_.mouseMoveWaitTimer = makeTimer("MouseMoveWaitTimer", 70);
    // Fires once per start, unlike the three timers above, which repeat until stopped.
    ui_.mouseMoveWaitTimer->setSingleShot(true);
    mouseModes_->Build();
    menuToolbarState_->Build();
    frequencyDisplays_->Build();
}

// Run for channel 1 and then 2: the button vectors are filled by push_back, and Form_Load takes
// their first half as channel 1 and the second as channel 2.
void WaveEditor_Frm::BuildPictureChildren(int i)
{
    PicturePane* pic = ui_.wavePic[size_t(i)];
    const QColor white(255, 255, 255);
    const QColor black(0, 0, 0);

    ui_.selFlagSqrPic[size_t(i)] = MakeBox(ControlName("SelFlagSqrPic", i), pic, white);
    ui_.selFlagSqrPic[size_t(i)]->hide();
    // A child of the flag square, not of the picture, so it is clipped to the square and hidden
    // along with it. The bookmark toolbar below is nested in the same way.
    ui_.flagToolBarPic[size_t(i)] = MakeBox(ControlName("FlagToolBarPic", i), ui_.selFlagSqrPic[size_t(i)], black);
    ui_.flagToolBarPic[size_t(i)]->setGeometry(0, 0, 126, 22);
    ui_.bookMrkSqrPic[size_t(i)] = MakeBox(ControlName("BookMrkSqrPic", i), pic, white);
    ui_.bookMrkSqrPic[size_t(i)]->hide();
    ui_.bmToolBarPic[size_t(i)] = MakeBox(ControlName("BmToolBarPic", i), ui_.bookMrkSqrPic[size_t(i)], black);
    ui_.bmToolBarPic[size_t(i)]->setGeometry(0, 0, 201, 22);

    // Channel 2 buttons carry indexes from 10, but the vectors have no gap: flag button 3 of
    // channel 2 has index 13 and sits at position 5 + 3 = 8.
    const int base = i == 1 ? 0 : 10;
    for (int b = 0; b < FlagButtons; ++b) {
        auto* btn = new PictureButton(QStringLiteral("FlagToolBtnPic"), base + b, ui_.flagToolBarPic[size_t(i)],
                                      QSize(24, 20));
        // A step of 25 for buttons 24 wide leaves one pixel of the black bar between them and at
        // both ends; the height of 22 does the same above and below.
        btn->move(1 + 25 * b, 1);
        ui_.flagToolBtnPic.push_back(btn);
    }
    for (int b = 0; b < BmButtons; ++b) {
        auto* btn =
            new PictureButton(QStringLiteral("BmToolBtnPic"), base + b, ui_.bmToolBarPic[size_t(i)], QSize(24, 20));
        btn->move(1 + 25 * b, 1);
        ui_.bmToolBtnPic.push_back(btn);
    }

    for (auto [array, name] :
         {std::pair{&ui_.dragSelStartPic, "DragSelStartPic"}, std::pair{&ui_.dragSelEndPic, "DragSelEndPic"}}) {
        QWidget* post = MakeBox(ControlName(name, i), pic, white);
        post->resize(3, 65);
        post->setCursor(Qt::SizeHorCursor);
        post->hide();
        (*array)[size_t(i)] = post;
    }
    ui_.mouseLine[size_t(i)] = MakeBox(ControlName("MouseLine", i), pic, white);
    ui_.mouseLine[size_t(i)]->resize(1, pic->height());
    ui_.mouseLine[size_t(i)]->hide();
    ui_.playPosShp[size_t(i)] = MakeBox(ControlName("PlayPosShp", i), pic, ObjColorQt(10));
    ui_.playPosShp[size_t(i)]->resize(1, pic->height());
    // Lines only: a press on one would make it the receiver of the whole gesture,
    // which ends unseen when the line hides.
    for (QWidget* line : {ui_.mouseLine[size_t(i)], ui_.playPosShp[size_t(i)]})
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Puts the controls into their starting state. The document slot is normally still 0 here, so the
// mouse mode that SetObjectColors resets is the spare record's.
void WaveEditor_Frm::Form_Load()
{
    ui_.bottomFrame->move(0, ui_.bottomFrame->y());
    ui_.mouseToolbar->move(PixelsX(*this, MouseToolbarLeftTw),
                           (ui_.bottomFrame->height() - ui_.mouseToolbar->height()) / 2);

    // The closed form of both toolbars: the bar is hidden and its square shrunk to 10 x 10.
    for (int i : {1, 2}) {
        ui_.bmToolBarPic[size_t(i)]->hide();
        ui_.bookMrkSqrPic[size_t(i)]->resize(10, 10);
        ui_.flagToolBarPic[size_t(i)]->hide();
        ui_.selFlagSqrPic[size_t(i)]->resize(10, 10);
    }
    selectionOverlay_->FlagToolBarOpen = false;
    selectionOverlay_->Load();
    bookmarkArcs_->Load();
    overviewBar_->Load();

    // Written for the user's information only; nothing reads them back.
    SettingWrite(QStringLiteral("General"), QStringLiteral("TwipsX"), NumText(TwipsPerPixelX(*this)));
    SettingWrite(QStringLiteral("General"), QStringLiteral("TwipsY"), NumText(TwipsPerPixelY(*this)));

    ui_.wavePic[1]->move(0, 0);
    ui_.wavePic[2]->move(0, ui_.wavePic[2]->y());
    for (int i : {1, 2}) {
        ui_.wavePic[size_t(i)]->ForeColor = ObjColorQt(11);
        ui_.mouseLine[size_t(i)]->move(ui_.mouseLine[size_t(i)]->x(), 0);
        // One pixel wide at x -2, the line lies outside the picture and can't be seen, though it
        // is not hidden.
        ui_.playPosShp[size_t(i)]->move(-2, 0);
    }
    // Form_Resize makes the bar 4 pixels wider than the window, so it sticks out by 2 pixels on
    // either side.
    ui_.hScrollPic->move(-2, ui_.hScrollPic->y());

    SetObjectColors();
    HelpFileSet();
    EditorHost().RecentFilesMenuRebuild();
    if (MotherFrm* mother = FindMotherFrm()) {
        for (const std::vector<PictureButton*>* buttons : {&ui_.flagToolBtnPic, &ui_.bmToolBtnPic}) {
            // Each vector holds both channels' bars end to end, so b and b + perBar are the same
            // button of channels 1 and 2.
            const size_t perBar = buttons->size() / 2;
            for (size_t b = 0; b < perBar; ++b)
                for (PictureButton* btn : {(*buttons)[b], (*buttons)[b + perBar]})
                    mother->ButtonPictureUpdate(btn, int16_t(btn->Index()));
        }
    }
    ui_.mouseMoveWaitTimer->start();
    // Set just before the first layout. Until then Form_Resize returns at once, so an early resize
    // event can't start a redraw of a half-loaded window.
    loaded_ = true;
    Form_Resize();
}

// The parent chain comes first, so a window inside a main window finds its own. The search of the
// top-level widgets serves a window made without such a parent. The result may be null, and
// callers must check it.
MotherFrm* WaveEditor_Frm::FindMotherFrm() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* m = qobject_cast<MotherFrm*>(w))
            return m;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<MotherFrm*>(w))
            return m;
    return nullptr;
}

void WaveEditor_Frm::Form_Activate()
{
    // Set first, so that the menu update and the host's notice below run with this document as the
    // active one.
    ActiveMonkNo = ThisMonkNo;
    MainMenuSetAllForThisWindow();
    keyboardCommands_->Activated();
    EditorHost().Activated(ThisMonkNo);
    SourceFileWatch::Default().CheckSoon();
}

// Called on every change of parent. The old connection is dropped first; otherwise activating a
// former subwindow would still activate this document.
void WaveEditor_Frm::WatchSubWindow()
{
    disconnect(subWindowWatch_);
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!sub)
        return;
    subWindowWatch_ = connect(sub, &QMdiSubWindow::windowStateChanged, this,
                              [this](Qt::WindowStates before, Qt::WindowStates now) {
                                  // Reacts only to the step from inactive to active. Maximising a
                                  // subwindow that is already active also changes its state but
                                  // must not run the activation again.
                                  if ((now & Qt::WindowActive) && !(before & Qt::WindowActive))
                                      Form_Activate();
                              });
}

bool WaveEditor_Frm::event(QEvent* e)
{
    // The MDI area wraps the window in a subwindow by giving it a new parent, so this is where the
    // subwindow becomes known.
    if (e->type() == QEvent::ParentChange)
        WatchSubWindow();
    else if (e->type() == QEvent::WindowActivate && isWindow())
        Form_Activate();
    return QWidget::event(e);
}

void WaveEditor_Frm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Form_Resize();
}

void WaveEditor_Frm::Form_Resize()
{
    if (!loaded_ || isMinimized() || window()->isMinimized())
        return;
    // A minimised window has no useful size, and laying out for it would squeeze the controls and
    // redraw for nothing.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()); sub && sub->isMinimized())
        return;
    const int32_t innerW = width();
    const int32_t innerH = height();
    // Only the pictures and the ruler keep the minimum width; the overview bar and the panel below
    // follow the true width.
    const int32_t w = std::max(innerW, MinWavePicWidth);
    for (int i : {1, 2}) {
        ui_.wavePic[size_t(i)]->resize(w, ui_.wavePic[size_t(i)]->height());
        ui_.waveBakPic[size_t(i)]->resize(w, ui_.waveBakPic[size_t(i)]->height());
    }
    ui_.scalePic->resize(w + 4, ui_.scalePic->height());

    const int32_t panelH = ui_.bottomFrame->height();
    const int32_t barH = ui_.hScrollPic->height();
    // The bar reaches 5 pixels into the panel: with innerH 400, panelH 60 and barH 17 it covers
    // 328 to 345, while the panel starts at 340.
    ui_.hScrollPic->setGeometry(ui_.hScrollPic->x(), innerH - panelH + 5 - barH, innerW + 4, barH);
    HScrollPicResized();
    ui_.bottomFrame->setGeometry(ui_.bottomFrame->x(), innerH - panelH, innerW, panelH);

    // The selection and view labels keep to the right edge but never slide over the
    // format labels.
    const double tppX = TwipsPerPixelX(*this);
    // Worked in twips. At 15 twips per pixel, a panel of 640 pixels and a frame of 200 give 9600 -
    // 3000 - 45 = 6555, or pixel 437. If displayFrame2 ends at pixel 450, its 6750 is larger and
    // wins.
    double x =
        RoundHalfEven(ui_.bottomFrame->width() * tppX - ui_.displayFrame->width() * tppX - DisplayFrameRightGapTw);
    const double frame2Right = (ui_.displayFrame2->x() + ui_.displayFrame2->width()) * tppX;
    if (frame2Right > x)
        x = RoundHalfEven(frame2Right);
    ui_.displayFrame->move(PixelsX(*this, x), ui_.displayFrame->y());

    for (int i : {1, 2})
        WavePicResized(i);
    update();
    Refresh_Wave_View();
}

// Fits the overlays to the picture's height and keeps their x. The posts stand on the bottom edge:
// in a picture 200 high, a post of 65 starts at 135.
void WaveEditor_Frm::WavePicResized(int i)
{
    const int32_t h = ui_.wavePic[size_t(i)]->height();
    QWidget* line = ui_.mouseLine[size_t(i)];
    line->setGeometry(line->x(), 0, 1, h);
    QWidget* play = ui_.playPosShp[size_t(i)];
    play->setGeometry(play->x(), 0, play->width(), h);
    for (QWidget* post : {ui_.dragSelStartPic[size_t(i)], ui_.dragSelEndPic[size_t(i)]})
        post->move(post->x(), h - post->height());
}

void WaveEditor_Frm::HScrollPicResized()
{
    ui_.arrowImg[0]->move(ui_.hScrollPic->width() - ui_.arrowImg[0]->width(), ui_.arrowImg[0]->y());
}

void WaveEditor_Frm::SetObjectColors()
{
    for (int i : {1, 2})
        ui_.wavePic[size_t(i)]->SetBackColor(ObjColorQt(4));
    // Taking colours always leaves any mouse mode, drawing included.
    MonkRecord& rec = Rec();
    rec.MouseMode = MouseSelect;
    rec.MouseModeTemp = 0;
    // Follows the two assignments because the pointer shape and line colour are chosen from the
    // mouse mode.
    ResetMousePtrIcon();
    ui_.hScrollPic->SetBackColor(ObjColorQt(15));
    ui_.scalePic->SetBackColor(ObjColorQt(14));
    ui_.scalePic->ForeColor = ObjColorQt(13);
    for (int i : {1, 2})
        Paint(ui_.playPosShp[size_t(i)], ObjColorQt(10), ObjColorQt(10));
    // The view labels share colour 4 with the channel pictures' background, while the selection
    // labels have colour 5 as theirs.
    for (int k = 0; k < 4; ++k) {
        Paint(ui_.selectLbl[size_t(k)], ObjColorQt(5), ObjColorQt(1));
        Paint(ui_.viewLbl[size_t(k)], ObjColorQt(4), ObjColorQt(1));
    }
    for (const std::array<QLabel*, 2>* pair :
         {&ui_.displayFmtSmpLbl, &ui_.displayFmtBitsLbl, &ui_.displayDurTimLbl, &ui_.displayDurSmpLbl})
        for (QLabel* l : *pair)
            Paint(l, ObjColorQt(12), ObjColorQt(11));
}

void WaveEditor_Frm::MouseLinesHide()
{
    for (int i : {1, 2})
        ui_.mouseLine[size_t(i)]->hide();
}
