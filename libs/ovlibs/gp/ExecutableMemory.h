#pragma once
// A block of pages for generated machine code: written while writable, run
// once executable. The pages are never writable and executable at once, so a
// stray write cannot change code that runs.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace OV::GP {

class ExecutableMemory {
public:
    // Writable pages of at least `size` bytes; null when the system has none.
    static std::unique_ptr<ExecutableMemory> create(size_t size);
    ~ExecutableMemory();
    ExecutableMemory(const ExecutableMemory&) = delete;
    ExecutableMemory& operator=(const ExecutableMemory&) = delete;

    void* base() const { return base_; }
    size_t size() const { return size_; }
    bool isWritable() const { return writable_; }

    // The pages holding the first `bytes` bytes become readable and writable
    // (not executable); false, nothing changed, when the system refuses.
    bool setWritable(size_t bytes);
    // They become readable and executable (not writable).
    bool setExecutable(size_t bytes);

private:
    ExecutableMemory(void* base, size_t size) : base_(base), size_(size) {}

    void* base_;
    size_t size_;
    bool writable_ = true;
};

// Generated code with its bookkeeping at the start of its own pages. The
// sealed range runs from this object to the end of the code.
struct ExecutableRegion {
    int32_t codeLength = 0;
    uint8_t* codeBase = nullptr;
    uint8_t virtualAllocation = 0; // from allocateVirtualRegion, else from ::operator new
    uint8_t sealed = 0;

    size_t sealedLength() const { return static_cast<size_t>(codeBase + codeLength - reinterpret_cast<const uint8_t*>(this)); }
};

// Zeroed, writable pages holding the region object and `codeLength` bytes of
// code after it, at `codeBase`; null when the system refuses or the length is
// below zero.
ExecutableRegion* allocateVirtualRegion(int32_t codeLength);
// Returns the region's pages to the system; false when it refuses.
bool freeVirtualRegion(ExecutableRegion* region);
// The first `length` bytes from the region object become readable and
// executable (not writable): sealed.
bool sealRegion(ExecutableRegion* region, size_t length);
// They become readable and writable again (never executable and writable).
bool unsealRegion(ExecutableRegion* region, size_t length);

// Pages of generated code become readable and executable only.
bool makeExecutable(void* memory, size_t size);
// Gives back pages that were reserved for generated code, `size` as reserved.
void freePages(void* memory, size_t size);

} // namespace OV::GP
