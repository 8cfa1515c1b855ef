#pragma once
// Play-side globals shared by the server client, the play dispatcher, the play
// cursor and the tempo window. They live on the user-interface thread only.

#include "document/SettingsGlobals.h" // LoopOn, the loop play switch
#include "storage/BlockCarrBuffClass.h"

#include <cstdint>
#include <memory>

// The sound driver as the server last reported it: 0 off, 1 DirectSound-style
// player, 2 queue player, -1 error. 0 also after a failed switch and whenever the
// server has been lost; play requests are refused while it is 0.
extern int32_t SoundDriverState;

// The block lists last handed over to the server (the first and second channel);
// unset until the first hand-over and after the lists are dropped. They keep the
// files the server reads alive. Drop them before the block store ends (shut-down).
extern std::unique_ptr<BlockCarrBuffClass> PlayBuffL;
extern std::unique_ptr<BlockCarrBuffClass> PlayBuffR;
// Lists handed over: 1 or 2 (0 before the first hand-over).
extern int32_t PlayChannels;

// Direction of the last play request: 1 forward, -1 reverse, 0 before the first. Read by the time
// ruler to replay the quick-play range the same way.
extern int32_t PlayDirection;
// Channels a play request plays: 0 both, 1 left or mono, 2 right.
extern int32_t PlayChanMode;
