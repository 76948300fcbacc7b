#pragma once
// The tone machine: resynthesis from grains cut at the sample's period
// markers. A grain restarts once per period of the played note (the pitch),
// inside a grain the sample is read at the formant ratio (the spectral
// envelope), and the time position walks the markers at the speed. Two
// grain streams run side by side, A on the marker under the time position
// and B on the one it is heading for, with a mix from A to B on the way.
// Settings on the editing thread, render on the voice's render thread.

#include "engine/filters/BFilter2Pole.h"
#include "engine/machines/BGrainMachine.h"

#include <cstdint>

namespace grain_render {
struct Reading;
}

class BToneMachine : public BGrainMachine {
public:
    BToneMachine() = default;
    BMachineBase* CloneInto(void* memory) const override;

    // Rate, pitch ratio 1, then the DC filter takes the rate (and resets)
    // and gets its section for it.
    void SetValue(float value) override;
    // The same keeping the running state, the DC filter's included.
    void SetValueDirect(float value) override;
    void CopyState(const BSoundObj& other) override;
    void ApplySourceParameters(const BParSrcMode& block, float engineRate) override;
    bool HasToneParameters() const override { return true; }
    // The grain start, then both streams from nothing. The DC filter forgets
    // the previous note of this voice, whose tail would thump into this one.
    void StartNote(double start) override;

    void RenderDirect(BRenderThreadArea& area, BVoice& voice, float* const* outputs, int32_t& frames) override;
    void RenderResampled(BRenderThreadArea& area, BVoice& voice, float* const* outputs, float ratio,
                         int32_t& frames) override;
    void RenderModulated(BRenderThreadArea& area, BVoice& voice, float* const* outputs, const float* pitch,
                         float ratio, int32_t& frames) override;

    // After the block's render: the DC filter in place over the first
    // `channels` outputs when it is switched on.
    void RunDcFilter(BRenderThreadArea& area, int32_t frames, int32_t channels, float* const* outputs);

    // Schedules both streams' grains for the next period; false at the end
    // of playback.
    bool NextPeriod();

    // Grain period in output frames (at least 16), set per block by the voice
    // render; -1 before the first.
    int32_t period = -1;
    // Pitch factors (already 2^x), one per 32 frames; null when none.
    const float* pitchModulation = nullptr;
    float fadeFactor = 0.0f;
    float formantFactor = 1.0f;
    uint8_t dcFilterOn = 0;
    BFilter2PoleHP dcFilter;

    // Playback state besides the grain machine's (stream A is element 0 of
    // its per-grain items, stream B element 1; frames left count output
    // frames here).
    float pitchFactor = 1.0f;
    float grainSpacing = 0.0f;
    float streamMix = 0.0f;
    float streamMixStep = 0.0f;
    int32_t streamBMarker = -1;
    // Start of stream A's current grain; the largest value until the first
    // render call sets it one period before stream A.
    int32_t referencePosition = INT32_MAX;
    // Stream B's current grain produced a frame (in any call).
    uint8_t periodSounded = 0;

protected:
    BToneMachine(const BToneMachine&) = default;

private:
    // The DC filter's section for its rate: a high-pass near 15 Hz with unity
    // gain at half the rate.
    void DesignDcFilter();
    void Render(BRenderThreadArea& area, BVoice& voice, float* const* outputs, const grain_render::Reading& reading,
                int32_t& frames);
};
