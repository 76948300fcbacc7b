/*
 * Mixes bus, program and send effect audio towards the outputs. Each step returns whether it had
 * anything to pass on, and the bus and send steps consume their pending mark, so a repeated call
 * does not add the same audio twice.
 */
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/units/BEffectBase.h"
#include "engine/processing/BChannelBuffer.h"
#include "engine/patch/BEffectChain.h"
#include "engine/render/BRenderPipeline.h"

#include <algorithm>
#include <bit>
#include <utility>

bool BProgram::MixBusIntoOutput(BChannelBuffer& output, BChannelBuffer& busOutput)
{
    if (busOutput.usedFrames < 1)
        return false;
    BChannelBuffer::Accumulate(output, busOutput);
    // Marks the bus as empty, so its frames are added once.
    busOutput.usedFrames = 0;
    return true;
}

bool BProgramContainer::MixProgram(const BChannelBuffer& output, BProgram& program, float* panRamp, int32_t frames,
                                   float sampleRate)
{
    if (output.usedFrames < 1)
        return false;
    // Other slot kinds skip the gain and pan but still report audio.
    if (slotKind == kKindBank)
        ApplyGainPanGlide(output, output.channels, frames, program.volume, std::clamp(program.pan, -1.0f, 1.0f),
                          BEffectChain::kSlotGlide, 20.0f / std::max(sampleRate, 1.0f), program.currentVolume,
                          program.currentPan, program.outputStarted, panRamp);
    return true;
}

bool BProgram::RouteSendEffectsToOutputs(BRenderPipeline& pipeline)
{
    bool routed = false;
    // Only the slots that rendered this block are looked at.
    for (uint32_t rest = std::exchange(routedSends, uint8_t{0}); rest != 0; rest &= rest - 1) {
        // Takes the lowest set bit, which the loop then clears: a mask of binary 101 visits slots
        // 0 and 2.
        const int32_t s = std::countr_zero(rest);
        const BModuleSlot& replacement = pendingSendEffectInstances[s];
        // A live replacement takes precedence over the installed effect.
        const BModuleSlot& sounding = replacement.IsLive() ? replacement : sendEffectInstances[s];
        if (!sounding.IsLive())
            continue;
        auto* effect = static_cast<BEffectBase*>(sounding.object);
        if (effect->routingIndex < 0 || effect->processBuffers.GetCount() == 0)
            continue;
        const BMultiChannelProcessBuffer& back = effect->processBuffers[0];
        if (!back.HasStorage())
            continue;
        const BChannelBuffer rows{back.samples, back.frames, back.channels, pipeline.State().blockFrames};
        // The mix call stands left of the `||`, so it runs for every slot that gets here, even
        // after an earlier one was routed.
        routed = pipeline.MixIntoOutputBlock(rows, back.channels, effect->routingIndex, volume) || routed;
    }
    return routed;
}
