#pragma once
// The play-control dispatcher and the play globals it writes. The cursor, the
// tempo window and the equaliser's preview read them. User-interface thread only.

#include "audio_io/PlayControlState.h"

#include <cstdint>

class MotherFrm;

// First and last document sample (1-based) of the range last handed over;
// PlayStartPos is the sample at server position 0.
extern int32_t PlayStartPos;
extern int32_t PlayEndPos;
extern int32_t PlayLength; // samples per channel handed over
extern int32_t PlayBits;   // 8 or 16
extern int32_t PlayRate;   // Hz
// Slot of the document played; 0 before the first play.
extern int32_t PlayMonkNo;

// Request codes.
enum PlayCmd : int32_t {
    PlayCmdPlay = 1,
    PlayCmdStop = 2,
    PlayCmdPauseContinue = 3,
    PlayCmdUTurn = 4,
    PlayCmdResend = 5,
    PlayCmdStopRelease = 6,
    PlayCmdPlayRev = 10,
    PlayCmdReplay = 11,
    PlayCmdReplayRev = 12,
    PlayCmdPlayAt = 13,
    PlayCmdPlayAtRev = 14,
};

// One play request of the active document. Pos is read by codes 13 and 14 only: an
// offset from the play range's first sample. window: the main window whose gear
// multiplies the tempos and whose play toolbar and position timer follow the
// server; nullptr: gear 1, no toolbar. A server, collection or hand-over failure
// throws and leaves the previous lists with the server. Codes that need a document
// do nothing while none is open.
void PlayControl(int32_t Code, int32_t Pos, MotherFrm* window = nullptr);

// Hands PlayBuffL (and PlayBuffR for two channels) over again with PlayBits,
// PlayChannels, PlayRate and PlayLength; for one channel PlayBuffR is dropped.
void PlayBuffersResend(MotherFrm* window = nullptr);
