#pragma once
// What a finished finalization leaves behind: generated code in an executable
// region, reached through its entry, with the objects and references the code
// keeps alive. The host's code generator builds it; the batch that holds it
// releases it here.

#include "gp/ExecutableMemory.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace OV::SD {

// An object a code block keeps alive: deleted when the last holder lets go.
// Any thread.
class CountedObject {
public:
    CountedObject() = default;
    // A holder that keeps no count, such as a record of its own owner.
    explicit CountedObject(int32_t initialCount) : useCount_(initialCount) {}
    CountedObject(const CountedObject&) = delete;
    CountedObject& operator=(const CountedObject&) = delete;
    virtual ~CountedObject() = default;

    void retain() { useCount_.fetch_add(1, std::memory_order_relaxed); }
    // Lowers the count; deletes the object when it reaches zero.
    static void release(CountedObject* object);
    int32_t useCount() const { return useCount_.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> useCount_{1};
};

// An array made with new[], each element holding one count.
struct CountedReferenceTable {
    int32_t count = 0;
    CountedObject** items = nullptr;
};

// Two work buffers of the generated code, made with new[].
struct CodeBlockAuxiliary {
    std::unique_ptr<uint8_t[]> first;
    std::unique_ptr<uint8_t[]> second;
};

struct CodeBlockEntry {
    uint32_t kind = 0;
    CountedReferenceTable references[2];
};

// The 40 bytes before the entry; its arrays and auxiliary record made with new.
struct CodeBlockHeader {
    uint32_t magic = 0;
    GP::ExecutableRegion* region = nullptr;
    int32_t ownedCount = 0;
    CountedObject** owned = nullptr;
    CodeBlockAuxiliary* auxiliary = nullptr;
};
static_assert(sizeof(CodeBlockHeader) == 40);

constexpr uint32_t kCodeBlockMagic = 0x43434948; // "HICC" in memory order
constexpr uint32_t kSealedCodeBlockKind = 5022;  // its region is sealed

inline CodeBlockHeader* codeBlockHeader(CodeBlockEntry* entry)
{
    return reinterpret_cast<CodeBlockHeader*>(reinterpret_cast<uint8_t*>(entry) - sizeof(CodeBlockHeader));
}

// Frees the block: its buffers, its owned objects and references, its region.
// A block without the magic is left alone. Trusts the magic before any
// pointer, so only a batch's own result may come here.
void releaseCodeBlock(CodeBlockEntry* entry);

} // namespace OV::SD
