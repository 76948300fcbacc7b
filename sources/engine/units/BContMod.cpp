/*
 * Fills, compares and refreshes a modulator's target entries and manages its shared output buffer.
 * FillTargets writes a block's assignments into the entries; TargetsMatch tells whether they still
 * name the same destinations, and UpdateTargetAmounts rewrites just the amounts and invert
 * switches. CopyState carries amounts, switches and chain steps between modules whose entry counts
 * agree, pairing entries by position. Rate, entry and shared output changes made here from outside
 * a voice's re-sync also call NoteEdit.
 */
#include "engine/units/BContMod.h"

#include "engine/parblocks/BParModBase.h"
#include "engine/units/ModulationEditStamp.h"
#include "memory/SampleMemory.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

// A module built this way is its own group object; copies inherit the pointer, which CopyState and
// IsSameKind compare.
BContMod::BContMod() : prototype(this)
{
    outputBuffer.SetAllocator(GetGlobalEnginePool());
}

// Taking `prototype` from `other` instead of `this` keeps even a copy of a copy tied to the group
// object. The replay fields are not listed, so they start at kReplayNone: a new copy has no
// earlier pass to replay.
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
      awaitingValue(other.awaitingValue),
      answerKind(other.answerKind),
      targetsOffset(other.targetsOffset),
      targetCount(other.targetCount)
{
}

void BContMod::SetValue(float value)
{
    // Clearing blockPadding and lastOutput with the rate keeps the next render from starting with
    // frames of a tick that ended under the old one.
    rate = value;
    voiceCopies = 0;
    blockPadding = 0;
    lastOutput = 0.0f;
    modulation_edits::NoteEdit();
}

void BContMod::CopyState(const BSoundObj& other)
{
    disabled = other.disabled;
    stateCopied = 1;
    // The amounts may change: the next pass checks them.
    replayKind = kReplayNone;
    // Every voice start copies from a module of its own type: that check is
    // a compare, where the cast searches the class tree.
    const BContMod* source = typeid(other) == typeid(*this) ? static_cast<const BContMod*>(&other)
                                                            : dynamic_cast<const BContMod*>(&other);
    // Null means `other` is no modulator; `disabled` and the copied mark have been taken by then.
    if (source == nullptr)
        return;
    // A voice's copy reads the shared output its group module points to now.
    if (source == prototype)
        sharedBuffer = source->sharedBuffer;
    BContModTargetSpan mine;
    BContModTargetSpan theirs;
    GetTargets(mine);
    const_cast<BContMod*>(source)->GetTargets(theirs);
    // Entries pair by index alone, so lists of different length are left untouched.
    if (mine.count != theirs.count || mine.count == 0)
        return;
    for (int32_t i = 0; i < mine.count; ++i) {
        BContModTarget& entry = mine.entries[i];
        const BContModTarget& from = theirs.entries[i];
        // Bit for bit, so that negative zero and NaN survive.
        std::memcpy(&entry.amount, &from.amount, sizeof entry.amount);
        // With own options 0x06 and source options 0x01, the mask 0x03 keeps 0x04 and takes 0x01,
        // giving 0x05: the upward bit stays the entry's own.
        entry.options = static_cast<uint8_t>((entry.options & ~BContModTarget::kCopiedOptionBits) |
                                             (from.options & BContModTarget::kCopiedOptionBits));
        TakeChainSteps(entry.chain, from.chain);
    }
}

void BContMod::TakeChainSteps(BContModTargetChain& copy, const BContModTargetChain& from)
{
    // The head node stands for the whole list: with equal heads the copy keeps its registers, so a
    // held note's steps run on undisturbed.
    constexpr int32_t head = BContModTargetChain::kHeadNode;
    // Only a voice's copy runs steps it does not own.
    if (copy.isCopy == 0 || copy.nodes[head] == from.nodes[head])
        return;
    // New steps (a shape set while the note holds) start from their own
    // registers, as a new note would.
    std::memcpy(copy.nodes, from.nodes, sizeof copy.nodes);
    // This brings the block pointers along with the registers; ownedMask is left alone, so the
    // copy does not become their owner.
    std::memcpy(copy.storage, from.storage, sizeof copy.storage);
    // The head is null when the group module's steps were removed; the chain then passes its input
    // through.
    if (BContModTargetNode* node = copy.nodes[head])
        node->StartNote(copy);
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
    // With 3 assignments and 5 entries, entries 0 to 2 are written and the last two keep what they
    // held.
    const int32_t count = std::min({block.assignmentCount, span.count, BParModBase::kMaxAssignments});
    for (int32_t i = 0; i < count; ++i) {
        const BModAssignment& record = block.assignments[i];
        BContModTarget& entry = span.entries[i];
        entry.targetId = record.targetKind;
        // TargetsMatch narrows the qualifier the same way, so a filled entry compares equal to its
        // own record.
        entry.subIndex = static_cast<int8_t>(record.qualifier);
        entry.options = record.flags;
        entry.reserved = record.option699;
        entry.amount = record.intensity;
    }
    modulation_edits::NoteEdit();
}

void BContMod::UpdateTargetAmounts(const BParModBase& block)
{
    BContModTargetSpan span;
    GetTargets(span);
    const int32_t count = std::min({block.assignmentCount, span.count, BParModBase::kMaxAssignments});
    for (int32_t i = 0; i < count; ++i) {
        BContModTarget& entry = span.entries[i];
        entry.amount = block.assignments[i].intensity;
        // Not part of the entry's identity: the running module takes it.
        entry.options = static_cast<uint8_t>((entry.options & ~BContModTarget::kInvertedOption) |
                                             (block.assignments[i].flags & BContModTarget::kInvertedOption));
    }
    modulation_edits::NoteEdit();
}

bool BContMod::TargetsMatch(const BParModBase& block)
{
    BContModTargetSpan span;
    GetTargets(span);
    // Keeps the loop's index inside the block's assignment array.
    if (span.count > BParModBase::kMaxAssignments)
        return false;
    for (int32_t i = 0; i < span.count; ++i) {
        const BModAssignment& record = block.assignments[i];
        const BContModTarget& entry = span.entries[i];
        if (record.targetKind != entry.targetId)
            return false;
        // For ids without sub-slots the sub-index has no effect on the destination, so a
        // difference there is ignored.
        if (BContModTarget::IsIndexedId(entry.targetId) && static_cast<int8_t>(record.qualifier) != entry.subIndex)
            return false;
        // Flags 0x05 against options 0x04 differ in the invert bit alone, and 0x01 & 0x06 is 0, a
        // match; 0x02 against 0x04 leaves 0x06 and fails.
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
    modulation_edits::NoteEdit();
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
    // EnsureSharedBuffer leaves a buffer already held as it is, so the count and stamp of earlier
    // blocks must be cleared here too.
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
    // The size is (1024 + 3) x 4 = 4108 bytes: the values, then the three bookkeeping words.
    if (outputBuffer.Allocate(kSharedBufferBytes, true) != kMemOK)
        return kMemOutOfMemory;
    auto* words = static_cast<float*>(outputBuffer.GetData());
    words[kSharedCountWord] = 0.0f;
    words[kSharedStampWord] = 0.0f;
    words[kSharedEndWord] = 0.0f;
    return kMemOK;
}
