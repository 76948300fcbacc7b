#pragma once
// The parameter block of one external modulation source of a group (MIDI
// controllers, velocity, key position, script values and the like) with the
// list of parameters it modulates.

#include "engine/parblocks/BParModBase.h"

#include <cstdint>
#include <optional>
#include <string>

class BPoolMem;

class BParExternalMod : public BParModBase
{
public:
    static constexpr uint16_t kChunkId = 12;
    static constexpr uint16_t kVersion = 258;
    // Chunk id of the slot array of 32 external sources.
    static constexpr uint16_t kArrayChunkId = 60;

    enum SourceClass : int32_t { kNoClass = 0, kSource = 1, kOtherClass = 2 };
    // Kinds of class kSource (6 is not used).
    enum SourceKind : int32_t {
        kNoSource = 0,
        kPitchBend = 1,
        kPolyAftertouch = 2,
        kChannelAftertouch = 3,
        kController = 4,
        kScriptValue = 5,
        kKeyPosition = 7,
        kVelocity = 8,
        kReleaseVelocity = 9,
        kReleaseTriggerCounter = 10,
        kConstant = 11,
        kRandomUnipolar = 12,
        kRandomBipolar = 13,
    };
    static bool IsValidSourceKind(int32_t kind) { return kind >= kNoSource && kind <= kRandomBipolar && kind != 6; }

    // The assignment part only; the source fields stay zero until the slot
    // is filled.
    BParExternalMod() = default;
    BParExternalMod(const BParExternalMod&) = default;
    BParExternalMod& operator=(const BParExternalMod&) = default;

    uint16_t GetChunkId() const override { return kChunkId; }
    uint16_t GetVersion() const override { return kVersion; }

    // Resets the assignment part only; the source fields are left as they are.
    void SetDefaults() { BParModBase::SetDefaults(); }
    // The source fields at their values of a freshly filled slot.
    void ResetSource();

    // Makes sure slots[index] holds a block (zero-filled and constructed from
    // `pool`, or from the heap when pool is null), then resets its assignment
    // part and its source. Null when no memory can be had.
    static BParExternalMod* ResetSlot(BParExternalMod** slots, int32_t index, BPoolMem* pool);
    // A slot is stored when its source is active: at least one entry has a
    // target and the class is kOtherClass, or kSource with a kind chosen.
    static bool IsPresentInArray(const BParExternalMod& block);
    // Class and kind, and the controller or script value the kind reads.
    bool HasSameSource(const BParExternalMod& other) const;
    // Pitch bend, key position and the bipolar random source span -1..1.
    static bool IsExternalSourceBipolar(int32_t sourceKind)
    {
        return sourceKind == kPitchBend || sourceKind == kKeyPosition || sourceKind == kRandomBipolar;
    }

    // A class outside 0..2, or for class 1 a kind outside the list, cannot be
    // written.
    void ValidateForWrite() const;

    // "VEL_VOLUME": the source's code and the first entry's target, once after
    // labelDirty was set; nothing for class kOtherClass (the flag is cleared)
    // or a clean label. Editing thread.
    std::optional<std::string> MakeLabel();
    // Assignments, name, class; for class 1 the stored kind code with its
    // operands; two bytes and a u32 for every class.
    void ReadMainSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void WriteMainSection(OV::GP::Stream& stream, PatchStreamContext* context) override;

    int32_t sourceClass = kNoClass;
    uint8_t storedBytes[2] = {};
    uint8_t unstoredByte = 0;
    int32_t storedValue = 0;
    int32_t sourceKind = kNoSource;
    int32_t controllerNumber = 0;  // the controller of kind kController
    int32_t scriptValueIndex = 0;  // used with kind kScriptValue
    uint16_t kindOperand = 0;      // stored for class kSource
    uint16_t unstoredValues[2] = {};
    uint8_t unstoredBytes[2] = {};
    // Never stored: set by whoever changes the source or the target.
    bool labelDirty = true;
    // The version the block was read at (older text files); not stored.
    uint16_t revision = kVersion;
};
