#pragma once
// The render steps of voices that play through a source machine: per block
// they work out the pitch ratio, hand the machine its loop, end and
// modulation inputs, call one of its render entries and bring the voice's
// position, loop passes and state up to date from it. Free of the engine:
// they read the render thread's area, the voice and the context. Audio
// thread and the render helpers; nothing here allocates or waits.

#include "engine/renderdata/BSamplerVoice.h"

#include <cstdint>

class BMachineBase;
class BRenderThreadArea;
struct BVoice;

namespace machine_voice {

using RenderContext = sampler_voice::RenderContext;

// The voice's modulation buffers for the block (one value per 32 frames,
// null where the voice has none): the speed exponent (every machine), the
// grain size (time machine), the pitch in octaves (tone machine), the
// sampler's loop modulation (vintage machines) and the wavetable's position,
// form and inharmonic values.
struct Inputs {
    const float* speed = nullptr;
    const float* grainSize = nullptr;
    const float* pitchOctaves = nullptr;
    const float* loopStart = nullptr;
    const float* loopLength = nullptr;
    const float* wavetablePosition = nullptr;
    const float* wavetableForm = nullptr;
    const float* wavetableInharmonic = nullptr;
};

// The source modes that render through a machine here; the others (sampler,
// direct from disk) play through the sampler path.
bool HasRenderStep(int32_t mode);

// Points the machine at the table it plays by, once the sample has published
// it: period markers (tone and time machine), the pitch marks of the group's
// analysis setting (time machine 2), the zone's slices (beat machine), the
// sample's table set (wavetable). Whether the machine now has a table.
bool BindMarkerTable(BMachineBase& machine, const BVoice& voice);

// Calls the voice's render step by its machine's mode into the first
// channels of the area; false only for a voice without machine or sample.
bool RenderMachineVoice(const RenderContext& context, BRenderThreadArea& area, BVoice& voice, const Inputs& inputs,
                        int32_t frames);

// Tone machine, time machine and time machine 2.
bool RenderGrainMachineVoice(const RenderContext& context, BRenderThreadArea& area, BVoice& voice,
                             const Inputs& inputs, int32_t frames);
bool RenderBeatMachineVoice(const RenderContext& context, BRenderThreadArea& area, BVoice& voice,
                            const Inputs& inputs, int32_t frames);
// The S1200 and MP60 emulations, in spans of at most 32 frames so that a
// loop's end lands on a span's end.
bool RenderVintageMachineVoice(const RenderContext& context, BRenderThreadArea& area, BVoice& voice,
                               const Inputs& inputs, int32_t frames);
// The wavetable oscillator at the voice's frequency; silent until the
// machine holds a table set.
bool RenderWavetableVoice(const RenderContext& context, BRenderThreadArea& area, BVoice& voice,
                          const Inputs& inputs, int32_t frames);
bool RenderDuvuDuzavudEvuVoice(const RenderContext& context, BRenderThreadArea& area, BVoice& voice,
                               const Inputs& inputs, int32_t frames);

} // namespace machine_voice
