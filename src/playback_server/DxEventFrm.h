#pragma once
// A hidden event sink: the sound buffer calls DXCallback on the server's thread
// when the play cursor reaches the position it was set up for, and the sink
// raises DxEventForward so its owner knows which position was reached.

#include <QObject>

class DxEventFrm : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    void DXCallback(int eventid) { emit DxEventForward(eventid); }

signals:
    void DxEventForward(int eventid);
};
