#pragma once
// One part of a voice's insert chain for one block: the voice's copies of its
// group's insert effects, before the amplifier (slots below the group's split
// index) or after it (the rest), run in place on the render area's channels.
// Render thread that owns the voice; allocates and locks nothing.

#include <cstdint>

class BRenderThreadArea;
struct BVoice;

namespace voice_insert_chain {

struct Context {
    // Stamp of the voice's modulation slots in this render; 0 connects no
    // modulation.
    uint32_t voiceStamp = 0;
    // Per-slot load measuring, and the block's duration it is a share of.
    bool processTiming = false;
    double blockTimeMs = 1.0;
};

// Slots first .. last - 1 of the part: 0 .. split - 1 for the first part,
// split .. 7 for the second (a voice without group: split 8).
void PartRange(const BVoice& voice, bool firstPart, int32_t& first, int32_t& last);

// Whether any slot of the voice holds an effect that runs (not bypassed).
bool HasRunningEffect(const BVoice& voice);

// Renders the part; `signal` comes in as whether the part's input carries
// signal and leaves as whether its last effect still does. The channel count
// the part ends with.
int32_t Render(const Context& context, BRenderThreadArea& area, BVoice& voice, int32_t frames, int32_t channels,
               bool firstPart, bool& signal);

} // namespace voice_insert_chain
