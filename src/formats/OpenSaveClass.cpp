/*
 * Picks the block size for one read or write and holds the byte-order and mu-law helpers for AU
 * data.
 */
#include "formats/OpenSaveClass.h"

int32_t AuEncodingChoice = 0;

OpenSaveClass::OpenSaveClass(WaveBlockMod& store)
    : BlockSize(BlockSizeFor(store.MemorySizeToUse(), BlockSizeFloor))
    , store_(&store)
{
    // A test store with tiny blocks cuts files into tiny blocks too.
    if (store.BlockSize() < BlockSize)
        BlockSize = std::max<int32_t>(4, store.BlockSize() / 4 * 4);
}

int32_t OpenSaveClass::LongEndianSwap(int32_t v)
{
    // Unsigned, so the right shift brings in zeros, not copies of the sign bit.
    const uint32_t u = uint32_t(v);
    return int32_t((u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24));
}

int16_t OpenSaveClass::IntEndianSwap(int16_t v)
{
    const uint16_t u = uint16_t(v);
    return int16_t(uint16_t((u >> 8) | (u << 8)));
}

void OpenSaveClass::ULawTableMake(int16_t table[256])
{
    for (int code = 0; code < 256; ++code) {
        // Codes are stored inverted: code 0 gives u 255, magnitude (252 << 7) - 132 = 32124, hence
        // -32124.
        const int u = ~code & 0xFF;
        const int exponent = (u >> 4) & 7;
        const int mantissa = u & 0x0F;
        const int magnitude = (((mantissa << 3) + 0x84) << exponent) - 0x84;
        table[code] = int16_t((u & 0x80) ? -magnitude : magnitude);
    }
}
