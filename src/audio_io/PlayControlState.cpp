/*
 * Defines the play-side globals with their values before the first hand-over.
 */
#include "audio_io/PlayControlState.h"

int32_t SoundDriverState = 0;
std::unique_ptr<BlockCarrBuffClass> PlayBuffL;
std::unique_ptr<BlockCarrBuffClass> PlayBuffR;
int32_t PlayChannels = 0;
int32_t PlayDirection = 0;
int32_t PlayChanMode = 0;
