#pragma once
// The equaliser window's band values: the working mode, the band count, the bands'
// lower edges, a gain step per band (equaliser) and a stop flag per band (band
// pass/stop), with their stored lists in the settings' [Effects] section, the
// pop-up menu's curves and the gains OK hands the engine.

#include "effects/BandEngine.h"

#include <QString>

#include <cstdint>
#include <vector>

// A band list as stored: the band count first, then one value per band.
struct BandSettingsList {
    int32_t Count = 8;
    std::vector<int32_t> Values; // Values[0] is band 1; gains rounded and clamped, flags as 1 or 0
};
// Reads a stored list: counts outside 2..100 become 8, the list is cut or padded
// with 0 to the count; gains (mode 0) are clamped to -50..50, flags (mode 1) are 1
// only for the value 1.
BandSettingsList BandSettingsParse(const QString& text, int32_t mode);

class EqBandValues {
public:
    int32_t WorkingMode = 0; // 0 equaliser, 1 band pass/stop
    int32_t BandCount = 0;
    std::vector<int32_t> Edges; // [0] is band 1, in Hz; the top band's shown as 20000
    std::vector<int32_t> Steps; // gain steps
    std::vector<bool> Stops;    // stop flags

    // Takes mode (anything but 1 is 0) and its stored list.
    void Load(int32_t mode);
    // Stores the mode's list: the steps or the stop flags.
    void Save() const;
    // A count of 2..50 other than the current one: new bands get step 7 and pass,
    // the rest keep theirs. False when the count is refused or unchanged.
    bool CountSet(int32_t count);
    // 1 "V" - Middle, 2 "A" - Middle, 3 Increasing, 4 Decreasing Straight, 5 All
    // 100%, 6 Reverse, 7 Invert. False for any other item.
    bool CurveApply(int item);
    // Sets band's step; false when it already had it.
    bool StepSet(int32_t band, int32_t step);
    void StopToggle(int32_t band);
    // The gains of OK: clamped steps, or -50 for a stopped band and 7 for a passed
    // one. They replace the steps, as the band filter keeps its flags in Stops.
    EqGainsRecord GainsChoose();

private:
    void edgesMake();
};
