#pragma once
// Where the frames a writer takes lie unchanged and in order in one source file read
// in place. A document edited many times holds tens of thousands of blocks; joined
// into runs once, before writing, they let the copy loop move long stretches with
// one call each and keep block lookups out of it.

#include "storage/WaveBlockMod.h"

#include <cstdint>
#include <vector>

// Frames of a range lying side by side in one source file: the file's bytes from
// byte on are the frames, every channel walked, in the file's own layout.
struct SourceRun {
    int64_t at;     // 0-based frame of the range
    int64_t frames;
    int32_t entry;  // the store's source-file entry
    int64_t byte;   // 0-based offset in that file of the first frame

    bool operator==(const SourceRun&) const = default;
};

// Runs inside positions first..last (1-based) of one channel's list, or of two lists
// walked in step as the two channels of stereo frames (right may be null). A block
// counts only when it is in a source file of as many channels as lists walked and,
// with two lists, when the right block reads the samples just after the left ones.
// Neighbouring runs join when the second continues the first in the same file. Runs
// stop where a list ends.
std::vector<SourceRun> SourceRunsOf(const WaveBlockMod& store, const std::vector<int32_t>& left,
                                    const std::vector<int32_t>* right, int64_t first, int64_t last);

// True when a run is copied inside the kernel, one call for it: a run shorter than
// one of the writer's chunks is read into the chunk with its neighbours and written
// with them, as a kernel copy each of tens of thousands of short runs costs more
// than its bytes do.
inline bool CopiedInKernel(const SourceRun& run, int64_t frameBytes, int64_t chunkBytes)
{
    return run.frames * frameBytes >= chunkBytes;
}

// Source entries of the lists' blocks inside first..last whose files no longer hold
// every byte those blocks read, each once, in the order first met (left list
// first). Each file is measured once, however many blocks read it.
std::vector<int32_t> SourcesCutShortOf(WaveBlockMod& store, const std::vector<const std::vector<int32_t>*>& lists,
                                       int64_t first, int64_t last);
