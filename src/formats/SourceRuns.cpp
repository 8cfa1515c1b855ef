/*
 * Maps lists of blocks to the stretches of source files they read, and finds files too short for
 * their blocks. SourceRunsOf moves a Walk along one or two lists, ends a stretch wherever a block
 * of either list ends, and joins stretches that continue each other. SourcesCutShortOf takes the
 * lists one after another and compares the bytes needed with the measured file size. Positions and
 * FilePos count from 1, byte offsets from 0.
 */
#include "formats/SourceRuns.h"

#include "platform/FileIdentity.h"

#include <algorithm>

namespace {

// One list's block holding a position, walked forwards.
struct Walk {
    const std::vector<int32_t>* blocks;
    size_t i = 0;
    int64_t start = 1; // position of block i

    // false past the list's end.
    bool seek(const WaveBlockMod& s, int64_t pos)
    {
        // Positions must not fall from one call to the next, as the walk cannot go back. With
        // blocks of 100 and 50 frames, position 101 moves i to 1 and start to 101. Empty blocks
        // are passed over too.
        while (i < blocks->size() && start + s.Block((*blocks)[i]).Len <= pos)
            start += s.Block((*blocks)[i++]).Len;
        return i < blocks->size();
    }
    const BlockRecord& block(const WaveBlockMod& s) const { return s.Block((*blocks)[i]); }
    int64_t end(const WaveBlockMod& s) const { return start + block(s).Len - 1; }
};

} // namespace

std::vector<SourceRun> SourceRunsOf(const WaveBlockMod& s, const std::vector<int32_t>& left,
                                    const std::vector<int32_t>* right, int64_t first, int64_t last)
{
    std::vector<SourceRun> runs;
    const int32_t channels = right ? 2 : 1;
    Walk a{&left};
    Walk b{right};
    for (int64_t pos = first; pos <= last;) {
        if (!a.seek(s, pos) || (right && !b.seek(s, pos)))
            break;
        const BlockRecord& x = a.block(s);
        int64_t end = std::min(last, a.end(s));
        if (right)
            end = std::min(end, b.end(s));
        const int64_t n = end - pos + 1;
        const int64_t at = pos - first;
        const int64_t into = pos - a.start;
        // Moved on before the checks below, so a stretch they reject is still passed; at + first
        // gives its first position from here on.
        pos = end + 1;
        if (x.Type != BlkOrg || s.OrgFile(x.FileNo).Channels != channels)
            continue;
        const int64_t frameBytes = s.OrgBytesPerFrame(x.FileNo);
        // For 16-bit stereo with FilePos 45 and into 10 this is 44 + 10 * 4 = 84; the right block
        // must then read from byte 86.
        const int64_t byte = x.FilePos - 1 + into * frameBytes;
        if (right) {
            const BlockRecord& y = b.block(s);
            if (y.Type != BlkOrg || y.FileNo != x.FileNo
                || y.FilePos - 1 + (at + first - b.start) * frameBytes != byte + frameBytes / 2)
                continue;
        }
        SourceRun* prev = runs.empty() ? nullptr : &runs.back();
        if (prev && prev->entry == x.FileNo && prev->at + prev->frames == at
            && prev->byte + prev->frames * frameBytes == byte)
            prev->frames += n;
        else
            runs.push_back({at, n, x.FileNo, byte});
    }
    return runs;
}

std::vector<int32_t> SourcesCutShortOf(WaveBlockMod& s, const std::vector<const std::vector<int32_t>*>& lists,
                                       int64_t first, int64_t last)
{
    std::vector<int32_t> cut;
    std::vector<int64_t> size(size_t(s.OrgFileCount()) + 1, -2); // -2: not measured yet
    for (const std::vector<int32_t>* list : lists) {
        int64_t start = 1;
        for (const int32_t blk : *list) {
            const BlockRecord& r = s.Block(blk);
            const int64_t end = start + r.Len - 1;
            if (start > last)
                break;
            if (end >= first && r.Type == BlkOrg) {
                const OrgFileRecord& o = s.OrgFile(r.FileNo);
                const int64_t bps = o.Bits == 8 ? 1 : 2;
                // End of the last sample read, in this list's channel alone: 100 frames of 16-bit
                // stereo from FilePos 45 need 44 + 99 * 4 + 2 = 442 bytes.
                const int64_t needed = r.FilePos - 1 + (std::min(end, last) - start) * bps * o.Channels + bps;
                int64_t& known = size[size_t(r.FileNo)];
                if (known == -2)
                    known = sys::FileIdentityOf(s.OrgFileReadFd(r.FileNo)).Size;
                // A negative size is no measurement, so such a file is not reported.
                if (known >= 0 && known < needed && std::find(cut.begin(), cut.end(), r.FileNo) == cut.end())
                    cut.push_back(r.FileNo);
            }
            start = end + 1;
        }
    }
    return cut;
}
