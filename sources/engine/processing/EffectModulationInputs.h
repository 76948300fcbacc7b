#pragma once
// The per-voice modulation inputs of the group insert effects other than the
// filters: which target ids an effect kind takes, how its rows reach the
// effect before it renders, and the unmodulated values the first writer of
// those rows starts from. Audio thread; allocates nothing.

#include <cstdint>

class BEffectBase;
class BGroup;

namespace effect_modulation_inputs {

inline constexpr int32_t kMaxInputs = 10;

// The target ids the kind's effect reads, in its input order; 0 for a kind
// without modulation inputs.
int32_t TargetsOf(int32_t kind, int32_t* targets);

// Hands the effect its rows for this block, one per id TargetsOf gives
// (null where no row was written for this voice render).
void Connect(BEffectBase& effect, int32_t kind, const float* const* rows);

// Where the row of an effect target starts: the setting of the effect in
// the group's insert slot `slot`, in the target's units (0 where the slot
// holds another kind). False for ids that are no such target.
bool BaseValue(const BGroup* group, int32_t targetId, int32_t slot, float& value);

} // namespace effect_modulation_inputs
