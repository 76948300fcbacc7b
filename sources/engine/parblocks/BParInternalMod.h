#pragma once
// The parameter block of one internal modulator of a group: its assignments,
// its kind and one block per kind side by side; only the block of the
// current kind is stored.

#include "engine/parameters/ModuleLabels.h"
#include "engine/parblocks/BParEnv.h"
#include "engine/parblocks/BParModBase.h"
#include "engine/parblocks/BParModKinds.h"

#include <cstdint>

class BPoolMem;

class BParInternalMod : public BParModBase
{
public:
    static constexpr uint16_t kChunkId = 13;
    static constexpr uint16_t kVersion = 129;
    // Chunk id of the slot array of sixteen internal modulators.
    static constexpr uint16_t kArrayChunkId = 59;

    enum Kind : int32_t {
        kNone = 0, kLFO = 1, kEnvelope = 2, kStepModulator = 3, kEnvelopeFollower = 4, kGlide = 5,
        kWithoutBlock = 6
    };

    // Builds the kind blocks with their note-value ranges.
    BParInternalMod() = default;
    // Copies the assignments (without shapes), the own fields and every value
    // of the kind blocks, note values with their modes and remembered values.
    BParInternalMod(const BParInternalMod&) = default;
    BParInternalMod& operator=(const BParInternalMod&) = default;

    uint16_t GetChunkId() const override { return kChunkId; }
    uint16_t GetVersion() const override { return kVersion; }

    // Every field at its default; the modulator kind stays as it is.
    void SetDefaults();

    // Makes sure slots[index] holds a block (zero-filled and constructed from
    // `pool`, or from the heap when pool is null) and resets it. Null when no
    // memory can be had.
    static BParInternalMod* ResetSlot(BParInternalMod** slots, int32_t index, BPoolMem* pool);
    // A slot is stored when its modulator is in use: it has a kind and at
    // least one entry with a target.
    static bool IsPresentInArray(const BParInternalMod& block);
    // Whether the signal spans -1..1: LFOs, step modulators, glides and the
    // DBD envelope; the others give 0..1.
    bool IsBipolar() const;
    // The kind key of the modulator this block asks for: (kind | 0x100) << 8
    // with the sub-kind (LFO shape, envelope type, step mode, glide mode) in
    // the low byte.
    int32_t GetTypeCode() const;
    // An LFO stored by a text patch of before 0x0070 began where its waveform
    // did then: the sine half-way, the triangle three quarters into its
    // cycle, the rectangle upside down.
    void ConvertLegacyModulatorPhase(uint16_t version);

    // Identifiers of the targets in use ("LFO_SINE_CUTOFF"), built from the
    // type code and the entries' target kinds where labelCache marks them
    // dirty, and stored back into the cache. Editing thread.
    std::array<std::string, kModuleLabelCount> BuildTargetLabels();

    // The block of a kind; null for kinds without one.
    SER::BSerializable* GetKindBlock(int32_t kind);

    void ValidateForWrite() const;
    // Main: assignments, the four stored switch bytes, sourceIndex, name,
    // kind. Child: the chunk of the kind's block (none for kinds 0 and 6).
    void ReadMainSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void WriteMainSection(OV::GP::Stream& stream, PatchStreamContext* context) override;
    void ReadChildSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void WriteChildSection(OV::GP::Stream& stream, PatchStreamContext* context) override;

    int32_t sourceIndex = 0;
    int32_t modulatorKind = kNone;
    uint8_t bypassed = 0;
    int32_t unstoredValue = 0;  // copied, never stored
    uint8_t storedFlagA = 0;
    uint8_t storedFlagB = 0;
    BParLFO lfo;
    BParEnv env;
    BParArp arp;
    BParEnvF envFollower;
    BParGlide glide;
    // Off: a shareable modulator runs once for the group instead of per voice.
    uint8_t retrigger = 1;
    uint8_t trailingFlag = 0;
    uint16_t revision = kVersion;
    // Never stored: rebuilt from the type and the targets.
    InternalModLabelCache labelCache;
};

// The internal modulator block under the name its reset goes by elsewhere.
using BParModBlock = BParInternalMod;
