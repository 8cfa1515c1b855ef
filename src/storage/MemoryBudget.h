#pragma once
// The bytes a block store holds against its memory budget: the samples of resident
// blocks (Used) and the samples on their way in or out (in flight: room taken for a
// block being made, samples of blocks released or moved to files that are not
// freed yet). Nothing changes the counts by hand: bytes come in as a
// MemoryReservation, which gives them back when it ends unless it is handed to the
// block it was taken for, and a block's bytes leave as a reservation that ends
// once its samples are freed.
//
// Threads: every call may be made from any thread. Reservations are taken and
// handed over under the store's lock; one may end, and its bytes go back, on any
// thread without it.

#include <atomic>
#include <cstdint>
#include <utility>

class MemoryBudget;

// Bytes counted as in flight until the reservation ends or is handed to a block.
// Move-only: the bytes have one owner.
class MemoryReservation {
public:
    MemoryReservation() = default;
    MemoryReservation(MemoryReservation&& other) noexcept
        : budget_(std::exchange(other.budget_, nullptr))
        , bytes_(std::exchange(other.bytes_, 0))
    {
    }
    MemoryReservation& operator=(MemoryReservation&& other) noexcept;
    MemoryReservation(const MemoryReservation&) = delete;
    MemoryReservation& operator=(const MemoryReservation&) = delete;
    ~MemoryReservation() { GiveBack(); }

    int64_t Bytes() const { return bytes_; }
    // Exactly bytes of this reservation as one of its own; what this one lacks is
    // reserved besides.
    MemoryReservation Take(int64_t bytes);
    // Gives the bytes back now.
    void GiveBack();

private:
    friend class MemoryBudget;
    MemoryReservation(MemoryBudget* budget, int64_t bytes)
        : budget_(budget)
        , bytes_(bytes)
    {
    }

    MemoryBudget* budget_ = nullptr;
    int64_t bytes_ = 0;
};

class MemoryBudget {
public:
    MemoryBudget() = default;
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // Bytes the budget allows.
    void SetLimit(int64_t bytes) { limit_.store(bytes, std::memory_order_relaxed); }
    int64_t Limit() const { return limit_.load(std::memory_order_relaxed); }

    // Bytes of resident samples.
    int64_t Used() const { return used_.load(std::memory_order_relaxed); }
    // Used and in flight. Exact while the store's lock is held, but for bytes given
    // back without it, which only lower it.
    int64_t Held() const { return Used() + inFlight_.load(std::memory_order_relaxed); }
    // The highest Held since the budget was made or the last reset.
    int64_t Peak() const { return peak_.load(std::memory_order_relaxed); }
    void PeakReset() { peak_.store(Held(), std::memory_order_relaxed); }

    // bytes on their way in.
    MemoryReservation Reserve(int64_t bytes);
    // The reservation's bytes now belong to a resident block: counted in Used until
    // Release gives them up.
    void HandToBlock(MemoryReservation&& reservation);
    // A resident block's bytes leaving memory: in flight until the reservation ends,
    // which is when their samples are freed.
    MemoryReservation Release(int64_t bytes);
    // Used set to the bytes the resident blocks are counted to take.
    void Recount(int64_t used) { used_.store(used, std::memory_order_relaxed); }

private:
    friend class MemoryReservation;
    void notePeak();

    std::atomic<int64_t> limit_{0};
    // Changed under the store's lock; read without it for the budget's quick way out.
    std::atomic<int64_t> used_{0};
    // Added under the store's lock; taken off under it, or by the thread that frees
    // the bytes without it.
    std::atomic<int64_t> inFlight_{0};
    std::atomic<int64_t> peak_{0};
};
