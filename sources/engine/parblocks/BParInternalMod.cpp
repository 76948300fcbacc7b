#include "engine/parblocks/BParInternalMod.h"

#include "engine/parblocks/BParBlockMemory.h"
#include "memory/BPoolString.h"
#include "formats/serialization/SerializeChunks.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/Stream.h"

#include <algorithm>

void BParInternalMod::SetDefaults()
{
    storedFlagB = 0;
    BParModBase::SetDefaults();
    bypassed = 0;
    storedFlagA = 0;
    sourceIndex = -1;
    lfo.SetDefaults();
    env.SetDefaults();
    arp.SetDefaults();
    envFollower.SetDefaults();
    glide.SetDefaults();
    retrigger = 1;
    trailingFlag = 1;
    revision = kVersion;
}

BParInternalMod* BParInternalMod::ResetSlot(BParInternalMod** slots, int32_t index, BPoolMem* pool)
{
    if (slots == nullptr || index < 0)
        return nullptr;
    BParInternalMod* block = parblocks::EnsureBlock(slots[index], pool);
    if (block != nullptr)
        block->SetDefaults();
    return block;
}

bool BParInternalMod::IsPresentInArray(const BParInternalMod& block)
{
    return block.modulatorKind != kNone && block.HasAssignedTarget();
}

bool BParInternalMod::IsBipolar() const
{
    return modulatorKind == kLFO || modulatorKind == kStepModulator || modulatorKind == kGlide ||
           (modulatorKind == kEnvelope && env.envelopeType == BParEnv::kDBD);
}

void BParInternalMod::ConvertLegacyModulatorPhase(uint16_t version)
{
    if (modulatorKind != kLFO || version >= 0x0070)
        return;
    switch (lfo.waveform) {
    case BParLFO::kSine: lfo.values[BParLFO::Phase] = 0.5f; break;
    case BParLFO::kTriangle: lfo.values[BParLFO::Phase] = 0.75f; break;
    case BParLFO::kRectangle:
        for (int32_t i = 0; i < std::clamp(assignmentCount, 0, kMaxAssignments); ++i)
            assignments[i].flags ^= BModAssignment::kFlagInverted;
        break;
    default: break;
    }
}

SER::BSerializable* BParInternalMod::GetKindBlock(int32_t kind)
{
    switch (kind)
    {
    case kLFO: return &lfo;
    case kEnvelope: return &env;
    case kStepModulator: return &arp;
    case kEnvelopeFollower: return &envFollower;
    case kGlide: return &glide;
    default: return nullptr;
    }
}

void BParInternalMod::ValidateForWrite() const
{
    CheckEnumRange(modulatorKind, kNone, kWithoutBlock);
}

void BParInternalMod::ReadMainSection(OV::GP::Stream& stream, uint16_t storedVersion, PatchStreamContext* context)
{
    if (storedVersion != kVersion && storedVersion != 128)
        throw SER::BUnknownVersion();
    const uint16_t version = EffectiveReadVersion(storedVersion, 128, kVersion, context);
    const bool older = version == 128;
    ReadAssignmentPart(stream, older ? 1 : 2, context);
    bypassed = stream.readUInt8();
    storedFlagA = stream.readUInt8();
    storedFlagB = stream.readUInt8();
    retrigger = stream.readUInt8();
    sourceIndex = static_cast<int32_t>(stream.readUInt32());
    SER::CheckRead(stream);
    if (older) {
        BPoolString pooled;
        SER::ReadPoolString(stream, pooled);
        name = pooled.c_str();
    } else {
        SER::ReadStringInto(stream, name);
    }
    const auto kind = static_cast<int32_t>(stream.readUInt32());
    SER::CheckRead(stream);
    CheckEnumRange(kind, kNone, kWithoutBlock);
    modulatorKind = kind;
    revision = version;
}

void BParInternalMod::WriteMainSection(OV::GP::Stream& stream, PatchStreamContext* context)
{
    ValidateForWrite();
    WriteAssignmentPart(stream, context);
    stream.writeUInt8(bypassed);
    stream.writeUInt8(storedFlagA);
    stream.writeUInt8(storedFlagB);
    stream.writeUInt8(retrigger);
    stream.writeUInt32(static_cast<uint32_t>(sourceIndex));
    stream.writeString(name);
    stream.writeUInt32(static_cast<uint32_t>(modulatorKind));
    SER::CheckWrite(stream);
}

void BParInternalMod::ReadChildSection(OV::GP::Stream& stream, uint16_t, PatchStreamContext* context)
{
    if (SER::BSerializable* block = GetKindBlock(modulatorKind))
        SER::ReadChunk(stream, *block, context);
}

void BParInternalMod::WriteChildSection(OV::GP::Stream& stream, PatchStreamContext* context)
{
    if (SER::BSerializable* block = GetKindBlock(modulatorKind))
        SER::WriteChunk(stream, *block, context);
}

int32_t BParInternalMod::GetTypeCode() const
{
    int32_t subKind = 0;
    switch (modulatorKind) {
    case kLFO: subKind = lfo.waveform; break;
    case kEnvelope: subKind = env.envelopeType; break;
    case kStepModulator: subKind = arp.mode; break;
    case kGlide: subKind = glide.mode; break;
    default: break;
    }
    return ((modulatorKind | 0x100) << 8) | (subKind & 0xFF);
}
