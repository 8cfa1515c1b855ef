#include "storage/BlockResidence.h"

#include <system_error>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// The budget moves blocks out only while more than this many are resident.
constexpr size_t KeptResident = 4;
// Checks over budget between two recounts of the resident bytes.
constexpr int32_t RecountEvery = 100;

} // namespace

BlockResidence::~BlockResidence()
{
    if (freer_.joinable())
        freer_.join();
}

bool BlockResidence::Contains(const StoreLock& lk, int32_t block, int64_t stamp) const
{
    StoreLockCheck(lk, mu_);
    return byRecency_.count({stamp, -block}) != 0;
}

void BlockResidence::Admit(const StoreLock& lk, int32_t block, int64_t stamp, int64_t bytes,
                           MemoryReservation reserved)
{
    StoreLockCheck(lk, mu_);
    budget_.HandToBlock(bytes == reserved.Bytes() ? std::move(reserved) : reserved.Take(bytes));
    byRecency_.insert({stamp, -block});
}

OutgoingSamples BlockResidence::Leave(const StoreLock& lk, int32_t block, int64_t stamp, int64_t bytes,
                                      SampleBuffer samples)
{
    StoreLockCheck(lk, mu_);
    byRecency_.erase({stamp, -block});
    MemoryReservation counted = budget_.Release(bytes);
    return OutgoingSamples(std::move(counted), std::move(samples));
}

MemoryReservation BlockResidence::Shorten(const StoreLock& lk, int64_t bytes)
{
    StoreLockCheck(lk, mu_);
    return budget_.Release(bytes);
}

void BlockResidence::Restamp(const StoreLock& lk, int32_t block, int64_t from, int64_t to)
{
    StoreLockCheck(lk, mu_);
    if (byRecency_.erase({from, -block}))
        byRecency_.insert({to, -block});
}

int32_t BlockResidence::evictable(const Blocks& blocks) const
{
    for (const auto& [stamp, negBlock] : byRecency_)
        if (!blocks.IsHeld(-negBlock))
            return -negBlock;
    return 0;
}

BlockResidence::Room BlockResidence::MakeRoom(Blocks& blocks, int64_t incoming, bool mayReuse)
{
    Room room;
    StoreLock lk(mu_);
    makeRoomLocked(blocks, lk, incoming, mayReuse ? &room : nullptr);
    // Taken under the same lock as the check, so threads making blocks at once
    // never find the same room.
    if (room.Reused.empty())
        room.Bytes = budget_.Reserve(incoming);
    return room;
}

void BlockResidence::Check(Blocks& blocks)
{
    // A thread that adds to the budget checks after its own addition, so a stale
    // read here only skips work another check will do.
    if (budget_.Held() <= budget_.Limit())
        return;
    StoreLock lk(mu_);
    makeRoomLocked(blocks, lk, 0, nullptr);
}

void BlockResidence::makeRoomLocked(Blocks& blocks, StoreLock& lk, int64_t incoming, Room* room)
{
    const size_t coming = incoming > 0 ? 1 : 0;
    // incoming until a block moved out leaves its samples, and their count, to it.
    int64_t uncounted = incoming;
    if (budget_.Held() + uncounted > budget_.Limit() && ++recountTick_ >= RecountEvery) {
        recountTick_ = 0;
        int64_t sum = 0;
        for (const auto& [stamp, negBlock] : byRecency_)
            sum += blocks.ResidentBytes(-negBlock);
        budget_.Recount(sum);
    }
    while (budget_.Held() + uncounted > budget_.Limit() && byRecency_.size() + coming > KeptResident) {
        const int32_t victim = evictable(blocks);
        if (victim == 0)
            break;
        if (blocks.OnlyInMemory(victim)) {
            blocks.WriteOut(victim, lk);
            // A reader on another thread may have taken hold of it while it was written.
            if (blocks.IsHeld(victim))
                continue;
        }
        OutgoingSamples freed = blocks.DropSamples(victim, lk);
        if (room && room->Reused.empty() && freed.Samples.Bytes() == incoming) {
            // The new block takes the victim's buffer as it is, rather than its
            // pages going back to the system and fresh ones coming in.
            room->Reused = std::move(freed.Samples);
            room->Bytes = std::move(freed.Bytes);
            uncounted = 0;
            continue;
        }
        // Each victim's samples are freed before the next is chosen, outside the
        // lock: freed together at the end they would be held beside the blocks
        // other threads make meanwhile in the room they left.
        lk.unlock();
        freed.Free();
        lk.lock();
    }
}

void BlockResidence::Defer(const StoreLock& lk, OutgoingSamples samples)
{
    StoreLockCheck(lk, mu_);
    deferred_.push_back(std::move(samples));
}

void BlockResidence::HandOff()
{
    std::vector<OutgoingSamples> deferred;
    {
        StoreLock lk(mu_);
        deferring_ = false;
        deferred.swap(deferred_);
    }
    if (deferred.empty())
        return;
    if (freer_.joinable())
        freer_.join();
    auto release = [arrays = std::move(deferred)]() mutable {
        // The pages go first, under the address space's shared lock: the unmapping
        // that frees a buffer takes it alone, and every page the drawing thread
        // touches meanwhile would wait for it.
        const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
        for (OutgoingSamples& a : arrays) {
            const uintptr_t from = (uintptr_t(a.Samples.data()) + page - 1) & ~(page - 1);
            const uintptr_t to = uintptr_t(a.Samples.data() + a.Samples.size()) & ~(page - 1);
            if (to > from)
                ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
        }
        for (OutgoingSamples& a : arrays)
            a.Free();
    };
    try {
        freer_ = std::thread(std::move(release));
    } catch (const std::system_error&) {
        release(); // no thread to be had: free here, as before
    }
}
