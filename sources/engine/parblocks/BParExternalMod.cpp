#include "engine/parblocks/BParExternalMod.h"

#include "engine/parblocks/BParBlock.h"
#include "engine/parblocks/BParBlockMemory.h"

void BParExternalMod::ResetSource()
{
    sourceClass = kNoClass;
    storedBytes[0] = 0;
    storedBytes[1] = 0;
    unstoredByte = 1;
    storedValue = -1;
    sourceKind = kNoSource;
    controllerNumber = 0;
    scriptValueIndex = 0;
    kindOperand = 0;
    unstoredValues[0] = 0xFFFF;
    unstoredValues[1] = 0xFFFF;
    unstoredBytes[0] = 2;
    unstoredBytes[1] = 1;
}

BParExternalMod* BParExternalMod::ResetSlot(BParExternalMod** slots, int32_t index, BPoolMem* pool)
{
    if (slots == nullptr || index < 0)
        return nullptr;
    BParExternalMod* block = parblocks::EnsureBlock(slots[index], pool);
    if (block == nullptr)
        return nullptr;
    block->storedValue = -1;
    block->SetDefaults();
    block->ResetSource();
    return block;
}

void BParExternalMod::ValidateForWrite() const
{
    CheckEnumRange(sourceClass, kNoClass, kOtherClass);
    if (sourceClass == kSource && !IsValidSourceKind(sourceKind))
        throw SER::BWrongValue();
}

void BParExternalMod::ReadMainSection(OV::GP::Stream&, uint16_t version, PatchStreamContext*)
{
    if (version != kVersion && version != 257 && version != 256)
        throw SER::BUnknownVersion();
}

void BParExternalMod::WriteMainSection(OV::GP::Stream&, PatchStreamContext*)
{
    ValidateForWrite();
}
