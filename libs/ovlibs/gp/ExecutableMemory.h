#pragma once
// A block of pages for generated machine code: written while writable, run
// once executable. The pages are never writable and executable at once, so a
// stray write cannot change code that runs.

#include <cstddef>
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

// Pages of generated code become readable and executable only.
bool makeExecutable(void* memory, size_t size);
// Gives back pages that were reserved for generated code, `size` as reserved.
void freePages(void* memory, size_t size);

} // namespace OV::GP
