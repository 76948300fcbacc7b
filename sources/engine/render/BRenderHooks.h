#pragma once
// The per-block hooks the block render calls on its engine; the engine layer
// implements them. Audio thread, once per block (RebuildVoiceChain once per
// voice that waits for its re-sync).

#include <cstdint>

struct BVoice;

class BRenderHooks {
public:
    // The effect data collectors of one unlocked slot publish.
    virtual void UpdateDataCollectors(int32_t slot) = 0;
    // Starts or stops the sample preview voice on the interface's request.
    virtual void RunPreviewVoice() = 0;
    // The on-screen keyboard's notes become incoming events.
    virtual void InjectKeyboardEvents() = 0;
    // Re-syncs one voice's module copies with its group's slots.
    virtual void RebuildVoiceChain(BVoice* voice) = 0;
    // The meters' block step: decay, and the instruments' meters collected.
    virtual void AdvanceMeters() = 0;
    // Beats per minute of the host, else of the rack.
    virtual float GetTempoBpm() const = 0;

protected:
    ~BRenderHooks() = default;
};
