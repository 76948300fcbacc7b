#pragma once
// Base that gives a class 64-byte (or Alignment) aligned heap allocation: the
// cores' per-sample state lives in rows of four floats and aligned buffers.
// A core built inside another object is destroyed in place and never passes
// through these operators.

#include <cstddef>
#include <new>

namespace ov::memory {

template <std::size_t Alignment>
class aligned_object {
public:
    static void* operator new(std::size_t size) { return ::operator new(size, std::align_val_t{Alignment}); }
    static void operator delete(void* pointer) noexcept { ::operator delete(pointer, std::align_val_t{Alignment}); }
};

} // namespace ov::memory
