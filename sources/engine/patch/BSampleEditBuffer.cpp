/*
 * Hands out raw pointers to undo blocks it keeps owning; they stay valid as the list grows, until
 * the buffer's destruction.
 */
#include "engine/patch/BSampleEditBuffer.h"

#include <new>

BSampleEditBuffer::~BSampleEditBuffer()
{
    frames.Free();
    while (!savedBlocks_.empty()) savedBlocks_.pop_back();
}

uint8_t* BSampleEditBuffer::AddSavedBlock(size_t bytes)
{
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[bytes]());
    if (!block) return nullptr;
    savedBlocks_.push_back(std::move(block));
    return savedBlocks_.back().get();
}
