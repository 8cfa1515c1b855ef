#pragma once
// The program's settings keys: section, key, default, and the check a stored value
// must pass with the value that replaces it when it fails. Numbers are read as the
// leading number of the text, as a double, checked against their range and only then
// converted, so a stored 1e99 gets the replacement and never overflows.

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

namespace settings {

enum class Rule {
    Text,           // taken as stored
    WorkFolder,     // taken as stored; default the Work folder
    ProgramFile,    // taken as stored; default the named file in the program folder
    ExistingFolder, // must be an existing folder (a relative one under the home folder), else the system temporary folder
    SwitchOff0,     // off only when the number is 0
    SwitchOn1,      // on only when the number is 1
    IntRange,       // lo..hi, else the replacement
    IntSet,         // one of the listed values, else the replacement
    DoubleRange,    // lo..hi, else the replacement; written as "0.000"
    DrawStyle,      // -1 (first run) or lo..hi, else the replacement
    WriteOnly,      // written for the record, never read
    Int,            // any whole number (checked by its user)
    List,           // several values joined by ","
};

struct KeyDef {
    const char* section;
    const char* key;
    const char* defaultText;
    Rule rule;
    double lo = 0;
    double hi = 0;
    double replacement = 0;
    const char* allowed = nullptr; // IntSet: values joined by ","
};

// Every key of the table, for listing and tests.
const std::vector<KeyDef>& AllKeys();
// The definition of section/key; nullptr when the table has no such key.
const KeyDef* FindKey(const QString& section, const QString& key);

// Checked reads by rule (the stored text, or the default when missing).
bool ReadSwitch(const KeyDef& def);
int32_t ReadInt(const KeyDef& def);
double ReadDouble(const KeyDef& def);
QString ReadText(const KeyDef& def);
// The checked value of a stored text (for tests and for callers holding a text).
double CheckNumber(const KeyDef& def, const QString& stored);
QString CheckText(const KeyDef& def, const QString& stored);

bool WriteSwitch(const KeyDef& def, bool on);
bool WriteInt(const KeyDef& def, int64_t value);
bool WriteDouble(const KeyDef& def, double value);
bool WriteText(const KeyDef& def, const QString& value);

// Named accessors, one per key.
#define SV_SWITCH(Name) bool Name(); bool Set##Name(bool on);
#define SV_INT(Name) int32_t Name(); bool Set##Name(int64_t v);
#define SV_DOUBLE(Name) double Name(); bool Set##Name(double v);
#define SV_TEXT(Name) QString Name(); bool Set##Name(const QString& v);
#define SV_WRITEONLY(Name) bool Set##Name(const QString& v);

SV_WRITEONLY(InstalledPath)
SV_TEXT(TmpDir0)
SV_WRITEONLY(FreeHardDisk)
SV_WRITEONLY(PhyMemorySz)
SV_WRITEONLY(PhyMemoryLoad)
SV_WRITEONLY(DirectXInstalled)
SV_SWITCH(Dx7Msg)
SV_SWITCH(ShowNewUserGuide)
SV_SWITCH(UndoOptionON)
SV_SWITCH(ShowHhmmss)
SV_SWITCH(BmVisible)
SV_SWITCH(BmRemarkVis)
SV_SWITCH(FrqScaleVisible)
SV_INT(DisplayYHeightOption)
SV_INT(DisplayYHeightDbVal)
SV_INT(Channel)
SV_INT(Bits)
SV_INT(SamplingRate)
SV_TEXT(LastWaveDir)
SV_SWITCH(LoopOn)
SV_SWITCH(QuickPlay)
SV_DOUBLE(TempoFor)
SV_DOUBLE(TempoRev)
SV_INT(WaveFormDrawStyle)
SV_TEXT(Mp3ExeName)
SV_INT(Mp3BitRate)
SV_INT(Mp3StereoMode)
SV_TEXT(WmaExeName)
SV_INT(WmaBitRate)
SV_WRITEONLY(MiscWindowSize)

#undef SV_SWITCH
#undef SV_INT
#undef SV_DOUBLE
#undef SV_TEXT
#undef SV_WRITEONLY

// Color/ColorList: fifteen colours in slot order; an entry outside 0..16777215
// (or missing) takes that slot's default.
inline constexpr int ColorSlots = 15;
std::array<int32_t, ColorSlots> ColorList(const std::array<int32_t, ColorSlots>& slotDefaults);
bool SetColorList(const std::array<int32_t, ColorSlots>& colors);

// LastFiles/1..5: the recent files, newest first, blank entries skipped.
QStringList LastFiles();
bool SetLastFiles(const QStringList& newestFirst);

// MainWindow/Window Size: state, left, top, width, height in twips; five parts with
// the first not -1, else 0, 0, 0, 14000, 7440 (the screen check is the window's).
std::array<int32_t, 5> MainWindowSize();
bool SetMainWindowSize(const std::array<int32_t, 5>& v);

// GuideWindow/Position: left and top in twips, -1 for the default edge.
std::array<int32_t, 2> GuideWindowPosition();
bool SetGuideWindowPosition(const std::array<int32_t, 2>& v);

// TempoWindow/Position: left and top in twips as stored, unrounded and unlimited
// (the window limits them to its area); default -1,-1.
std::array<double, 2> TempoWindowPosition();
bool SetTempoWindowPosition(const std::array<int32_t, 2>& v);

} // namespace settings
