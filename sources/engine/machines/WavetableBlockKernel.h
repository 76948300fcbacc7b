#pragma once
// The block kernel of the wavetable oscillator, one instance per family,
// form mode, quality and input variant: per frame the control reads at
// chunk starts, the snapshot of the four values, the ramp steps, the tick
// and the store into the sample's channels. The chunks are the voice's own
// control periods, which run on across calls, so that what is heard does
// not depend on how the host cuts its buffers. The loop tests none of the
// settings the instance is made for.

#include "engine/machines/BWavetableMachine.h"
#include "engine/machines/WavetableKernels.h"
#include "engine/machines/WavetableLeafTick.h"
#include "engine/patch/BSample.h"
#include "engine/renderdata/BVoice.h"

#include <algorithm>

namespace wavetable {

inline constexpr int32_t kChunkFrames = 32;
inline constexpr int32_t kMaxOutputChannels = 16;

// A control value into 0..1; one that is not a number counts as 1.
inline float ClampControl(float x)
{
    x = x < 1.0f ? x : 1.0f;
    return x > 0.0f ? x : 0.0f;
}

inline int32_t OutputChannels(const BVoice& voice)
{
    return voice.sample != nullptr ? std::clamp(voice.sample->info.channelCount, 1, kMaxOutputChannels) : 1;
}

} // namespace wavetable

template <bool Inharmonic, int32_t Mode, int32_t Quality, uint32_t Variant>
void RenderWavetableBlock(BWavetableMachine& machine, const BVoice& voice, float* const* outputs, int32_t& frames,
                          const float* pitchMod)
{
    using namespace wavetable;
    constexpr WavetableKernelTraits kTraits = KernelTraits<Inharmonic, Mode, Quality, Variant>();

    const int32_t count = frames;
    frames = 0;
    if (count <= 0)
        return;
    const int32_t channels = OutputChannels(voice);
    WavetableRamp& slow = machine.slowRamp;
    WavetableRamp& fast = machine.fastRamp;
    WavetableOscState& osc = machine.oscState;
    // The phase never runs backwards nor past half a cycle per sample.
    const float nyquist = float(osc.sampleRate) * 0.5f;
    float position = 0.0f;
    float form = 0.0f;
    float hz = 0.0f;
    float inharmonic = 0.0f;
    const WavetableLeafParams params{machine.tableSet, machine.quality, machine.formMode, form,
                                     position,         hz,              machine.family,   inharmonic};

    const int32_t phase = machine.controlPhase & (kChunkFrames - 1);
    for (int32_t i = 0; i < count; ++i) {
        // Frame i lies in the control period of entry `k` of the buffers.
        const int32_t at = phase + i;
        const int32_t k = at / kChunkFrames;
        const bool chunkStart = (at % kChunkFrames) == 0;
        if (chunkStart) {
            if constexpr (kTraits.feedsForm)
                fast.SetTarget(WavetableRamp::kForm, ClampControl(machine.formMod[k]));
            if constexpr (kTraits.feedsInharmonic)
                fast.SetTarget(WavetableRamp::kInharmonic, ClampControl(machine.inharmonicMod[k]));
        }
        if constexpr (kTraits.feedsPosition) {
            // A modulated position starts exactly at its first value, also
            // when the note's first frame falls inside a period.
            if (machine.noteStarted)
                fast.SetImmediate(WavetableRamp::kPosition, ClampControl(machine.positionMod[k]));
            else if (chunkStart)
                fast.SetTarget(WavetableRamp::kPosition, ClampControl(machine.positionMod[k]));
        }
        position = (kTraits.feedsPosition ? fast : slow).current[WavetableRamp::kPosition];
        form = (kTraits.feedsForm ? fast : slow).current[WavetableRamp::kForm];
        inharmonic = (kTraits.feedsInharmonic ? fast : slow).current[WavetableRamp::kInharmonic];
        hz = slow.current[WavetableRamp::kFrequency];
        if (chunkStart) {
            slow.Step();
            fast.Step();
        }
        slow.Advance();
        fast.Advance();
        if constexpr (kTraits.scalesFrequency)
            hz *= pitchMod[i];
        // Below 0 or not a number counts as 0, above half the rate as half.
        hz = hz >= 0.0f ? (hz < nyquist ? hz : nyquist) : 0.0f;

        float y;
        if constexpr (kTraits.inlineTick) {
            const float p = osc.phase;
            osc.increment = PhaseIncrement(osc, hz);
            SelectMipLevel(osc, 1.0f);
            const WavetableReadPos pos = LocateTableRead(osc, params, p);
            y = ReadAtQuality<Quality>(osc, machine.tableSet->frames, pos);
            AdvancePhase(osc, p);
        } else {
            y = WavetableLeafTick<Inharmonic, Mode, Quality>(osc, params);
        }
        outputs[0][i] = y;
        for (int32_t c = 1; c < channels; ++c)
            outputs[c][i] = y;
        machine.noteStarted = false;
    }
}
