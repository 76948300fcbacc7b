#pragma once
// Finding the mapping of the process's address space that holds an address,
// e.g. to lock a whole code or data region of the program into memory.

#include <cstddef>
#include <cstdint>

namespace platform {

struct MappedRegion {
    uintptr_t begin = 0;
    uintptr_t end = 0; // one past the last byte
    bool readable = false;
    bool writable = false;
    bool executable = false;

    size_t size() const { return end - begin; }
};

// The mapping that contains `address`; false when none does or the map of the
// process cannot be read.
bool findMappedRegion(const void* address, MappedRegion& region);

} // namespace platform
