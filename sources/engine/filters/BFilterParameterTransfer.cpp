#include "engine/filters/BFilterParameterTransfer.h"

#include "engine/filters/BFilterBase_IDSPCore.h"
#include "engine/filters/BFilterBase_MF.h"
#include "engine/parblocks/BParFXInsertKinds.h"

#include <algorithm>
#include <initializer_list>

namespace filter_transfer {
namespace {

using V = BParFXFilter;

bool IsLegacy(int32_t subtype)
{
    return (subtype >= 2 && subtype <= 4) || (subtype >= 6 && subtype <= 17);
}

bool IsCore(int32_t subtype)
{
    return subtype >= 21 && subtype <= 79;
}

bool IsLadder(int32_t subtype)
{
    return subtype >= 22 && subtype <= 33;
}

bool IsFormant(int32_t subtype)
{
    return subtype == 66 || subtype == 67;
}

bool IsEqualiser(int32_t subtype)
{
    return subtype >= 86 && subtype <= 88;
}

// A legacy filter takes its targets and computes its coefficients at once.
void SetLegacyCutoffAndResonance(BFilterBase_MF& filter, float cutoff, float resonance)
{
    filter.cutoffTarget = cutoff;
    filter.resonanceTarget = resonance;
    filter.UpdateCoefficients(cutoff, resonance);
}

BFilterBase_MF* LegacyFilterOf(BEffectBase& effect)
{
    auto* filter = dynamic_cast<BFilterBase_MF*>(&effect);
    return filter != nullptr && dynamic_cast<BFilterBase_IDSPCore*>(filter) == nullptr ? filter : nullptr;
}

void ApplyCore(const BParFXFilter& block, BFilterBase_IDSPCore& filter, int32_t subtype)
{
    const float* v = block.values;
    if (IsFormant(subtype))
        filter.SetCutoffAndResonance(v[V::Talk], v[V::Sharp]);
    else
        filter.SetCutoffAndResonance(v[V::Cutoff], v[V::Reso]);
    const Hooks& hooks = GetHooks();
    if (IsLadder(subtype)) {
        if (hooks.setLadderDrive != nullptr)
            hooks.setLadderDrive(filter, v[V::Gain]);
        else
            filter.SetCoreParameter(0, v[V::Gain]);
        if (hooks.setLadderOversampling != nullptr)
            hooks.setLadderOversampling(filter, block.option560);
        else
            filter.SetCoreParameter(3, block.option560 ? 1.0f : 0.0f);
    } else if (subtype >= 57 && subtype <= 59) {
        filter.SetCoreParameter(2, v[V::Bandwidth]);
    } else if (subtype == 62 || subtype == 63) {
        filter.SetCoreParameter(0, v[V::Gain]);
    } else if (IsFormant(subtype)) {
        filter.SetCoreParameter(1, v[V::Size]);
    }
}

} // namespace

Hooks& GetHooks()
{
    static Hooks hooks;
    return hooks;
}

bool HasTransfer(int32_t subtype)
{
    return IsLegacy(subtype) || subtype == 19 || IsCore(subtype) || subtype == 82 || IsEqualiser(subtype) ||
           subtype == 91;
}

void ApplyFilterBlock(const BParFXFilter& block, BEffectBase& effect)
{
    const int32_t subtype = block.filterType;
    const float* v = block.values;
    const Hooks& hooks = GetHooks();
    if (IsLegacy(subtype) || subtype == 19) {
        BFilterBase_MF* filter = LegacyFilterOf(effect);
        if (filter == nullptr)
            return;
        SetLegacyCutoffAndResonance(*filter, v[V::Cutoff], v[V::Reso]);
        if (subtype == 19 && hooks.applyVersatile != nullptr)
            hooks.applyVersatile(*filter, block);
        return;
    }
    if (IsCore(subtype)) {
        if (auto* filter = dynamic_cast<BFilterBase_IDSPCore*>(&effect))
            ApplyCore(block, *filter, subtype);
        return;
    }
    auto* filter = dynamic_cast<BFilterBase*>(&effect);
    if (filter == nullptr)
        return;
    if (subtype == 82 && hooks.setSimpleCutoffs != nullptr) {
        hooks.setSimpleCutoffs(*filter, v[V::CutoffLP], v[V::CutoffHP]);
    } else if (IsEqualiser(subtype) && hooks.setEqualiserBand != nullptr) {
        for (int32_t band = 0; band <= subtype - 86; ++band) {
            const int32_t first = V::Freq1 + 3 * band;
            hooks.setEqualiserBand(*filter, band, v[first], v[first + 1], v[first + 2]);
        }
    }
}

int32_t ModulationTargetsOf(int32_t subtype, int32_t* targets)
{
    // Target ids: 27 cutoff, 28 resonance, 29 bandwidth, 30 talk, 31 size,
    // 32 sharp, 34..42 the equaliser bands, 45..47 the 3x2 bands, 50 and 51
    // the simple low- and high-pass cutoffs.
    auto fill = [targets](std::initializer_list<int32_t> ids) {
        std::copy(ids.begin(), ids.end(), targets);
        return static_cast<int32_t>(ids.size());
    };
    if (subtype >= 57 && subtype <= 59)
        return fill({27, 28, 29});
    if (IsFormant(subtype))
        return fill({30, 32, 31});
    if (subtype == 19)
        return fill({27, 28, 45, 46, 47});
    if (subtype == 82)
        return fill({50, 51});
    if (IsEqualiser(subtype)) {
        const int32_t count = 3 * (subtype - 85);
        for (int32_t i = 0; i < count; ++i)
            targets[i] = 34 + i;
        return count;
    }
    return fill({27, 28});
}

void BindModulation(BFilterBase& filter, int32_t subtype, const ModulationInputs& inputs)
{
    const bool extra = (subtype >= 57 && subtype <= 59) || IsFormant(subtype) || subtype == 19 || subtype == 82 ||
                       IsEqualiser(subtype);
    if (subtype != 82 && !IsEqualiser(subtype) && inputs.count >= 2) {
        if (auto* core = dynamic_cast<BFilterBase_IDSPCore*>(&filter)) {
            core->BindCutoffModulation(inputs.values[0], inputs.held[0]);
            core->BindResonanceModulation(inputs.values[1], inputs.held[1]);
        } else if (auto* legacy = dynamic_cast<BFilterBase_MF*>(&filter)) {
            legacy->SetCutoffModulation(inputs.values[0]);
            legacy->SetResonanceModulation(inputs.values[1]);
            legacy->SetCutoffModulationHold(inputs.held[0]);
            legacy->SetResonanceModulationHold(inputs.held[1]);
        }
    }
    if (extra && GetHooks().bindExtraModulation != nullptr)
        GetHooks().bindExtraModulation(filter, subtype, inputs);
}

} // namespace filter_transfer
