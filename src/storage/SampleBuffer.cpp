#include "storage/SampleBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Whole pages of the system, mapped on their own, readable and writable; zero.
void* mapPages(size_t bytes)
{
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    return p;
}

} // namespace

SampleBuffer::SampleBuffer(size_t count)
{
    if (count == 0)
        return;
    if (count * sizeof(int16_t) >= MappedFromBytes) {
        // Fresh pages are zero without one being touched.
        data_ = static_cast<int16_t*>(mapPages(count * sizeof(int16_t)));
        mapped_ = true;
    } else {
        data_ = static_cast<int16_t*>(std::calloc(count, sizeof(int16_t)));
        if (!data_)
            throw std::bad_alloc();
    }
    size_ = count;
}

SampleBuffer::SampleBuffer(const int16_t* from, size_t count)
{
    if (count == 0)
        return;
    if (count * sizeof(int16_t) >= MappedFromBytes) {
        data_ = static_cast<int16_t*>(mapPages(count * sizeof(int16_t)));
        mapped_ = true;
    } else {
        data_ = static_cast<int16_t*>(std::malloc(count * sizeof(int16_t)));
        if (!data_)
            throw std::bad_alloc();
    }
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
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, false);
    }
    return *this;
}

SampleBuffer::~SampleBuffer() { release(); }

void SampleBuffer::release() noexcept
{
    if (mapped_)
        ::munmap(data_, size_ * sizeof(int16_t));
    else
        std::free(data_);
    data_ = nullptr;
    size_ = 0;
    mapped_ = false;
}

void SampleBuffer::Shrink(size_t count)
{
    if (count >= size_)
        return;
    if (count == 0) {
        *this = SampleBuffer();
        return;
    }
    if (mapped_) {
        // The pages past the ones kept go back where they lie; the samples kept stay.
        const size_t page = size_t(::sysconf(_SC_PAGESIZE));
        const size_t keep = (count * sizeof(int16_t) + page - 1) / page * page;
        const size_t had = (size_ * sizeof(int16_t) + page - 1) / page * page;
        if (keep < had)
            ::munmap(reinterpret_cast<char*>(data_) + keep, had - keep);
        size_ = count;
        return;
    }
    // A heap buffer is split in place; a shrinking realloc that fails leaves the
    // samples where they were.
    if (void* p = std::realloc(data_, count * sizeof(int16_t)))
        data_ = static_cast<int16_t*>(p);
    size_ = count;
}

bool SampleBuffer::operator==(const std::vector<int16_t>& other) const
{
    return size_ == other.size() && std::equal(begin(), end(), other.begin());
}
