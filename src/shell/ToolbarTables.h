#pragma once
// What every picture button of the main window says and does: its tool tip, the
// hint it writes on the status line, and the command its click runs; and the
// order in which the buttons' pictures are registered with the engine.

#include <QString>

#include <vector>

enum class ToolbarCommand {
    MenuClick,   // triggers the menu action named by target
    MenuPopup,   // shows the submenu named by target at the mouse pointer
    PlayRequest, // a play request with code
    LoopSwitch,  // flips the loop switch
    GearNormal,  // play-speed gear back to 1
    GearNext,    // next play-speed gear
};

struct ToolbarButtonDef {
    int index;
    const char* toolTip;
    ToolbarCommand command;
    const char* target; // action or submenu objectName; nullptr for the others
    int code;           // play request code
    const char* hint;   // status hint; nullptr: the status line keeps its text
};

struct ToolbarGroupDef {
    const char* arrayName;
    const char* frameName;
    int strip;     // 0 top, 1 bottom
    int groupIndx; // group number given to the engine
    std::vector<ToolbarButtonDef> buttons;
};

// Registration of one control array: normal, hover and pressed pictures for indices
// 0..count-1, disabled pictures for the listed indices; a pop-up copy is registered
// under index i and again under i + 10.
struct PictureRegistrationDef {
    const char* arrayName;
    int count;
    std::vector<int> disabledPics;
    bool alsoPlusTen;
    bool hidden; // hidden source or copy, not a toolbar button
};

class ToolbarTables {
public:
    // The eleven groups, top strip first.
    static const std::vector<ToolbarGroupDef>& Groups();
    static const ToolbarGroupDef* Group(const QString& arrayName);
    static const ToolbarButtonDef* Button(const QString& arrayName, int index);
    // In registration order.
    static const std::vector<PictureRegistrationDef>& Registration();
    // Guide tip n (0..3) of the first four play buttons.
    static QString PlayGuideTip(int n);
    // Hint of the areas of the main window that are not buttons.
    static const char* const StatusStripHint;
    static const char* const FrqVolHint;
    static const char* const PlayPosHint;
    // Hints of the mouse position labels 1..4.
    static QString DisplayPosHint(int index);
};
