/*
 * Moves byte counts between in flight and used, with a MemoryReservation owning what it took until
 * it ends or is handed over. The counters change by relaxed atomic steps, so sums stay right
 * across threads but order no other memory.
 */
#include "storage/MemoryBudget.h"

MemoryReservation& MemoryReservation::operator=(MemoryReservation&& other) noexcept
{
    if (this != &other) {
        GiveBack();
        budget_ = std::exchange(other.budget_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

MemoryReservation MemoryReservation::Take(int64_t bytes)
{
    if (!budget_ || bytes > bytes_) {
        if (!budget_)
            return MemoryReservation();
        MemoryReservation more = budget_->Reserve(bytes - bytes_);
        // Holding 100, Take(150) reserves 50 and moves the 100 over without touching the counters;
        // this one keeps its budget with 0 bytes.
        more.bytes_ += std::exchange(bytes_, 0);
        return more;
    }
    bytes_ -= bytes;
    return MemoryReservation(budget_, bytes);
}

void MemoryReservation::GiveBack()
{
    if (budget_ && bytes_ != 0)
        budget_->inFlight_.fetch_sub(bytes_, std::memory_order_relaxed);
    budget_ = nullptr;
    bytes_ = 0;
}

MemoryReservation MemoryBudget::Reserve(int64_t bytes)
{
    inFlight_.fetch_add(bytes, std::memory_order_relaxed);
    notePeak();
    return MemoryReservation(this, bytes);
}

void MemoryBudget::HandToBlock(MemoryReservation&& reservation)
{
    const int64_t bytes = std::exchange(reservation.bytes_, 0);
    // Emptied here, so that its destructor cannot subtract the bytes a second time.
    reservation.budget_ = nullptr;
    // Off one count before onto the other: a peak read meanwhile is never raised by it.
    inFlight_.fetch_sub(bytes, std::memory_order_relaxed);
    used_.fetch_add(bytes, std::memory_order_relaxed);
    notePeak();
}

MemoryReservation MemoryBudget::Release(int64_t bytes)
{
    used_.fetch_sub(bytes, std::memory_order_relaxed);
    inFlight_.fetch_add(bytes, std::memory_order_relaxed);
    // The total is back where it was, so the peak needs no update.
    return MemoryReservation(this, bytes);
}

void MemoryBudget::notePeak()
{
    const int64_t held = Held();
    int64_t peak = peak_.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once another thread has recorded as much.
    while (held > peak && !peak_.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
    }
}
