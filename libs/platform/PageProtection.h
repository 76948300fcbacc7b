#pragma once
// What the processor may do with whole pages. Generated code is written while
// its pages are writable and runs once they are executable: never both at once.

#include <cstddef>

namespace platform {

enum class PageAccess {
    kReadWrite,
    kReadExecute,
};

// The pages covering [address, address + size); `address` on a page boundary.
// False, nothing changed, when the system refuses.
bool protectPages(void* address, size_t size, PageAccess access);

} // namespace platform
