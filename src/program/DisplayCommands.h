#pragma once
// The main window's display switches and mouse modes: positions as samples or time,
// typed entry of a selection or view value, the height display of the mouse position
// labels, drawing with the mouse and panning. One object per main window, a child
// of it.

#include <QObject>
#include <QString>

#include <cstdint>

class MotherFrm;

class DisplayCommands : public QObject {
    Q_OBJECT
public:
    explicit DisplayCommands(MotherFrm& window);

    void DisplayToggleMnu_Click(int16_t Index);
    void DisplayEnterValMnu_Click();
    void HeightDisplayToggleMnu_Click(int16_t Index);
    void Draw_Mnu_Click(int16_t Index);
    void Pan_Mnu_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MotherFrm& window_;
};

// Connects and enables the Display, height display, Draw and Pan menu items.
void InstallDisplayCommands(MotherFrm* main);
