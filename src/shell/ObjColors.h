#pragma once
// The fifteen display colours by colour slot, their names and defaults, the
// waveform draw style, and the nine colour schemes.

#include <QColor>
#include <QString>
#include <array>
#include <cstdint>

class QWidget;

inline constexpr int ObjColorSlots = 15;

// Colours in Windows RGB form (red in the low byte), index 1..15 (entry 0 unused).
extern std::array<int32_t, ObjColorSlots + 1> ObjColors;
extern const std::array<QString, ObjColorSlots + 1> ObjColorNames;
extern std::array<int32_t, ObjColorSlots + 1> ObjColorOrder;
extern int32_t WaveFormDrawStyle; // 1..5

// The default colour of a slot; 255 (pure red) outside 1..15.
int32_t DefaultObjColor(int32_t slot);
// A Windows RGB value as a QColor (and back).
QColor ColorFromRgbValue(int32_t value);
int32_t RgbValueFromColor(const QColor& c);
// The current colour of a slot as a QColor.
inline QColor ObjColorQt(int32_t slot) { return ColorFromRgbValue(slot >= 1 && slot <= ObjColorSlots ? ObjColors[size_t(slot)] : DefaultObjColor(slot)); }

// The Options list text of each draw style, index 1..5 (entry 0 unused).
extern const std::array<QString, 6> WaveFormDrawStyleNames;

// Fills ObjColorOrder, reads the draw style and the colours from [Color] and warns of
// clashes. On a first run (no style stored, or -1) it writes style 3, asks for a
// scheme with ColorSchemeFrm and writes the chosen colours (the defaults on Cancel).
void ColorSchemeLoad();
// The same as ColorSchemeLoad.
void ObjColorsLoad();
// Fills colors[1..15] from a list of numbers joined by ",": a missing entry is 0, an
// entry outside 0..16777215 takes the slot's default, entries after the 15th are ignored.
void ColorListParse(const QString& list, std::array<int32_t, ObjColorSlots + 1>& colors);
// Writes the colours and style to [Color].
void ObjColorsSave();
// Warns when important colours coincide; true when it warned.
bool ColorClashWarn();

// The main window's colour step: finds the status-line and position controls of
// motherFrm by objectName and gives them slot 12 as background and slot 11 as text
// colour, and DispFrqVolPic slot 4 as background. Missing controls are skipped.
void MotherFrmSetObjectColors(QWidget* motherFrm);
