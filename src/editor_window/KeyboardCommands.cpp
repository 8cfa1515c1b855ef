/*
 * Turns keys pressed in a document window into view, zoom, play, menu and bookmark commands. An
 * event filter on the application sees each key before the focused child does, and Inside limits
 * it to this window. ShortcutOverride claims the table's keys from main-window shortcuts; the
 * KeyPress that follows goes through KeyEvent to Form_KeyDown by key code and then to
 * Form_KeyPress by character. View moves go through MoveViewTo, which limits the start and
 * redraws. Play state is asked from the server at each use, and a server that fails counts as
 * stopped.
 */
#include "editor_window/KeyboardCommands.h"

#include "audio_io/DsPlayClass.h"
#include "document/Monks.h"
#include "editor_window/DocumentView.h"
#include "editor_window/EditorWindowHost.h"
#include "editor_window/MouseModes.h"
#include "editor_window/PicturePane.h"
#include "editor_window/ViewZoom.h"
#include "editor_window/WindowWidgets.h"
#include "platform/ControlName.h"
#include "platform/Dialogs.h"
#include "shell/MainWindowHost.h"
#include "shell/MotherFrm.h"
#include "storage/FileMemoClass.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

namespace {

constexpr int32_t ShiftBit = 1;
constexpr int32_t CtrlBit = 2;
constexpr int32_t AltBit = 4;

constexpr int32_t CharBackspace = 8;
constexpr int32_t CharGrave = 96;
constexpr int32_t CharTilde = 126;

int32_t ShiftState(Qt::KeyboardModifiers m)
{
    // The bits add up, so a test such as shift == CtrlBit means Ctrl and neither Shift nor Alt.
    // Other modifiers are dropped; arrows on the number pad therefore count as plain.
    return (m & Qt::ShiftModifier ? ShiftBit : 0) | (m & Qt::ControlModifier ? CtrlBit : 0)
           | (m & Qt::AltModifier ? AltBit : 0);
}

bool IsBookmarkCharacter(int32_t c)
{
    static constexpr char keys[] = "\\_-*[(])=";
    // The range test must come before the cast: U+015B cut to 8 bits would be 0x5B and match "[".
    // The length leaves out the closing null character.
    return c == CharBackspace || (c > 0 && c < 128 && std::char_traits<char>::find(keys, sizeof keys - 1, char(c)));
}

// Ctrl+F4 closes the document in the main window, as in any multiple-document frame.
bool IsDocumentCloseKey(int code, int32_t shift) { return code == Qt::Key_F4 && shift == CtrlBit; }

// The keys of the table that act; Ctrl+Z and Shift+Z alike, so the whole family is
// kept from a main-window shortcut.
bool InTable(int code, int32_t shift)
{
    if (IsDocumentCloseKey(code, shift))
        return false;
    // Keep this list in step with Form_KeyDown: a key handled there but missing here can be taken
    // by a main-window shortcut first.
    switch (code) {
    case Qt::Key_Escape: case Qt::Key_Space: case Qt::Key_U: case Qt::Key_X: case Qt::Key_Z:
    case Qt::Key_F2: case Qt::Key_F3: case Qt::Key_F4: case Qt::Key_F5:
    case Qt::Key_B: case Qt::Key_S: case Qt::Key_M:
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
    case Qt::Key_Home: case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

} // namespace

KeyboardCommands::KeyboardCommands(DocumentView& view)
    : view_(view)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

KeyboardCommands::~KeyboardCommands()
{
    // The application object may already be gone when a window is destroyed at exit.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool KeyboardCommands::Inside(QObject* watched) const
{
    // An application filter also sees events of objects that are not widgets, so this test must
    // come before the cast.
    if (!watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    QWidget& view = view_.Widget();
    // The frame round the window keeps the keys after a click on its title bar.
    if (w == view.parentWidget() && qobject_cast<QMdiSubWindow*>(w))
        return true;
    // isAncestorOf is false across window borders, so keys typed in a dialog opened over this
    // window are left alone.
    return w == &view || view.isAncestorOf(w);
}

bool KeyboardCommands::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::KeyPress:
        // Each KeyboardCommands object filters the whole application; Inside picks the one whose
        // window holds the target. True ends the event here, before the child sees it.
        return Inside(watched) && KeyEvent(static_cast<QKeyEvent*>(e));
    case QEvent::ShortcutOverride:
        // Keys of the table reach the window, not a main-window shortcut.
        if (auto* ke = static_cast<QKeyEvent*>(e); Inside(watched) && InTable(ke->key(), ShiftState(ke->modifiers()))) {
            // Accepting makes Qt deliver the key as an ordinary KeyPress, which then runs the
            // command.
            e->accept();
            return true;
        }
        return false;
    case QEvent::MouseButtonPress:
        // Clicking a picture brings the keys back to this window; false lets the pane still handle
        // the click.
        if (qobject_cast<PicturePane*>(watched) && Inside(watched))
            static_cast<QWidget*>(watched)->setFocus(Qt::MouseFocusReason);
        return false;
    default:
        return false;
    }
}

bool KeyboardCommands::KeyEvent(QKeyEvent* e)
{
    // Both steps run, and either one is enough to swallow the key; a key that neither wants goes
    // on to the focused widget.
    const bool down = Form_KeyDown(e->key(), ShiftState(e->modifiers()));
    int32_t character = 0;
    if (e->key() == Qt::Key_Backspace)
        character = CharBackspace;
    else if (const QString text = e->text(); text.size() == 1)
        character = text.at(0).unicode();
    const bool typed = character != 0 && Form_KeyPress(character);
    if (!down && !typed)
        return false;
    e->accept();
    return true;
}

void KeyboardCommands::Activated()
{
    QWidget* focus = QApplication::focusWidget();
    // Focus already inside the window stays on its widget; otherwise the window takes it, so that
    // keys pass the Inside test.
    if (focus != &view_.Widget() && !view_.Widget().isAncestorOf(focus))
        view_.Widget().setFocus(Qt::ActiveWindowFocusReason);
}

int32_t KeyboardCommands::ServerPlayState()
{
    // A nonzero answer also tells callers that DsPlay and its Dll exist; BookmarkKey relies on
    // this.
    if (!DsPlay || !DsPlay->Dll || DsPlay->ServerLost())
        return 0;
    try {
        return DsPlay->Dll->PlayRunningDx7State();
    } catch (const std::exception&) {
        return 0;
    }
}

bool KeyboardCommands::Form_KeyDown(int code, int32_t shift)
{
    // Comes before the key is looked at, so a key outside the table hides the mouse lines too when
    // only Shift is held.
    if (shift == ShiftBit)
        view_.MouseLinesHide();
    MonkRecord& rec = view_.Rec();
    const bool plain = shift == 0;
    const bool ctrl = shift == CtrlBit;
    const int64_t length = rec.FileMemo ? rec.FileMemo->WavWaveINos : 0;
    if (IsDocumentCloseKey(code, shift))
        return false;
    switch (code) {
    case Qt::Key_Escape:
        Escape();
        return true;
    case Qt::Key_Space:
        MainHost().PlayControl(ServerPlayState() != 0 ? 2 : 11, 0);
        return true;
    case Qt::Key_U:
        MainHost().PlayControl(4, 0);
        return true;
    case Qt::Key_X:
        // Only the temporary mode changes; MouseMode keeps its value, and Escape can drop the
        // temporary one again.
        rec.MouseModeTemp = MouseZoomClick;
        return true;
    case Qt::Key_Z:
        if (ctrl)
            TriggerMenu(ControlName("Undo_Mnu", 1), true);
        else
            rec.MouseModeTemp = MouseZoomStart;
        return true;
    case Qt::Key_F2: View_Zoom(2); return true;
    case Qt::Key_F3: View_Zoom(1); return true;
    case Qt::Key_F4: View_Zoom(3); return true;
    case Qt::Key_F5: View_Zoom(4); return true;
    case Qt::Key_B:
        TriggerMenu(ControlName("Bookmark_Add_Mnu", 0), false);
        return true;
    case Qt::Key_S:
        TriggerMenu(QStringLiteral("SelectBookmark_Mnu"), false);
        return true;
    case Qt::Key_M:
        TriggerMenu(QStringLiteral("Bookmark_Manage_Mnu"), false);
        return true;
    case Qt::Key_Left:
        // Plain moves back by a tenth of the view: from 5000 with a length of 1000 to 4900. Ctrl
        // goes to the first sample, and other modifiers only redraw.
        if (plain)
            MoveViewTo(std::nearbyint(double(rec.ViewFrom) - double(rec.ViewLen) / 10));
        else if (ctrl)
            MoveViewTo(1);
        else
            view_.Refresh_Wave_View();
        return true;
    case Qt::Key_Right:
        // Ctrl puts the last sample at the right edge: 10000 samples with a view of 1000 start at
        // 10000 - 1000 + 1 = 9001.
        if (plain)
            MoveViewTo(std::nearbyint(double(rec.ViewLen) / 10 + double(rec.ViewFrom)));
        else if (ctrl)
            MoveViewTo(double(length - rec.ViewLen + 1));
        else
            view_.Refresh_Wave_View();
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        // Centres the selection's start or end: SelFrom 8000 with a view of 1000 starts at 7500.
        // SelFrom 0 means no selection, and the plain key then only redraws.
        if (plain && rec.SelFrom != 0)
            MoveViewTo(std::nearbyint(double(code == Qt::Key_Home ? rec.SelFrom : rec.SelTo) - double(rec.ViewLen) / 2));
        else if (ctrl)
            MoveViewTo(code == Qt::Key_Home ? 1 : double(length - rec.ViewLen + 1));
        else
            view_.Refresh_Wave_View();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Same zoom commands as the function keys: Up and Down match F3 and F2, with Ctrl F4 and
        // F5.
        if (plain)
            View_Zoom(code == Qt::Key_Up ? 1 : 2);
        else if (ctrl)
            View_Zoom(code == Qt::Key_Up ? 3 : 4);
        return plain || ctrl;
    default:
        return false;
    }
}

void KeyboardCommands::MoveViewTo(double from)
{
    // The redraw brings the view into the document; limiting it here first keeps
    // the narrowing to 32 bits exact on the longest documents.
    MonkRecord& rec = view_.Rec();
    // The upper limit is at least 1 because std::clamp needs it no lower than the lower one. An
    // empty document, or a view longer than the document, therefore starts at 1.
    const double last = rec.FileMemo ? std::max<double>(1, rec.FileMemo->WavWaveINos) : 1;
    rec.ViewFrom = int32_t(std::clamp(from, 1.0, last));
    view_.Refresh_Wave_View();
}

void KeyboardCommands::Escape()
{
    MonkRecord& rec = view_.Rec();
    // Each press undoes one thing, in this order: the temporary mode, then draw mode, then the
    // selection. A drag under way blocks the last two.
    if (rec.MouseModeTemp != 0) {
        rec.MouseModeTemp = 0;
        view_.ResetMousePtrIcon();
    } else if (view_.Press.WaveMouseDragged) {
        // the drag goes on
    } else if (rec.MouseMode == MouseDraw) {
        rec.MouseMode = MouseSelect;
        view_.DrawBtnEnblTimer_Timer();
        view_.ResetMousePtrIcon();
    } else {
        view_.ClearSelection();
    }
}

void KeyboardCommands::TriggerMenu(const QString& name, bool onlyEnabled)
{
    // A window outside a main window, or a name the menu does not know, leaves the key without
    // effect.
    MotherFrm* mother = MotherOf(view_.Widget());
    QAction* a = mother ? mother->MenuAction(name) : nullptr;
    if (a && (a->isEnabled() || !onlyEnabled))
        a->trigger();
}

bool KeyboardCommands::Form_KeyPress(int32_t character)
{
    // The tilde shares the grave accent's key: the hint tells users to press "~".
    if (character == CharGrave || character == CharTilde) {
        MainHost().PlayControl(1, 0);
        return true;
    }
    if (!IsBookmarkCharacter(character))
        return false;
    // The key counts as handled even when nothing is playing, because BookmarkKey then answers
    // with a message.
    BookmarkKey(character);
    return true;
}

void KeyboardCommands::BookmarkKey(int32_t character)
{
    EditorWindowHost& host = EditorHost();
    // Playing another document does not count: the position would belong to that document's
    // samples.
    bool playing = ServerPlayState() != 0 && host.PlayMonkNo() == view_.MonkNo();
    int64_t pos = 0;
    if (playing) {
        try {
            // The server counts from the start of the range it was sent: start 48001 and position
            // 1000 give sample 49001. The sum is made in 64 bits so that it cannot overflow.
            pos = int64_t(host.PlayStartPos()) + int64_t(DsPlay->Dll->PlayCurrentPosition());
        } catch (const std::exception&) {
            playing = false; // the server went while asked
        }
    }
    // Also reached when the server failed during the position query, so no bookmark key is sent on
    // with a made-up position.
    if (!playing) {
        MsgBox(QStringLiteral("These hot keys \\ _ - * [  ] (  ) = and backspace work only while playing") + QStringLiteral("\r\n")
               + QStringLiteral("for bookmarking"));
        return;
    }
    host.PlayTimeBookmarkKey(view_.MonkNo(), character, pos);
}
