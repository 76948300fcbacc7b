#pragma once
// A fixed array in fresh zeroed pages: a page holds physical memory only once
// an element on it is written, so a table sized for the worst case costs
// address space until it is used. For types whose all-zero bytes are their
// initial state; nothing is constructed or destroyed.

#include "platform/ZeroPages.h"

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

template <typename T>
class ZeroPageArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    ZeroPageArray() = default;
    // Throws std::bad_alloc when the system refuses the pages.
    explicit ZeroPageArray(size_t count)
        : data_(static_cast<T*>(platform::mapZeroPages(count * sizeof(T)))), count_(count)
    {
        if (data_ == nullptr && count != 0)
            throw std::bad_alloc();
    }
    ZeroPageArray(const ZeroPageArray&) = delete;
    ZeroPageArray& operator=(const ZeroPageArray&) = delete;
    ZeroPageArray(ZeroPageArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), count_(std::exchange(other.count_, 0))
    {
    }
    ZeroPageArray& operator=(ZeroPageArray&& other) noexcept
    {
        if (this != &other) {
            platform::unmapZeroPages(data_, count_ * sizeof(T));
            data_ = std::exchange(other.data_, nullptr);
            count_ = std::exchange(other.count_, 0);
        }
        return *this;
    }
    ~ZeroPageArray() { platform::unmapZeroPages(data_, count_ * sizeof(T)); }

    T& operator[](size_t index) const { return data_[index]; }
    T* get() const { return data_; }
    size_t size() const { return count_; }

private:
    T* data_ = nullptr;
    size_t count_ = 0;
};
