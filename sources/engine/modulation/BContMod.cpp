#include "engine/modulation/BContMod.h"

#include "engine/memory/SampleMemory.h"
#include "engine/parblocks/BParModBase.h"

#include <algorithm>
#include <cstring>

namespace {

// The intensity of entry `entry` of the modulator in slot `slot`; only the
// first 16 slots have sub-slots of their own.
int32_t IntensityDestination(int32_t entry, int32_t slot)
{
    if (slot < 0 || slot >= BContModTarget::kSubSlots)
        return -1;
    return (BContModTarget::kFirstEntryIntensityId + entry) * BContModTarget::kSubSlots + slot;
}

} // namespace

BContMod::BContMod() : prototype(this)
{
    outputBuffer.SetAllocator(GetGlobalEnginePool());
}

BContMod::BContMod(const BContMod& other)
    : BSoundObj(other),
      prototype(other.prototype),
      slotPosition(other.slotPosition),
      outputBuffer(false),
      sharedBuffer(other.sharedBuffer),
      voiceCopies(other.voiceCopies),
      blockPadding(other.blockPadding),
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
}

void BContMod::CopyState(const BSoundObj& other)
{
    disabled = other.disabled;
    stateCopied = 1;
    auto* source = dynamic_cast<const BContMod*>(&other);
    if (source == nullptr)
        return;
    BContModTargetSpan mine;
    BContModTargetSpan theirs;
    GetTargets(mine);
    const_cast<BContMod*>(source)->GetTargets(theirs);
    if (mine.count != theirs.count || mine.count == 0)
        return;
    for (int32_t i = 0; i < mine.count; ++i) {
        BContModTarget& entry = mine.entries[i];
        const BContModTarget& from = theirs.entries[i];
        // Bit for bit, so that negative zero and NaN survive.
        std::memcpy(&entry.amount, &from.amount, sizeof entry.amount);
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
    if (span.count > BParModBase::kMaxAssignments)
        return false;
    for (int32_t i = 0; i < span.count; ++i) {
        const BModAssignment& record = block.assignments[i];
        const BContModTarget& entry = span.entries[i];
        if (record.targetKind != entry.targetId)
            return false;
        if (BContModTarget::IsIndexedId(entry.targetId) && static_cast<int8_t>(record.qualifier) != entry.subIndex)
            return false;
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
    if (!outputBuffer.IsAllocated() && outputBuffer.Allocate(kSharedBufferBytes, true) != kMemOK) {
        sharedOutput = 0;
        return kMemOutOfMemory;
    }
    auto* words = static_cast<float*>(outputBuffer.GetData());
    words[kSharedCountWord] = 0.0f;
    words[kSharedStampWord] = 0.0f;
    sharedOutput = 1;
    return kMemOK;
}

void BContMod::ApplyTargets(const float* output, int32_t count, BModDestinations& destinations)
{
    // The rows are read afresh on every pass, so a copied state needs nothing
    // more than being consumed.
    stateCopied = 0;
    BContModTargetSpan span;
    GetTargets(span);
    const float constant = output == nullptr ? GetConstantOutput() : 0.0f;
    for (int32_t b = 0; b < span.count; ++b) {
        BContModTarget& entry = span.entries[b];
        BContModTargetChain& chain = entry.chain;
        chain.workingFlags = static_cast<uint8_t>((chain.workingFlags & ~BContModTargetChain::kOptionBits) |
                                                  (entry.options & BContModTargetChain::kOptionBits));
        if (entry.targetId == 0 || !chain.HasNodes())
            continue;
        int32_t instances = 1;
        if (entry.targetId == BContModTarget::kModulatorIntensityId)
            instances = std::clamp(destinations.GetModulatorTargetCount(entry.subIndex), 0,
                                   static_cast<int32_t>(BContModTarget::kSubSlots));
        for (int32_t i = 0; i < instances; ++i) {
            const int32_t destination = entry.targetId == BContModTarget::kModulatorIntensityId
                                            ? IntensityDestination(i, entry.subIndex)
                                            : BContModTarget::DestinationOf(entry.targetId, entry.subIndex);
            if (destination < 0)
                continue;
            float* row = destinations.GetRow(destination);
            if (row == nullptr)
                continue;
            for (int32_t j = 0; j < count; ++j)
                row[j] = chain.Evaluate(row[j], output != nullptr ? output[j] : constant, entry.amount);
        }
    }
}
