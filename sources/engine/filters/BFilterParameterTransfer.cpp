/*
 * Routes a filter block's values and its per-tick modulation to the filter object, choosing by
 * subtype and confirming the class with dynamic_cast before using it. ApplyFilterBlock sends the
 * stored values, while BindModulation hands over the modulation arrays. ModulationTargetsOf fixes
 * the order of those arrays, and the binding functions address them by index, so a change to
 * either must be made in both. Nothing is kept here between calls.
 */
#include "engine/filters/BFilterParameterTransfer.h"

#include "engine/filters/BEQBands.h"
#include "engine/filters/BFilterBase_IDSPCore.h"
#include "engine/filters/BFilterBase_MF.h"
#include "engine/filters/BFilterSimpleLPHP.h"
#include "engine/filters/BFilterVersatile.h"
#include "engine/parblocks/BParFXInsertKinds.h"

#include <algorithm>
#include <initializer_list>

namespace filter_transfer {
namespace {

using V = BParFXFilter;

// Subtype 5 is left out, and 19 is not counted although it takes the legacy path too; callers test
// for it separately.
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
    // The targets get the same pair as the coefficients, so the two agree after a transfer.
    filter.cutoffTarget = cutoff;
    filter.resonanceTarget = resonance;
    filter.UpdateCoefficients(cutoff, resonance);
}

BFilterBase_MF* LegacyFilterOf(BEffectBase& effect)
{
    auto* filter = dynamic_cast<BFilterBase_MF*>(&effect);
    // Core filters derive from BFilterBase_MF as well and pass the first cast; the second one
    // turns them away.
    return filter != nullptr && dynamic_cast<BFilterBase_IDSPCore*>(filter) == nullptr ? filter : nullptr;
}

void ApplyCore(const BParFXFilter& block, BFilterBase_IDSPCore& filter, int32_t subtype)
{
    const float* v = block.values;
    // The formant core takes talk and sharpness through the cutoff and resonance interface, as its
    // adapter maps that pair to core parameters 0 and 2.
    if (IsFormant(subtype))
        filter.SetCutoffAndResonance(v[V::Talk], v[V::Sharp]);
    else
        filter.SetCutoffAndResonance(v[V::Cutoff], v[V::Reso]);
    if (IsLadder(subtype)) {
        // Input gain and the oversampling option.
        filter.SetCoreParameter(0, v[V::Gain]);
        filter.SetCoreParameter(3, block.option560 ? 1.0f : 0.0f);
    } else if (subtype >= 57 && subtype <= 59) {
        // The distance between the two cutoffs.
        filter.SetCoreParameter(2, v[V::Bandwidth]);
    } else if (subtype == 62 || subtype == 63) {
        // The drive of the Daft core.
        filter.SetCoreParameter(0, v[V::Gain]);
    } else if (IsFormant(subtype)) {
        filter.SetCoreParameter(1, v[V::Size]);
    }
}

// Bands B and C, mode weights, amounts and output level after band A went
// through the legacy cutoff and resonance.
void ApplyVersatile(const BParFXFilter& block, BFilterVersatile& filter)
{
    const float* v = block.values;
    filter.SetOffset2(v[V::Shift2]);
    filter.SetOffset3(v[V::Shift3]);
    // Stages count from 0, so 1 and 2 are bands B and C. Stage 0 is missing because its resonance
    // has already gone through the legacy interface, whereas the loop below covers all three
    // stages.
    filter.SetStageResonance(1, v[V::Reso2], true);
    filter.SetStageResonance(2, v[V::Reso3], true);
    const float types[] = {v[V::Type1], v[V::Type2], v[V::Type3]};
    const float amounts[] = {v[V::Amount1], v[V::Amount2], v[V::Amount3]};
    for (int32_t stage = 0; stage < 3; ++stage) {
        filter.SetStageMode(stage, types[stage]);
        filter.SetStageAmount(stage, amounts[stage]);
    }
    filter.SetLevel(v[V::MultiGain]);
}

template <int N>
void SetBands(BFilterBase_MEQ<N>& filter, const float* v)
{
    for (int32_t band = 0; band < N; ++band) {
        // Relies on the block holding each band's three values in a row and the bands one after
        // another: band 2 starts at Freq1 + 6.
        const int32_t first = V::Freq1 + 3 * band;
        filter.SetBand(band, v[first], v[first + 1], v[first + 2]);
    }
}

void ApplyEqualiser(const float* v, BFilterBase& filter)
{
    // The object's class decides how many bands are written, not the subtype. A filter with none
    // of the three band counts is left alone.
    if (auto* one = dynamic_cast<BFilterBase_MEQ<1>*>(&filter))
        SetBands(*one, v);
    else if (auto* two = dynamic_cast<BFilterBase_MEQ<2>*>(&filter))
        SetBands(*two, v);
    else if (auto* three = dynamic_cast<BFilterBase_MEQ<3>*>(&filter))
        SetBands(*three, v);
}

template <int N>
void BindBands(BFilterBase_MEQ<N>& filter, const ModulationInputs& inputs)
{
    for (int32_t b = 0; b < N; ++b) {
        BEQBand& band = filter.bands[b];
        const int32_t first = 3 * b;
        // A band is bound only if all three of its inputs exist: with a count of 6, bands 0 and 1
        // are bound and band 2 is not touched.
        if (first + 2 >= inputs.count)
            return;
        // These assignments pass pointers, not samples, so the arrays must stay valid for as long
        // as the filter reads them.
        band.frequencyModulation = inputs.values[first];
        band.bandwidthModulation = inputs.values[first + 1];
        band.gainModulation = inputs.values[first + 2];
        band.frequencyHold = inputs.held[first];
        band.bandwidthHold = inputs.held[first + 1];
        band.gainHold = inputs.held[first + 2];
    }
}

// The inputs beyond cutoff and resonance, to the class that takes them.
void BindExtraModulation(BFilterBase& filter, int32_t subtype, const ModulationInputs& inputs)
{
    if ((subtype >= 57 && subtype <= 59) || IsFormant(subtype)) {
        // The distance of the two filters, or the formant size, is core parameter 2 or 1.
        if (auto* core = dynamic_cast<BFilterBase_IDSPCore*>(&filter); core != nullptr && inputs.count >= 3)
            core->BindCoreModulation(IsFormant(subtype) ? 1 : 2, inputs.values[2]);
    } else if (subtype == 19) {
        // Inputs 0 and 1 are the cutoff and resonance BindModulation has already bound; 2 to 4
        // belong to targets 45 to 47.
        if (auto* versatile = dynamic_cast<BFilterVersatile*>(&filter); versatile != nullptr && inputs.count >= 5) {
            versatile->BindOffsetModulation(inputs.values[2], inputs.held[2]);
            versatile->BindModeModulation(inputs.values[3], inputs.held[3]);
            versatile->BindAmountModulation(inputs.values[4], inputs.held[4]);
        }
    } else if (subtype == 82) {
        // Both inputs are cutoffs here, one for each half, which is why BindModulation leaves this
        // subtype out of its common part.
        if (auto* simple = dynamic_cast<BFilterSimpleLPHP*>(&filter); simple != nullptr && inputs.count >= 2) {
            simple->LowPass().BindCutoffModulation(inputs.values[0], inputs.held[0]);
            simple->HighPass().BindCutoffModulation(inputs.values[1], inputs.held[1]);
        }
    } else if (IsEqualiser(subtype)) {
        if (auto* one = dynamic_cast<BFilterBase_MEQ<1>*>(&filter))
            BindBands(*one, inputs);
        else if (auto* two = dynamic_cast<BFilterBase_MEQ<2>*>(&filter))
            BindBands(*two, inputs);
        else if (auto* three = dynamic_cast<BFilterBase_MEQ<3>*>(&filter))
            BindBands(*three, inputs);
    }
}

} // namespace

bool HasTransfer(int32_t subtype)
{
    // Subtype 91 counts although ApplyFilterBlock has no branch for it, because the answer also
    // decides whether output gain and bypass are sent.
    return IsLegacy(subtype) || subtype == 19 || IsCore(subtype) || subtype == 82 || IsEqualiser(subtype) ||
           subtype == 91;
}

void ApplyFilterBlock(const BParFXFilter& block, BEffectBase& effect)
{
    const int32_t subtype = block.filterType;
    const float* v = block.values;
    if (IsLegacy(subtype) || subtype == 19) {
        BFilterBase_MF* filter = LegacyFilterOf(effect);
        if (filter == nullptr)
            return;
        // For subtype 19 this sets band A; ApplyVersatile then adds what the legacy interface
        // cannot carry.
        SetLegacyCutoffAndResonance(*filter, v[V::Cutoff], v[V::Reso]);
        if (auto* versatile = dynamic_cast<BFilterVersatile*>(filter); versatile != nullptr && subtype == 19)
            ApplyVersatile(block, *versatile);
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
    if (subtype == 82) {
        // Parameter 1 of the low-pass core, parameter 0 of the high-pass core.
        if (auto* simple = dynamic_cast<BFilterSimpleLPHP*>(filter)) {
            simple->LowPass().SetCoreParameter(1, v[V::CutoffLP]);
            simple->HighPass().SetCoreParameter(0, v[V::CutoffHP]);
        }
    } else if (IsEqualiser(subtype)) {
        ApplyEqualiser(v, *filter);
    }
}

int32_t ModulationTargetsOf(int32_t subtype, int32_t* targets)
{
    // Target ids: 27 cutoff, 28 resonance, 29 bandwidth, 30 talk, 31 size,
    // 32 sharp, 34..42 the equaliser bands, 45..47 the 3x2 bands, 50 and 51
    // the simple low- and high-pass cutoffs.
    auto fill = [targets](std::initializer_list<int32_t> ids) {
        // No bounds check: targets must have room for the longest list, the nine ids of subtype
        // 88.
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
        // Three ids per band: 86 gives 3, 87 gives 6 and 88 gives 9, ending at id 42.
        const int32_t count = 3 * (subtype - 85);
        for (int32_t i = 0; i < count; ++i)
            targets[i] = 34 + i;
        return count;
    }
    // Any subtype not handled above gets this pair, even one without a transfer.
    return fill({27, 28});
}

void BindModulation(BFilterBase& filter, int32_t subtype, const ModulationInputs& inputs)
{
    const bool extra = (subtype >= 57 && subtype <= 59) || IsFormant(subtype) || subtype == 19 || subtype == 82 ||
                       IsEqualiser(subtype);
    // Subtype 82 and the equalisers are kept out because their first two inputs are not cutoff and
    // resonance but two cutoffs, or a band's frequency and bandwidth.
    if (subtype != 82 && !IsEqualiser(subtype) && inputs.count >= 2) {
        // The core cast has to come first: a core filter would also pass the legacy cast and be
        // bound through the wrong interface.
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
    if (extra)
        BindExtraModulation(filter, subtype, inputs);
}

} // namespace filter_transfer
