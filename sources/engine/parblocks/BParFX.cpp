/*
 * Holds one effect slot, in which the parameter blocks of the effect types lie side by side and
 * effectType picks the one that counts. The main section stores a type code and, for a type that
 * has one, the slot-wide values; the child section then stores the block that GetKindBlock gives
 * for that type. The main section has to be read first, because the child section depends on the
 * effectType it sets. In-memory types and stored codes are separate numberings joined by one
 * table, indexed for reading and searched for writing.
 */
#include "engine/parblocks/BParFX.h"

#include "engine/parblocks/BParBlockMemory.h"
#include "engine/patch/BModelServices.h"
#include "engine/patch/BProgram.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeChunks.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/FeatureSwitches.h"
#include "gp/Stream.h"

#include <array>

namespace {

// In-memory type of each stored code; 0 where the code names no type.
constexpr std::array<int32_t, 47> kTypeOfCode = {0, 0, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 0, 0, 37, 38, 39, 40, 44,
    45, 46, 13, 14, 15, 23, 5, 24, 25, 27, 28, 26, 16, 17, 18, 19, 20, 21, 22, 42, 41, 43, 29, 30, 31, 32, 33,
    34};


} // namespace

// Resets the blocks of the other effects too, not just the current one, so a type chosen later
// starts from defaults unless its block was changed in between.
void BParFX::SetDefaults()
{
    effectType = kNone;
    storedValue = 0;
    outputLevel = GetParameterDefault(ParameterId::insert_effect_output_gain);
    dryLevel = GetParameterDefault(ParameterId::send_effect_dry_level);
    insertLevel = -1.0f;
    processorLoad = -1.0f;
    unstoredValueB = -1.0f;
    bypassed = false;
    resetPending = false;
    selector = -1;
    modulationFlag = false;

    delay.SetDefaults();
    chorus.SetDefaults();
    flanger.SetDefaults();
    phaser.SetDefaults();
    spirale.SetDefaults();
    zephlan.SetDefaults();
    cantilo.SetDefaults();
    coreCell.SetDefaults();
    gainer.SetDefaults();
    hilbertLimiter.SetDefaults();
    torquon.SetDefaults();
    reverb.SetDefaults();
    quorinReverb.SetDefaults();
    plateReverb.SetDefaults();
    echoraDelay.SetDefaults();
    irc.SetDefaults();
    limiter.SetDefaults();
    compressor.SetDefaults();
    inverter.SetDefaults();
    dyx.SetDefaults();
    surroundPanner.SetDefaults();
    lofi.SetDefaults();
    shaper.SetDefaults();
    stereoSpread.SetDefaults();
    distortion.SetDefaults();
    filter.SetDefaults();
    sendLevels.SetDefaults();
    grindle.SetDefaults();
    rotator.SetDefaults();
    chimer.SetDefaults();
    bounder.SetDefaults();
    mako62.SetDefaults();
    crateon.SetDefaults();
    emberline.SetDefaults();
    lynxa.SetDefaults();
    gnarlix.SetDefaults();
    howlo.SetDefaults();
    cabinet.SetDefaults();
    tape.SetDefaults();
    trans.SetDefaults();
    fbComp.SetDefaults();
    divova.SetDefaults();
    sslgBusComp.SetDefaults();

    revision = kVersion;
}

BParFX* BParFX::ResetSlot(BParFX** slots, int32_t index, BPoolMem* pool)
{
    if (slots == nullptr || index < 0)
        return nullptr;
    // An occupied slot keeps its block and is reset in place; an empty one stays empty when no
    // memory can be had, and the caller gets null.
    BParFX* block = parblocks::EnsureBlock(slots[index], pool);
    if (block != nullptr)
        block->SetDefaults();
    return block;
}

const SER::BSerializable* BParFX::GetKindBlock(int32_t type) const
{
    switch (type)
    {
    case kCompressor: return &compressor;
    case kLimiter: return &limiter;
    case kInverter: return &inverter;
    case kDYX: return &dyx;
    case kSurroundPanner: return &surroundPanner;
    case kShaper: return &shaper;
    case kFilter: return &filter;
    case kLoFi: return &lofi;
    case kStereoSpread: return &stereoSpread;
    case kDistortion: return &distortion;
    case kSendLevels: return &sendLevels;
    case kGrindle: return &grindle;
    case kRotator: return &rotator;
    case kChimer: return &chimer;
    case kBounder: return &bounder;
    case kMako62: return &mako62;
    case kCrateon: return &crateon;
    case kEmberline: return &emberline;
    case kLynxa: return &lynxa;
    case kGnarlix: return &gnarlix;
    case kHowlo: return &howlo;
    case kCabinet: return &cabinet;
    case kTape: return &tape;
    case kTrans: return &trans;
    case kFBComp: return &fbComp;
    case kDIVOVA: return &divova;
    case kSSLGBusComp: return &sslgBusComp;
    case kSpirale: return &spirale;
    case kZephlan: return &zephlan;
    case kCantilo: return &cantilo;
    case kCoreCell: return &coreCell;
    case kHilbertLimiter: return &hilbertLimiter;
    case kTorquon: return &torquon;
    case kPhaser: return &phaser;
    case kFlanger: return &flanger;
    case kChorus: return &chorus;
    case kReverb: return &reverb;
    case kQuorinReverb: return &quorinReverb;
    case kPlateReverb: return &plateReverb;
    case kEchoraDelay: return &echoraDelay;
    case kDelay: return &delay;
    case kIRC: return &irc;
    case kGainer: return &gainer;
    // ReadChildSection and WriteChildSection take null as no child chunk, so a type left out of
    // this switch would lose its parameters on saving.
    default: return nullptr;
    }
}

SER::BSerializable* BParFX::GetKindBlock(int32_t type)
{
    // The cast to const picks the other overload; without it this function would call itself
    // without end. Dropping const again is allowed because the object here is not const.
    return const_cast<SER::BSerializable*>(static_cast<const BParFX*>(this)->GetKindBlock(type));
}

int32_t BParFX::TypeFromStoredCode(uint32_t code)
{
    // Code 5 gives type 6 and code 25 gives type 5. Codes 12 and 13, and those from 47 up, name no
    // type, so such a slot is read as empty.
    return code < kTypeOfCode.size() ? kTypeOfCode[code] : kNone;
}

uint32_t BParFX::StoredCodeOfType(int32_t type)
{
    if (type == kNone)
        return 0;
    // Apart from 0, no type stands in the table twice, so both directions agree: type 13 goes out
    // as code 21, and 21 comes back as 13.
    for (uint32_t code = 0; code < kTypeOfCode.size(); ++code)
    {
        if (kTypeOfCode[code] == type)
            return code;
    }
    // A type missing from the table, such as 35, shares the code of the empty slot; both write
    // methods go by that 0 and store neither its values nor its block.
    return 0;
}

void BParFX::SetHiddenFeatureQuery(HiddenFeatureQuery query) { OV::GP::setHiddenFeatureQuery(query); }

BProgram* BParFX::ProgramBeingRead(PatchStreamContext* context)
{
    if (context == nullptr)
        return nullptr;
    // A program set in the context wins over the lookup by index, which needs the services.
    if (context->program != nullptr)
        return context->program;
    return context->GetServices() != nullptr ? context->GetServices()->GetProgram(context->programIndex) : nullptr;
}

void BParFX::ClearProgramEffectMarker(PatchStreamContext* context)
{
    if (BProgram* program = ProgramBeingRead(context))
        program->effectMarker = 0;
}

bool BParFX::IsHiddenFeatureOn(int32_t feature) { return OV::GP::isHiddenFeatureOn(feature); }

bool BParFX::IsTypeAvailable(int32_t type)
{
    // 35 and 36 lie inside the range but have no stored code, so a slot of such a type would be
    // saved as empty.
    if (type < kCompressor || type > kLastType || type == 35 || type == 36)
        return false;
    return type != kCoreCell || IsHiddenFeatureOn(kCoreCellFeature);
}

void BParFX::ReadMainSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    if (version != kVersion)
        throw SER::BUnknownVersion();
    const int32_t type = TypeFromStoredCode(stream.readUInt32());
    SER::CheckRead(stream);
    if (type == kCoreCell)
    {
        // With the feature off the record is refused as a whole, not read as an empty slot.
        if (!IsHiddenFeatureOn(kCoreCellFeature))
            throw SER::BUnknownVersion();
    }
    // An empty slot ends after its code; the slot-wide members then keep what they held.
    if (type != kNone)
    {
        // Read into locals first, so a stream that ends early fails at CheckRead with the members
        // unchanged.
        const bool flag = stream.readUInt8() != 0;
        const uint32_t value = stream.readUInt32();
        const bool bypass = stream.readUInt8() != 0;
        const float output = stream.readFloat();
        const float dry = stream.readFloat();
        const int32_t index = stream.readInt32();
        SER::CheckRead(stream);
        modulationFlag = flag;
        // This local hides the member of the same name, hence this->lofi below.
        const bool lofi = type == kLoFi;
        // For Lo-Fi one bit of the word is a flag of the Lo-Fi block and is kept out of
        // storedValue; WriteMainSection puts it back from there. For other types the word is kept
        // whole.
        storedValue = static_cast<int32_t>(lofi ? value & ~kLoFiFixedBaseRateBit : value);
        // The Lo-Fi block follows in the child section; a record of version
        // 113 says it again in its own field.
        if (lofi)
            this->lofi.fixedBaseRate = (value & kLoFiFixedBaseRateBit) != 0;
        bypassed = bypass;
        outputLevel = output;
        dryLevel = dry;
        selector = index;
    }
    effectType = type;
    revision = version;
}

void BParFX::WriteMainSection(OV::GP::Stream& stream, PatchStreamContext*)
{
    const uint32_t code = StoredCodeOfType(effectType);
    stream.writeUInt32(code);
    // The slot-wide values follow only where a reader expects them: a type
    // without a code is stored as an empty slot, without them.
    if (code != 0)
    {
        stream.writeUInt8(modulationFlag ? 1 : 0);
        // Other types must not get the bit, since reading would leave it in their storedValue.
        const bool fixedBase = effectType == kLoFi && lofi.fixedBaseRate;
        stream.writeUInt32(static_cast<uint32_t>(storedValue) | (fixedBase ? kLoFiFixedBaseRateBit : 0u));
        stream.writeUInt8(bypassed ? 1 : 0);
        stream.writeFloat(outputLevel);
        stream.writeFloat(dryLevel);
        stream.writeInt32(selector);
    }
    SER::CheckWrite(stream);
}

void BParFX::ReadChildSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    if (version != kVersion)
        throw SER::BUnknownVersion();
    if (SER::BSerializable* block = GetKindBlock(effectType))
        SER::ReadChunk(stream, *block, context);
}

void BParFX::WriteChildSection(OV::GP::Stream& stream, PatchStreamContext* context)
{
    // The same test as in WriteMainSection, so a slot stored as empty is not followed by a block
    // that reading would not look for.
    if (StoredCodeOfType(effectType) == 0)
        return;
    if (SER::BSerializable* block = GetKindBlock(effectType))
        SER::WriteChunk(stream, *block, context);
}

// Moves a slot between the filter and the equaliser, which are two effect types behind one subtype
// number. True means the subtype was taken; a slot of another effect type is refused untouched.
bool BParFX::SetFilterType(int32_t subtype)
{
    constexpr int32_t kEqualiser = 91;
    if (effectType == kFilter) {
        // 90 is refused here but accepted on the way back from the equaliser, so the two range
        // tests are not the same.
        if (subtype >= 0 && subtype < 90) {
            filter.filterType = subtype;
            return true;
        }
        if (subtype == kEqualiser) {
            // The equaliser starts from defaults at each switch, while the filter block keeps its
            // values.
            divova.SetDefaults();
            effectType = kDIVOVA;
            return true;
        }
        return false;
    }
    if (effectType == kDIVOVA) {
        if (subtype >= 0 && subtype <= 90) {
            effectType = kFilter;
            // Only the subtype is set; the filter's other values are those it last held.
            filter.filterType = subtype;
            return true;
        }
        // Refused, and the equaliser starts over; 91 keeps it the equaliser.
        divova.SetDefaults();
        return false;
    }
    return false;
}
