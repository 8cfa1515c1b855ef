#pragma once
// Rebuilds a channel's block list from the peer's descriptor in the server's
// store and checks it against the wave before anything is played from it.

#include "storage/WaveBlockMod.h"

#include <QString>

#include <cstdint>
#include <vector>

// The new blocks (the caller owns them) when the descriptor is well formed and
// every block lies within frames 1..waveNos in order, without overlap, in an
// ordinary file long enough for it. Otherwise no block is left and PlayError is
// thrown, its text beginning with which. A source file is opened afresh and must
// be the one the store expects (WaveBlockMod::OrgFilesExpect) and hold its blocks:
// otherwise the text is only "<path> has changed on disk."
std::vector<int32_t> HandOverDecode(WaveBlockMod& store, const std::vector<int32_t>& desc, int32_t waveNos,
                                    const QString& which);

void HandOverRelease(WaveBlockMod& store, const std::vector<int32_t>& blocks);
