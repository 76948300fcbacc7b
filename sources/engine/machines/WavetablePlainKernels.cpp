// The plain family's 896 kernels.

#include "engine/machines/WavetableKernelSet.h"

// Binds the shared table to its plain instance, whose linear mode runs the tick inside the block
// loop at every quality but 0.
wavetable::WavetableKernelTraits PlainFamilyTraits(int32_t mode, int32_t quality, uint32_t variant)
{
    return wavetable::WavetableKernelSet<false>::Traits(mode, quality, variant);
}

WavetableKernel PlainFamilyKernel(int32_t mode, int32_t quality, uint32_t variant)
{
    return wavetable::WavetableKernelSet<false>::Find(mode, quality, variant);
}

void RenderPlainFamily(BWavetableMachine& machine, const BVoice& voice, float* const* outputs, int32_t& frames,
                       const float* pitchMod)
{
    // Worked out per call from the buffers present; pitch alone gives 1, none gives 0.
    const uint32_t v = WavetableKernelVariant(machine.positionMod, machine.inharmonicMod, machine.formMod, pitchMod);
    PlainFamilyKernel(machine.formMode, machine.quality, v)(machine, voice, outputs, frames, pitchMod);
}
