#pragma once
// Chunks of a new file filled on the caller's thread and written, in the order given,
// on one thread of the writer's own. While one chunk is written the next is filled,
// and the next waits queued, so the writing thread goes from one to the next without
// waiting for the filling thread to wake: a save of tens of thousands of short runs
// is as fast as its writes.
//
// Thread rule: every member is called from the one thread that owns the writer; the
// writing thread touches only the file and the buffers queued to it.

#include "platform/ReplaceFile.h"

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

class ChunkWriter {
public:
    ChunkWriter(ReplaceFile& file, int64_t chunkBytes);
    // Waits for the writes queued.
    ~ChunkWriter();
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    // The chunk being filled, chunkBytes long: the same one until Write() queues it.
    // Waits while both chunks are queued; throws std::bad_alloc.
    uint8_t* Filling();
    // Queues the first bytes of the chunk being filled, to be written at the file's
    // offset (after everything queued before) and its disk writes started. 0, or
    // errno of a write that failed before; after a failure nothing more is written,
    // and this waits for the writing thread to let go of the file.
    int Write(int64_t offset, int64_t bytes);
    // Waits until every chunk queued is written: 0, or errno of the first write that
    // failed.
    int Wait();

private:
    struct FreeDeleter {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    struct Job {
        int64_t offset = 0;
        int64_t bytes = 0;
        bool queued = false;
    };

    void run();

    ReplaceFile& file_;
    const int64_t chunkBytes_;
    std::unique_ptr<uint8_t, FreeDeleter> buffers_[2];
    int filling_ = 0;    // the caller's chunk
    bool ready_ = false; // filling_ is free to fill

    std::mutex mu_;
    std::condition_variable changed_;
    Job jobs_[2];   // under mu_
    int next_ = 0;  // the chunk written next, under mu_
    int err_ = 0;   // under mu_
    bool stop_ = false;
    std::thread thread_; // started at the first Write()
};
