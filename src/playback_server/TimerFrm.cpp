/*
 * Keeps interval and on/off state beside the QTimer, so a call that changes neither returns before
 * start(), which would begin the countdown anew; with an interval of 0 or less an enabled timer
 * does not tick.
 */
#include "playback_server/TimerFrm.h"

FormTimer::FormTimer(int intervalMs, QObject* parent)
    : QObject(parent)
    , interval_(intervalMs)
{
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &FormTimer::Timer);
}

void FormTimer::SetInterval(int ms)
{
    if (ms == interval_)
        return;
    interval_ = ms;
    if (enabled_) {
        if (ms > 0)
            timer_.start(ms);
        else
            timer_.stop();
    }
}

void FormTimer::SetEnabled(bool on)
{
    if (on == enabled_)
        return;
    enabled_ = on;
    if (on && interval_ > 0)
        timer_.start(interval_);
    else
        timer_.stop();
}

TimerFrm::TimerFrm(QObject* parent)
    : QObject(parent)
{
}
