#pragma once
// An effect slot's block with its settings moved off their defaults, for
// tests that must tell a class which keeps its settings from one which
// falls back to its defaults or to 0.

#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/parameters/ParameterField.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParFXInsertKinds.h"

#include <cmath>
#include <cstdint>

namespace effect_block_values {

// The effect parameter ids a slot's block may hold.
constexpr int32_t kFirstEffectValueId = 25;
constexpr int32_t kLastEffectValueId = 408;

// Every continuous value of the block's type moved away from its default.
inline void MoveValuesOffDefaults(BParFX& block)
{
    for (int32_t id = kFirstEffectValueId; id <= kLastEffectValueId; ++id) {
        const BParameterField field = LocateEffectValue(block, id);
        if (!field.IsValid() || field.type != BFieldType::kFloat || field.requiredType != block.effectType)
            continue;
        float low = 0.0f, high = 0.0f;
        GetParameterRange(id, low, high);
        if (std::isfinite(low) && std::isfinite(high) && high > low)
            *static_cast<float*>(field.pointer) = low + 0.37f * (high - low);
    }
}

// The block of `type` at full level, its values moved when asked. The
// Lo-Fi's noise is seeded from the clock, so two instances never agree on
// it, and every transfer restarts its hold: both stay off.
inline BParFX BlockOf(int32_t type, bool moved)
{
    BParFX block;
    block.SetDefaults();
    block.effectType = type;
    block.outputLevel = 1.0f;
    if (moved)
        MoveValuesOffDefaults(block);
    block.lofi.values[BParFXLoFi::Noise] = 0.0f;
    block.lofi.values[BParFXLoFi::SampleRate] = 1.0f;
    return block;
}

// The id of the first continuous value of the two blocks' type that differs
// between them; 0 when they all agree.
inline int32_t FirstDifferingValue(BParFX& a, BParFX& b)
{
    for (int32_t id = kFirstEffectValueId; id <= kLastEffectValueId; ++id) {
        const BParameterField x = LocateEffectValue(a, id);
        const BParameterField y = LocateEffectValue(b, id);
        if (!x.IsValid() || !y.IsValid() || x.type != BFieldType::kFloat || x.requiredType != a.effectType)
            continue;
        if (*static_cast<const float*>(x.pointer) != *static_cast<const float*>(y.pointer))
            return id;
    }
    return 0;
}

} // namespace effect_block_values
