#pragma once
// The float vectors of the sample analysis: 32-byte aligned storage so the
// element-wise kernels run four floats at a time from the first element.

#include <cstddef>
#include <new>
#include <vector>

namespace ov::dsp {

template <class T, std::size_t Alignment>
struct aligned_allocator {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = aligned_allocator<U, Alignment>;
    };

    aligned_allocator() noexcept = default;
    template <class U>
    aligned_allocator(const aligned_allocator<U, Alignment>&) noexcept
    {
    }

    T* allocate(std::size_t count)
    {
        return static_cast<T*>(::operator new(count * sizeof(T), std::align_val_t{Alignment}));
    }
    void deallocate(T* pointer, std::size_t) noexcept { ::operator delete(pointer, std::align_val_t{Alignment}); }

    template <class U>
    bool operator==(const aligned_allocator<U, Alignment>&) const noexcept
    {
        return true;
    }
};

using aligned_vector = std::vector<float, aligned_allocator<float, 32>>;
// One buffer per channel of a decoded sample, each holding all its frames.
using channel_buffers = std::vector<aligned_vector>;

} // namespace ov::dsp
