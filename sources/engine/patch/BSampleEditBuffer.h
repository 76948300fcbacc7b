#pragma once
// The editable copy of a sample's frames while the sample editor works on it,
// with the blocks it saved for undo, newest last.

#include "memory/BHeapMem.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class BSampleEditBuffer {
public:
    BSampleEditBuffer() = default;
    BSampleEditBuffer(const BSampleEditBuffer&) = delete;
    BSampleEditBuffer& operator=(const BSampleEditBuffer&) = delete;
    // The frames first, then the saved blocks from the newest to the oldest.
    ~BSampleEditBuffer();

    // A new zeroed block of `bytes` at the end of the list; null when none can be had.
    uint8_t* AddSavedBlock(size_t bytes);
    size_t GetSavedBlockCount() const { return savedBlocks_.size(); }

    BHeapMem frames{true};

private:
    std::vector<std::unique_ptr<uint8_t[]>> savedBlocks_;
};
