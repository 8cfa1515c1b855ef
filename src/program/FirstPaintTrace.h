#pragma once
// A trace point for measuring start-up: with SONVERA_TRACE_FIRST_PAINT=1 in the
// environment, the editor writes one line "first-paint <seconds>" to standard
// error once the waveform of the file named on the command line has been painted
// (seconds of the monotonic clock, as Python's time.monotonic reads it).

#include <cstdint>

// Watches the first channel picture of slot's window for its next paint.
void FirstPaintTraceArm(int32_t slot);
