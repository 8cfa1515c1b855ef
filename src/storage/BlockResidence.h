#pragma once
// Which blocks of a store keep their samples in memory, and the policy that keeps
// them under the memory budget: when the bytes held (resident samples and those on
// their way in or out) would pass the budget, the least recently used resident
// block that no one holds moves to a temporary file, one at a time, as long as at
// least five blocks stay resident. A block being made takes its room first, so its
// memory comes in after the memory of the blocks it moves out has gone.
//
// Threads: the residence belongs to one store and is guarded by that store's
// mutex. Calls that change it take the store's lock as a StoreLock reference and
// check it (StoreLock.h); MakeRoom and Check take it themselves. Samples on their
// way out are freed after the lock is let go.

#include "storage/MemoryBudget.h"
#include "storage/SampleBuffer.h"
#include "storage/StoreLock.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

// Samples leaving memory, their bytes counted until they are freed (the samples
// go first, then the count).
struct OutgoingSamples {
    MemoryReservation Bytes;
    SampleBuffer Samples;

    OutgoingSamples() = default;
    OutgoingSamples(MemoryReservation bytes, SampleBuffer samples)
        : Bytes(std::move(bytes))
        , Samples(std::move(samples))
    {
    }
    OutgoingSamples(OutgoingSamples&&) noexcept = default;
    OutgoingSamples& operator=(OutgoingSamples&& other) noexcept
    {
        Free();
        Bytes = std::move(other.Bytes);
        Samples = std::move(other.Samples);
        return *this;
    }
    void Free()
    {
        Samples = SampleBuffer();
        Bytes.GiveBack();
    }
};

class BlockResidence {
public:
    // What the residence needs of the block table, called with the store's lock held.
    class Blocks {
    public:
        virtual ~Blocks() = default;
        // Someone reads, fills or writes out the block's samples: they stay.
        virtual bool IsHeld(int32_t block) const = 0;
        // Resident with no copy in a file: it must be written out before its samples go.
        virtual bool OnlyInMemory(int32_t block) const = 0;
        // Writes the block's samples to a file of its own, letting the lock go meanwhile.
        virtual void WriteOut(int32_t block, StoreLock& lk) = 0;
        // The block, resident with a copy in a file, reads that copy from now on: its
        // samples, out of the residence (Leave).
        virtual OutgoingSamples DropSamples(int32_t block, const StoreLock& lk) = 0;
        // Bytes the block's samples take.
        virtual int64_t ResidentBytes(int32_t block) const = 0;
    };

    // A resident block being made: its bytes, counted as in flight, and the samples
    // of a block moved out that it may take over (empty when none).
    struct Room {
        MemoryReservation Bytes;
        SampleBuffer Reused;
    };

    explicit BlockResidence(std::mutex& storeMutex)
        : mu_(storeMutex)
    {
    }
    ~BlockResidence();
    BlockResidence(const BlockResidence&) = delete;
    BlockResidence& operator=(const BlockResidence&) = delete;

    const MemoryBudget& Budget() const { return budget_; }
    MemoryBudget& Budget() { return budget_; }
    int32_t Count() const { return int32_t(byRecency_.size()); }
    bool Contains(const StoreLock& lk, int32_t block, int64_t stamp) const;

    // The block becomes resident with the bytes reserved for it, whose count must be
    // its own (what differs is reserved or given back). stamp is its LastUse.
    void Admit(const StoreLock& lk, int32_t block, int64_t stamp, int64_t bytes, MemoryReservation reserved);
    // The block's samples leave memory, with the bytes it was counted to take.
    OutgoingSamples Leave(const StoreLock& lk, int32_t block, int64_t stamp, int64_t bytes, SampleBuffer samples);
    // Part of a resident block's bytes leaving while its samples are cut.
    MemoryReservation Shorten(const StoreLock& lk, int64_t bytes);
    void Restamp(const StoreLock& lk, int32_t block, int64_t from, int64_t to);

    // Makes room for a resident block of incoming bytes, counted from then on so
    // that blocks made on other threads look for room of their own. With
    // mayReuse, a block moved out whose samples take exactly incoming bytes leaves
    // them to the new block (their values as they were).
    Room MakeRoom(Blocks& blocks, int64_t incoming, bool mayReuse = false);
    // The budget check: moves blocks out until the bytes held fit.
    void Check(Blocks& blocks);

    // From DeferFrees until HandOff, samples that leave keep their memory; HandOff
    // frees them on a helper thread.
    void DeferFrees(const StoreLock& lk)
    {
        StoreLockCheck(lk, mu_);
        deferring_ = true;
    }
    bool Deferring(const StoreLock& lk) const
    {
        StoreLockCheck(lk, mu_);
        return deferring_;
    }
    void Defer(const StoreLock& lk, OutgoingSamples samples);
    void HandOff();

private:
    // The budget loop after the quick way out; incoming > 0 with room asked for.
    void makeRoomLocked(Blocks& blocks, StoreLock& lk, int64_t incoming, Room* room);
    int32_t evictable(const Blocks& blocks) const;

    std::mutex& mu_;
    MemoryBudget budget_;
    // Resident blocks by recency: least recent first; among equal stamps the higher number.
    std::set<std::pair<int64_t, int32_t>> byRecency_; // (LastUse, -block)
    int32_t recountTick_ = 0;
    bool deferring_ = false;
    std::vector<OutgoingSamples> deferred_;
    std::thread freer_; // frees the last hand-off; joined before the next
};
