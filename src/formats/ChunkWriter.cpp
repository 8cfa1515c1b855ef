#include "formats/ChunkWriter.h"

#include <algorithm>
#include <new>
#include <sys/mman.h>

namespace {

// A chunk goes to the file in writes of at most this: a larger write has the page
// cache take folios of several MiB at once, and their allocation was seen to cost
// more than the copy (a Save As after many pastes at 1.8x `cp` with whole chunks of
// 6 MiB, 0.9x in pieces of 1 MiB).
constexpr int64_t WriteBytes = int64_t(1) << 20;

// Large buffers ask for huge pages: first touching a few hundred MB of small pages
// costs as much as filling them.
uint8_t* chunkNew(size_t bytes)
{
    constexpr size_t huge = size_t(2) << 20;
    void* p = nullptr;
    if (bytes >= huge) {
        const size_t rounded = (bytes + huge - 1) / huge * huge;
        p = std::aligned_alloc(huge, rounded);
        if (p)
            ::madvise(p, rounded, MADV_HUGEPAGE);
    } else {
        p = std::malloc(std::max<size_t>(bytes, 1));
    }
    if (!p)
        throw std::bad_alloc();
    return static_cast<uint8_t*>(p);
}

} // namespace

ChunkWriter::ChunkWriter(ReplaceFile& file, int64_t chunkBytes)
    : file_(file)
    , chunkBytes_(chunkBytes)
{
}

ChunkWriter::~ChunkWriter()
{
    if (!thread_.joinable())
        return;
    {
        // Left early (an exception): what is still queued is never written.
        std::lock_guard lk(mu_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

uint8_t* ChunkWriter::Filling()
{
    if (!ready_) {
        if (!buffers_[filling_]) {
            buffers_[filling_].reset(chunkNew(size_t(chunkBytes_)));
        } else {
            std::unique_lock lk(mu_);
            changed_.wait(lk, [&] { return !jobs_[filling_].queued; });
        }
        ready_ = true;
    }
    return buffers_[filling_].get();
}

int ChunkWriter::Write(int64_t offset, int64_t bytes)
{
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
    {
        std::lock_guard lk(mu_);
        jobs_[filling_] = {offset, bytes, true};
    }
    changed_.notify_all();
    filling_ ^= 1;
    ready_ = false;
    std::unique_lock lk(mu_);
    if (err_)
        changed_.wait(lk, [&] { return !jobs_[0].queued && !jobs_[1].queued; });
    return err_;
}

int ChunkWriter::Wait()
{
    std::unique_lock lk(mu_);
    changed_.wait(lk, [&] { return !jobs_[0].queued && !jobs_[1].queued; });
    return err_;
}

void ChunkWriter::run()
{
    std::unique_lock lk(mu_);
    for (;;) {
        changed_.wait(lk, [&] { return stop_ || jobs_[next_].queued; });
        if (stop_)
            return;
        const int i = next_;
        const Job job = jobs_[i];
        int e = err_;
        if (!e) {
            lk.unlock();
            for (int64_t at = 0; at < job.bytes && !e; at += WriteBytes)
                e = file_.Write(buffers_[i].get() + at, std::min(WriteBytes, job.bytes - at));
            if (!e)
                file_.StartWriteback(job.offset, job.bytes);
            lk.lock();
        }
        if (!err_)
            err_ = e;
        jobs_[i].queued = false;
        next_ ^= 1;
        changed_.notify_all();
    }
}
