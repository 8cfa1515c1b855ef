#pragma once
// The recorder's Advanced options frame: the automatic start, stop and pause
// switches with their time boxes, the silence threshold and More Options (the hot
// keys). Read from the settings when the window opens, written back when it closes.

#include <QObject>

class Recd_Frm;

class RecorderOptions : public QObject {
    Q_OBJECT
public:
    explicit RecorderOptions(Recd_Frm& frm);

    // Makes AdvFrame with its controls.
    void Build();
    // The settings into the engine and the controls.
    void Load();
    // The settings with the engine's automatic options, to the settings file.
    void Write();
    void MoreOptionsClick();

private:
    // A time box left: its text limited, shown plainly and given to the engine.
    void timeBoxValidate(int index);

    Recd_Frm& frm_;
};
