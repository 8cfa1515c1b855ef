/*
 * Fits the main window's menus and picture buttons to one document's record, and turns clicks on
 * the channel toolbar into changes of that record. The updates take what they show from the record
 * and hold no copy of it, so a change has to reach the record before the matching update runs. The
 * main window is looked up anew for an update, and a menu item or button that isn't found is
 * skipped. A channel click follows the same path: it writes the choice, has the view update the
 * menus, then redraws the waveform.
 */
#include "editor_window/MenuToolbarState.h"

#include "document/MonkRecord.h"
#include "editor_window/DocumentView.h"
#include "editor_window/WaveEditorControls.h"
#include "platform/ControlName.h"
#include "shell/ButtonArt.h"
#include "shell/GuideMessages.h"
#include "shell/MainWindowHost.h"
#include "shell/MotherFrm.h"
#include "shell/PictureButton.h"
#include "storage/FileMemoClass.h"
#include "storage/Numbers.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <QToolBar>
#include <QWidget>

#include <array>

namespace {

constexpr int32_t MouseDraw = 7;
constexpr int CustomRateItem = 9;
// Rates in Hz by index of Format_FrQ_Menu, in menu order rather than ascending: item 0 is 11025,
// item 3 is 8000. Item 9, just past the table, stands for any other rate.
constexpr std::array<int32_t, CustomRateItem> ItemRates = {11025, 22050, 44100, 8000, 12000, 16000, 24000, 32000, 48000};

struct ChannelKey {
    const char* key;
    const char* hint;
};
// The order matters: index 0 is both channels, 1 left, 2 right. The same index picks the picture
// in Build and the check mark in the menu update.
constexpr ChannelKey ChannelKeys[] = {
    {"SelBoth", "Click/ON this to select both channels."},
    {"SelSingle1", "Click/ON this to select Left channel only."},
    {"SelSingle2", "Click/ON this to select Right channel only."},
};

// Takes null, so the result of a lookup that found nothing can be passed straight in.
void SetEnabled(QAction* a, bool on)
{
    if (a)
        a->setEnabled(on);
}

void SetChecked(QAction* a, bool on)
{
    if (a)
        a->setChecked(on);
}

// The index both finds the button in the named array and goes along to the picture call; a missing
// button is skipped.
void SetButton(MotherFrm* m, const char* array, int index, bool enabled)
{
    PictureButton* b = m->Button(QLatin1String(array), index);
    if (!b)
        return;
    if (enabled)
        m->ButtonPictureEnabled(b, int16_t(index));
    else
        m->ButtonPictureDisabled(b, int16_t(index));
}

} // namespace

MenuToolbarState::MenuToolbarState(DocumentView& view, WaveEditorControls& ui)
    : view_(view), ui_(ui)
{
}

// To be run once, with the toolbar, its named actions and the timer in place: a second run would
// connect the handlers again and handle each click twice.
void MenuToolbarState::Build()
{
    for (int i = 0; i < 3; ++i) {
        QAction* a = ChannelButton(ChannelKeys[i].key);
        if (!a)
            continue;
        a->setCheckable(true);
        a->setIcon(QIcon(QPixmap::fromImage(ButtonArt::ChannelChoice(i))));
        // Hover texts need moves that come with no button pressed, which Qt sends only with mouse
        // tracking on.
        if (QWidget* w = ui_.mouseToolbar->widgetForAction(a)) {
            w->setMouseTracking(true);
            w->installEventFilter(this);
        }
    }
    ui_.mouseToolbar->adjustSize();
    // actionTriggered comes from a user's click and not from setChecked, so the check marks set by
    // the menu update don't lead back here.
    connect(ui_.mouseToolbar, &QToolBar::actionTriggered, this,
            [this](QAction* a) { MouseToolbar_ButtonClick(a->objectName()); });
    connect(ui_.drawBtnEnblTimer, &QTimer::timeout, this, &MenuToolbarState::DrawBtnEnblTimer_Timer);
}

// The parent chain comes first, as it gives the main window this view sits in; the search of the
// top-level windows serves a view without such a parent. Null when neither finds one.
MotherFrm* MenuToolbarState::Mother() const
{
    for (QWidget* w = view_.Widget().parentWidget(); w; w = w->parentWidget())
        if (auto* m = qobject_cast<MotherFrm*>(w))
            return m;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<MotherFrm*>(w))
            return m;
    return nullptr;
}

QAction* MenuToolbarState::ChannelButton(const char* key) const
{
    if (!ui_.mouseToolbar)
        return nullptr;
    for (QAction* a : ui_.mouseToolbar->actions())
        if (a->objectName() == QLatin1String(key))
            return a;
    return nullptr;
}

// The undo items are refreshed by the document's memo itself, so without a memo they stay as they
// are.
void MenuToolbarState::MainMenuSetAllForThisWindow()
{
    if (FileMemoClass* memo = view_.Rec().FileMemo.get())
        memo->UndoInfoUpdateMenu();
    MainMenuSetForFormat();
    MainMenuSetForSelSingleOrBothChan();
    MainMenuSetForDraw();
    MainMenuSetForPlay();
}

void MenuToolbarState::MainMenuSetForFormat()
{
    MotherFrm* m = Mother();
    const FileMemoClass* memo = view_.Rec().FileMemo.get();
    if (!m || !memo)
        return;
    // An index below 0 asks for a plain name, any other for that element of a menu array.
    auto item = [m](const char* name, int index = -1) {
        return m->MenuAction(index < 0 ? QLatin1String(name) : ControlName(name, index));
    };

    // Any channel count other than 2 shows as mono.
    const bool stereo = memo->WavFmtChannel == 2;
    SetChecked(item("Format_Channel_Stereo_Menu"), stereo);
    SetChecked(item("Format_Channel_Mono_Menu"), !stereo);
    // These two need a pair of channels, so a mono document disables them even when their command
    // is installed.
    for (const char* name : {"Interchange_Mnu", "ChannelMixMnu"})
        SetEnabled(item(name), stereo && MotherFrm::CommandInstalled(item(name)));

    SetChecked(item("Format_Bit_Menu", 0), memo->WavFmtBits == 8);
    SetChecked(item("Format_Bit_Menu", 1), memo->WavFmtBits == 16);

    const int32_t rate = memo->WavFmtFreq;
    int known = -1;
    // Runs through item 9 as well, so the old check mark goes whichever item had it. 44100 gives
    // known = 2; 96000 matches nothing and leaves -1.
    for (int i = 0; i <= CustomRateItem; ++i) {
        SetChecked(item("Format_FrQ_Menu", i), false);
        if (i < CustomRateItem && ItemRates[size_t(i)] == rate)
            known = i;
    }
    QAction* custom = item("Format_FrQ_Menu", CustomRateItem);
    if (known >= 0) {
        SetChecked(item("Format_FrQ_Menu", known), true);
        if (custom)
            custom->setVisible(false);
    } else if (custom) {
        // The rate command reads the tag as its target when this item is chosen.
        custom->setText(QString::number(rate) + QStringLiteral(" Hz"));
        custom->setData(QString::number(rate));
        custom->setChecked(true);
        custom->setVisible(true);
    }
}

void MenuToolbarState::MainMenuSetForSelSingleOrBothChan()
{
    const MonkRecord& rec = view_.Rec();
    const int32_t channels = rec.FileMemo ? rec.FileMemo->WavFmtChannel : 0;
    MotherFrm* m = Mother();
    QAction* both = m ? m->MenuAction(QStringLiteral("SelectBoth_Mnu")) : nullptr;
    QAction* other = m ? m->MenuAction(QStringLiteral("SelectOther_Mnu")) : nullptr;
    std::array<QAction*, 3> buttons{};
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i] = ChannelButton(ChannelKeys[i].key);

    // Without a document the count is 0 and this step leaves the enabled states alone; the check
    // marks below still follow the record.
    if (channels == 1 || channels == 2) {
        for (QAction* b : buttons)
            if (b)
                b->setEnabled(channels == 2);
        SetEnabled(both, channels == 2);
        SetEnabled(other, channels == 2);
    }
    if (rec.SelBothChan) {
        for (size_t i = 0; i < buttons.size(); ++i)
            SetChecked(buttons[i], i == 0);
        SetChecked(both, true);
        // Has to come after the enabling above, which turns this item on for stereo: with both
        // channels selected there is no other one to go to.
        SetEnabled(other, false);
    } else {
        SetChecked(buttons[0], false);
        SetChecked(buttons[1], rec.SelChan == 1);
        // Any SelChan but 1 counts as right, so a record with a single channel chosen checks one
        // of the two buttons and never both.
        SetChecked(buttons[2], rec.SelChan != 1);
        SetChecked(both, false);
    }
}

void MenuToolbarState::MainMenuSetForDraw()
{
    MotherFrm* m = Mother();
    if (!m)
        return;
    // The controls work in opposite pairs: item 1 and button 0 are on while not drawing, item 2
    // and button 1 while drawing.
    const bool drawing = view_.Rec().MouseMode == MouseDraw;
    SetEnabled(m->MenuAction(ControlName("Draw_Mnu", 1)), !drawing);
    SetEnabled(m->MenuAction(ControlName("Draw_Mnu", 2)), drawing);
    SetButton(m, "GenerateBtnPic", 0, !drawing);
    SetButton(m, "GenerateBtnPic", 1, drawing);
}

void MenuToolbarState::MainMenuSetForPlay()
{
    MotherFrm* m = Mother();
    if (!m)
        return;
    // While the play-position timer runs something plays (or is paused), and the
    // play control keeps these buttons' look: Stop must stay reachable from any window.
    if (auto* playing = m->findChild<QTimer*>(QStringLiteral("PlayPosTimer")); playing && playing->isActive())
        return;
    // A PlayFrom of 0 means there is no range to play again.
    const bool replayable = view_.Rec().PlayFrom != 0 && MainHost().PlaysAudio();
    for (int i = 2; i <= 6; ++i)
        SetButton(m, "PlayBtnPic", i, replayable);
}

// While drawing goes on it returns without stopping the timer; once the mode has changed, it
// updates the draw controls and stops the timer.
void MenuToolbarState::DrawBtnEnblTimer_Timer()
{
    if (view_.Rec().MouseMode == MouseDraw)
        return;
    MainMenuSetForDraw();
    ui_.drawBtnEnblTimer->stop();
}

void MenuToolbarState::MouseToolbar_ButtonClick(const QString& key)
{
    MonkRecord& rec = view_.Rec();
    if (key == QLatin1String("SelBoth")) {
        rec.SelBothChan = true;
    } else if (key == QLatin1String("SelSingle1")) {
        rec.SelBothChan = false;
        rec.SelChan = 1;
    } else if (key == QLatin1String("SelSingle2")) {
        rec.SelBothChan = false;
        rec.SelChan = 2;
    } else {
        return;
    }
    // Needed even when the choice is unchanged: Qt has just toggled the clicked button, so its
    // check mark must be set again from the record.
    view_.MainMenuSetForSelSingleOrBothChan();
    view_.Refresh_Wave_View();
}

void MenuToolbarState::MouseToolbar_MouseMove(float X)
{
    int hit = -1;
    for (int i = 0; i < 3; ++i) {
        QAction* a = ChannelButton(ChannelKeys[i].key);
        QWidget* w = a ? ui_.mouseToolbar->widgetForAction(a) : nullptr;
        if (!w)
            continue;
        // The right edge is excluded, so adjoining buttons don't both match: one at 23 with width
        // 20 covers 23 up to, but not including, 43.
        const double left = RoundHalfEven(double(w->x()));
        const double right = RoundHalfEven(double(w->width()) + left);
        if (left <= X && X < right)
            hit = i;
    }
    if (hit >= 0)
        StatusGuideShow(QLatin1String(ChannelKeys[hit].hint));
}

bool MenuToolbarState::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseMove) {
        auto* w = static_cast<QWidget*>(watched);
        const QPointF at = static_cast<QMouseEvent*>(e)->position();
        // The event's position is relative to the button, so the button's own offset is added: 5
        // inside a button at 23 is 28 on the bar.
        MouseToolbar_MouseMove(float(w->x() + at.x()));
    }
    return QObject::eventFilter(watched, e);
}
