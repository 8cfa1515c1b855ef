#pragma once
// Reads samples of one block list, or of two read together as a stereo pair, in
// chunks the caller sizes, where the blocks lie: memory blocks are copied, file
// blocks read with pread, silence gives zeros. No block is loaded or stamped, so
// reading an hour of audio leaves the memory budget and the eviction order as
// they were.
//
// In pair mode a stretch whose left and right blocks lie interleaved in the same
// stereo source file is read with one pread for both channels.
//
// The reader takes the lists' block numbers when it is made: the lists must not
// change while it is in use. Buffers are kept between calls, so reading chunk after
// chunk allocates nothing. File errors throw StorageError; nothing in the store
// changes on a failed read but the source's Short mark.
//
// Readers and writers of one store may run on two threads at once: a block is
// looked at under the store's lock and read outside it, a resident one held so
// another thread's budget check cannot move it to a file meanwhile.

#include "storage/BlockCarrBuffClass.h"
#include "storage/WaveBlockMod.h"

#include <cstdint>
#include <vector>

class BlockListReader {
public:
    // One channel.
    explicit BlockListReader(const BlockCarrBuffClass& list);
    BlockListReader(WaveBlockMod& store, const std::vector<int32_t>& blocks);
    // Two channels read together.
    BlockListReader(const BlockCarrBuffClass& left, const BlockCarrBuffClass& right);
    BlockListReader(WaveBlockMod& store, const std::vector<int32_t>& left, const std::vector<int32_t>& right);

    bool IsPair() const { return pair_; }
    // Samples in the list (in pair mode, in the left list); the blocks' lengths added.
    int32_t Length() const { return channelLength(ch_[0]); }
    int32_t LengthRight() const { return pair_ ? channelLength(ch_[1]) : 0; }

    // Positions from..to (1-based, both included) into out[0 .. to - from]. to = from - 1
    // reads nothing. A range outside 1..Length() throws std::out_of_range.
    void Read(int32_t from, int32_t to, int16_t* out);
    // Pair mode: the same range of both lists; it must lie inside both.
    void Read(int32_t from, int32_t to, int16_t* outL, int16_t* outR);

private:
    struct Channel {
        std::vector<int32_t> blocks;
        std::vector<int64_t> starts; // first position of each block, then one past the end
        size_t hint = 0;             // the block the last read ended in
    };

    static void channelInit(Channel& c, WaveBlockMod& store, const std::vector<int32_t>& blocks);
    static int32_t channelLength(const Channel& c) { return int32_t(c.starts.back() - 1); }
    static void rangeCheck(const Channel& c, int32_t from, int32_t to);
    size_t blockAt(Channel& c, int64_t pos) const;
    int64_t blockEnd(const Channel& c, size_t i) const { return c.starts[i + 1] - 1; }
    void readOne(Channel& c, int64_t from, int64_t to, int16_t* out);
    // offset samples into the block, n of them.
    void readPart(int32_t block, int64_t offset, int64_t n, int16_t* out);
    // false when the two parts are not the two channels of the same stereo frames.
    bool readInterleaved(int32_t left, int64_t offL, int32_t right, int64_t offR, int64_t n, int16_t* outL,
                         int16_t* outR);
    unsigned char* raw(int64_t bytes);

    WaveBlockMod* store_;
    bool pair_ = false;
    Channel ch_[2];
    std::vector<unsigned char> raw_;
};
