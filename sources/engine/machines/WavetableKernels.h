#pragma once
// The choice of a wavetable block kernel, once per block: the family, then
// the form mode and quality (one selector of 16 kernels each), then the
// variant by the modulation inputs the block has. Render thread of the
// voice; no allocation, no lock.

#include "engine/machines/WavetableFormModes.h"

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

namespace wavetable {

// What an instance's variant and key fix at compile time: the control
// feeds it runs (and so the lanes it takes from the fast ramp), whether the
// pitch factors scale the frequency, and whether it does the plain tick
// itself instead of calling one.
struct WavetableKernelTraits {
    bool feedsForm = false;
    bool feedsInharmonic = false;
    bool feedsPosition = false;
    bool scalesFrequency = false;
    bool inlineTick = false;

    constexpr bool operator==(const WavetableKernelTraits&) const = default;
};

template <bool Inharmonic, int32_t Mode, int32_t Quality, uint32_t Variant>
constexpr WavetableKernelTraits KernelTraits()
{
    WavetableKernelTraits t;
    t.scalesFrequency = (Variant & 1u) != 0;
    t.feedsForm = (Variant & 2u) != 0;
    t.feedsInharmonic = (Variant & 4u) != 0;
    t.feedsPosition = (Variant & 8u) != 0;
    t.inlineTick = !Inharmonic && Mode == kLinear && Quality != 0;
    return t;
}

} // namespace wavetable

// The kernel of a key and variant, one table per family; modes outside
// 0..13 are clamped, a quality other than 0, 1 or 2 is "Best".
WavetableKernel PlainFamilyKernel(int32_t mode, int32_t quality, uint32_t variant);
WavetableKernel InharmonicFamilyKernel(int32_t mode, int32_t quality, uint32_t variant);

void RenderPlainFamily(BWavetableMachine& machine, const BVoice& voice, float* const* outputs, int32_t& frames,
                       const float* pitchMod);
void RenderInharmonicFamily(BWavetableMachine& machine, const BVoice& voice, float* const* outputs,
                            int32_t& frames, const float* pitchMod);

// The switches the instance of a key and variant was made with, read from
// the same table the kernels are found in.
wavetable::WavetableKernelTraits PlainFamilyTraits(int32_t mode, int32_t quality, uint32_t variant);
wavetable::WavetableKernelTraits InharmonicFamilyTraits(int32_t mode, int32_t quality, uint32_t variant);
