#pragma once
// How many pages of a range hold physical memory now: a table kept in fresh
// zeroed pages should hold none until it is written.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testing_support {

// Pages of [begin, begin + bytes) that hold memory now; SIZE_MAX when the
// system cannot tell.
inline size_t ResidentPages(const void* begin, size_t bytes)
{
    const auto page = size_t(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<uintptr_t>(begin) / page * page;
    const auto end = reinterpret_cast<uintptr_t>(begin) + bytes;
    std::vector<unsigned char> states((end - first + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(first), end - first, states.data()) != 0)
        return SIZE_MAX;
    size_t resident = 0;
    for (unsigned char state : states)
        resident += state & 1;
    return resident;
}

} // namespace testing_support
