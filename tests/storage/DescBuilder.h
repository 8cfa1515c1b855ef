/*
 * Packs the items into one flat int32 array: two header words, then for each item its name as
 * converted words followed by its six numbers.
 */
#pragma once
// Block-list descriptors built by hand, for tests.

#include "storage/BlockListDesc.h"

#include <QString>

#include <cstdint>
#include <vector>

// One described block.
struct Item {
    QString name;
    int32_t len, code, wavPos, filePos, channels, bits;
};

inline std::vector<int32_t> Desc(const std::vector<Item>& items)
{
    std::vector<int32_t> d{0, int32_t(items.size())};
    for (const Item& s : items) {
        const std::vector<int32_t> name = StringToLongArray(s.name);
        d.insert(d.end(), name.begin(), name.end());
        d.insert(d.end(), {s.len, s.code, s.wavPos, s.filePos, s.channels, s.bits});
    }
    // Word 0 is the index of the last word, so an empty list gives {1, 0}.
    d[0] = int32_t(d.size()) - 1;
    return d;
}
