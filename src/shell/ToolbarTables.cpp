/*
 * Holds the fixed data of the toolbars and finds entries in it. Groups lists the button arrays
 * with their captions, commands, menu names and guide sentences; Group searches it by array name,
 * and Button goes through Group to one entry. Registration is a second table keyed by the same
 * array names, with a button count and flags, and it names five arrays that Groups does not have.
 * The remaining functions and constants give hint texts. Nothing here changes after it is built,
 * so the pointers and references handed out stay good until the program ends.
 */
#include "shell/ToolbarTables.h"

namespace {

// A row with this command carries a menu name, in some rows with a number in parentheses that
// belongs to the name, as in Save_Mnu(1).
constexpr ToolbarCommand MC = ToolbarCommand::MenuClick;
// Carries a menu name as MenuClick does. Three rows use it: Format, Change Volume and Simple
// Compress/Expand.
constexpr ToolbarCommand MP = ToolbarCommand::MenuPopup;
// Rows with this command have no menu name; the number after it tells them apart and does not
// follow the button index. Button 1 carries 10 and button 5 carries 2, so keep the pairs together
// when rows are moved.
constexpr ToolbarCommand PR = ToolbarCommand::PlayRequest;
constexpr ToolbarCommand LS = ToolbarCommand::LoopSwitch;
// The two gear commands belong to the two buttons of PlayBtn2Pic and carry no menu name either.
constexpr ToolbarCommand GN = ToolbarCommand::GearNormal;
constexpr ToolbarCommand GX = ToolbarCommand::GearNext;

} // namespace

// The table is built on the first call and shared by later ones; C++ makes that construction
// happen once even when threads call together. Callers get a reference to the one const vector, so
// pointers into it stay valid, which Group and Button rely on.
const std::vector<ToolbarGroupDef>& ToolbarTables::Groups()
{
    // A group row has the array name, the frame name, two numbers and its buttons. A button row
    // has the index, the caption, the command, a menu name or null, a number and a guide sentence
    // or null. The menu name is set for MenuClick and MenuPopup and null for the other commands,
    // and the number is nonzero for PlayRequest alone. The four ToolsBtnPic rows have no guide
    // sentence, so code that reads the last field must allow for null. Index values run from 0
    // without gaps within a group.
    static const std::vector<ToolbarGroupDef> groups = {
        {"FileBtnPic", "FileBtnFramePic", 0, 0,
         {
             {0, "New", MC, "New_Mnu", 0,
              "Use this button to create a new audio file."},
             {1, "Open", MC, "Open_Mnu", 0,
              "Use this button to open an existing audio file."},
             {2, "Close", MC, "Close_Mnu", 0,
              "Use this button to close an opened file."},
             {3, "Save", MC, "Save_Mnu(0)", 0,
              "Use this button to save changes to the current audio file."},
             {4, "Save As..", MC, "Save_Mnu(1)", 0,
              "Use this button to save the current audio file with another name."},
             {5, "Save Selected", MC, "Save_Selected_Mnu", 0,
              "Use this button to save selected audio to a new file."},
             {6, "Change size", MC, "File_ChangeSize_Mnu", 0,
              "Use this button to change the size/duration of the current audio file."},
             {7, "Format", MP, "Format_Mnu", 0,
              "Use this button to change audio format of the current audio file."},
         }},
        {"EditBtnPic", "EditBtnFramePic", 0, 0,
         {
             {0, "Undo", MC, "Undo_Mnu(1)", 0,
              "Use this button to reverse the last changes to the audio/waveform."},
             {1, "Copy selected", MC, "Edit_Copy_Mnu", 0,
              "Use this button to copy the audio/waveform in the selected range to clipboard."},
             {2, "Copy a file from disk", MC, "Edit_CopyFile_Mnu", 0,
              "Copy the audio/waveform from another file in the disk to clipboard."},
             {3, "Paste - Replace", MC, "Edit_Paste_Mnu(1)", 0,
              "Paste the copied audio/waveform at the selected location replacing the original audio."},
             {4, "Paste - Insert", MC, "Edit_Paste_Mnu(2)", 0,
              "Insert the copied audio/waveform at the selected location moving the original audio."},
             {5, "Paste - Multi-insert", MC, "Edit_Paste_Mnu(3)", 0,
              "Insert multiple looping copies of copied audio/waveform at the selected location moving the original audio."},
             {6, "Paste - Mix", MC, "Edit_Paste_Mnu(4)", 0,
              "Mix the copied audio/waveform at the selected location with the original audio."},
             {7, "Paste - Modulate", MC, "Edit_Paste_Mnu(5)", 0,
              "Merge the copied audio/waveform at the selected location modulating with the original audio (This will creat special sound)."},
             {8, "Paste - Cross-Fade", MC, "Edit_Paste_Mnu(6)", 0,
              "Mix the copied audio/waveform at the selected location with the original audio with a gradual volume change."},
             {9, "Paste - New", MC, "Edit_PasteNew_Mnu", 0,
              "Create a new file with the copied audio/waveform."},
             {10, "Cut", MC, "Edit_Cut_Mnu", 0,
              "Use this button to cut the selected audio/waveform (Delete and copy to clip board)."},
             {11, "Delete", MC, "Edit_Delete_Mnu", 0,
              "Use this button to delete audio/waveform in the selected range."},
             {12, "Trim (keep selected, delete the rest)", MC, "Edit_Trim_Mnu", 0,
              "Use this button to keep the audio/waveform only in the selected range and delete the ramaining."},
             {13, "Lap (Overlap/Transition)", MC, "Edit_Lap_Mnu", 0,
              "Cut and overlap the audio/waveform in the selected range (used to reduce the duration with out loosing audio)."},
         }},
        {"VolumeBtnPic", "VolumeBtnFramePic", 0, 0,
         {
             {0, "Maximize", MC, "Volume_Maximize_Mnu", 0,
              "Use this button to Maximize the volume for the select area."},
             {1, "Fade Out", MC, "Volume_FadeOut_Mnu", 0,
              "Use this button to Fade-out. Fade-out is volume gradually reducing to silence."},
             {2, "Fade In", MC, "Volume_FadeIn_Mnu", 0,
              "Use this button to Fade-in. Fade-in is volume gradually increasing from silence to normal."},
             {3, "Change Volume", MP, "Volume_ChangeMother_Mnu", 0,
              "Use this to change the volume from the current level, like a local increase or decrease for a selected part."},
             {4, "Simple Compress/Expand", MP, "Volume_SimpCmpMother_Mnu", 0,
              "Adjust the volume to a percentage of normal level. Bringing the highest point with in the selected part to maximum level is 100%."},
             {5, "Dynamic Compress/Expand", MC, "Volume_DynComp_Mnu", 0,
              "Adjust the volume dynamically at every moment to a percentage of normal level. Audio with varying volume level can be made to one level."},
             {6, "Silence", MC, "Volume_Silence_Mnu", 0,
              "Use this button to make the selected part silent."},
         }},
        {"GenerateBtnPic", "GenerateBtnFramePic", 0, 0,
         {
             {0, "Draw with mouse", MC, "Draw_Mnu(1)", 0,
              "Use this button and then scratch on screen to draw directly with mouse."},
             {1, "Done - draw with mouse", MC, "Draw_Mnu(2)", 0,
              "Use this button when you are done with drawing directly with mouse."},
             {2, "Insert Silence", MC, "Generate_InstSilen_Mnu", 0,
              "Use this button to insert Silence"},
             {3, "Sine wave", MC, "Generate_Sine_Mnu", 0,
              "Use this button to generate Sine wave choosing frequency"},
             {4, "Noise", MC, "Generate_Noise_Mnu", 0,
              "Use this button to generate Noise"},
         }},
        {"EffectBtnPic", "EffectBtnFramePic", 0, 0,
         {
             {0, "Equalizer", MC, "Equalize_Mnu(0)", 0,
              "Use this button to equalize the volume of different frequency bands."},
             {1, "Band Pass/Stop Filter", MC, "Equalize_Mnu(1)", 0,
              "Use this button to stop few frequency bands allowing other frequency bands."},
             {2, "Choose Pure Noise", MC, "EffectNoisReduMnu(0)", 0,
              "Before noise filtering, select small part of only noise and use this button to let the program define noise pattern in your audio."},
             {3, "Apply Noise Filter", MC, "EffectNoisReduMnu(1)", 0,
              "Filter noise keeping only the original audio. You should have done 'Choose Pure Noise' before this command."},
             {4, "Echo", MC, "Echo_Mnu", 0,
              "Use this button to add echo to the audio. One or more repeated sound behind the original sound."},
             {5, "Reverb", MC, "Reverb_Mnu", 0,
              "Use this button to add reverb to the audio. Effect like playing in a hall."},
             {6, "Modulate", MC, "Modulate_Mnu", 0,
              "This will modulate the original audio with different frequencies. This modifies the voice to various robotic sounds."},
             {7, "Stretch / Shrink", MC, "Stretch_Mnu(0)", 0,
              "This will stretch the sound from female voice to male voice and vise-versa."},
             {8, "Change Speed", MC, "Stretch_Mnu(1)", 0,
              "This will change the speed of the audio."},
             {9, "Delete Silence", MC, "DeleteSilence_Mnu", 0,
              "This will delete the unwanted silence part to save the time."},
         }},
        {"TransBtnPic", "TransBtnFramePic", 0, 0,
         {
             {0, "Reverse", MC, "Wave_Reverse_Mnu", 0,
              "Use this button to reverse the audio for the selected part. Sound will play like reverse play."},
             {1, "Invert", MC, "Wave_Invert_Mnu", 0,
              "Use this button to invert the waveform for the selected part. Positive sample becomes negative and vise-versa, no audible difference."},
             {2, "Move Up/Down", MC, "Wave_MoveUpDn_Mnu", 0,
              "Use this button to move the waveform up or down. Used to avoid the waveform going out of limit while mixing various frequency sounds."},
             {3, "Move Forward/Back", MC, "Wave_MoveFoBk_Mnu", 0,
              "Use this button to move the waveform forward or back in time. Used to adjust the timing."},
             {4, "Interchange Left-Right", MC, "Interchange_Mnu", 0,
              "This will interchange left and right."},
             {5, "Channel Mix", MC, "ChannelMixMnu", 0,
              "Used to add or subtract two (left and right) channels and put the result in one."},
         }},
        {"ToolsBtnPic", "ToolsBtnFramePic", 0, 0,
         {
             {0, "Play Speed / Tempo", MC, "SoundTmpoMnu", 0,
              nullptr},
             {1, "Volume Control", MC, "SoundVolMnu", 0,
              nullptr},
             {2, "CD Ripper / Extractor", MC, "MnuCDRipper", 0,
              nullptr},
             {3, "Options", MC, "Options_Mnu", 0,
              nullptr},
         }},
        {"ViewBtnPic", "ViewBtnFramePic", 1, 1,
         {
             {0, "Zoom (mouse select)", MC, "Zoom_Mnu(0)", 0,
              "Use this button and then click on the screen at two places to zoom/view that area."},
             {1, "Zoom In/Out - at mouse click", MC, "Zoom_Mnu(1)", 0,
              "Use this button and then use Left/Right click on the screen to zoom In/Out at the clicked position."},
             {2, "Zoom In", MC, "Zoom_Mnu(2)", 0,
              "Use this button to zoom in at screen centre. View smaller part."},
             {3, "Zoom Out", MC, "Zoom_Mnu(3)", 0,
              "Use this button to zoom out at screen centre. View larger part."},
             {4, "View Previous", MC, "ViewPrev_Mnu", 0,
              "Use this button to bring back the previous view."},
             {5, "View 1 : 1", MC, "View1to1_Mnu", 0,
              "Use this button to zoom in 1:1. One Pixel on the screen will show one sample."},
             {6, "View All", MC, "ViewAll_Mnu", 0,
              "Use this button to view the whole file on screen."},
             {7, "View Selection", MC, "ViewSelection_Mnu", 0,
              "Use this button to zoom/view the current selection."},
             {8, "View Bookmark", MC, "ViewBookmark_Mnu", 0,
              "Use this button to choose a bookmark to view its range."},
             {9, "Pan (drag with mouse)", MC, "Pan_Mnu", 0,
              "Use this button and then use the mouse on the waveform to drag the view (panning or shift the view sideways)."},
         }},
        {"SelectBtnPic", "SelectBtnFramePic", 1, 1,
         {
             {0, "Reset", MC, "SelectReset_Mnu", 0,
              "Use this button to clear the selection (deselect)."},
             {1, "Select (use mouse)", MC, "SelectMouse_Mnu(0)", 0,
              "Simple mouse select. Use this button and click at two places to make a selection."},
             {2, "Select Start (use mouse)", MC, "SelectMouse_Mnu(1)", 0,
              "Use this button to select/adjust the start position selection."},
             {3, "Select End (use mouse)", MC, "SelectMouse_Mnu(2)", 0,
              "Use this button to select/adjust the end position selection."},
             {4, "Select Previous", MC, "SelectPrev_Mnu", 0,
              "Use this button to bring back the previous selection."},
             {5, "Select All", MC, "SelectAll_Mnu", 0,
              "Use this button to select all."},
             {6, "Select View", MC, "SelectView_Mnu", 0,
              "Use this button to select the current viewing part."},
             {7, "Select Play", MC, "SelectPlay_Mnu", 0,
              "Selects the current play range (from play scale)."},
             {8, "Select Bookmark", MC, "SelectBookmark_Mnu", 0,
              "Use this button to choose a bookmark to select its range."},
         }},
        {"PlayBtnPic", "PlayBtnFramePic", 1, 1,
         {
             {0, "Play (main selection)", PR, nullptr, 1,
              "Use this button to play selected area (main waveform selection)."},
             {1, "Play reverse (main selection)", PR, nullptr, 10,
              "Use this button to reverse play selected area (main waveform selection)."},
             {2, "Play (previous)", PR, nullptr, 11,
              "Use this button to replay the last played (play selection on scale)."},
             {3, "Play reverse (previous)", PR, nullptr, 12,
              "Use this button to reverse replay the last played (play selection on scale)."},
             {4, "Pause/Continue", PR, nullptr, 3,
              "Use this button to pause or continue the currently playing sound."},
             {5, "Stop play", PR, nullptr, 2,
              "Use this button to stop the currently playing sound."},
             {6, "U-Turn", PR, nullptr, 4,
              "Use this button to toggle/change the play direction of currently playing sound."},
             {7, "Loop (On/Off)", LS, nullptr, 0,
              "Click to toggle between Loop ON and OFF (toggle between play loop and play once)."},
             {8, "Play speed", MC, "SoundTmpoMnu", 0,
              "Shows the forward and reverse play speed (tempo %). Click to goto Tempo window to change speed."},
             {9, "Record", MC, "Record_Mnu", 0,
              "Use this button to record audio. Record from source like mic, external player etc.."},
         }},
        {"PlayBtn2Pic", "PlayBtnFrame2Pic", 1, 1,
         {
             {0, "Normal Gear (Play speed)", GN, nullptr, 0,
              "Click here to bring back the playing speed gear to normal speed. To play at normal speed tempo also should be set to 100%"},
             {1, "Change Gear (Play speed)", GX, nullptr, 0,
              "Click here to change the playing speed gear. Toggle between 50%, 100%, 200% and 300%"},
         }},
    };
    return groups;
}

// Walks the groups in table order and returns the first whose array name matches exactly,
// including case. FileBtnPic gives the first group; the frame name FileBtnFramePic gives null,
// because the frame field is not searched. PlayLoopBtnPic gives null too, since it stands in
// Registration alone. The result points into the shared table and must not be deleted.
const ToolbarGroupDef* ToolbarTables::Group(const QString& arrayName)
{
    for (const ToolbarGroupDef& g : Groups())
        if (arrayName == QLatin1String(g.arrayName))
            return &g;
    return nullptr;
}

// Compares the index stored in the row, not its position, so rows could be reordered without
// breaking the lookup. EditBtnPic with 13 gives the Lap entry; with 14 it gives null, as does a
// negative index. Callers must test for null before they read the entry.
const ToolbarButtonDef* ToolbarTables::Button(const QString& arrayName, int index)
{
    if (const ToolbarGroupDef* g = Group(arrayName))
        for (const ToolbarButtonDef& b : g->buttons)
            if (b.index == index)
                return &b;
    // Two cases end here: the group is unknown, or it has no button with that index.
    return nullptr;
}

// Gives one row per button array, including five that Groups leaves out: PlayLoopBtnPic,
// PlayPauseBtnPic, PlayGearBtnPic, FlagToolBtnPic and BmToolBtnPic. A caller that looks these up
// through Group gets null and has to handle that. The row order also differs, as PlayBtnPic comes
// before ViewBtnPic here and after SelectBtnPic in Groups, so match the tables by name and not by
// position.
const std::vector<PictureRegistrationDef>& ToolbarTables::Registration()
{
    // The number after the name is the count of buttons, and for arrays that are also in Groups it
    // equals the number of rows there: EditBtnPic has 14 here and indexes 0 to 13 there. Change
    // both together when a button is added or removed. The list in braces holds numbers below that
    // count and is empty for most arrays. The last flag is true for exactly the five arrays that
    // Groups lacks, and the one before it for FlagToolBtnPic and BmToolBtnPic.
    static const std::vector<PictureRegistrationDef> table = {
        {"FileBtnPic", 8, {}, false, false},
        {"EditBtnPic", 14, {0}, false, false},
        {"VolumeBtnPic", 7, {}, false, false},
        {"GenerateBtnPic", 5, {0, 1}, false, false},
        {"EffectBtnPic", 10, {}, false, false},
        {"TransBtnPic", 6, {}, false, false},
        {"ToolsBtnPic", 4, {}, false, false},
        {"PlayBtnPic", 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, false, false},
        {"ViewBtnPic", 10, {}, false, false},
        {"SelectBtnPic", 9, {}, false, false},
        {"PlayBtn2Pic", 2, {}, false, false},
        {"PlayLoopBtnPic", 2, {}, false, true},
        {"PlayPauseBtnPic", 2, {}, false, true},
        {"PlayGearBtnPic", 4, {}, false, true},
        {"FlagToolBtnPic", 5, {}, true, true},
        {"BmToolBtnPic", 8, {}, true, true},
    };
    return table;
}

// The four sentences follow the order of the first four PlayBtnPic rows: 0 plays the main
// selection, 1 plays it in reverse, 2 and 3 do the same for the play selection on the scale. A
// number outside 0..3 gives a null string, which callers can test with isEmpty.
QString ToolbarTables::PlayGuideTip(int n)
{
    // The compiler joins neighbouring literals, so the commas alone separate the four sentences. A
    // lost comma would merge two of them and leave a null pointer in the last place.
    static const char* const sentences[4] = {
        "This green button will play the current wave-form (green) selection. It will also set the play "
        "selection on scale.",
        "This green button will reverse play the current wave-form (green) selection. It will also set the "
        "play selection on scale.",
        "This black button will play the play selection on scale, not the current wave-form (green) selection.",
        "This black button will reverse play the play selection on scale, not the current wave-form (green) "
        "selection.",
    };
    // Must come before the array is read, because an index such as 4 or -1 would reach past its
    // ends.
    if (n < 0 || n > 3)
        return QString();
    // The same second line is added to all four, so 0 gives the green-button sentence, a line
    // break and the note on the scale.
    return QString::fromLatin1(sentences[n]) + QStringLiteral("\nSelecting or clicking on the scale will also play.");
}

// This hint and the next two are pointers to literals: they are ready before other static
// initialisers run, last until the program ends and must not be freed.
const char* const ToolbarTables::StatusStripHint =
    "Move the mouse over any button or control to see its description/help here.";
const char* const ToolbarTables::FrqVolHint = "Graphical audio volume of different bands at mouse position.";
const char* const ToolbarTables::PlayPosHint = "Current playing position is shown there.";

// Indexes count from 1 here, unlike the button indexes, which start at 0. 1 and 3 describe the
// horizontal mouse position as time and as sample number, 2 the sample height and 4 the vertical
// position. Index 0 and anything above 4 return a null string.
QString ToolbarTables::DisplayPosHint(int index)
{
    switch (index) {
    case 1:
        return QStringLiteral("Current X Position of mouse. hh.mm.ss.ss.");
    case 2:
        return QStringLiteral("Current sample height at mouse position. Right mouse click to change display option.");
    case 3:
        return QStringLiteral("Current X Position of mouse. Sample number.");
    case 4:
        return QStringLiteral("Current Y Position of mouse. Right mouse click to change display option.");
    default:
        return QString();
    }
}
