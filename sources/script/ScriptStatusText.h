#pragma once
// The engine's one-line status text: the audio thread writes it, the front end
// takes it. A triple buffer, so the writer never waits and the reader always
// gets a whole text, never half of an old one and half of a new one.
//
// One writer at a time: runs write on the audio thread, compiles (which lock the
// audio thread out) on the editing thread. One reader.

#include <atomic>
#include <cstddef>
#include <cstdint>

class ScriptStatusText {
public:
    static constexpr size_t kMaxLength = 256;

    // Copies at most kMaxLength characters and marks the text changed.
    void Write(const char* text);
    // When the text changed since the last take: copies it (with its zero) into
    // `out`, which holds kMaxLength + 1 bytes, clears the mark and returns true.
    bool TakeIfChanged(char* out);
    bool HasChanged() const { return (middle_.load(std::memory_order_acquire) & kDirty) != 0; }

private:
    static constexpr uint8_t kDirty = 4;

    char buffers_[3][kMaxLength + 1] = {};
    // Index of the buffer between writer and reader, with kDirty when it is newer
    // than the reader's.
    std::atomic<uint8_t> middle_{1};
    uint8_t writeIndex_ = 0; // the writer's own
    uint8_t readIndex_ = 2;  // the reader's own
};
