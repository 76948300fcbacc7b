#pragma once
// How a filter block's values reach the filter that plays it, and how the
// voice chain hands a filter its per-tick modulation. Cutoff and resonance go
// through the filter interfaces; what only a particular class takes (the 3x2
// filter's bands, equaliser bands, the two halves of the simple LP/HP filter,
// inputs beyond cutoff and resonance) goes to that class.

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
// legacy or core interface, the rest to the class that takes it. Audio
// thread; allocates nothing.
void BindModulation(BFilterBase& filter, int32_t subtype, const ModulationInputs& inputs);

} // namespace filter_transfer
