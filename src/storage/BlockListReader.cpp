/*
 * Turns a range of list positions into samples by walking the blocks that cover it and fetching
 * each stretch from wherever its block keeps it. Construction turns the block lengths into a table
 * of start positions; a read checks its range against that table, finds the block at the current
 * position, reads up to the nearest block end and moves on. A pair read cuts at the block ends of
 * both lists and tries one shared file read before falling back to one per channel. The start
 * tables are fixed at construction, while a block's type and place are asked of the store again
 * for each stretch, so a block moved from memory to a file between reads is still found.
 */
#include "storage/BlockListReader.h"

#include "storage/BlockFileIo.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

// Frames read from a file per pread when they must be converted: the buffer stays
// small enough for the processor's cache whatever chunk the caller asks for.
constexpr int64_t PieceFrames = int64_t(1) << 16;

void fromLittleEndianInPlace(int16_t* v, int64_t n)
{
    if constexpr (std::endian::native != std::endian::little) {
        for (int64_t i = 0; i < n; ++i)
            v[i] = qFromLittleEndian(v[i]);
    }
}

} // namespace

BlockListReader::BlockListReader(const BlockCarrBuffClass& list)
    : BlockListReader(list.Store(), list.BuffBlocksGet())
{
}

BlockListReader::BlockListReader(WaveBlockMod& store, const std::vector<int32_t>& blocks)
    : store_(&store)
{
    // The second channel's starts stay empty here, without even the end entry, so channelLength
    // must not be called on it; LengthRight and the two-buffer Read test pair_ first.
    channelInit(ch_[0], store, blocks);
}

BlockListReader::BlockListReader(const BlockCarrBuffClass& left, const BlockCarrBuffClass& right)
    : BlockListReader(left.Store(), left.BuffBlocksGet(), right.BuffBlocksGet())
{
    // Block numbers mean something only within their own store, and the reader keeps a single
    // store pointer for both channels.
    if (&left.Store() != &right.Store())
        throw std::invalid_argument("the two lists of a pair use different block stores");
}

BlockListReader::BlockListReader(WaveBlockMod& store, const std::vector<int32_t>& left,
                                 const std::vector<int32_t>& right)
    : store_(&store)
    , pair_(true)
{
    channelInit(ch_[0], store, left);
    channelInit(ch_[1], store, right);
}

void BlockListReader::channelInit(Channel& c, WaveBlockMod& store, const std::vector<int32_t>& blocks)
{
    c.blocks = blocks;
    c.starts.clear();
    c.starts.reserve(blocks.size() + 1);
    // Lengths 100 and 50 give starts 1, 101, 151 and so a length of 150; an empty list gives just
    // 1 and length 0. The sum is 64-bit so that the limit below can be tested after adding.
    int64_t pos = 1;
    for (int32_t b : blocks) {
        const WaveBlockMod::BlockView v = store.BlockPeek(b);
        if (v.Type == BlkFree)
            throw std::invalid_argument("a block list names a free block");
        c.starts.push_back(pos);
        pos += v.Len;
    }
    c.starts.push_back(pos);
    if (pos - 1 > std::numeric_limits<int32_t>::max())
        throw std::length_error("a block list longer than a position can count");
}

void BlockListReader::rangeCheck(const Channel& c, int32_t from, int32_t to)
{
    // With to at most the length, from can be at most one past it: that is the empty read at the
    // very end, which passes.
    if (from < 1 || int64_t(to) < int64_t(from) - 1 || to > channelLength(c))
        throw std::out_of_range("samples " + std::to_string(from) + ".." + std::to_string(to)
                                + " are not inside a list of " + std::to_string(channelLength(c)));
}

// Expects a position already checked to be inside the list; the search then can't fall off either
// end of starts.
size_t BlockListReader::blockAt(Channel& c, int64_t pos) const
{
    size_t i = c.hint;
    if (i + 1 < c.starts.size() && c.starts[i] <= pos && pos < c.starts[i + 1])
        return i;
    if (i + 2 < c.starts.size() && c.starts[i + 1] <= pos && pos < c.starts[i + 2]) {
        c.hint = i + 1; // the next block of a read chunk after chunk
        return c.hint;
    }
    // With starts 1, 101, 201 and position 150 the first start beyond it is entry 2, so the block
    // is 1. A block of length 0 shares its start with the next one and is passed over.
    c.hint = size_t(std::upper_bound(c.starts.begin(), c.starts.end(), pos) - c.starts.begin()) - 1;
    return c.hint;
}

unsigned char* BlockListReader::raw(int64_t bytes)
{
    if (raw_.size() < size_t(bytes))
        raw_.resize(size_t(bytes));
    return raw_.data();
}

void BlockListReader::Read(int32_t from, int32_t to, int16_t* out)
{
    if (pair_)
        throw std::logic_error("a pair reader reads both channels");
    rangeCheck(ch_[0], from, to);
    readOne(ch_[0], from, to, out);
}

void BlockListReader::Read(int32_t from, int32_t to, int16_t* outL, int16_t* outR)
{
    if (!pair_)
        throw std::logic_error("a one-channel reader has no second channel");
    // Both ranges are checked before either buffer is written.
    rangeCheck(ch_[0], from, to);
    rangeCheck(ch_[1], from, to);
    Channel& l = ch_[0];
    Channel& r = ch_[1];
    for (int64_t pos = from; pos <= to;) {
        const size_t i = blockAt(l, pos);
        const size_t j = blockAt(r, pos);
        // With left blocks starting at 1 and 101 and right ones at 1 and 61, reading 1..150 goes
        // in the stretches 1..60, 61..100 and 101..150, provided the second blocks reach that far.
        const int64_t t = std::min({int64_t(to), blockEnd(l, i), blockEnd(r, j)});
        const int64_t n = t - pos + 1;
        const int32_t bl = l.blocks[i];
        const int32_t br = r.blocks[j];
        int16_t* dl = outL + (pos - from);
        int16_t* dr = outR + (pos - from);
        // A false result means nothing has been written yet, so both channels are then read
        // separately.
        if (!readInterleaved(bl, pos - l.starts[i], br, pos - r.starts[j], n, dl, dr)) {
            readPart(bl, pos - l.starts[i], n, dl);
            readPart(br, pos - r.starts[j], n, dr);
        }
        pos = t + 1;
    }
}

void BlockListReader::readOne(Channel& c, int64_t from, int64_t to, int16_t* out)
{
    for (int64_t pos = from; pos <= to;) {
        const size_t i = blockAt(c, pos);
        const int64_t t = std::min(to, blockEnd(c, i));
        readPart(c.blocks[i], pos - c.starts[i], t - pos + 1, out + (pos - from));
        pos = t + 1;
    }
}

void BlockListReader::readPart(int32_t block, int64_t offset, int64_t n, int16_t* out)
{
    // Taken under the store's lock; a resident block stays so until let go, whatever
    // the budget does on another thread.
    const WaveBlockMod::BlockView r = store_->BlockHold(block);
    if (r.Samples) {
        // A range that doesn't fit is not thrown here but below, after the hold is let go;
        // otherwise the exception would leave the block held.
        if (offset + n <= r.Len)
            std::copy_n(r.Samples + offset, n, out);
        store_->BlockUnhold(block);
    }
    if (r.Type == BlkFree || offset + n > r.Len)
        throw std::logic_error("a block list changed while it was read");
    switch (r.Type) {
    // These samples were already copied above, during the hold.
    case BlkMemFile:
    case BlkMem:
        return;
    case BlkTmp:
        store_->TmpRead(r.FileNo, r.FilePos + 2 * offset, out, n);
        return;
    case BlkOrg: {
        const int32_t entry = r.FileNo;
        const bool wide = r.Bits != 8;
        const int64_t stride = r.Channels;
        const int64_t bps = wide ? 2 : 1;
        // FilePos is 1-based and the offset for OrgPread 0-based: FilePos 47 and offset 10 in
        // 16-bit stereo give 46 + 10 * 2 * 2 = 86.
        const int64_t at = r.FilePos - 1 + offset * bps * stride;
        // Samples that lie next to each other need no picking out, so they go straight into the
        // caller's buffer without raw_ or pieces.
        if (wide && stride == 1) {
            store_->OrgPread(entry, out, 2 * n, at);
            fromLittleEndianInPlace(out, n);
            return;
        }
        for (int64_t done = 0; done < n;) {
            const int64_t m = std::min(PieceFrames, n - done);
            // The span ends with the last wanted sample, not with its frame. Three 16-bit stereo
            // frames take 10 bytes, not 12: for the right channel, whose offset starts inside the
            // frame, 12 would run past the last frame.
            const int64_t span = ((m - 1) * stride + 1) * bps;
            unsigned char* p = raw(span);
            store_->OrgPread(entry, p, span, at + done * stride * bps);
            int16_t* dst = out + done;
            if (wide) {
                for (int64_t k = 0; k < m; ++k)
                    dst[k] = qFromLittleEndian<int16_t>(p + k * stride * 2);
            } else {
                // Eight-bit samples are unsigned around 128: bytes 0, 128 and 255 become -128, 0
                // and 127.
                for (int64_t k = 0; k < m; ++k)
                    dst[k] = int16_t(int(p[k * stride]) - 128);
            }
            done += m;
        }
        return;
    }
    default:
        std::fill_n(out, n, int16_t(0));
        return;
    }
}

bool BlockListReader::readInterleaved(int32_t left, int64_t offL, int32_t right, int64_t offR, int64_t n,
                                      int16_t* outL, int16_t* outR)
{
    const WaveBlockMod::BlockView l = store_->BlockPeek(left);
    const WaveBlockMod::BlockView r = store_->BlockPeek(right);
    if (l.Type != BlkOrg || r.Type != BlkOrg || l.FileNo != r.FileNo)
        return false;
    if (offL + n > l.Len || offR + n > r.Len)
        throw std::logic_error("a block list changed while it was read");
    const int32_t entry = l.FileNo;
    if (l.Channels != 2)
        return false;
    const bool wide = l.Bits != 8;
    const int64_t bps = wide ? 2 : 1;
    const int64_t frameBytes = 2 * bps;
    const int64_t at = l.FilePos - 1 + offL * frameBytes;
    // The right sample must directly follow the left one in the same frame. Blocks at FilePos 45
    // and 47 with equal offsets match in 16-bit stereo; swapped channels or shifted offsets don't,
    // and are read separately.
    if (r.FilePos - 1 + offR * frameBytes != at + bps)
        return false;
    for (int64_t done = 0; done < n;) {
        const int64_t m = std::min(PieceFrames, n - done);
        unsigned char* p = raw(m * frameBytes);
        store_->OrgPread(entry, p, m * frameBytes, at + done * frameBytes);
        int16_t* dl = outL + done;
        int16_t* dr = outR + done;
        if (wide) {
            for (int64_t k = 0; k < m; ++k) {
                dl[k] = qFromLittleEndian<int16_t>(p + 4 * k);
                dr[k] = qFromLittleEndian<int16_t>(p + 4 * k + 2);
            }
        } else {
            for (int64_t k = 0; k < m; ++k) {
                dl[k] = int16_t(int(p[2 * k]) - 128);
                dr[k] = int16_t(int(p[2 * k + 1]) - 128);
            }
        }
        done += m;
    }
    return true;
}
