#pragma once
// Program-wide values of the start-up settings, named after their settings keys.
// Start-up fills them with the defaults and checks of the key table; the menus,
// the Options dialog and the format commands change some of them while the
// program runs. (UndoOptionON lives with the document store.)

#include <QString>
#include <cstdint>

extern bool ShowHhmmss;           // positions shown as time (true) or as sample numbers
extern bool QuickPlay;            // quick play on clicking the play scale
extern bool ShowNewUserGuide;     // new-user guide tips on
extern bool BmVisible;            // bookmarks drawn
extern bool BmRemarkVis;          // bookmark remarks drawn
extern bool FrqScaleVisible;      // frequency band strip shown
extern int32_t DisplayYHeightOption; // height display: 0 value, 1 percent, 2 dB
extern int32_t DisplayYHeightDbVal;  // dB figure of a full-scale sample, 20..100
extern double DbValPerLn10;          // the dB display's factor: DisplayYHeightDbVal / ln 10
extern bool LoopOn;               // loop play
extern double TempoFor;           // forward play tempo, 0.1..2
extern double TempoRev;           // reverse play tempo, 0.1..2
extern int32_t DefaultSampleRate; // format of a new document
extern int32_t DefaultBits;
extern int32_t DefaultChannels;
extern QString LastWaveDir;       // folder of the last opened or saved audio file
extern QString LastSaveDir;
extern bool StartupDone;          // the first document window exists
