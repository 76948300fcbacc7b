// AddressSanitizer's own memmove checks both ranges and then moves byte by
// byte. The time-stretch library moves its buffers for every output frame,
// so that loop took a sixth of the engine tests' time. Defined in a test
// program, this memmove comes before the runtime's for every library the
// program loads: it checks the same ranges, leaves a bad one to the runtime
// to report, and moves at the C library's speed.

#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstring>

extern "C" {
void* __memmove_chk(void* to, const void* from, size_t size, size_t room) noexcept;
void* __asan_memmove(void* to, const void* from, size_t size);

void* memmove(void* to, const void* from, size_t size) noexcept
{
    if (__asan_region_is_poisoned(const_cast<void*>(from), size) != nullptr ||
        __asan_region_is_poisoned(to, size) != nullptr)
        return __asan_memmove(to, from, size);
    return __memmove_chk(to, from, size, size);
}
}
