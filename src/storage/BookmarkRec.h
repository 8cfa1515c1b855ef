#pragma once
// One bookmark and a document's set of them.

#include <QString>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

// A bookmark end kept within a document of n samples (1..n); without samples,
// within 32 bits only.
inline int32_t BookmarkEndWithin(int64_t pos, int64_t n)
{
    const int64_t lo = n >= 1 ? 1 : std::numeric_limits<int32_t>::min();
    const int64_t hi = n >= 1 ? std::min<int64_t>(n, std::numeric_limits<int32_t>::max())
                              : std::numeric_limits<int32_t>::max();
    return int32_t(std::clamp(pos, lo, hi));
}

// The most characters a bookmark's name or remark box takes (a line end in a remark
// counts as one). The side-file readers bound what they load by it.
inline constexpr int BookmarkTextMaxChars = 32767;

struct BookmarkRec {
    QString Name;             // shown in lists and on the waveform; part of saved part names
    QString Remark;           // free text, may be empty
    int32_t MarkType = 1;     // 1 flag (one point), 2 range
    int32_t MarkFrom = 0;     // first sample, 1-based
    int32_t MarkTo = 0;       // last sample, included; MarkFrom for a flag
    int32_t MarkFloating = 0; // only 1 means floating (follows inserted or deleted audio)
    int32_t Height = 50;      // drawing height in percent of the bookmark area, 10..100
    int32_t Color = 0;        // 0x00BBGGRR

    bool isFloating() const { return MarkFloating == 1; }
    // Valid for a document of n samples: 1 <= MarkFrom <= MarkTo <= n.
    bool isValidFor(int64_t n) const { return MarkFrom >= 1 && MarkFrom <= MarkTo && MarkTo <= n; }
    // Both ends moved into 1..n (see BookmarkEndWithin); their order is left as it is.
    void KeepWithin(int64_t n)
    {
        MarkFrom = BookmarkEndWithin(MarkFrom, n);
        MarkTo = BookmarkEndWithin(MarkTo, n);
    }
};

struct BookmarkSet {
    std::vector<BookmarkRec> Items; // Items[0] is bookmark number 1
    int32_t Count = 0;              // equals Items.size()
    int32_t Current = 0;            // 1..Count, 0 = none; readers check the range
    bool Changed = false;

    void Append(const BookmarkRec& rec)
    {
        Items.push_back(rec);
        Count = int32_t(Items.size());
    }
    // Removes bookmark number i (1-based); nothing when out of range.
    void Remove(int32_t i)
    {
        if (i < 1 || i > Count)
            return;
        Items.erase(Items.begin() + (i - 1));
        Count = int32_t(Items.size());
    }
    void Clear()
    {
        Items.clear();
        Count = 0;
        Current = 0;
    }
    // Bookmark number i (1-based); the caller checks 1 <= i <= Count.
    BookmarkRec& Item(int32_t i) { return Items[size_t(i - 1)]; }
    const BookmarkRec& Item(int32_t i) const { return Items[size_t(i - 1)]; }
    bool CurrentValid() const { return Current >= 1 && Current <= Count; }
};

// Names a new bookmark gets from the Add commands: "New-" and the count plus 1.
inline QString NewBookmarkName(const BookmarkSet& set) { return QStringLiteral("New-") + QString::number(set.Count + 1); }
