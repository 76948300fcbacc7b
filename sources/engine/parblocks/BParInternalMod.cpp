#include "engine/parblocks/BParInternalMod.h"

#include "engine/parblocks/BParBlockMemory.h"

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
    option670 = 1;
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

void BParInternalMod::ReadMainSection(OV::GP::Stream&, uint16_t version, PatchStreamContext*)
{
    if (version != kVersion && version != 128)
        throw SER::BUnknownVersion();
}

void BParInternalMod::WriteMainSection(OV::GP::Stream&, PatchStreamContext*)
{
    ValidateForWrite();
}
