#pragma once
// Turns the handed-over block lists into interleaved 16-bit PCM for one half of
// the play buffer, forwards or backwards, reading the blocks where they lie.

#include "playback_server/PlayServerState.h"

// Four-second halves for the hand-over's rate and channels; sizes the play
// buffer and the work arrays.
void ChunkGeometrySet(PlayServerState& s);

// Fills half 1 or 2 of PlayBuffer with up to ChunkFrames frames from ChunkReadPos
// on (zeros after them), advancing ChunkReadPos; false when no frame was left.
// A file that cannot be read throws StorageError.
bool FillPlayChunk(PlayServerState& s, int half);
