#pragma once
// How a filter block's values reach the filter that plays it, and how the
// voice chain hands a filter its per-tick modulation. Cutoff and resonance go
// through the filter interfaces; what only a particular class can take (the
// ladder's drive, the 3x2 filter's bands, equaliser bands, the two halves of
// the simple LP/HP filter, inputs beyond cutoff and resonance) goes through
// the hooks, which that class's file installs when it joins the engine.
// Until then such a value is not sent.

#include <cstdint>

class BEffectBase;
class BFilterBase;
class BFilterBase_IDSPCore;
class BFilterBase_MF;
class BParFXFilter;

namespace filter_transfer {

// Per-tick modulation of one effect slot for one block: one array per input
// (null when nothing modulates it in this block) and its hold flag.
struct ModulationInputs {
    static constexpr int32_t kMaxInputs = 9;
    const float* values[kMaxInputs] = {};
    uint8_t held[kMaxInputs] = {};
    int32_t count = 0;
};

struct Hooks {
    // Ladder cores (22 to 33): the input gain and the ladder option.
    void (*setLadderDrive)(BFilterBase_IDSPCore& filter, float drive) = nullptr;
    void (*setLadderOversampling)(BFilterBase_IDSPCore& filter, bool on) = nullptr;
    // 3x2 Versatile (19): bands B and C, types, amounts, output gain, after
    // band A went through the legacy cutoff and resonance.
    void (*applyVersatile)(BFilterBase_MF& filter, const BParFXFilter& block) = nullptr;
    // Equalisers (86 to 88): band 0..2 with frequency, bandwidth and gain.
    void (*setEqualiserBand)(BFilterBase& filter, int32_t band, float frequency, float bandwidth,
                             float gain) = nullptr;
    // Simple LP/HP (82): low-pass cutoff to its low-pass half, high-pass
    // cutoff to its high-pass half.
    void (*setSimpleCutoffs)(BFilterBase& filter, float lowPassCutoff, float highPassCutoff) = nullptr;
    // The voice chain's inputs a filter takes beyond the two it binds
    // through the common interfaces: for 19, 57 to 59, 66 and 67, 82 and 86
    // to 88 (see ModulationInputsOf). Audio thread; allocates nothing.
    void (*bindExtraModulation)(BFilterBase& filter, int32_t subtype, const ModulationInputs& inputs) = nullptr;
};

// The installed hooks. Set them at start-up, before any rebuild runs.
Hooks& GetHooks();

// Whether a filter block of this subtype transfers anything (for the other
// subtypes not even output gain and bypass are sent).
bool HasTransfer(int32_t subtype);

// The type-8 part of the transfer: the block's values to the filter, by the
// block's subtype. An effect that is not a filter of the subtype's family is
// left alone. Editing or loading thread.
void ApplyFilterBlock(const BParFXFilter& block, BEffectBase& effect);

// The modulation targets the voice chain reads for a filter subtype, in the
// order the filter takes them; the count (2 to 9).
int32_t ModulationTargetsOf(int32_t subtype, int32_t* targets);

// Hands the per-tick arrays to the filter: cutoff and resonance through the
// legacy or core interface, the rest through the hook. Audio thread.
void BindModulation(BFilterBase& filter, int32_t subtype, const ModulationInputs& inputs);

} // namespace filter_transfer
