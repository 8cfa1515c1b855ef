/*
 * Builds the strip along the bottom of a document window and keeps its labels in step with the
 * document's record. Build creates the controls and leaves their pointers in the shared ui_, which
 * the refresh and mouse methods read, so it has to run first. RefreshDisplayStatus takes its
 * numbers from the record, or from the pending drag range during a drag, while
 * ShowFormatOnStatusBar fills in the rate and bits. Mouse events of the labels pass through
 * eventFilter, which turns a right press into a menu, a left click into value entry and a move
 * into hints.
 */
#include "editor_window/StatusPanel.h"

#include "document/MonkRecord.h"
#include "document/SettingsGlobals.h"
#include "editor_window/DocumentView.h"
#include "editor_window/LabelFont.h"
#include "editor_window/WaveEditorControls.h"
#include "platform/ControlName.h"
#include "platform/Twips.h"
#include "shell/GuideMessages.h"
#include "shell/MotherFrm.h"
#include "storage/FileMemoClass.h"
#include "storage/Numbers.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QToolBar>

#include <array>
#include <utility>

int32_t DisplayLblClicked = 0;

namespace {

// Design height in twips.
constexpr double BottomFrameHeightTw = 555;

// Chance of each new-user tip per pointer move over a selection or view label.
constexpr double TipChance = 0.01;

// Indexed by label number. Entry 3 belongs to the heading, and its empty text wipes the previous
// hint when the pointer reaches it.
const char* const SelectHints[4] = {
    "Selection Total. Click to edit. Right click for menu.",
    "Selection From. Click to edit. Right click for menu.",
    "Selection To. Click to edit. Right click for menu.",
    "",
};
const char* const ViewHints[4] = {
    "View Total. Click to edit. Right click for menu.",
    "View From. Click to edit. Right click for menu.",
    "View To. Click to edit. Right click for menu.",
    "",
};

// Compares addresses only, so any object may be asked about. The result doubles as the label's
// meaning (0 Total, 1 From, 2 To, 3 heading), and -1 lets the callers try one array after the
// other.
template <size_t N>
int IndexOf(const std::array<QLabel*, N>& labels, const QObject* o)
{
    for (size_t k = 0; k < N; ++k)
        if (labels[k] == o)
            return int(k);
    return -1;
}

// The main window whose pop-up menus the panel shows; none while the window stands alone.
MotherFrm* FindMother(QWidget* w)
{
    // The window's own top level is tried first. A document window that stands apart falls through
    // to the first MotherFrm among the application's top-level windows.
    if (auto* m = qobject_cast<MotherFrm*>(w->window()))
        return m;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<MotherFrm*>(top))
            return m;
    return nullptr;
}

// Each call draws a new number, so two calls in one condition chain are independent chances.
double TipDraw()
{
    return StatusPanel::TipRandom ? StatusPanel::TipRandom() : QRandomGenerator::global()->generateDouble();
}

} // namespace

// Only keeps the two references; the control pointers in ui are filled in by Build.
StatusPanel::StatusPanel(DocumentView& view, WaveEditorControls& ui)
    : view_(view), ui_(ui)
{
}

void StatusPanel::Build(int32_t Width)
{
    QWidget& window = view_.Widget();
    ui_.bottomFrame = new QFrame(&window);
    ui_.bottomFrame->setObjectName(QStringLiteral("Bottom_Frame"));
    ui_.bottomFrame->resize(Width, PixelsY(window, BottomFrameHeightTw));

    ui_.mouseToolbar = new QToolBar(ui_.bottomFrame);
    ui_.mouseToolbar->setObjectName(QStringLiteral("MouseToolbar"));
    // The actions carry no text, so the object name is what tells one from another.
    const std::pair<const char*, const char*> keys[] = {
        {"SelBoth", "Select Both Channels"},
        {"SelSingle1", "Select Only Left Channel"},
        {"SelSingle2", "Select Only Right Channel"},
    };
    for (const auto& [key, tip] : keys) {
        QAction* a = ui_.mouseToolbar->addAction(QString());
        a->setObjectName(QString::fromLatin1(key));
        a->setToolTip(QString::fromLatin1(tip));
    }
    // No layout manages the toolbar here, so it takes its own size, and only after the three
    // actions are in it and count towards that size.
    ui_.mouseToolbar->adjustSize();

    // Positions are design twips relative to Bottom_Frame, and each number is converted to pixels
    // on its own.
    auto frame = [this, &window](const char* name, double left, double top, double w, double h) {
        auto* f = new QFrame(ui_.bottomFrame);
        f->setObjectName(QString::fromLatin1(name));
        f->setFrameShape(QFrame::NoFrame);
        f->setGeometry(PixelsX(window, left), PixelsY(window, top), PixelsX(window, w), PixelsY(window, h));
        return f;
    };
    // Positions are relative to the parent frame. The rows start at 0 and 210 and a label is 195
    // high, so the second row ends at 405, exactly the height of both frames; a taller label would
    // be cut off.
    auto label = [this, &window](QFrame* parent, const QString& name, double left, double top, double w,
                                 const char* text, const char* tip, bool heading, bool bold = false) {
        auto* l = new QLabel(QString::fromLatin1(text), parent);
        l->setMouseTracking(true); // hints follow the pointer without a button down
        // The panel sees each label's events before the label does, which is how one object serves
        // all the labels.
        l->installEventFilter(this);
        l->setObjectName(name);
        // Keeps Qt from guessing whether a text is rich text.
        l->setTextFormat(Qt::PlainText);
        l->setFont(LabelFont(bold));
        l->setAlignment((heading ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignVCenter);
        l->setGeometry(PixelsX(window, left), PixelsY(window, top), PixelsX(window, w), PixelsY(window, 195));
        if (*tip)
            l->setToolTip(QString::fromLatin1(tip));
        return l;
    };

    ui_.displayFrame2 = frame("DisplayFrame2", 1680, 120, 4665, 405);
    QFrame* const f2 = ui_.displayFrame2;
    ui_.displayFmtSmpLbl[0] = label(f2, ControlName("DisplayFmtSmpLbl", 0), 15, 0, 1125, "Sampling Rate:", "", true);
    ui_.displayFmtSmpLbl[1] = label(f2, ControlName("DisplayFmtSmpLbl", 1), 1155, 0, 1335, "00000", "Hz", false);
    ui_.displayFmtBitsLbl[0] = label(f2, ControlName("DisplayFmtBitsLbl", 0), 15, 210, 1125, "Format Bits:", "", true);
    ui_.displayFmtBitsLbl[1] = label(f2, ControlName("DisplayFmtBitsLbl", 1), 1155, 210, 1335, "00000", "Bits", false);
    ui_.displayDurTimLbl[0] = label(f2, ControlName("DisplayDurTimLbl", 0), 2520, 0, 765, "Duration:", "", true);
    ui_.displayDurTimLbl[1] = label(f2, ControlName("DisplayDurTimLbl", 1), 3300, 0, 1335, "00000", "h:m:s", false);
    ui_.displayDurSmpLbl[0] = label(f2, ControlName("DisplayDurSmpLbl", 0), 2520, 210, 765, "Samples:", "", true);
    ui_.displayDurSmpLbl[1] =
        label(f2, ControlName("DisplayDurSmpLbl", 1), 3300, 210, 1335, "00000", "Total no. of Samples", false);

    ui_.displayFrame = frame("DisplayFrame", 7560, 120, 3615, 405);
    // The arrays are indexed by label number, not by place on the screen. From left to right the
    // order is 3 (heading, 15), 1 (From, 825), 2 (To, 1755) and 0 (Total, 2685, in bold). Other
    // methods rely on these numbers, so move a label by its left value and not by its index.
    const char* const tips[4] = {"Total", "From", "To", "To"};
    const double lefts[4] = {2685, 825, 1755, 15};
    const double widths[4] = {915, 915, 915, 795};
    for (int k = 0; k < 4; ++k) {
        ui_.selectLbl[size_t(k)] = label(ui_.displayFrame, ControlName("SelectLbl", k), lefts[k], 0, widths[k],
                                         k == 3 ? "Selection:" : "00000000", tips[k], k == 3, k == 0);
        ui_.viewLbl[size_t(k)] = label(ui_.displayFrame, ControlName("ViewLbl", k), lefts[k], 210, widths[k],
                                       k == 3 ? "View:" : "00000000", tips[k], k == 3, k == 0);
    }
}

QString StatusPanel::TimeText(int64_t n) const
{
    const FileMemoClass* doc = view_.Rec().FileMemo.get();
    const int32_t rate = doc ? doc->WavFmtFreq : 0;
    return SecondsToTimeText(float(double(n) / rate));
}

// The setting is read on each call, so a change of it shows at the next refresh.
QString StatusPanel::PositionText(int64_t n) const
{
    return ShowHhmmss ? TimeText(n) : QString::number(n);
}

void StatusPanel::RefreshDisplayStatus(bool IsDragging)
{
    const MonkRecord& rec = view_.Rec();
    // Both ends of a range belong to it, hence the +1 and -1: a selection from 101 to 200 has a
    // Total of 100, and a view from 101 with length 100 ends at 200. The sums run in 64 bits, so
    // values near the 32-bit limit do not overflow.
    const auto values = [&](int64_t selFrom, int64_t selTo) {
        ui_.selectLbl[1]->setText(PositionText(selFrom));
        ui_.selectLbl[2]->setText(PositionText(selTo));
        ui_.selectLbl[0]->setText(PositionText(selTo - selFrom + 1));
        ui_.viewLbl[1]->setText(PositionText(rec.ViewFrom));
        ui_.viewLbl[2]->setText(PositionText(int64_t(rec.ViewFrom) + rec.ViewLen - 1));
        ui_.viewLbl[0]->setText(PositionText(rec.ViewLen));
    };
    // The pending range comes from Press, not from the record's SelFrom and SelTo. Duration and
    // length are left as they stand.
    if (IsDragging) {
        values(view_.Press.DragSelFrom, view_.Press.DragSelTo);
        return;
    }
    const int32_t n = rec.FileMemo ? rec.FileMemo->WavWaveINos : 0;
    // No document and an empty one are treated alike: length and duration read 0 and the six
    // values go blank. The loop stops before index 3 so that the headings keep their text.
    if (n == 0) {
        ui_.displayDurSmpLbl[1]->setText(QStringLiteral("0"));
        ui_.displayDurTimLbl[1]->setText(QStringLiteral("0"));
        for (size_t k = 0; k < 3; ++k) {
            ui_.selectLbl[k]->clear();
            ui_.viewLbl[k]->clear();
        }
        return;
    }
    ui_.displayDurSmpLbl[1]->setText(QString::number(n));
    ui_.displayDurTimLbl[1]->setText(TimeText(n));
    values(rec.SelFrom, rec.SelTo);
}

void StatusPanel::ShowFormatOnStatusBar()
{
    // Without a document the labels keep whatever text they had.
    const FileMemoClass* doc = view_.Rec().FileMemo.get();
    if (!doc)
        return;
    ui_.displayFmtSmpLbl[1]->setText(QString::number(doc->WavFmtFreq) + QStringLiteral("Hz"));
    ui_.displayFmtBitsLbl[1]->setText(QString::number(doc->WavFmtBits) + QStringLiteral("bits"));
}

// Returning true keeps the event from the label, false passes it on. Only a right press and a
// completed left click are consumed; moves go on to the label after the hint is shown.
bool StatusPanel::eventFilter(QObject* watched, QEvent* e)
{
    auto* label = qobject_cast<QLabel*>(watched);
    if (!label)
        return false;
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        const auto& me = static_cast<const QMouseEvent&>(*e);
        if (me.button() == Qt::RightButton) {
            LabelMouseDown(label, me);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto& me = static_cast<const QMouseEvent&>(*e);
        // Qt sends the release to the label that was pressed, even when the pointer has left it.
        // The test against the label's rectangle lets the user cancel a click by moving off before
        // letting go.
        if (me.button() == Qt::LeftButton && label->rect().contains(me.position().toPoint())) {
            LabelClick(label);
            return true;
        }
        break;
    }
    case QEvent::MouseMove:
        LabelMouseMove(label);
        break;
    default:
        break;
    }
    return false;
}

void StatusPanel::LabelMouseDown(QLabel* label, const QMouseEvent& e)
{
    // In the duration, length and format pairs the heading opens the menu as well as the value. In
    // the selection and view rows only labels 0 to 2 do, since a heading names no value to change.
    if (IndexOf(ui_.displayDurTimLbl, label) >= 0 || IndexOf(ui_.displayDurSmpLbl, label) >= 0) {
        PopUp("Pop_ChangeSizeMother_Mnu", e);
    } else if (IndexOf(ui_.displayFmtSmpLbl, label) >= 0 || IndexOf(ui_.displayFmtBitsLbl, label) >= 0) {
        PopUp("Format_Mnu", e);
    } else if (const int k = IndexOf(ui_.selectLbl, label); k >= 0 && k <= 2) {
        // Stored before the menu opens, because popup returns at once and the chosen action runs
        // later, when the label is no longer known.
        DisplayLblClicked = k;
        PopUp("DisplayToggleMotherMnu", e);
    } else if (const int v = IndexOf(ui_.viewLbl, label); v >= 0 && v <= 2) {
        // View labels follow the selection's numbers: Total becomes 3, From 4 and To 5.
        DisplayLblClicked = v + 3;
        PopUp("DisplayToggleMotherMnu", e);
    }
}

void StatusPanel::LabelClick(QLabel* label)
{
    // The label index is passed on as the code for the value to change, 0 Total, 1 From, 2 To. The
    // heading, index 3, is kept out.
    if (const int k = IndexOf(ui_.selectLbl, label); k >= 0 && k <= 2)
        view_.EnterSelectRange(k);
    else if (const int v = IndexOf(ui_.viewLbl, label); v >= 0 && v <= 2)
        view_.EnterViewRange(v);
}

void StatusPanel::LabelMouseMove(QLabel* label)
{
    // Each pair holds a heading at 0 and a value at 1. Only the value has a hint; the heading
    // clears the guide text.
    const std::pair<const std::array<QLabel*, 2>*, const char*> valueHints[] = {
        {&ui_.displayDurTimLbl, "Shows the duration of this file (hh:mm:ss). Right click for menu."},
        {&ui_.displayDurSmpLbl, "Shows the number of samples of this file. Right click for menu."},
        {&ui_.displayFmtSmpLbl, "Shows the sampling rate of this file. Right click for menu."},
        {&ui_.displayFmtBitsLbl, "Shows the frmat bits of this file. Right click for menu."},
    };
    for (const auto& [labels, hint] : valueHints) {
        if (const int k = IndexOf(*labels, label); k >= 0) {
            StatusGuideShow(k == 1 ? QString::fromLatin1(hint) : QString());
            return;
        }
    }
    const int k = IndexOf(ui_.selectLbl, label);
    const int v = IndexOf(ui_.viewLbl, label);
    if (k < 0 && v < 0)
        return;
    // At most one of k and v is 0 or more, and the return above rules out that both are -1, so the
    // index is valid for its table.
    StatusGuideShow(QString::fromLatin1(k >= 0 ? SelectHints[k] : ViewHints[v]));
    // The second draw happens only when the first fails, so the chances per move are 0.01 and 0.99
    // * 0.01 = 0.0099, and both tips never come together.
    if (TipDraw() < TipChance)
        UserGuideShow(QStringLiteral("In the lower right corner display box you can right mouse click to change the "
                                     "display option."));
    else if (TipDraw() < TipChance)
        UserGuideShow(QStringLiteral("In the lower right corner display box you can fine adjust the selection/view by "
                                     "entering values. Just click on it."));
}

// Does nothing when there is no main window or it has no menu of that name. The menu needs screen
// coordinates, hence the global position.
void StatusPanel::PopUp(const char* menuName, const QMouseEvent& e)
{
    if (MotherFrm* mother = FindMother(&view_.Widget()))
        if (QMenu* menu = mother->SubMenu(QString::fromLatin1(menuName)))
            menu->popup(e.globalPosition().toPoint());
}
