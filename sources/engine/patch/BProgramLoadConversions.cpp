// What every load settles on a read instrument: its default key switch and
// the link ids that name one modulation across its groups; and the
// conversions that bring the values of older files to today's meaning.

#include "engine/parblocks/BParEnv.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "gp/LogChannel.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint8_t kAnySlot = 0x80;  // slot bytes from here on name no slot

bool InUse(const BParInternalMod* block)
{
    return block != nullptr && BParInternalMod::IsPresentInArray(*block);
}

bool InUse(const BParExternalMod* block)
{
    return block != nullptr && BParExternalMod::IsPresentInArray(*block);
}

// The comparison is one-sided: a qualifier of 0x80 or above in the reference matches whatever the
// other side holds, while a real slot number must be equal. A reference qualifier of 0x80 thus
// matches 2, but with the roles swapped 2 does not match 0x80. Target kinds must agree entry by
// entry, in order.
bool SameTargets(const BParModBase& reference, const BParModBase& other)
{
    if (reference.assignmentCount != other.assignmentCount)
        return false;
    // The stored count may lie outside the array, so the loop runs on a clamped copy; the
    // comparison above uses the raw counts.
    const int32_t count = std::clamp(reference.assignmentCount, 0, BParModBase::kMaxAssignments);
    for (int32_t a = 0; a < count; ++a) {
        const BModAssignment& r = reference.assignments[a];
        const BModAssignment& o = other.assignments[a];
        if (r.targetKind != o.targetKind || (r.qualifier < kAnySlot && r.qualifier != o.qualifier))
            return false;
    }
    return true;
}

// The first modulator of `group` in use that matches `reference`; null for none.
BParModBase* FindMatch(BGroup& group, bool internal, const BParModBase& reference)
{
    // The flag must tell the true type of the reference, because it alone decides which class the
    // unchecked cast goes to.
    if (internal) {
        const auto& ref = static_cast<const BParInternalMod&>(reference);
        for (int32_t i = 0; i < BGroup::kInternalModulators; ++i)
            if (BParInternalMod* m = group.internalModulators.Get(i);
                InUse(m) && m->GetTypeCode() == ref.GetTypeCode() && SameTargets(ref, *m))
                return m;
        return nullptr;
    }
    const auto& ref = static_cast<const BParExternalMod&>(reference);
    for (int32_t i = 0; i < BGroup::kExternalModulators; ++i)
        if (BParExternalMod* m = group.externalModulators.Get(i); InUse(m) && ref.HasSameSource(*m) && SameTargets(ref, *m))
            return m;
    return nullptr;
}

// Modulator column 0..47 of `group` when in use, else null.
BParModBase* ModulatorInUse(BGroup& group, int32_t column)
{
    // Columns count the internal modulators first and the external ones after them, so an external
    // column is reduced by the number of internal ones before the lookup.
    if (column < BGroup::kInternalModulators) {
        BParInternalMod* m = group.internalModulators.Get(column);
        return InUse(m) ? m : nullptr;
    }
    BParExternalMod* m = group.externalModulators.Get(column - BGroup::kInternalModulators);
    return InUse(m) ? m : nullptr;
}

} // namespace

// The lowest first key among all start criteria of the on-key kind becomes the default. With first
// keys 36, 24 and 30 spread over the groups the result is 24.
void BProgram::InitDefaultKeySwitch()
{
    // A key that is already set wins over the derived one.
    if (defaultKeyKeySwitch >= 0)
        return;
    // 128 lies one above the highest key and means that none was found; the field then keeps its
    // negative value.
    int32_t lowest = 128;
    for (int32_t g = 0; g < GetGroupCount(); ++g)
        for (const BParStartCriteria& criterion : GetGroup(g)->startCriteria)
            if (criterion.kind == BParStartCriteria::kOnKey && criterion.keys[0] >= 0)
                lowest = std::min<int32_t>(lowest, criterion.keys[0]);
    if (lowest < 128)
        defaultKeyKeySwitch = static_cast<int16_t>(lowest);
}

// Two passes: the first finds the highest id already in use, the second hands out new ones from
// there, so a fresh id cannot equal one that the instrument arrived with.
void BProgram::AssignModulatorLinkIds()
{
    // With ids up to 4 in use the first new one is 5. With none, an id of -1 gives -1 + 1 = 0, and
    // numbering starts at 0.
    int32_t next = 0;
    for (int32_t g = 0; g < GetGroupCount(); ++g)
        for (int32_t column = 0; column < BGroup::kModulatorSlots; ++column)
            if (const BParModBase* m = ModulatorInUse(*GetGroup(g), column))
                next = std::max(next, m->modulationId + 1);
    for (int32_t g = 0; g < GetGroupCount(); ++g) {
        for (int32_t column = 0; column < BGroup::kModulatorSlots; ++column) {
            BParModBase* reference = ModulatorInUse(*GetGroup(g), column);
            // This also passes over modulators that got their id as the match of an earlier one in
            // this same pass.
            if (reference == nullptr || reference->modulationId >= 0)
                continue;
            reference->modulationId = next;
            const bool internal = column < BGroup::kInternalModulators;
            for (int32_t other = 0; other < GetGroupCount(); ++other)
                if (other != g)
                    if (BParModBase* match = FindMatch(*GetGroup(other), internal, *reference))
                        match->modulationId = next;
            ++next;
        }
    }
}

// --- Conversions of older files

namespace {

// At an engine rate of twice the fixed base the factor is 0.5. Zero, negative, infinite and NaN
// rates give 1, which leaves the amount unscaled and avoids a division by zero.
float LegacyLoFiFactor(float sampleRate)
{
    return sampleRate > 0.0f && std::isfinite(sampleRate) ? BParFXLoFi::kFixedBaseRate / sampleRate : 1.0f;
}

// The sends tap the end of the chain, slot 8. An effect the file put there
// stays: the levels take the last free slot before it, or, with none free,
// are dropped and the load says so.
int32_t SendLevelsSlot(const BParameterArraySer<BParFX, 8>& chain)
{
    // Searching from the back keeps the levels as late in the chain as possible. With effects at
    // indices 7 and 6 and nothing at 5 the result is 5. A slot that already holds send levels
    // counts as free, so it is reused instead of a second one being taken.
    for (int32_t s = 7; s >= 0; --s) {
        const BParFX* fx = chain.Get(s);
        if (fx == nullptr || fx->effectType == BParFX::kNone || fx->effectType == BParFX::kSendLevels)
            return s;
    }
    return -1;
}

void PutSendLevels(BParameterArraySer<BParFX, 8>& chain, const BParFXSendLevels& levels)
{
    const int32_t slot = SendLevelsSlot(chain);
    if (slot < 0) {
        OV::GP::debugPrint("+LoadPatch", "every insert slot holds an effect: the old send levels are dropped");
        return;
    }
    BParFX* fx = chain.ResetSlot(slot);
    if (fx == nullptr)
        return;
    fx->effectType = BParFX::kSendLevels;
    std::copy(std::begin(levels.values), std::end(levels.values), std::begin(fx->sendLevels.values));
}

// The share stays as stored and is read against the old base at every engine
// rate, so that a save at one rate and a load at another keep the sound.
void MarkLoFiRatesOfFixedBase(BParameterArraySer<BParFX, 8>& chain, bool keepUnity)
{
    for (int32_t s = 0; s < 8; ++s) {
        BParFX* fx = chain.Get(s);
        if (fx == nullptr || fx->effectType != BParFX::kLoFi)
            continue;
        // The exact comparison is meant for a stored share of full rate. Group chains pass true
        // and leave such an entry unmarked; the main bus passes false and marks each LoFi effect
        // it has.
        if (keepUnity && fx->lofi.values[BParFXLoFi::SampleRate] == 1.0f)
            continue;
        fx->lofi.fixedBaseRate = true;
    }
}

} // namespace

// The levels go either into every group's own chain or once into the main bus. The bus can stand
// in for the groups just when all of them send the same amounts and none reports modulation in the
// range 103 to 127.
void BProgram::ConvertLegacySendLevels()
{
    if (GetGroupCount() <= 0)
        return;
    const BParFXSendLevels& first = GetGroup(0)->sendLevels;
    // Both loops stop at the first group that needs its own levels. Group 0 is compared with
    // itself, so it can force the split by its modulation alone. Differences below 1e-6 count as
    // equal: 0.5 and 0.5000001 still share the bus.
    bool perGroup = false;
    for (int32_t g = 0; g < GetGroupCount() && !perGroup; ++g) {
        BGroup& group = *GetGroup(g);
        perGroup = group.ModulatesRange103To127();
        for (int32_t v = 0; v < BParFXSendLevels::kValueCount && !perGroup; ++v)
            perGroup = std::fabs(group.sendLevels.values[v] - first.values[v]) >= 1e-6f;
    }
    if (perGroup) {
        for (int32_t g = 0; g < GetGroupCount(); ++g)
            PutSendLevels(GetGroup(g)->insertEffects, GetGroup(g)->sendLevels);
    } else {
        PutSendLevels(GetMainBus().effects, first);
    }
}

void BProgram::ConvertLegacyLoFiRate()
{
    MarkLoFiRatesOfFixedBase(GetMainBus().effects, false);
}

void BGroup::ConvertLegacyLoFiRate()
{
    MarkLoFiRatesOfFixedBase(insertEffects, true);
}

// Rescales the intensity of one assignment in place. The factor depends on the target kind and,
// except for kind 86, on the present value of the effect parameter in the insert slot that the
// qualifier names. An entry whose kind does not fit the effect in that slot stays as it is.
void BGroup::ConvertEffectModAmount(BModAssignment& entry, float sampleRate) const
{
    // This kind is handled before the slot lookup, since its factor needs no effect and its
    // qualifier need not name an insert slot.
    if (entry.targetKind == 86) {
        entry.intensity *= 0.5f;
        return;
    }
    const BParFX* fx = entry.qualifier <= 7 ? insertEffects.Get(entry.qualifier) : nullptr;
    if (fx == nullptr)
        return;
    const float* lofi = fx->lofi.values;
    switch (entry.targetKind) {
    case 58:
        // The factor is the room left above the set value: with a drive of 0.25 an intensity of
        // 0.8 becomes 0.8 * 0.75 = 0.6. The bits and noise cases work alike.
        if (fx->effectType == BParFX::kDistortion)
            entry.intensity *= 1.0f - fx->distortion.values[BParFXDistortion::Drive];
        break;
    case 92:
        if (fx->effectType == BParFX::kLoFi)
            entry.intensity *= 1.0f - lofi[BParFXLoFi::Bits];
        break;
    case 93:
        // The rate case scales twice. With a share of 0.5 and an engine at twice the fixed base,
        // the factor is 0.5 * 0.5 = 0.25.
        if (fx->effectType == BParFX::kLoFi)
            entry.intensity *= LegacyLoFiFactor(sampleRate) * (1.0f - lofi[BParFXLoFi::SampleRate]);
        break;
    case 94:
        if (fx->effectType == BParFX::kLoFi)
            entry.intensity *= 1.0f - lofi[BParFXLoFi::Noise];
        break;
    default: break;
    }
}

// External modulators older than revision 0x90 have just their first assignment converted,
// internal ones older than 0x60 all of theirs. The revisions are not raised here, so a second call
// would scale the same amounts again.
void BGroup::ConvertLegacyEffectModAmounts(float sampleRate)
{
    for (int32_t i = 0; i < kExternalModulators; ++i)
        if (BParExternalMod* m = externalModulators.Get(i); InUse(m) && m->revision < 0x90 && m->assignmentCount > 0)
            ConvertEffectModAmount(m->assignments[0], sampleRate);
    for (int32_t i = 0; i < kInternalModulators; ++i) {
        BParInternalMod* m = internalModulators.Get(i);
        if (!InUse(m) || m->revision >= 0x60)
            continue;
        for (int32_t a = 0; a < std::clamp(m->assignmentCount, 0, BParModBase::kMaxAssignments); ++a)
            ConvertEffectModAmount(m->assignments[a], sampleRate);
    }
}

// For each step modulator with an arp revision below 0x70 whose single target is pitch, the sign
// of what other modulators do to its intensity is turned. A second call would turn it back.
bool BGroup::ConvertLegacyStepModulators()
{
    constexpr int32_t kPitch = 6;
    constexpr int32_t kModulatorIntensity = 21;
    bool allConverted = true;
    for (int32_t i = 0; i < kInternalModulators; ++i) {
        const BParInternalMod* step = internalModulators.Get(i);
        if (!InUse(step) || step->modulatorKind != BParInternalMod::kStepModulator || step->arp.revision >= 0x70)
            continue;
        const int32_t count = std::clamp(step->assignmentCount, 0, BParModBase::kMaxAssignments);
        bool movesPitch = false;
        for (int32_t a = 0; a < count; ++a)
            movesPitch = movesPitch || step->assignments[a].targetKind == kPitch;
        if (!movesPitch)
            continue;
        // Pitch beside further targets is left unconverted, and the false result tells the caller
        // so. The remaining modulators are still processed.
        if (count != 1) {
            allConverted = false;
            continue;
        }
        for (int32_t column = 0; column < kModulatorSlots; ++column) {
            if (column == i)
                continue;
            BParModBase* other = ModulatorInUse(*this, column);
            if (other == nullptr)
                continue;
            for (int32_t a = 0; a < std::clamp(other->assignmentCount, 0, BParModBase::kMaxAssignments); ++a) {
                BModAssignment& e = other->assignments[a];
                // The qualifier holds the column of the modulator being modulated. An amount of
                // 0.4 aimed at column i becomes -0.4; entries for other columns keep their sign.
                if (e.targetKind == kModulatorIntensity && e.qualifier == i)
                    e.intensity = -e.intensity;
            }
        }
    }
    return allConverted;
}

// Applies to groups with a release trigger alone. AHDSR envelopes with source index 0 and a
// revision below 0x90 get the option switched on; from 0x90 on the stored value stands.
void BGroup::FlagReleaseTriggerEnvelopes()
{
    if (releaseTrigger == 0)
        return;
    for (int32_t i = 0; i < kInternalModulators; ++i) {
        BParInternalMod* m = internalModulators.Get(i);
        if (InUse(m) && m->modulatorKind == BParInternalMod::kEnvelope && m->env.envelopeType == BParEnv::kAHDSR &&
            m->sourceIndex == 0 && m->env.ahdsr.revision < 0x90)
            m->env.ahdsr.option681 = 1;
    }
}
