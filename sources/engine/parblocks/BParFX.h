#pragma once
// The parameter block of one effect slot: the slot's effect type, the
// slot-wide values and one sub-block for every effect type side by side, so
// that switching the type keeps the settings of the other types. Only the
// sub-block of the current type is stored in files.

#include "engine/parblocks/BParFXAmpKinds.h"
#include "engine/parblocks/BParFXInsertKinds.h"
#include "engine/parblocks/BParFXSendKinds.h"
#include "engine/parblocks/BParSoundObj.h"
#include "formats/serialization/BSerializableStructured.h"
#include "gp/FeatureSwitches.h"

#include <cstdint>

template <class T, int32_t N>
class BParameterArraySer;

class BEffectBase;
class BEngine;
class BPoolMem;
class BProgram;

class BParFX : public SER::BSerializableStructured, public BParSoundObj
{
public:
    static constexpr uint16_t kChunkId = 37;
    static constexpr uint16_t kVersion = 80;
    // Chunk id of the slot array of eight effect blocks.
    static constexpr uint16_t kArrayChunkId = 58;

    // Values of `effectType`. Types 1, 35 and 36 have no sub-block.
    enum Type : int32_t {
        kNone = 0,
        kCompressor = 2,
        kLimiter = 3,
        kInverter = 4,
        kDYX = 5,
        kSurroundPanner = 6,
        kShaper = 7,
        kFilter = 8,
        kLoFi = 9,
        kStereoSpread = 10,
        kDistortion = 11,
        kSendLevels = 12,
        kGrindle = 13,
        kRotator = 14,
        kChimer = 15,
        kBounder = 16,
        kMako62 = 17,
        kCrateon = 18,
        kEmberline = 19,
        kLynxa = 20,
        kGnarlix = 21,
        kHowlo = 22,
        kCabinet = 23,
        kTape = 24,
        kTrans = 25,
        kFBComp = 26,
        kDIVOVA = 27,
        kSSLGBusComp = 28,
        kSpirale = 29,
        kZephlan = 30,
        kCantilo = 31,
        kCoreCell = 32,  // usable only while hidden feature switch 3 is on
        kHilbertLimiter = 33,
        kTorquon = 34,
        kPhaser = 37,
        kFlanger = 38,
        kChorus = 39,
        kReverb = 40,
        kQuorinReverb = 41,
        kPlateReverb = 42,
        kEchoraDelay = 43,
        kDelay = 44,
        kIRC = 45,
        kGainer = 46,
        kLastType = 46,
    };

    // Builds every sub-block with its note-value ranges; the slot-wide values
    // stay provisional until SetDefaults, which every creator runs next.
    BParFX() = default;
    BParFX(const BParFX&) = default;
    BParFX& operator=(const BParFX&) = default;

    uint16_t GetChunkId() const override { return kChunkId; }
    uint16_t GetVersion() const override { return kVersion; }

    // An empty slot with every field at its default.
    void SetDefaults();

    // Main section: the stored type code and, for a slot with an effect, the
    // slot-wide values. Child section: the chunk of the current type's block.
    void ReadMainSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void WriteMainSection(OV::GP::Stream& stream, PatchStreamContext* context) override;
    void ReadChildSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void WriteChildSection(OV::GP::Stream& stream, PatchStreamContext* context) override;

    // Files number the types differently. Codes without a type read as an
    // empty slot; types without a code (1, 35, 36) are stored as one.
    static int32_t TypeFromStoredCode(uint32_t code);
    static uint32_t StoredCodeOfType(int32_t type);

    // Which hidden features are on (the general library's test); the Zeze
    // DED type is read only while feature 3 is.
    using HiddenFeatureQuery = OV::GP::HiddenFeatureQuery;
    static void SetHiddenFeatureQuery(HiddenFeatureQuery query);
    static bool IsHiddenFeatureOn(int32_t feature);
    // Whether a slot may be given this type: a type with a class, the Zeze
    // DED only while its feature is on.
    static bool IsTypeAvailable(int32_t type);

    // The program a block is being read into: the one the context reads apart,
    // else the context's program in the engine's rack; null without one.
    static BProgram* ProgramBeingRead(PatchStreamContext* context);
    // Clears the program's effect marker, as four dynamics effects do when
    // their switch is on.
    static void ClearProgramEffectMarker(PatchStreamContext* context);
    static constexpr int32_t kCoreCellFeature = 3;

    // Finds a loaded convolution's response again: where it was stored, else,
    // for a response kept beside the instrument, by its name in the resource
    // container's "ir_samples" folder or in the container itself. One found
    // nowhere is cleared, its reference kept for the next save; false then.
    static bool ResolveImpulseFile(BParFXIRC& reference, const BPath& container);

    // Makes sure slots[index] holds a block (zero-filled and constructed from
    // `pool`, or from the heap when pool is null) and resets it. When no memory
    // can be had the slot stays empty and null is returned.
    static BParFX* ResetSlot(BParFX** slots, int32_t index, BPoolMem* pool);
    // A slot array writes a block as present only when it holds an effect.
    static bool IsPresentInArray(const BParFX& block) { return block.effectType != kNone; }

    // The sub-block that a type uses; null for types without one.
    SER::BSerializable* GetKindBlock(int32_t type);
    const SER::BSerializable* GetKindBlock(int32_t type) const;
    SER::BSerializable* GetCurrentKindBlock() { return GetKindBlock(effectType); }

    // Whether the current type follows the tempo: its sync switch, for the
    // seven types that have one; false for every other type.
    bool IsTempoSynced() const;

    // Hands the block's values, converted into what the instance computes
    // with, to the effect instance that holds the parameters and marks its
    // parameters changed. The engine gives the sample rate and tempo (without
    // one the effect's rate and 120 BPM); writes only targets the instance
    // smooths, except a surround panner's layout change, which stops
    // processing. Editing or loading thread, or the audio thread between blocks.
    void ApplyToEffect(BEngine* engine, BEffectBase& effect) const;

    // The slot's filter type as the filter-type parameter sets it: a filter
    // takes subtypes below 90, and 91 makes it the console equaliser; the
    // equaliser becomes a filter of any subtype up to 90. True when the block
    // changed as asked.
    bool SetFilterType(int32_t subtype);

    int32_t effectType = kNone;
    // Stored with the slot-wide values; the engine gives it no meaning. In a
    // Lo-Fi slot the stored value also carries this bit: the block's rate is
    // a share of its fixed base, which the block's stored form has no field
    // for. The value read keeps every other bit.
    static constexpr uint32_t kLoFiFixedBaseRateBit = 0x40000000;
    int32_t storedValue = 0;
    float outputLevel = 0.0f;    // "Output", or "Return" for a send slot
    float dryLevel = 0.0f;       // "Dry" of a send slot
    // Set when an effect is put into a slot: 1 for a send-effect type in an
    // insert chain, 0 otherwise. Not stored.
    float insertLevel = 0.0f;
    float processorLoad = 0.0f;  // -1 while unknown
    float unstoredValueB = 0.0f;
    bool bypassed = false;
    // Set by parameter writes that need the running effect to restart; the
    // engine's effect update reads and clears it.
    bool resetPending = false;
    int32_t selector = 0;  // -1 = none
    // Set by a group's Mod switch for the modulatable types: the panels show
    // the slot's modulation rows. Stored with the slot.
    bool modulationFlag = false;

    BParFXDelay delay;
    BParFXChorus chorus;
    BParFXFlanger flanger;
    BParFXPhaser phaser;
    BParFXSpirale spirale;
    BParFXZephlan zephlan;
    BParFXCantilo cantilo;
    BParFXCoreCell coreCell;
    BParFXGainer gainer;
    BParFXHilbertLimiter hilbertLimiter;
    BParFXTorquon torquon;
    BParFXReverb reverb;
    BParFXQuorinReverb quorinReverb;
    BParFXPlateReverb plateReverb;
    BParFXEchoraDelay echoraDelay;
    BParFXIRC irc;
    BParFXLimiter limiter;
    BParFXCompressor compressor;
    BParFXInverter inverter;
    BParFXDYX dyx;
    BParFXSurroundPanner surroundPanner;
    BParFXLoFi lofi;
    BParFXShaper shaper;
    BParFXStereoSpread stereoSpread;
    BParFXDistortion distortion;
    BParFXFilter filter;
    BParFXSendLevels sendLevels;
    BParFXGrindle grindle;
    BParFXRotator rotator;
    BParFXChimer chimer;
    BParFXBounder bounder;
    BParFXMako62 mako62;
    BParFXCrateon crateon;
    BParFXEmberline emberline;
    BParFXLynxa lynxa;
    BParFXGnarlix gnarlix;
    BParFXHowlo howlo;
    BParFXCabinet cabinet;
    BParFXTape tape;
    BParFXTrans trans;
    BParFXFBComp fbComp;
    BParFXDIVOVA divova;
    BParFXSSLGBusComp sslgBusComp;

    uint16_t revision = kVersion;
};

// Some block of an eight-slot chain follows the tempo.
bool AnyEffectTempoSynced(const BParameterArraySer<BParFX, 8>& chain);
