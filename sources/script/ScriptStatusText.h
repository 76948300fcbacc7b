#pragma once
// The engine's one-line status text: the audio thread writes it, the front end
// takes it. A triple buffer, so the writer never waits and the reader always
// gets a whole text, never half of an old one and half of a new one.
//
// One writer at a time: runs write on the audio thread, compiles (which lock the
// audio thread out) on the editing thread. Readers (the status bar, the
// terminal) each see every text once; they share a lock the writer never takes.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

class ScriptStatusText {
public:
    static constexpr size_t kMaxLength = 256;

    // Copies at most kMaxLength characters and marks the text changed.
    void Write(const char* text);
    // When the text changed since the last take: copies it (with its zero) into
    // `out`, which holds kMaxLength + 1 bytes, clears the mark and returns true.
    bool TakeIfChanged(char* out);
    // The same for a reader of its own: `seen` holds the number of the last
    // text it took (0 before the first).
    bool TakeNewer(char* out, uint64_t& seen);
    bool HasChanged() const;

private:
    static constexpr uint8_t kDirty = 4;

    // Takes the writer's newest text into latest_, under readers_.
    void pullLocked();

    mutable std::mutex readers_;
    char latest_[kMaxLength + 1] = {};
    uint64_t latestNumber_ = 0;
    uint64_t defaultSeen_ = 0;

    char buffers_[3][kMaxLength + 1] = {};
    // Index of the buffer between writer and reader, with kDirty when it is newer
    // than the reader's.
    std::atomic<uint8_t> middle_{1};
    uint8_t writeIndex_ = 0; // the writer's own
    uint8_t readIndex_ = 2;  // the reader's own
};
