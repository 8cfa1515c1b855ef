/*
 * Writes one timestamp after a waveform picture's first paint, using an event filter that removes
 * and deletes itself once it has seen that paint.
 */
#include "program/FirstPaintTrace.h"

#include "document/Monks.h"
#include "editor_window/PicturePane.h"
#include "editor_window/WaveEditor_Frm.h"

#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

class PaintWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // Queued, so the line is written once the paint has finished.
            QTimer::singleShot(0, [] {
                timespec t{};
                clock_gettime(CLOCK_MONOTONIC, &t);
                std::fprintf(stderr, "first-paint %lld.%09ld\n", static_cast<long long>(t.tv_sec), t.tv_nsec);
                std::fflush(stderr);
            });
            // Deletion is deferred because this object's own filter function is still running.
            deleteLater();
        }
        return false;
    }
};

} // namespace

void FirstPaintTraceArm(int32_t slot)
{
    static bool armed = false;
    if (armed || qEnvironmentVariable("SONVERA_TRACE_FIRST_PAINT") != QLatin1String("1"))
        return;
    if (!MonkInUse(slot) || !Monks[size_t(slot)].EditorFrm)
        return;
    PicturePane* pic = Monks[size_t(slot)].EditorFrm->Wave_Pic(1);
    if (!pic)
        return;
    // Set only once a picture is found, so a call made too early does not use up the single trace.
    armed = true;
    // The picture owns the watcher, which goes with it if no paint ever comes.
    pic->installEventFilter(new PaintWatch(pic));
}
