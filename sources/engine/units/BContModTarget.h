#pragma once
// One assignment of a modulator to a destination, with the chain of nodes that
// turns the modulator's value into the destination's modulated value. Entries
// live inside the modulator object, so a voice copies a modulator together
// with its targets in one byte copy; the copies share the group object's nodes
// and blocks, and only the group object releases them.

#include "engine/parameters/ModulationTargetIds.h"
#include "engine/parameters/ModulationTargetNames.h"

#include <cstdint>
#include <cstring>

class BEngine;
class BContModTargetChain;

// One step of a target chain. Nodes are made by the modulation set-up (never
// on the audio thread), owned by their chain and deleted with it.
class BContModTargetNode {
public:
    BContModTargetNode() = default;
    BContModTargetNode(const BContModTargetNode&) = delete;
    BContModTargetNode& operator=(const BContModTargetNode&) = delete;
    virtual ~BContModTargetNode() = default;

    // Reads and writes the chain's registers; must not allocate.
    virtual void Process(BContModTargetChain& chain) = 0;
    // A voice's copy of the chain starts a note; must not allocate.
    virtual void StartNote(BContModTargetChain&) {}
    // Keeps a state of its own from tick to tick (a glide): runs once per
    // control tick, also where the destination holds one value.
    virtual bool RunsEveryTick() const { return false; }

    BContModTargetNode* next = nullptr;
};

class BContModTargetChain {
public:
    static constexpr int32_t kNodeCount = 4;
    // The owned node that heads the list the target pass runs.
    static constexpr int32_t kHeadNode = 1;
    static constexpr int32_t kStorageWords = 8;
    // Storage words 4 to 7 hold the registers as 32-bit floats.
    enum Register : int32_t { kInput = 4, kOutput = 5, kModulator = 6, kAmount = 7 };
    // Bits 0 to 5 of the working flags are the target's options.
    static constexpr uint8_t kOptionBits = 0x3F;
    // Bit 6 makes the destination count as varying.
    static constexpr uint8_t kForceVarying = 0x40;
    static constexpr uint8_t kEvaluated = 0x80;

    BContModTargetChain() = default;
    // A voice copy's chain: runs the nodes and blocks of `other` and owns
    // none of them.
    BContModTargetChain(const BContModTargetChain& other);
    BContModTargetChain& operator=(const BContModTargetChain&) = delete;
    ~BContModTargetChain() { Release(); }

    // Deletes the owned nodes and returns the owned storage blocks to the
    // engine pool; the chain is empty afterwards. A copy only forgets them.
    void Release();

    // Takes `node` as owned node `index` 0..3 (a node held there is deleted).
    // Every node of the list must be one of the four or owned by one of them.
    void SetNode(int32_t index, BContModTargetNode* node);
    // Storage word `index` 0..7 now points to `block` of the engine pool, which
    // the chain returns when released (an owned block held there goes first).
    void SetOwnedBlock(int32_t index, void* block);
    void* GetBlock(int32_t index) const;

    float GetRegister(int32_t word) const
    {
        float value = 0.0f;
        std::memcpy(&value, &storage[word], sizeof value);
        return value;
    }
    void SetRegister(int32_t word, float value) { std::memcpy(&storage[word], &value, sizeof value); }

    bool HasNodes() const { return nodes[kHeadNode] != nullptr; }
    bool RunsEveryTick() const { return HasNodes() && nodes[kHeadNode]->RunsEveryTick(); }
    // Loads the registers (the output starts as the input), runs the node list
    // and answers the output register: the destination's new value. Without
    // nodes the input comes back unchanged.
    float Evaluate(float input, float modulator, float amount);

    BEngine* engine = nullptr;
    BContModTargetNode* nodes[kNodeCount] = {};
    uint64_t storage[kStorageWords] = {};
    uint32_t reservedWord = 0;
    uint8_t ownedMask = 0;
    uint8_t workingFlags = 0;
    uint8_t isCopy = 0;
    uint64_t reservedField = 0;
};

class BContModTarget {
public:
    // An entry of this id modulates the intensities of another modulator's
    // entries: subIndex names that modulator's group slot.
    static constexpr int32_t kModulatorIntensityId = 21;
    // Destination ids 207..222: the intensity of entry 0..15 of a modulator.
    static constexpr int32_t kFirstEntryIntensityId = 207;
    static constexpr int32_t kSubSlots = 16;
    // Option bits compared when a rebuild decides whether the list still fits.
    static constexpr uint8_t kIdentityOptionBits = 0x06;
    // The entry moves its destination the other way.
    static constexpr uint8_t kInvertedOption = 0x01;
    // An intensity entry raises toward full intensity instead of scaling down.
    static constexpr uint8_t kUpwardIntensityOption = 0x04;
    // The option bit that CopyState carries over besides the invert bit.
    static constexpr uint8_t kCopiedOptionBit = 0x02;
    // What a voice's copy takes from its group module at a re-sync: the
    // invert switch too, so that flipping it reaches held notes.
    static constexpr uint8_t kCopiedOptionBits = kCopiedOptionBit | kInvertedOption;

    // Ids whose entries choose one of 16 destinations with subIndex.
    static constexpr bool IsIndexedId(int32_t id)
    {
        return IsSlotTargetId(id);
    }
    // The destination number 16 x id + sub-slot of `id` with `subIndex`; -1
    // when that names no destination (id 0 or out of range, or an indexed id
    // whose sub-index is not 0..15).
    static int32_t DestinationOf(int32_t id, int32_t subIndex)
    {
        if (id <= 0 || id >= kModulationTargetKindCount)
            return -1;
        if (!IsIndexedId(id))
            return id * kSubSlots;
        if (subIndex < 0 || subIndex >= kSubSlots)
            return -1;
        return id * kSubSlots + subIndex;
    }

    BContModTarget() = default;
    // A voice copy's entry (its chain owns nothing).
    BContModTarget(const BContModTarget&) = default;
    BContModTarget& operator=(const BContModTarget&) = delete;

    int32_t targetId = 0;  // 0: unassigned
    int8_t subIndex = 0;
    uint8_t options = 0;
    uint16_t reserved = 0;
    float amount = 0.0f;
    // The destination and sub-index the chain's registers were last
    // evaluated for without steps; -1 when they were not.
    int16_t evaluatedRow = -1;
    int8_t evaluatedSubIndex = 0;
    BContModTargetChain chain;
};

// The entries of one modulator: where they start and how many there are.
struct BContModTargetSpan {
    BContModTarget* entries = nullptr;
    int32_t count = 0;
};
