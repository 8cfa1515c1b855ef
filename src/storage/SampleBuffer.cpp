#include "storage/SampleBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

SampleBuffer::SampleBuffer(size_t count)
{
    if (count == 0)
        return;
    // calloc: a freshly mapped buffer is handed over without its pages being touched.
    data_ = static_cast<int16_t*>(std::calloc(count, sizeof(int16_t)));
    if (!data_)
        throw std::bad_alloc();
    size_ = count;
}

SampleBuffer::SampleBuffer(const int16_t* from, size_t count)
{
    if (count == 0)
        return;
    data_ = static_cast<int16_t*>(std::malloc(count * sizeof(int16_t)));
    if (!data_)
        throw std::bad_alloc();
    std::memcpy(data_, from, count * sizeof(int16_t));
    size_ = count;
}

SampleBuffer& SampleBuffer::operator=(const SampleBuffer& other)
{
    if (this != &other)
        *this = SampleBuffer(other);
    return *this;
}

SampleBuffer& SampleBuffer::operator=(SampleBuffer&& other) noexcept
{
    if (this != &other) {
        std::free(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

SampleBuffer::~SampleBuffer() { std::free(data_); }

void SampleBuffer::Shrink(size_t count)
{
    if (count >= size_)
        return;
    if (count == 0) {
        *this = SampleBuffer();
        return;
    }
    // A mapped buffer is cut with mremap and a heap one split in place; a shrinking
    // realloc that fails leaves the samples where they were.
    if (void* p = std::realloc(data_, count * sizeof(int16_t)))
        data_ = static_cast<int16_t*>(p);
    size_ = count;
}

bool SampleBuffer::operator==(const std::vector<int16_t>& other) const
{
    return size_ == other.size() && std::equal(begin(), end(), other.begin());
}
