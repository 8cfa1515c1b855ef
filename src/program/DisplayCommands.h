#pragma once
// The main window's display switches and mouse modes: positions as samples or time,
// typed entry of a selection or view value, the height display of the mouse position
// labels, drawing with the mouse and panning. One object per main window, a child
// of it.

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class MotherFrm;
class WaveEditor_Frm;

class DisplayCommands : public QObject {
    Q_OBJECT
public:
    explicit DisplayCommands(MotherFrm& window);

    // The document window's typed entry of a selection value (DoWhat 0 length,
    // 1 start, 2 end) and of a view value. The window provides them; unset, "Enter
    // Value" does nothing.
    static inline std::function<void(WaveEditor_Frm& window, int32_t DoWhat)> EnterSelectRange;
    static inline std::function<void(WaveEditor_Frm& window, int32_t DoWhat)> EnterViewRange;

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
