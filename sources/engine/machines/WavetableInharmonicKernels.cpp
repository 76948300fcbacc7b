// The inharmonic family's 896 kernels.

#include "engine/machines/WavetableKernelSet.h"

// Binds the family-independent table to its inharmonic instance, so lookup, traits and block
// rendering share one index rule.
wavetable::WavetableKernelTraits InharmonicFamilyTraits(int32_t mode, int32_t quality, uint32_t variant)
{
    return wavetable::WavetableKernelSet<true>::Traits(mode, quality, variant);
}

WavetableKernel InharmonicFamilyKernel(int32_t mode, int32_t quality, uint32_t variant)
{
    return wavetable::WavetableKernelSet<true>::Find(mode, quality, variant);
}

void RenderInharmonicFamily(BWavetableMachine& machine, const BVoice& voice, float* const* outputs,
                            int32_t& frames, const float* pitchMod)
{
    // Position and form buffers alone give 8 + 2 = 10.
    const uint32_t v = WavetableKernelVariant(machine.positionMod, machine.inharmonicMod, machine.formMod, pitchMod);
    // The kernel takes its count from `frames` and leaves it at 0.
    InharmonicFamilyKernel(machine.formMode, machine.quality, v)(machine, voice, outputs, frames, pitchMod);
}
