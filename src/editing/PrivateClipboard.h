#pragma once
// The private clipboard between document windows and running editors: a text
// record on the system clipboard and the block-list descriptor files of the
// instance that copied.

#include "storage/BlockCarrBuffClass.h"

#include <cstdint>
#include <memory>

// WorkChn 0 both, 1 first only, 2 second only; the list WorkChn does not select may
// be null. True when the clip was placed; a failure leaves the previous clip whole.
bool ClipboardCopyWave(int32_t WorkChn, int32_t Bits, int32_t Rate, BlockCarrBuffClass* BuffL,
                       BlockCarrBuffClass* BuffR);
// Fills two new lists for a paste into a target of channel choice WorkChn. RefRate
// and RefBits: the format of the document pasted into (0: none, Paste New File).
bool ClipboardPasteWave(std::unique_ptr<BlockCarrBuffClass>& BuffL, std::unique_ptr<BlockCarrBuffClass>& BuffR,
                        int32_t WorkChn, int32_t RefRate, int32_t RefBits);
// The record on the clipboard: true when a valid one is there.
bool ClipboardGetInfo(int32_t& Rate, int32_t& Bits, int32_t& Layout, int32_t& Samples);
// Drops this instance's clip (its lists, its files and its record on the clipboard).
void ClipboardReleaseOwn();
