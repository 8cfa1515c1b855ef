/*
 * Gives the shared settings the values they hold until start-up replaces them.
 */
#include "document/SettingsGlobals.h"

#include <cmath>

bool ShowHhmmss = true;
bool QuickPlay = true;
bool ShowNewUserGuide = true;
bool BmVisible = true;
bool BmRemarkVis = false;
bool FrqScaleVisible = true;
int32_t DisplayYHeightOption = 0;
int32_t DisplayYHeightDbVal = 100;
// 100 / 2.302585 is about 43.43; recompute it whenever DisplayYHeightDbVal changes.
double DbValPerLn10 = 100.0 / std::log(10.0);
bool LoopOn = false;
double TempoFor = 1.0;
double TempoRev = 1.0;
int32_t DefaultSampleRate = 22050;
int32_t DefaultBits = 16;
int32_t DefaultChannels = 1;
QString LastWaveDir;
QString LastSaveDir;
bool StartupDone = false;
