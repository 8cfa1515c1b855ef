/*
 * Turns the server's play position into an x coordinate in the played document's window and a time
 * text, once per timer tick. The tick checks that a server is there before the positioning code,
 * which uses DsPlay unchecked, moves or parks the two lines. Parking means x = -2, left of the
 * visible area. CursorMonkNo remembers whose window last carried the lines, so they can be cleared
 * when another document plays.
 */
#include "play_control/PlayCursor.h"

#include "audio_io/DsPlayClass.h"
#include "document/Monks.h"
#include "editor_window/WaveEditor_Frm.h"
#include "play_control/PlayControl.h"
#include "shell/MotherFrm.h"
#include "storage/Numbers.h"

#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

int32_t CursorMonkNo = 0;

namespace {

WaveEditor_Frm* WindowOf(int32_t slot)
{
    return MonkInUse(slot) ? Monks[size_t(slot)].EditorFrm : nullptr;
}

void MoveCursor(WaveEditor_Frm* w, int i, int x)
{
    if (QWidget* shp = w->PlayPosShp(i))
        shp->move(x, shp->y());
}

void Park(int32_t slot)
{
    if (WaveEditor_Frm* w = WindowOf(slot)) {
        MoveCursor(w, 1, -2);
        MoveCursor(w, 2, -2);
    }
}

void SetLabel(MotherFrm* window, const QString& text)
{
    if (QLabel* l = window ? window->findChild<QLabel*>(QStringLiteral("PlayPosLbl")) : nullptr)
        l->setText(text);
}

QTimer* Timer(MotherFrm* window)
{
    return window ? window->findChild<QTimer*>(QStringLiteral("PlayPosTimer")) : nullptr;
}

} // namespace

void PlayCursorInstall(MotherFrm* window)
{
    if (QTimer* t = Timer(window))
        QObject::connect(t, &QTimer::timeout, window, [window] { PlayPosTimerTick(window); });
}

void PlayPosTimerTick(MotherFrm* window)
{
    QTimer* timer = Timer(window);
    try {
        if (!DsPlay || DsPlay->ServerLost())
            throw std::runtime_error("The playback server is gone");
        // The timer stops before the positioning call below, which then parks the lines and
        // empties the label for a stopped server.
        if (DsPlay->Server().PlayRunningDx7State() == 0 && timer)
            timer->stop();
        PlayCursorPositioning(window);
    } catch (const std::exception&) {
        // Firing into the same failure every 40 ms helps nobody.
        if (timer)
            timer->stop();
        // Both slots are parked because the failure can strike before CursorMonkNo has caught up
        // with PlayMonkNo.
        Park(CursorMonkNo);
        Park(PlayMonkNo);
        SetLabel(window, QString());
    }
}

void PlayCursorPositioning(MotherFrm* window)
{
    PlayDllProxy& server = DsPlay->Server();
    const int64_t pos = int64_t(PlayStartPos) + server.PlayCurrentPosition();
    if (CursorMonkNo != PlayMonkNo) {
        Park(CursorMonkNo);
        CursorMonkNo = PlayMonkNo;
    }
    if (server.PlayRunningDx7State() == 0) {
        Park(PlayMonkNo);
        SetLabel(window, QString());
        return;
    }
    const double rate = PlayRate > 0 ? PlayRate : 1;
    WaveEditor_Frm* w = WindowOf(PlayMonkNo);
    const MonkRecord* rec = w ? &Monks[size_t(PlayMonkNo)] : nullptr;
    if (!rec || pos > int64_t(rec->ViewFrom) + rec->ViewLen || pos < rec->ViewFrom) {
        Park(PlayMonkNo);
        SetLabel(window, SecondsToTimeText(float(double(pos) / rate)));
        return;
    }
    // Holds the line at the last sample of the range if the server reports a later one. With
    // ViewFrom 1001, XScale 0.5 and shown 1201, x is 100. The clamp below also keeps the
    // conversion to int from overflowing.
    const int64_t shown = std::min<int64_t>(pos, PlayEndPos);
    const double xs = std::nearbyint(double(shown - rec->ViewFrom) * rec->XScale);
    const int x = int(std::clamp(xs, -2.0, 1e9));
    if (PlayChanMode == 0) {
        MoveCursor(w, 1, x);
        MoveCursor(w, 2, x);
    } else if (PlayChanMode == 1) {
        MoveCursor(w, 1, x);
        MoveCursor(w, 2, -2);
    } else {
        MoveCursor(w, 1, -2);
        MoveCursor(w, 2, x);
    }
    SetLabel(window, SecondsToTimeText(float(double(shown) / rate)));
}
