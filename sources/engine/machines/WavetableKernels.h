#pragma once
// The choice of a wavetable block kernel, once per block: the family, then
// the form mode and quality (one selector of 16 kernels each), then the
// variant by the modulation inputs the block has. Render thread of the
// voice; no allocation, no lock.

#include <cstdint>

class BWavetableMachine;
struct BVoice;

using WavetableKernel = void (*)(BWavetableMachine& machine, const BVoice& voice, float* const* outputs,
                                 int32_t& frames, const float* pitchMod);

// v = 8 position + 4 inharmonic + 2 form + pitch, each 1 when present.
constexpr uint32_t WavetableKernelVariant(const void* positionMod, const void* inharmonicMod, const void* formMod,
                                          const void* pitchMod)
{
    return (positionMod != nullptr ? 8u : 0u) + (inharmonicMod != nullptr ? 4u : 0u) +
           (formMod != nullptr ? 2u : 0u) + (pitchMod != nullptr ? 1u : 0u);
}

// The kernel of a key and variant, one table per family; modes outside
// 0..13 are clamped, a quality other than 0, 1 or 2 is "Best".
WavetableKernel PlainFamilyKernel(int32_t mode, int32_t quality, uint32_t variant);
WavetableKernel InharmonicFamilyKernel(int32_t mode, int32_t quality, uint32_t variant);

void RenderPlainFamily(BWavetableMachine& machine, const BVoice& voice, float* const* outputs, int32_t& frames,
                       const float* pitchMod);
void RenderInharmonicFamily(BWavetableMachine& machine, const BVoice& voice, float* const* outputs,
                            int32_t& frames, const float* pitchMod);
