#pragma once
// The fixed lists of filter subtypes and effect types that the editor menus
// offer, grouped and ordered as shown, and that the engine checks an
// instrument's or a group's effect slot against. Constant tables: any thread.

#include <cstdint>
#include <utility>
#include <vector>

// (category, effect type) pairs in menu order; categories 0 "Dynamics" to
// 6 "Utilities".
using EffectTypeMenuList = std::vector<std::pair<int32_t, int32_t>>;

enum class EffectChainKind : int32_t {
    InstrumentInsert,
    GroupInsert,
    MasterInsert,
    FrontEndSlot,
    Send,
};

const EffectTypeMenuList& GetEffectTypeMenuList(EffectChainKind kind);

// The seven filter categories, in menu order: low pass, high pass, band
// pass, peak and notch, multi, effect, EQ. Each holds filter subtypes.
inline constexpr int32_t kFilterTypeMenuListCount = 7;
const std::vector<int32_t>& GetFilterTypeMenuList(int32_t category);

// Whether a chain of this kind may hold the effect type: an empty slot, a
// type its list holds, or the filter (8) and console equaliser (27), which
// every insert chain takes though no list names them (the send chain does not).
bool IsEffectTypeAllowedIn(EffectChainKind kind, int32_t effectType);

// Whether this installation offers the module type: every type but the
// "Zeze DED" (32), which needs hidden feature switch 3.
bool IsModuleTypeAvailable(int32_t effectType);
