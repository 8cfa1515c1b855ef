#pragma once
// The server's hidden timer window: three timers that keep the classic timer's
// behaviour the players rely on. Setting the interval a running timer already has,
// or enabling a running timer, leaves its countdown as it is; a new interval
// starts the countdown again.

#include <QObject>
#include <QTimer>

class FormTimer : public QObject {
    Q_OBJECT
public:
    explicit FormTimer(int intervalMs, QObject* parent = nullptr);

    int Interval() const { return interval_; }
    void SetInterval(int ms);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);

signals:
    void Timer();

private:
    QTimer timer_;
    int interval_;
    bool enabled_ = false;
};

class TimerFrm : public QObject {
    Q_OBJECT
public:
    explicit TimerFrm(QObject* parent = nullptr);

    FormTimer Timer0{1};  // the players' stop timer
    FormTimer Timer1{1};  // unused
    FormTimer Timer2{40}; // the waveOut player's poll
};
