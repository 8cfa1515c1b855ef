#pragma once
// The recorder's settings, section "Record" of the program's settings file: read
// with their limits when the recorder opens, written when it closes.

#include <QString>

#include <array>
#include <cstdint>

struct RecordSettings {
    int32_t Dx7Div = 0; // capture device of path 1, 1-based; out of range picks the first
    int32_t ApiDiv = 0; // the same for path 2
    bool StartRecordAt = false;
    float StartRecAtTime = 300; // seconds since midnight
    bool StopAfterRecfor = false;
    float RecordTime = 300;
    bool StopIfSilentfor = false;
    float StopTime = 30;
    bool PauseIfSilentfor = false;
    float PauseTime = 30;
    bool ContinWhenNotSilen = false;
    float Silenthreshold = 0.1f; // fraction of full scale, 0.01..1
    std::array<bool, 5> InsSilen{};                      // hot keys 1..5 on
    std::array<float, 5> InsSilenVal{1, 2, 3, 4, 10};   // their seconds of silence, 0.1..100
    bool HotBkMrkB = false;
    bool HotBkMrkN = false; // only on when HotBkMrkB is
};

// The sixteen keys, each read as the number its text starts with and limited.
RecordSettings RecordSettingsRead();
// The sixteen keys in their order, in one rewrite of the settings file.
bool RecordSettingsWrite(const RecordSettings& s);

// The four time boxes of the recorder.
enum class RecordTimeBox { StartRecAt, StopAftRec, StopIfSilen, PauseIfSilen };
// A typed time (seconds) limited as the box's validation does.
float RecordTimeBoxLimit(RecordTimeBox box, double seconds);

// "More Options *" when any hot key is on, else "More Options".
QString MoreOptionsCaption(const RecordSettings& s);
