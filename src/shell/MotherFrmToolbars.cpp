// The two strips of picture-button groups, the status strip and the play and
// position displays: building, layout, status hints and the buttons' commands.

#include "shell/MotherFrm.h"

#include "document/SettingsGlobals.h"
#include "platform/ControlName.h"
#include "platform/Twips.h"
#include "shell/ButtonArt.h"
#include "shell/ButtonPictureEngine.h"
#include "shell/MainWindowHost.h"
#include "shell/PictureButton.h"
#include "shell/ToolbarTables.h"
#include "storage/Numbers.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QColor StripGrey(128, 128, 128);     // &H808080
// The hex note is in blue-green-red order: 0x78 is the blue part 120, and each 0x5A is a 90 for
// green and red.
const QColor StatusStripColor(90, 90, 120); // &H785A5A
const QColor FrameColor(72, 72, 76);

constexpr int Gap = 2;        // between framing pictures
constexpr int ButtonStep = 33; // a button and the 1-pixel gap after it
constexpr int FrameHeight = 26;

// A plain child widget shows its parent's background unless auto-fill is on, so the colour needs
// both the palette entry and the flag. The object name matters too: BuildGroups and
// MotherFrmSetObjectColors look panels up by it.
QWidget* MakePanel(const QString& name, QWidget* parent, const QColor& color)
{
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, color);
    w->setPalette(pal);
    return w;
}

// Plain text is forced because a QLabel otherwise guesses the format and could read a text with
// angle brackets as markup.
QLabel* MakeLabel(const QString& name, QWidget* parent, const QString& text = QString())
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Reads the current position and width of the widget before it, so that one must already be moved
// and sized.
void PlaceAfter(QWidget* w, const QWidget* before, int top)
{
    w->move(before->x() + before->width() + Gap, top);
}

} // namespace

// The order of steps matters. mdiArea_ has to exist before the first SetAreaHint, because
// eventFilter calls mdiArea_->viewport() for whatever event comes in. The strips and the two
// pop-up bars have to exist before BuildGroups, which puts buttons into them. Positions of the
// groups are left to LayoutStrips.
void MotherFrm::BuildStrips()
{
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    TopFramePic_ = MakePanel(QStringLiteral("TopFramePic"), central, StripGrey);
    TopFramePic_->setFixedHeight(54);
    mdiArea_ = new QMdiArea(central);
    mdiArea_->setObjectName(QStringLiteral("MdiArea"));
    BottomFramePic_ = MakePanel(QStringLiteral("BottomFramePic"), central, StripGrey);
    BottomFramePic_->setFixedHeight(54);
    StatusFramePic_ = MakePanel(QStringLiteral("StatusFramePic"), central, StatusStripColor);
    // At 96 pixels per inch a pixel is 15 twips, so 255 twips make 17 pixels. The lower bound of 1
    // keeps the strip from vanishing.
    StatusFramePic_->setFixedHeight(std::max(1, PixelsY(*this, 255)));
    column->addWidget(TopFramePic_);
    // Only this row has a stretch factor, so the document area takes up the change in height when
    // the window is resized.
    column->addWidget(mdiArea_, 1);
    column->addWidget(BottomFramePic_);
    column->addWidget(StatusFramePic_);
    setCentralWidget(central);

    StatusGuidsLbl_ = MakeLabel(QStringLiteral("StatusGuidsLbl"), StatusFramePic_, QStringLiteral("See tips here"));
    auto* statusRow = new QHBoxLayout(StatusFramePic_);
    statusRow->setContentsMargins(4, 0, 4, 0);
    statusRow->addWidget(StatusGuidsLbl_);
    QPalette white = StatusGuidsLbl_->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    StatusGuidsLbl_->setPalette(white);

    HelpDummeyPic_ = MakePanel(QStringLiteral("HelpDummeyPic"), TopFramePic_, StripGrey);
    HelpDummeyPic_->setGeometry(0, 0, 1, 1);
    HelpDummeyPic_->setFocusPolicy(Qt::StrongFocus);

    // The mouse position display: a caption and a value label per row.
    DisplayFrame1Pic_ = MakePanel(QStringLiteral("DisplayFrame1Pic"), TopFramePic_, Qt::black);
    DisplayFrame1Pic_->resize(200, 26);
    QFont small(QStringLiteral("DejaVu Sans Condensed"));
    small.setPixelSize(9);
    const char* captions[4] = {"Time:", "Sample ht.:", "Sample no.", "Mouse at.:"};
    const char* tips[4] = {"h:m:s", "Sample height value", "Sample no.", "Mouse height value"};
    // The controls are numbered from 1 and the text arrays from 0, hence the i - 1 below.
    for (int i = 1; i <= 4; ++i) {
        DisplayPos2Lbl_[i] =
            MakeLabel(ControlName("DisplayPos2Lbl", i), DisplayFrame1Pic_, QLatin1String(captions[i - 1]));
        DisplayPosLbl_[i] = MakeLabel(ControlName("DisplayPosLbl", i), DisplayFrame1Pic_);
        DisplayPosLbl_[i]->setToolTip(QLatin1String(tips[i - 1]));
        for (QLabel* l : {DisplayPos2Lbl_[i], DisplayPosLbl_[i]}) {
            l->setFont(small);
            // Without auto-fill the background colour that MotherFrmSetObjectColors puts in the
            // palette later would not be painted.
            l->setAutoFillBackground(true);
        }
        // Two rows of two: time and sample height, then sample number and mouse height.
        const int left = 1 + ((i - 1) / 2) * 100;
        // Labels 1 and 2 stand in the left column at tops 1 and 13, and 3 and 4 in the column that
        // starts at 101. Caption and value take 47 + 52 = 99 pixels, which leaves one free pixel
        // between the columns.
        const int top = 1 + ((i - 1) % 2) * 12;
        DisplayPos2Lbl_[i]->setGeometry(left, top, 47, 12);
        DisplayPosLbl_[i]->setGeometry(left + 47, top, 52, 12);
        SetAreaHint(DisplayPosLbl_[i], ToolbarTables::DisplayPosHint(i));
    }

    // Hidden strips holding copies of the document windows' pop-up toolbar buttons.
    QWidget* flagBar = MakePanel(QStringLiteral("FlagToolBarPic"), TopFramePic_, Qt::black);
    // The width is 1 + 5 * 25, and the 201 of the other bar is 1 + 8 * 25: whole steps of the 25
    // pixels at which BuildGroups sets the buttons.
    flagBar->setGeometry(0, 0, 126, 22);
    // Hiding the bar hides the buttons inside it as well, so BuildGroups does not hide those one
    // by one.
    flagBar->hide();
    QWidget* bmBar = MakePanel(QStringLiteral("BmToolBarPic"), TopFramePic_, Qt::black);
    bmBar->setGeometry(0, 0, 201, 22);
    bmBar->hide();

    PlayPosLbl_ = MakeLabel(QStringLiteral("PlayPosLbl"), BottomFramePic_);
    QFont big(QStringLiteral("Liberation Sans Narrow"));
    big.setPointSizeF(26.25);
    PlayPosLbl_->setFont(big);
    PlayPosLbl_->setAutoFillBackground(true);
    PlayPosLbl_->resize(170, 38);
    PlayStatusLbl_ = MakeLabel(QStringLiteral("PlayStatusLbl"), BottomFramePic_, QStringLiteral("Play Status"));
    PlayStatusLbl_->setAutoFillBackground(true);
    PlayStatusLbl_->resize(170, 15);
    DispFrqVolPic_ = MakeLabel(QStringLiteral("DispFrqVolPic"), BottomFramePic_);
    DispFrqVolPic_->setAutoFillBackground(true);
    DispFrqVolPic_->resize(120, 52);

    PlayPosTimer_ = new QTimer(this);
    PlayPosTimer_->setObjectName(QStringLiteral("PlayPosTimer"));
    // 40 ms gives 25 ticks a second. The timer is only prepared here, not started.
    PlayPosTimer_->setInterval(40);

    BuildGroups();

    // An empty hint still counts as an entry, so moving onto a bare area replaces the hint of the
    // control just left. For the document area the viewport is registered, since a scroll area
    // gets its mouse events there. The filters on the strips come after the labels are made,
    // because a resize of a strip leads to code that uses those labels.
    for (QWidget* w : {TopFramePic_, BottomFramePic_, HelpDummeyPic_, DisplayFrame1Pic_, mdiArea_->viewport()})
        SetAreaHint(w, QString());
    for (QWidget* w : {static_cast<QWidget*>(StatusGuidsLbl_), StatusFramePic_})
        SetAreaHint(w, QLatin1String(ToolbarTables::StatusStripHint));
    SetAreaHint(DispFrqVolPic_, QLatin1String(ToolbarTables::FrqVolHint));
    SetAreaHint(PlayPosLbl_, QLatin1String(ToolbarTables::PlayPosHint));
    // This label has no area hint. The filter is needed for its mouse release, which eventFilter
    // answers with a status text.
    PlayStatusLbl_->installEventFilter(this);
    // SetAreaHint has already installed the filter on both strips. Installing it again only moves
    // it to the front, so an event still arrives once.
    TopFramePic_->installEventFilter(this);
    BottomFramePic_->installEventFilter(this);
}

// Makes the frames and buttons from the tables and files them under their object names in frames_
// and buttons_. RegisterPictures, LayoutStrips and SyncButtonsWithCommands fetch them again by
// name, so they can run only after this.
void MotherFrm::BuildGroups()
{
    // The size is asked for per array, not per button, so buttons of one array are equally large.
    // LayoutStrips relies on that for the play group.
    auto addButton = [this](const QString& array, int i, QWidget* parent) {
        auto* b = new PictureButton(array, i, parent, ButtonArt::PictureSize(array));
        b->SetPicture(ButtonArt::Picture(array, i));
        buttons_.insert(b->objectName(), b);
        return b;
    };
    for (const ToolbarGroupDef& g : ToolbarTables::Groups()) {
        QWidget* strip = g.strip == 0 ? TopFramePic_ : BottomFramePic_;
        QWidget* frame = MakePanel(QLatin1String(g.frameName), strip, FrameColor);
        frames_.insert(frame->objectName(), frame);
        SetAreaHint(frame, QString());
        const QString array = QLatin1String(g.arrayName);
        for (const ToolbarButtonDef& d : g.buttons) {
            PictureButton* b = addButton(array, d.index, frame);
            b->ToolTipText = QLatin1String(d.toolTip);
            connect(b, &PictureButton::MouseDown, this, [this](PictureButton* pb) { OnButtonDown(pb); });
            connect(b, &PictureButton::MouseMove, this, &MotherFrm::OnButtonMove);
            connect(b, &PictureButton::MouseUp, this, &MotherFrm::OnButtonUp);
            connect(b, &PictureButton::Click, this, &MotherFrm::OnButtonClick);
        }
    }
    // Hidden sources of alternative looks, and hidden copies of pop-up buttons.
    for (const PictureRegistrationDef& r : ToolbarTables::Registration()) {
        // Entries that are not hidden belong to the groups and were made in the loop above; making
        // them again would replace them in buttons_.
        if (!r.hidden)
            continue;
        const QString array = QLatin1String(r.arrayName);
        QWidget* parent = BottomFramePic_;
        if (array == QLatin1String("FlagToolBtnPic"))
            parent = TopFramePic_->findChild<QWidget*>(QStringLiteral("FlagToolBarPic"));
        else if (array == QLatin1String("BmToolBtnPic"))
            parent = TopFramePic_->findChild<QWidget*>(QStringLiteral("BmToolBarPic"));
        // Buttons placed directly on the bottom strip are hidden singly, while those in a pop-up
        // bar are covered by the hidden bar and get a place in it: button 2 stands at x = 51.
        for (int i = 0; i < r.count; ++i) {
            PictureButton* b = addButton(array, i, parent);
            if (parent == BottomFramePic_)
                b->hide();
            else
                b->move(1 + 25 * i, 1);
        }
    }

    // The speed labels are children of the play frame, like the tempo button they cover, so both
    // use the same coordinates. The frame must therefore exist by now.
    SpeedDispLbl_[1] = MakeLabel(ControlName("SpeedDispLbl", 1), frames_.value(QStringLiteral("PlayBtnFramePic")));
    SpeedDispLbl_[2] = MakeLabel(ControlName("SpeedDispLbl", 2), frames_.value(QStringLiteral("PlayBtnFramePic")));
    SpeedDispLbl_[1]->setToolTip(QStringLiteral("Forward Tempo"));
    SpeedDispLbl_[2]->setToolTip(QStringLiteral("Reverse Tempo"));
    for (int i : {1, 2}) {
        QLabel* l = SpeedDispLbl_[i];
        QFont f(QStringLiteral("DejaVu Sans Condensed"));
        f.setPixelSize(9);
        f.setBold(true);
        l->setFont(f);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, i == 1 ? QColor(150, 230, 160) : QColor(240, 190, 90));
        l->setPalette(pal);
        // The labels lie over the tempo button and receive the mouse in its place. Tracking and
        // the filter let eventFilter pass moves without a pressed button on to it.
        l->setMouseTracking(true);
        l->installEventFilter(this);
    }
}

// Enters the pictures of the buttons with the picture engine, by index. It covers the hidden
// arrays too, so that GearClick, for one, can take a look from PlayGearBtnPic.
void MotherFrm::RegisterPictures()
{
    for (const PictureRegistrationDef& r : ToolbarTables::Registration()) {
        const QString array = QLatin1String(r.arrayName);
        for (int i = 0; i < r.count; ++i) {
            PictureButton* b = Button(array, i);
            ButtonPictureAddNew(b, int16_t(i));
            if (std::find(r.disabledPics.begin(), r.disabledPics.end(), i) != r.disabledPics.end())
                ButtonPictureAddNewDisablePic(b, int16_t(i));
            // The same button is entered a second time under its index plus ten, so button 3 is
            // also known as 13.
            if (r.alsoPlusTen)
                ButtonPictureAddNew(b, int16_t(i + 10));
        }
    }
}

// Works from the inside out: buttons within their frames, then frame sizes, then the frames in
// their rows, then the labels that depend on the play frame. PlaceAfter reads finished positions
// and widths, so the chains below must keep their order from left to right.
void MotherFrm::LayoutStrips()
{
    for (const ToolbarGroupDef& g : ToolbarTables::Groups()) {
        QWidget* frame = frames_.value(QLatin1String(g.frameName));
        const QString array = QLatin1String(g.arrayName);
        if (array == QLatin1String("PlayBtnPic"))
            continue;
        // Positions 0 to n - 1 are used as button indexes, so a group's table must number its
        // buttons from 0 without gaps. Five buttons stand at 1, 34, 67, 100 and 133 in a frame 166
        // wide.
        const int n = int(g.buttons.size());
        for (int i = 0; i < n; ++i)
            Button(array, i)->move(1 + i * ButtonStep, 1);
        frame->resize(1 + n * ButtonStep, FrameHeight);
    }
    // The play buttons stand 1 pixel apart in the order 0, 2, 3, ..., 9; 1 is hidden.
    QWidget* play = frames_.value(QStringLiteral("PlayBtnFramePic"));
    PictureButton* previous = Button(QStringLiteral("PlayBtnPic"), 0);
    previous->move(1, 1);
    PictureButton* reverse = Button(QStringLiteral("PlayBtnPic"), 1);
    reverse->hide();
    reverse->move(previous->x(), 1);
    // The hidden button 1 lies exactly on button 0 and has the same size, so measuring from it
    // puts button 2 directly to the right of button 0.
    previous = reverse;
    for (int i = 2; i <= 9; ++i) {
        PictureButton* b = Button(QStringLiteral("PlayBtnPic"), i);
        b->move(previous->x() + previous->width() + 1, 1);
        previous = b;
    }
    play->resize(previous->x() + previous->width() + 1, FrameHeight);
    // 67 is 1 + 2 * 33, the width of two button steps.
    frames_.value(QStringLiteral("PlayBtnFrame2Pic"))->resize(67, FrameHeight);

    auto frame = [this](const char* name) { return frames_.value(QLatin1String(name)); };
    // Each strip has two rows, at 0 and 27. A frame is 26 high, so one pixel stays free between
    // the rows and the lower one ends at 53 of the strip's 54 pixels.
    frame("FileBtnFramePic")->move(1, 0);
    PlaceAfter(frame("EditBtnFramePic"), frame("FileBtnFramePic"), 0);
    frame("VolumeBtnFramePic")->move(1, 27);
    PlaceAfter(frame("GenerateBtnFramePic"), frame("VolumeBtnFramePic"), 27);
    PlaceAfter(frame("EffectBtnFramePic"), frame("GenerateBtnFramePic"), 27);
    PlaceAfter(frame("TransBtnFramePic"), frame("EffectBtnFramePic"), 27);
    PlaceAfter(frame("ToolsBtnFramePic"), frame("TransBtnFramePic"), 27);
    frame("ViewBtnFramePic")->move(1, 0);
    PlaceAfter(play, frame("ViewBtnFramePic"), 0);
    frame("SelectBtnFramePic")->move(1, 27);
    QWidget* gears = frame("PlayBtnFrame2Pic");
    PlaceAfter(gears, frame("SelectBtnFramePic"), 27);
    // If the select group is narrower than the view group, the gear frame is moved right to line
    // up with the play frame above it.
    if (gears->x() < play->x())
        gears->move(play->x(), 27);

    PlayPosLbl_->move(play->x() + play->width() + Gap, 0);
    // The position label is 38 pixels high, so the status label starts right below it and ends at
    // 38 + 15 = 53.
    PlayStatusLbl_->move(PlayPosLbl_->x(), 38);

    PictureButton* speed = Button(QStringLiteral("PlayBtnPic"), 8);
    // Two lines of 11 pixels, forward above reverse, on the face of the tempo button. They are
    // raised because the button would otherwise be able to cover them.
    SpeedDispLbl_[1]->setGeometry(speed->x() + 7, speed->y() + 1, 23, 11);
    SpeedDispLbl_[2]->setGeometry(speed->x() + 7, speed->y() + 12, 23, 11);
    SpeedDispLbl_[1]->raise();
    SpeedDispLbl_[2]->raise();

    PlaceDisplayFrame();
    PlaceFrqVol();
}

// Keeps the display at the right end of the top strip, but never left of 500. In a strip 1200 wide
// it stands at 1000; at 600 it stays at 500 and its right part is cut off. eventFilter calls this
// when the strip is resized.
void MotherFrm::PlaceDisplayFrame()
{
    DisplayFrame1Pic_->move(std::max(500, TopFramePic_->width() - DisplayFrame1Pic_->width()), 0);
    DisplayFrame1Pic_->raise();
}

// Right-aligned like the mouse display, but the limit is the right edge of the play position
// label, so that label must be placed first. Both eventFilter and OnMainResize call this.
void MotherFrm::PlaceFrqVol()
{
    const int floor = PlayPosLbl_->x() + PlayPosLbl_->width();
    DispFrqVolPic_->move(std::max(floor, BottomFramePic_->width() - DispFrqVolPic_->width()), 1);
}

// Tempos are factors, so 1.25 is shown as 125%. The gear is not included.
void MotherFrm::SetSpeedLabels()
{
    SpeedDispLbl_[1]->setText(QString::number(RoundToInt32(TempoFor * 100)) + QLatin1Char('%'));
    SpeedDispLbl_[2]->setText(QString::number(RoundToInt32(TempoRev * 100)) + QLatin1Char('%'));
}

// A button follows its command's enabled state; the play requests stay disabled
// without a play side.
void MotherFrm::SyncButtonsWithCommands()
{
    for (const ToolbarGroupDef& g : ToolbarTables::Groups()) {
        for (const ToolbarButtonDef& d : g.buttons) {
            PictureButton* b = Button(QLatin1String(g.arrayName), d.index);
            if (d.command == ToolbarCommand::MenuClick || d.command == ToolbarCommand::MenuPopup) {
                QAction* a = MenuAction(QLatin1String(d.target));
                SyncButton(b, a->isEnabled());
                // With the button as context object, the connection ends when the button is
                // destroyed.
                connect(a, &QAction::enabledChanged, b, [this, b](bool on) { SyncButton(b, on); });
            } else if (d.command == ToolbarCommand::PlayRequest) {
                // Replay, pause, stop and U-turn wait for the first hand-over.
                SyncButton(b, MainHost().PlaysAudio() && (d.code == 1 || d.code == 10));
            }
        }
    }
}

void MotherFrm::SyncButton(PictureButton* b, bool enabled)
{
    if (enabled)
        ButtonPictureEnabled(b, int16_t(b->Index()));
    else
        ButtonPictureDisabled(b, int16_t(b->Index()));
}

void MotherFrm::OnButtonDown(PictureButton* b)
{
    ButtonPicMouseDown(b, int16_t(b->Index()));
    // The tempo button acts on the press. The labels lying on it trigger the same menu item on
    // release, from eventFilter.
    if (b->ArrayName() == QLatin1String("PlayBtnPic") && b->Index() == 8)
        MenuAction(QStringLiteral("SoundTmpoMnu"))->trigger();
}

// The table lookups are used without a null check, so a button connected to this must be listed in
// a toolbar group. A button without a hint leaves the status text as it was.
void MotherFrm::OnButtonMove(PictureButton* b, float x, float y)
{
    const ToolbarGroupDef* g = ToolbarTables::Group(b->ArrayName());
    ButtonPicMouseMove(b, int16_t(b->Index()), g->groupIndx, x, y);
    const ToolbarButtonDef* d = ToolbarTables::Button(b->ArrayName(), b->Index());
    if (d->hint)
        StatusGuideShow(QLatin1String(d->hint));
}

void MotherFrm::OnButtonUp(PictureButton* b) { ButtonPicMouseUp(b, int16_t(b->Index())); }

void MotherFrm::OnButtonClick(PictureButton* b)
{
    const ToolbarButtonDef* d = ToolbarTables::Button(b->ArrayName(), b->Index());
    switch (d->command) {
    case ToolbarCommand::MenuClick:
        MenuAction(QLatin1String(d->target))->trigger();
        break;
    case ToolbarCommand::MenuPopup:
        // A popup, unlike a triggered action, would open even for a disabled command, so the state
        // is checked here.
        if (QMenu* m = SubMenu(QLatin1String(d->target)); m->menuAction()->isEnabled())
            m->popup(engine_->CursorPos());
        break;
    case ToolbarCommand::PlayRequest:
        // About one click in five on the play buttons up to index 3 also shows a tip; the play
        // request goes out either way.
        if (d->index <= 3 && QRandomGenerator::global()->generateDouble() < 0.2)
            UserGuideShow(ToolbarTables::PlayGuideTip(d->index));
        PlayRequest(d->code);
        break;
    case ToolbarCommand::LoopSwitch:
        LoopOn = !LoopOn;
        SetLoopONOFF();
        break;
    case ToolbarCommand::GearNormal:
        GearClick(0);
        break;
    case ToolbarCommand::GearNext:
        GearClick(1);
        break;
    }
}

void MotherFrm::PlayRequest(int32_t code)
{
    MainHost().PlayControl(code, 0);
}

// Index 0 returns to gear 1; otherwise the gear goes round 0.5, 1, 2, 3 and back to 0.5. The looks
// 0 to 3 stand for these gears in that order. Comparing floats for equality works because these
// four values are exact in binary; another value would fall to the last branch and become 0.5.
void MotherFrm::GearClick(int index)
{
    PictureButton* gear = Button(QStringLiteral("PlayBtn2Pic"), 1);
    int look = 1;
    if (index == 0) {
        PlayGear = 1;
    } else if (PlayGear == 0.5f) {
        PlayGear = 1;
    } else if (PlayGear == 1) {
        PlayGear = 2;
        look = 2;
    } else if (PlayGear == 2) {
        PlayGear = 3;
        look = 3;
    } else {
        PlayGear = 0.5f;
        look = 0;
    }
    ButtonPictureChange(gear, 1, Button(QStringLiteral("PlayGearBtnPic"), look), int16_t(look));
    if (index == 0)
        ButtonPictureUpdate(gear, 1);
    // Pausing and continuing hands the server the tempos times the new gear at once.
    if (MainHost().DirectSoundPlaying()) {
        PlayRequest(3);
        PlayRequest(3);
    }
}

// Registers the text that eventFilter shows while the mouse is over the widget. Tracking is needed
// because Qt otherwise reports moves only while a button is held. A second call for the same
// widget replaces its hint.
void MotherFrm::SetAreaHint(QWidget* w, const QString& hint)
{
    areaHints_.insert(w, hint);
    w->setMouseTracking(true);
    w->installEventFilter(this);
}

// Serves the strips, the labels and the document area together. Returning true ends the event
// here; resizes and the status label's click are acted on and still go on to the base class.
bool MotherFrm::eventFilter(QObject* watched, QEvent* e)
{
    // The viewport is the parent of the document windows. ChildPolished is used since a child is
    // not yet fully constructed when ChildAdded arrives.
    if (e->type() == QEvent::ChildPolished && watched == mdiArea_->viewport())
        LeaveCloseKeyToFrame(static_cast<QChildEvent*>(e)->child());
    if (e->type() == QEvent::Resize) {
        if (watched == TopFramePic_)
            PlaceDisplayFrame();
        else if (watched == BottomFramePic_)
            PlaceFrqVol();
    }
    const bool speedLabel = watched == SpeedDispLbl_[1] || watched == SpeedDispLbl_[2];
    if (speedLabel && (e->type() == QEvent::MouseMove || e->type() == QEvent::MouseButtonRelease)) {
        auto* me = static_cast<QMouseEvent*>(e);
        auto* label = static_cast<QLabel*>(watched);
        PictureButton* speed = Button(QStringLiteral("PlayBtnPic"), 8);
        if (e->type() == QEvent::MouseMove && speed->isEnabled()) {
            // Translates from label to button coordinates. The upper label lies at (7, 1) on the
            // button, so a move at (3, 4) on it becomes (10, 5).
            const QPointF at = me->position() + QPointF(label->pos() - speed->pos());
            OnButtonMove(speed, float(at.x()), float(at.y()));
        } else if (e->type() == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton
                   && label->rect().contains(me->position().toPoint())) {
            MenuAction(QStringLiteral("SoundTmpoMnu"))->trigger();
        }
        // Consumed even when the tempo button is disabled, so that the move does not reach the
        // frame and its empty hint.
        return true;
    }
    if (watched == PlayStatusLbl_ && e->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(e);
        // A release outside the label, after dragging off it, does not count as a click.
        if (me->button() == Qt::LeftButton && PlayStatusLbl_->rect().contains(me->position().toPoint()))
            StatusGuideShow(QStringLiteral("Play status"));
    }
    if (e->type() == QEvent::MouseMove) {
        auto it = areaHints_.constFind(watched);
        if (it != areaHints_.constEnd()) {
            StatusGuideShow(*it);
            // Stops the move from reaching the parent area, whose hint would replace this one.
            return watched != mdiArea_->viewport();
        }
    }
    return QMainWindow::eventFilter(watched, e);
}
