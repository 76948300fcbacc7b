/*
 * Ties each effect kind to the modulation target ids it reads and moves values between those ids
 * and the effect objects. The place of an id in its table row is also the index of its buffer in
 * `rows`: TargetsOf hands out the ids, and Connect later attaches one buffer per id by that index.
 * BaseValue goes from a single id back to the current setting of the effect in a group's slot. The
 * table, the row indices in Connect and the id tests in BaseValue state the same pairing three
 * times, so a change to one must be made in the others.
 */
#include "engine/processing/EffectModulationInputs.h"

#include "engine/effects/BEffectDIVOVA.h"
#include "engine/effects/BEffectTape.h"
#include "engine/effects/ampmodels/BEffectHowlo.h"
#include "engine/effects/curves/BEffectDist.h"
#include "engine/effects/curves/BEffectGrindle.h"
#include "engine/effects/curves/BEffectLoFi.h"
#include "engine/effects/curves/BEffectShaper.h"
#include "engine/effects/morph/BEffectDYXBase.h"
#include "engine/effects/rotary/BEffectStereo.h"
#include "engine/effects/surround/BEffectSurroundPanner.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BModuleSlot.h"

#include <algorithm>
#include <initializer_list>

namespace effect_modulation_inputs {
namespace {

struct KindInputs {
    int32_t kind;
    // The order matters: the first id listed is served by rows[0] in Connect, the second by
    // rows[1], and so on.
    std::initializer_list<int32_t> targets;
};

// 97..100 are the panner's distance, rotation, X and Y shift; 69..78 the
// console equaliser's ten band controls.
const KindInputs kInputs[] = {
    {BParFX::kDYX, {61, 62}},
    {BParFX::kSurroundPanner, {97, 98, 99, 100}},
    {BParFX::kShaper, {89}},
    {BParFX::kLoFi, {92, 93, 94}},
    {BParFX::kStereoSpread, {86}},
    {BParFX::kDistortion, {58}},
    {BParFX::kGrindle, {65, 66}},
    {BParFX::kHowlo, {55}},
    {BParFX::kTape, {81, 82, 83}},
    {BParFX::kDIVOVA, {69, 70, 71, 72, 73, 74, 75, 76, 77, 78}},
};

// The core parameter behind each equaliser target, in id order.
constexpr int32_t kEqualiserCoreIndex[] = {9, 10, 6, 7, 8, 3, 4, 5, 0, 1};

// A linear search over the table; a kind that is not listed gives null, which TargetsOf turns into
// a count of 0.
const KindInputs* InputsOf(int32_t kind)
{
    for (const KindInputs& entry : kInputs)
        if (entry.kind == kind)
            return &entry;
    return nullptr;
}

// The slot is range-checked before it indexes the group's array, and the object is only looked at
// while its record is live. The result is also null when the object is not a BEffectBase, so
// callers need just one test.
const BEffectBase* EffectIn(const BGroup* group, int32_t slot)
{
    if (group == nullptr || slot < 0 || slot >= BGroup::kInsertEffectSlots)
        return nullptr;
    const BModuleSlot& record = group->effectInstances[slot];
    return record.IsLive() ? dynamic_cast<const BEffectBase*>(record.object) : nullptr;
}

// The panner's modulated offsets are in the knobs' units: twice the
// distance and shifts it places, the rotation as it is.
float PannerBase(const BEffectSurroundPanner& panner, int32_t targetId)
{
    // Ids and raw offsets run in different orders: 97, 98, 99, 100 read offsets 2, 3, 0, 1. A raw
    // distance of 0.25 is returned as 0.5, a raw rotation of 0.25 as 0.25. The default branch
    // serves id 100, since BaseValue lets no higher id through.
    switch (targetId) {
    case 97: return 2.0f * panner.RawOffset(2);
    case 98: return panner.RawOffset(3);
    case 99: return 2.0f * panner.RawOffset(0);
    default: return 2.0f * panner.RawOffset(1);
    }
}

} // namespace

// Nothing checks the size of `targets`: it needs room for the longest row, the equaliser's ten
// ids, which is kMaxInputs.
int32_t TargetsOf(int32_t kind, int32_t* targets)
{
    const KindInputs* entry = InputsOf(kind);
    if (entry == nullptr)
        return 0;
    std::copy(entry->targets.begin(), entry->targets.end(), targets);
    return static_cast<int32_t>(entry->targets.size());
}

// The kind selects how many rows are read, and the cast confirms that the object really is of that
// kind; if the two disagree, the effect is left as it was. Null rows are passed on like the
// others, so an input without a row in this block receives null instead of being skipped.
void Connect(BEffectBase& effect, int32_t kind, const float* const* rows)
{
    switch (kind) {
    case BParFX::kDYX:
        if (auto* morph = dynamic_cast<BEffectDYXBase*>(&effect))
            morph->SetControlBuffers(rows[0], rows[1]);
        break;
    case BParFX::kSurroundPanner:
        if (auto* panner = dynamic_cast<BEffectSurroundPanner*>(&effect))
            panner->AttachOffsetBuffers(rows[0], rows[1], rows[2], rows[3]);
        break;
    case BParFX::kShaper:
        if (auto* shaper = dynamic_cast<BEffectShaper*>(&effect))
            shaper->AttachAmountBuffer(rows[0]);
        break;
    case BParFX::kLoFi:
        if (auto* lofi = dynamic_cast<BEffectLoFi*>(&effect))
            lofi->AttachBuffers(rows[0], rows[1], rows[2]);
        break;
    case BParFX::kStereoSpread:
        if (auto* stereo = dynamic_cast<BEffectStereo*>(&effect))
            stereo->AttachSpreadBuffer(rows[0]);
        break;
    case BParFX::kDistortion:
        if (auto* distortion = dynamic_cast<BEffectDist*>(&effect))
            distortion->AttachDriveBuffer(rows[0]);
        break;
    case BParFX::kGrindle:
        if (auto* grindle = dynamic_cast<BEffectGrindle*>(&effect))
            grindle->AttachToneDriveBuffers(rows[0], rows[1]);
        break;
    case BParFX::kHowlo:
        if (auto* howlo = dynamic_cast<BEffectHowlo*>(&effect))
            howlo->AttachPedalBuffer(rows[0]);
        break;
    case BParFX::kTape:
        // Rows 0 to 2 belong to targets 81 to 83 and go to parameters 0 to 2, the same offset of
        // 81 that BaseValue subtracts.
        if (auto* tape = dynamic_cast<BEffectTape*>(&effect))
            for (int32_t i = 0; i < 3; ++i)
                tape->BindParameter(i, rows[i]);
        break;
    case BParFX::kDIVOVA:
        // The rows come in id order but the core numbers its parameters differently. Row 3 belongs
        // to target 72 and is bound to core parameter 7; BaseValue reads the same parameter
        // through index 72 - 69 = 3.
        if (auto* equaliser = dynamic_cast<BEffectDIVOVA*>(&effect))
            for (int32_t i = 0; i < 10; ++i)
                equaliser->BindParameter(kEqualiserCoreIndex[i], rows[i]);
        break;
    default:
        break;
    }
}

// The return value says only whether the id belongs to these effects, not whether a matching
// effect was found. On false, `value` is left untouched.
bool BaseValue(const BGroup* group, int32_t targetId, int32_t slot, float& value)
{
    // These are the ids of the table above written out again; an id added there but not here would
    // be refused before its effect is looked up.
    const bool known = targetId == 55 || targetId == 58 || targetId == 61 || targetId == 62 || targetId == 65 || targetId == 66 ||
                       (targetId >= 69 && targetId <= 78) || (targetId >= 81 && targetId <= 83) || targetId == 86 || targetId == 89 || (targetId >= 92 && targetId <= 94) ||
                       (targetId >= 97 && targetId <= 100);
    if (!known)
        return false;
    // Set before the lookup, so an empty slot, a bad slot number or a missing group yields 0
    // together with true.
    value = 0.0f;
    const BEffectBase* effect = EffectIn(group, slot);
    if (effect == nullptr)
        return true;
    // Each branch tests the effect's class and the id together, so an id that does not fit the
    // effect in the slot, such as 61 on a tape effect, falls through the chain and keeps the 0.
    // Several settings are converted to the target's units on the way: a pass target of 0.25 is
    // returned as 0.75 for id 62, and a spread target of 0.5 as 0 for id 86.
    if (const auto* howlo = dynamic_cast<const BEffectHowlo*>(effect); howlo != nullptr && targetId == 55)
        value = howlo->Pedal();
    else if (const auto* distortion = dynamic_cast<const BEffectDist*>(effect); distortion != nullptr && targetId == 58)
        value = distortion->Drive();
    else if (const auto* morph = dynamic_cast<const BEffectDYXBase*>(effect); morph != nullptr && (targetId == 61 || targetId == 62))
        value = targetId == 61 ? morph->MorphTarget() : 1.0f - morph->PassTarget();
    else if (const auto* grindle = dynamic_cast<const BEffectGrindle*>(effect); grindle != nullptr && (targetId == 65 || targetId == 66))
        value = targetId == 65 ? grindle->Knobs().tone : grindle->Knobs().drive;
    else if (const auto* equaliser = dynamic_cast<const BEffectDIVOVA*>(effect); equaliser != nullptr && targetId >= 69 && targetId <= 78)
        value = equaliser->GetParameter(kEqualiserCoreIndex[targetId - 69]);
    else if (const auto* tape = dynamic_cast<const BEffectTape*>(effect); tape != nullptr && targetId >= 81 && targetId <= 83)
        value = tape->GetParameter(targetId - 81);
    else if (const auto* shaper = dynamic_cast<const BEffectShaper*>(effect); shaper != nullptr && targetId == 89)
        value = 2.0f * shaper->Amount();
    else if (const auto* lofi = dynamic_cast<const BEffectLoFi*>(effect); lofi != nullptr && targetId >= 92 && targetId <= 94)
        value = targetId == 92 ? lofi->Bits() : targetId == 93 ? lofi->RateShare() : lofi->NoiseLevel();
    else if (const auto* stereo = dynamic_cast<const BEffectStereo*>(effect); stereo != nullptr && targetId == 86)
        value = 2.0f * stereo->SpreadTarget() - 1.0f;
    else if (const auto* panner = dynamic_cast<const BEffectSurroundPanner*>(effect); panner != nullptr && targetId >= 97)
        value = PannerBase(*panner, targetId);
    return true;
}

} // namespace effect_modulation_inputs
