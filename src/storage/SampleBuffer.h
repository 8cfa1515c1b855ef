#pragma once
// The samples of one resident block. A block-sized buffer (MappedFromBytes or more)
// is mapped from the system on its own, in every process that makes one, whatever
// the allocator is set to: it is zero without a page being written, shrinks where
// it lies, and goes back to the system the moment it is freed, rather than leaving
// a hole in the heap that stays resident. Smaller ones (short parts left by edits)
// come from the heap.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class SampleBuffer {
public:
    // A quarter of the smallest standard block's bytes (524288 samples).
    static constexpr size_t MappedFromBytes = size_t(1) << 18;

    SampleBuffer() = default;
    // count zeros.
    explicit SampleBuffer(size_t count);
    // A copy of from[0 .. count-1].
    SampleBuffer(const int16_t* from, size_t count);
    explicit SampleBuffer(const std::vector<int16_t>& from) : SampleBuffer(from.data(), from.size()) {}
    SampleBuffer(const SampleBuffer& other) : SampleBuffer(other.data_, other.size_) {}
    SampleBuffer& operator=(const SampleBuffer& other);
    SampleBuffer(SampleBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr))
        , size_(std::exchange(other.size_, 0))
        , mapped_(std::exchange(other.mapped_, false))
    {
    }
    SampleBuffer& operator=(SampleBuffer&& other) noexcept;
    ~SampleBuffer();

    int16_t* data() { return data_; }
    const int16_t* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    int16_t& operator[](size_t i) { return data_[i]; }
    const int16_t& operator[](size_t i) const { return data_[i]; }
    int16_t* begin() { return data_; }
    int16_t* end() { return data_ + size_; }
    const int16_t* begin() const { return data_; }
    const int16_t* end() const { return data_ + size_; }

    // Keeps the first count samples (count <= size()), giving the rest back without
    // copying the samples kept where the allocator can; a heap buffer's may move.
    void Shrink(size_t count);
    // Bytes the samples take.
    int64_t Bytes() const { return int64_t(2 * size_); }

    bool operator==(const std::vector<int16_t>& other) const;
    // Mapped from the system on its own: unmapped when freed.
    bool Mapped() const { return mapped_; }

private:
    void release() noexcept;

    int16_t* data_ = nullptr;
    size_t size_ = 0;
    bool mapped_ = false;
};
