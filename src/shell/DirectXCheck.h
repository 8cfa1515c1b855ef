#pragma once
// The sound system check that stands for the DirectX version test. DirectX 7 or
// later means: a sound driver that plays through callback devices is available
// (the tempo player and the capture recorder need it); the probe asks SDL's audio
// subsystem, which honours SDL_AUDIODRIVER.

#include <cstdint>

// What the setup query reports, in the form the callers expect of it.
struct DirectXSetupResult {
    bool callFailed = false; // the query could not be made at all
    bool ok = false;         // the query's own answer; false: it reports failure
    uint32_t version = 0;    // major version with the 0x40000 bit set (0x40007 for 7)
    uint32_t revision = 0;
};

// Starts SDL's audio subsystem for the length of the call: a driver that starts and
// offers an output device gives version 7 (0x40007), revision 0; a driver that does
// not start, or has no device, is a reported failure.
DirectXSetupResult DirectXSetupGetVersion();

// The major version: the 0x40000 bit removed; 0 when the query failed either way.
int32_t DirectXMajorVersion(const DirectXSetupResult& r);

// Writes [General] DirectXInstalled: "DirectX-<version>-<revision>", "DirectX-0-0"
// when the query reports failure, "ErrorInDetecting" when it cannot be made.
void DirectXVersionRecord();
void DirectXVersionRecord(const DirectXSetupResult& r);

// The Options dialog's "Check DirectX7" test: one message box with the result.
void DirectX7CheckAndInfo();
void DirectX7CheckAndInfo(const DirectXSetupResult& r);
