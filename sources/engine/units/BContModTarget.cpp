/*
 * Owns and runs the node list of one target entry. Nodes and pool blocks enter through SetNode and
 * SetOwnedBlock, Evaluate passes a value through the list by way of the register words, and
 * Release gives back what the chain owns.
 */
#include "engine/units/BContModTarget.h"

#include "engine/units/ModulationEditStamp.h"
#include "memory/BPoolMem.h"
#include "memory/SampleMemory.h"

#include <cstring>

// ownedMask is not taken over and stays 0, which together with isCopy keeps shared blocks from
// being returned twice.
BContModTargetChain::BContModTargetChain(const BContModTargetChain& other)
    : engine(other.engine),
      reservedWord(other.reservedWord),
      workingFlags(other.workingFlags),
      isCopy(1),
      reservedField(other.reservedField)
{
    std::memcpy(nodes, other.nodes, sizeof nodes);
    std::memcpy(storage, other.storage, sizeof storage);
}

void BContModTargetChain::Release()
{
    if (isCopy != 0) {
        for (BContModTargetNode*& node : nodes)
            node = nullptr;
        return;
    }
    for (BContModTargetNode*& node : nodes) {
        delete node;
        node = nullptr;
    }
    for (int32_t i = 0; i < kStorageWords; ++i) {
        // A mask of 0x05 returns words 0 and 2; the other words, registers among them, are not
        // pointers to free.
        if ((ownedMask & (1u << i)) == 0)
            continue;
        if (void* block = GetBlock(i)) {
            if (BPoolMem* pool = GetGlobalEnginePool())
                pool->Free(block);
        }
        storage[i] = 0;
    }
    ownedMask = 0;
    modulation_edits::NoteEdit();
}

void BContModTargetChain::SetNode(int32_t index, BContModTargetNode* node)
{
    // Setting the node already held must stop here, or the delete below would destroy the node
    // being kept.
    if (index < 0 || index >= kNodeCount || nodes[index] == node)
        return;
    delete nodes[index];
    nodes[index] = node;
    modulation_edits::NoteEdit();
}

void BContModTargetChain::SetOwnedBlock(int32_t index, void* block)
{
    if (index < 0 || index >= kStorageWords)
        return;
    const uint8_t bit = static_cast<uint8_t>(1u << index);
    // Storing the same block again skips the free, so the stored pointer stays valid.
    if ((ownedMask & bit) != 0 && GetBlock(index) != block) {
        if (BPoolMem* pool = GetGlobalEnginePool())
            pool->Free(GetBlock(index));
    }
    storage[index] = reinterpret_cast<uintptr_t>(block);
    ownedMask |= bit;
    modulation_edits::NoteEdit();
}

void* BContModTargetChain::GetBlock(int32_t index) const
{
    if (index < 0 || index >= kStorageWords)
        return nullptr;
    return reinterpret_cast<void*>(static_cast<uintptr_t>(storage[index]));
}

float BContModTargetChain::Evaluate(float input, float modulator, float amount)
{
    // Nodes pass values on through the registers: each finds in kOutput what the one before it
    // left, so list order affects the result.
    SetRegister(kInput, input);
    SetRegister(kOutput, input);
    SetRegister(kModulator, modulator);
    SetRegister(kAmount, amount);
    for (BContModTargetNode* node = nodes[kHeadNode]; node != nullptr; node = node->next)
        node->Process(*this);
    workingFlags |= kEvaluated;
    return GetRegister(kOutput);
}
