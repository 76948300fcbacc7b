#pragma once
// The surround panner's delay lines: one block carved into a line per source
// and speaker (distance delays) and a line per source plus one spare
// (Doppler). Rows beyond what was carved are null, and so is every row once
// the block is freed, so a render never reads freed memory. A copy (a voice's
// copy of a group's panner) starts without lines and may borrow them from
// memory its owner keeps.

#include "memory/BHeapMem.h"

#include <cstdint>

class SurroundDelayLines {
public:
    static constexpr int32_t kMaxSources = 16;
    static constexpr int32_t kMaxSpeakers = 16;

    SurroundDelayLines() = default;
    SurroundDelayLines(const SurroundDelayLines&) : SurroundDelayLines() {}
    SurroundDelayLines& operator=(const SurroundDelayLines&) = delete;

    // Frees the old block, then carves (sources x speakers when `speakerDelays`)
    // + (sources + 1 when `doppler`) lines of `length` floats, zeroed. Counts
    // are held to 16. Allocates: never on the audio thread. False when there
    // was nothing to carve or no memory; every row is null then.
    bool Allocate(int32_t sources, int32_t speakers, bool speakerDelays, bool doppler, int32_t length);
    // The bytes those lines take; 0 for none.
    static int64_t BytesFor(int32_t sources, int32_t speakers, bool speakerDelays, bool doppler, int32_t length);
    // Any thread, on lines that own nothing: the same lines carved from
    // `bytes` of memory the caller keeps (never freed here), zeroed. False,
    // and no lines, when the memory is too small or these lines own a block.
    bool Borrow(float* memory, int64_t bytes, int32_t sources, int32_t speakers, bool speakerDelays, bool doppler,
                int32_t length);
    void Free();
    // Silence in every line.
    void Clear();
    // Takes the other's contents when both are carved alike; false otherwise.
    bool CopyContents(const SurroundDelayLines& other);

    float* SpeakerRow(int32_t source, int32_t speaker) const
    {
        return source >= 0 && source < kMaxSources && speaker >= 0 && speaker < kMaxSpeakers
                   ? speakerRows_[source][speaker]
                   : nullptr;
    }
    float* DopplerRow(int32_t source) const
    {
        return source >= 0 && source <= kMaxSources ? dopplerRows_[source] : nullptr;
    }
    int32_t Length() const { return length_; }
    int64_t FloatCount() const { return floats_; }

private:
    void ClearRows();
    void Carve(float* data, int32_t sources, int32_t speakers, bool speakerDelays, bool doppler, int32_t length,
               int64_t floats);

    BHeapMem storage_{true};
    // The first line, in storage_ or borrowed; null without lines.
    float* data_ = nullptr;
    float* speakerRows_[kMaxSources][kMaxSpeakers] = {};
    float* dopplerRows_[kMaxSources + 1] = {};
    int32_t length_ = 0;
    int64_t floats_ = 0;
};
