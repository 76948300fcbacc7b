/*
 * Holds the common state of a modulator and turns its output into changes of parameter rows.
 * Target entries are filled from a parameter block, and their amounts can later be refreshed
 * alone. ApplyTargets goes through the entries in order, combining each with a row already written
 * or starting one from a base value, so later entries build on earlier ones. The chain registers
 * keep the last input for reuse as a base, while CopyState raises stateCopied to make the next
 * pass fetch bases again.
 */
#include "engine/modulation/BContMod.h"

#include "engine/memory/SampleMemory.h"
#include "engine/parblocks/BParModBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Below this an amount moves nothing worth a per-value evaluation.
constexpr float kNegligibleAmount = 1e-4f;
// The voice's volume and pitch (in octaves) targets.
constexpr int32_t kContModVolumeTarget = 2;
constexpr int32_t kContModPitchTarget = 6;

// How an entry without shaping steps moves its destination, as the plain
// generated shape does: levels (volume, the morph dry level, send and
// side-chain levels, another modulator's intensity) scale down from their
// value, an intensity entry with its option bit rises toward 1, everything
// else moves by source x amount.
enum class UnshapedForm { kAdd, kScaleDown, kRaise };

UnshapedForm UnshapedFormOf(const BContModTarget& entry)
{
    const int32_t id = entry.targetId;
    if (id == BContModTarget::kModulatorIntensityId)
        return (entry.options & BContModTarget::kUpwardIntensityOption) != 0 ? UnshapedForm::kRaise
                                                                              : UnshapedForm::kScaleDown;
    return id == 2 || id == 62 || (id >= 103 && id <= 127) ? UnshapedForm::kScaleDown : UnshapedForm::kAdd;
}

// The intensity of entry `entry` of the modulator in slot `slot`; only the
// first 16 slots have sub-slots of their own.
int32_t IntensityDestination(int32_t entry, int32_t slot)
{
    // Callers take -1 as no such destination. Otherwise the row number packs the id above the
    // sub-slot, so dividing by kSubSlots gives the id and the remainder the slot.
    if (slot < 0 || slot >= BContModTarget::kSubSlots || entry < 0 || entry >= BContModTarget::kSubSlots)
        return -1;
    return (BContModTarget::kFirstEntryIntensityId + entry) * BContModTarget::kSubSlots + slot;
}

// Runs the entry's chain; an entry the set-up gave no steps takes its
// unshaped form.
float RunEntry(BContModTarget& entry, UnshapedForm form, float base, float source, float amount)
{
    BContModTargetChain& chain = entry.chain;
    if (chain.HasNodes())
        return chain.Evaluate(base, source, amount);
    // The option bits reach workingFlags in ApplyTargets before this runs, so a change of options
    // takes effect with the next pass.
    const bool inverted = (chain.workingFlags & BContModTarget::kInvertedOption) != 0;
    float result = base;
    switch (form) {
    case UnshapedForm::kScaleDown:
        // Source 1 leaves the base alone and source 0 takes off the full amount. For base 0.8,
        // source 0.25 and amount 0.5 the factor is 0.625 and the result 0.5; inverted, the factor
        // is 0.875 and the result 0.7.
        result = base * (1.0f - (inverted ? source : 1.0f - source) * amount);
        break;
    case UnshapedForm::kRaise:
        // Shrinks the distance to 1 instead: base 0.4, source 0.5 and amount 1 halve the gap of
        // 0.6, giving 0.7.
        result = 1.0f - (1.0f - base) * (1.0f - (inverted ? 1.0f - source : source) * amount);
        break;
    case UnshapedForm::kAdd:
        result = base + (inverted ? -source : source) * amount;
        break;
    }
    // kInput has to be stored along with kEvaluated, as a later pass relies on that flag when it
    // takes kInput as its base.
    chain.SetRegister(BContModTargetChain::kInput, base);
    chain.SetRegister(BContModTargetChain::kModulator, source);
    chain.SetRegister(BContModTargetChain::kAmount, amount);
    chain.SetRegister(BContModTargetChain::kOutput, result);
    chain.workingFlags |= BContModTargetChain::kEvaluated;
    return result;
}

} // namespace

// An original is its own prototype. Copies inherit the pointer, even copies of copies, so
// IsSameKind can recognise them as one family by comparing it.
BContMod::BContMod() : prototype(this)
{
    outputBuffer.SetAllocator(GetGlobalEnginePool());
}

// outputBuffer is not copied, only the sharedBuffer pointer, so the copy refers to the same shared
// output without taking over the source's buffer.
BContMod::BContMod(const BContMod& other)
    : BSoundObj(other),
      prototype(other.prototype),
      slotPosition(other.slotPosition),
      outputBuffer(false),
      sharedBuffer(other.sharedBuffer),
      voiceCopies(other.voiceCopies),
      blockPadding(other.blockPadding),
      lastOutput(other.lastOutput),
      sharedOutput(other.sharedOutput),
      stateCopied(other.stateCopied),
      capabilityFlags(other.capabilityFlags),
      awaitingValue(other.awaitingValue)
{
}

void BContMod::SetValue(float value)
{
    rate = value;
    voiceCopies = 0;
    blockPadding = 0;
    lastOutput = 0.0f;
}

void BContMod::CopyState(const BSoundObj& other)
{
    disabled = other.disabled;
    // Set even when the other object proves not to be a modulator; the next ApplyTargets then
    // ignores its kept bases.
    stateCopied = 1;
    auto* source = dynamic_cast<const BContMod*>(&other);
    if (source == nullptr)
        return;
    // A voice's copy reads the shared output its group module points to now.
    if (source == prototype)
        sharedBuffer = source->sharedBuffer;
    BContModTargetSpan mine;
    BContModTargetSpan theirs;
    GetTargets(mine);
    const_cast<BContMod*>(source)->GetTargets(theirs);
    // Entries are paired by position, so lists of different length are left alone.
    if (mine.count != theirs.count || mine.count == 0)
        return;
    for (int32_t i = 0; i < mine.count; ++i) {
        BContModTarget& entry = mine.entries[i];
        const BContModTarget& from = theirs.entries[i];
        // Bit for bit, so that negative zero and NaN survive.
        std::memcpy(&entry.amount, &from.amount, sizeof entry.amount);
        // Only the bits under the copy mask come from the source; the other options and the target
        // id stay this entry's own.
        entry.options = static_cast<uint8_t>((entry.options & ~BContModTarget::kCopiedOptionBit) |
                                             (from.options & BContModTarget::kCopiedOptionBit));
    }
}

bool BContMod::IsSameKind(const BSoundObj& other) const
{
    auto* modulator = dynamic_cast<const BContMod*>(&other);
    return modulator != nullptr && typeCode == modulator->typeCode && prototype == modulator->prototype;
}

void BContMod::FillTargets(const BParModBase& block)
{
    BContModTargetSpan span;
    GetTargets(span);
    // The smallest of the three counts keeps both arrays in range; entries beyond it keep their
    // earlier contents.
    const int32_t count = std::min({block.assignmentCount, span.count, BParModBase::kMaxAssignments});
    for (int32_t i = 0; i < count; ++i) {
        const BModAssignment& record = block.assignments[i];
        BContModTarget& entry = span.entries[i];
        entry.targetId = record.targetKind;
        entry.subIndex = static_cast<int8_t>(record.qualifier);
        entry.options = record.flags;
        entry.reserved = record.option699;
        entry.amount = record.intensity;
    }
}

// Leaves ids, options and chains untouched, so the entries must still describe the same
// assignments; TargetsMatch compares that.
void BContMod::UpdateTargetAmounts(const BParModBase& block)
{
    BContModTargetSpan span;
    GetTargets(span);
    const int32_t count = std::min({block.assignmentCount, span.count, BParModBase::kMaxAssignments});
    for (int32_t i = 0; i < count; ++i)
        span.entries[i].amount = block.assignments[i].intensity;
}

bool BContMod::TargetsMatch(const BParModBase& block)
{
    BContModTargetSpan span;
    GetTargets(span);
    // Each entry needs a record to compare with, and the block has at most kMaxAssignments.
    if (span.count > BParModBase::kMaxAssignments)
        return false;
    for (int32_t i = 0; i < span.count; ++i) {
        const BModAssignment& record = block.assignments[i];
        const BContModTarget& entry = span.entries[i];
        if (record.targetKind != entry.targetId)
            return false;
        if (BContModTarget::IsIndexedId(entry.targetId) && static_cast<int8_t>(record.qualifier) != entry.subIndex)
            return false;
        // XOR leaves the bits that differ; only those in the identity mask count, and a differing
        // amount never does.
        if (((record.flags ^ entry.options) & BContModTarget::kIdentityOptionBits) != 0)
            return false;
    }
    return true;
}

void BContMod::SetTargetEngine(BEngine* engine)
{
    BContModTargetSpan span;
    GetTargets(span);
    for (int32_t i = 0; i < span.count; ++i)
        span.entries[i].chain.engine = engine;
}

int32_t BContMod::SetSharedOutput(bool on)
{
    if (!on) {
        outputBuffer.Free();
        sharedOutput = 0;
        sharedBuffer = nullptr;
        return kMemOK;
    }
    if (EnsureSharedBuffer() != kMemOK) {
        sharedOutput = 0;
        return kMemOutOfMemory;
    }
    auto* words = static_cast<float*>(outputBuffer.GetData());
    // EnsureSharedBuffer zeroes these words only in a new buffer; one kept from before could still
    // hold old values.
    words[kSharedCountWord] = 0.0f;
    words[kSharedStampWord] = 0.0f;
    words[kSharedEndWord] = 0.0f;
    sharedOutput = 1;
    return kMemOK;
}

int32_t BContMod::EnsureSharedBuffer()
{
    if (outputBuffer.IsAllocated())
        return kMemOK;
    if (outputBuffer.Allocate(kSharedBufferBytes, true) != kMemOK)
        return kMemOutOfMemory;
    auto* words = static_cast<float*>(outputBuffer.GetData());
    words[kSharedCountWord] = 0.0f;
    words[kSharedStampWord] = 0.0f;
    words[kSharedEndWord] = 0.0f;
    return kMemOK;
}

void BContMod::ApplyTargets(const float* output, int32_t count, bool outputConstant, BModDestinations& destinations)
{
    if (count <= 0)
        return;
    // A copied state may carry base values of another voice: fetch afresh.
    const bool keepBases = stateCopied == 0;
    // Cleared after being read, so one pass alone fetches afresh and later ones may keep their
    // bases again.
    stateCopied = 0;
    const float constantOutput = output == nullptr ? GetConstantOutput() : 0.0f;
    if (output == nullptr)
        outputConstant = true;
    BContModTargetSpan span;
    GetTargets(span);
    for (int32_t b = 0; b < span.count; ++b) {
        BContModTarget& entry = span.entries[b];
        BContModTargetChain& chain = entry.chain;
        // Read before the flags are rewritten below, or pitch and volume would lose their one
        // varying pass.
        const bool forceVarying = (chain.workingFlags & BContModTargetChain::kForceVarying) != 0;
        // A fresh copy's pitch and volume count as changed in its first pass
        // only: the voice reads their held rows as it reads them frame by
        // frame. Other destinations' held forms differ (a filter holds its
        // cutoff), so they stay varying.
        const bool heldAsRead = entry.targetId == kContModPitchTarget || entry.targetId == kContModVolumeTarget;
        const uint8_t kept = heldAsRead ? uint8_t(~BContModTargetChain::kForceVarying) : uint8_t(0xFF);
        chain.workingFlags = static_cast<uint8_t>((chain.workingFlags & kept & ~BContModTargetChain::kOptionBits) |
                                                  (entry.options & BContModTargetChain::kOptionBits));
        if (entry.targetId == 0)
            continue;
        const bool fanOut = entry.targetId == BContModTarget::kModulatorIntensityId;
        // An intensity entry acts on the entries of the modulator in slot subIndex, at most
        // kSubSlots of them; any other entry has one destination.
        const int32_t instances =
            fanOut ? std::clamp(destinations.GetModulatorTargetCount(entry.subIndex), 0,
                                static_cast<int32_t>(BContModTarget::kSubSlots))
                   : 1;
        // The chain has one input register. With two or more instances it holds the last one's
        // base, which need not suit the others.
        const bool keepBase =
            keepBases && instances < 2 && (chain.workingFlags & BContModTargetChain::kEvaluated) != 0;
        const UnshapedForm form = UnshapedFormOf(entry);

        // Another modulator may drive this entry's intensity.
        const float* amounts = nullptr;
        bool amountsConstant = true;
        if (const int32_t own = IntensityDestination(b, slotPosition); own >= 0) {
            amounts = destinations.FindWritten(own, amountsConstant);
            // This entry may write that very row: read a copy.
            if (amounts != nullptr && fanOut) {
                float* spare = destinations.GetSpareRow();
                std::copy(amounts, amounts + count, spare);
                amounts = spare;
            }
        }
        const bool negligible =
            std::fabs(entry.amount) < kNegligibleAmount &&
            (amounts == nullptr || (amountsConstant && std::fabs(amounts[0]) < kNegligibleAmount));
        const bool varying = !outputConstant || (amounts != nullptr && !amountsConstant);
        const auto source = [&](int32_t j) { return output != nullptr ? output[j] : constantOutput; };
        const auto amount = [&](int32_t j) { return amounts != nullptr ? amounts[j] : entry.amount; };

        for (int32_t i = 0; i < instances; ++i) {
            const int32_t destination = fanOut ? IntensityDestination(i, entry.subIndex)
                                               : BContModTarget::DestinationOf(entry.targetId, entry.subIndex);
            if (destination < 0)
                continue;
            bool constant = false;
            float* row = destinations.FindWritten(destination, constant);
            if (row != nullptr) {
                // A held row is filled throughout with its value, so it can turn varying in place;
                // the mark must go before its positions differ.
                if (constant && (varying || forceVarying)) {
                    destinations.SetConstant(destination, false);
                    constant = false;
                }
                if (constant) {
                    std::fill(row, row + count, RunEntry(entry, form, row[0], source(0), amount(0)));
                } else {
                    for (int32_t j = 0; j < count; ++j)
                        row[j] = RunEntry(entry, form, row[j], source(j), amount(j));
                }
                continue;
            }
            // A negligible amount keeps a new row held even under a varying source: at 0.00005 the
            // entry runs once, with the first source value.
            constant = !((!negligible && varying) || forceVarying);
            row = destinations.StartRow(destination, constant);
            if (row == nullptr)
                continue;
            // The remainder recovers the sub-slot from the row number, which for an intensity is
            // the slot of the modulator acted on.
            const float base = keepBase ? chain.GetRegister(BContModTargetChain::kInput)
                                        : destinations.GetBaseValue(fanOut ? BContModTarget::kFirstEntryIntensityId + i
                                                                           : entry.targetId,
                                                                    destination % BContModTarget::kSubSlots);
            if (constant) {
                std::fill(row, row + count, RunEntry(entry, form, base, source(0), amount(0)));
            } else {
                // Every value starts from the same base; the branch for an existing row instead
                // starts from what each position already held.
                for (int32_t j = 0; j < count; ++j)
                    row[j] = RunEntry(entry, form, base, source(j), amount(j));
            }
        }
    }
}
