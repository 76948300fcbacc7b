#pragma once
// The beat machine: plays a zone's slices, each with its own attack and
// release ramps.

#include "engine/machines/BMachineBase.h"

#include <cstdint>

class BSlice : public BMachineBase {
public:
    BSlice();
    BMachineBase* CloneInto(void* memory) const override;
    void CopyState(const BSoundObj& other) override;
    void ApplySourceParameters(const BParSrcMode& block, float engineRate) override;
    // The slices restart with every note; the start position is not used.
    void StartNote(double) override {}

    // One block into outputs[0 ..]: the block is filled, after the last
    // slice with silence, and `frames` comes back 0.
    void RenderDirect(BRenderThreadArea& area, BVoice& voice, float* const* outputs, int32_t& frames);
    void RenderResampled(BRenderThreadArea& area, BVoice& voice, float* const* outputs, float ratio, int32_t& frames);
    void RenderModulated(BRenderThreadArea& area, BVoice& voice, float* const* outputs, const float* pitch, float ratio,
                         int32_t& frames);

    // Milliseconds to frames at `engineRate`, rounded half up.
    static int32_t MillisecondsToFrames(float milliseconds, float engineRate);

    int32_t attackFrames = 0;
    int32_t releaseFrames = 0;

protected:
    BSlice(const BSlice&) = default;
};
