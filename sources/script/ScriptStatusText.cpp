/*
 * Write fills the writer's own buffer and swaps its index with middle_; pullLocked makes the same
 * swap from the reading side, copies the text to latest_ and numbers it. Each reader compares that
 * number with the last one it saw, so one reader's take doesn't hide a text from another.
 */
#include "script/ScriptStatusText.h"

#include <cstring>

void ScriptStatusText::Write(const char* text)
{
    char* target = buffers_[writeIndex_];
    size_t length = 0;
    if (text != nullptr) {
        while (length < kMaxLength && text[length] != 0)
            ++length;
        std::memcpy(target, text, length);
    }
    target[length] = 0;
    // The first Write stores 0 | 4 = 4 and gets 1 back, so the next one fills buffer 1. The mask
    // drops kDirty from an index no reader has taken.
    const uint8_t previous = middle_.exchange(static_cast<uint8_t>(writeIndex_ | kDirty), std::memory_order_acq_rel);
    writeIndex_ = previous & 3;
}

void ScriptStatusText::pullLocked()
{
    if ((middle_.load(std::memory_order_acquire) & kDirty) == 0)
        return;
    // Storing the index without kDirty is what clears the mark.
    const uint8_t previous = middle_.exchange(readIndex_, std::memory_order_acq_rel);
    readIndex_ = previous & 3;
    std::memcpy(latest_, buffers_[readIndex_], kMaxLength + 1);
    ++latestNumber_;
}

bool ScriptStatusText::TakeNewer(char* out, uint64_t& seen)
{
    std::lock_guard lock(readers_);
    pullLocked();
    if (latestNumber_ == seen)
        return false;
    std::memcpy(out, latest_, kMaxLength + 1);
    seen = latestNumber_;
    return true;
}

bool ScriptStatusText::TakeIfChanged(char* out)
{
    return TakeNewer(out, defaultSeen_);
}

bool ScriptStatusText::HasChanged() const
{
    std::lock_guard lock(readers_);
    return (middle_.load(std::memory_order_acquire) & kDirty) != 0 || latestNumber_ != defaultSeen_;
}
