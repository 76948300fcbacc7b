/*
 * Resets, compares, reads and writes one external modulation source together with its assignments.
 * The class decides how much of the rest counts: the kind and its operands are checked and stored
 * only for kSource, while assignments, name and the closing values go with every class. Older
 * stored versions are brought into the same in-memory fields on reading, and writing produces the
 * newest layout alone.
 */
#include "engine/parblocks/BParExternalMod.h"

#include "engine/parblocks/BParBlock.h"
#include "engine/parblocks/BParBlockMemory.h"
#include "memory/BPoolString.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/Stream.h"


void BParExternalMod::ResetSource()
{
    sourceClass = kNoClass;
    revision = kVersion;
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
    // A block already in the slot is kept and reset in place, so pointers to it stay valid.
    BParExternalMod* block = parblocks::EnsureBlock(slots[index], pool);
    if (block == nullptr)
        return nullptr;
    block->storedValue = -1;
    block->SetDefaults();
    block->ResetSource();
    return block;
}

bool BParExternalMod::IsPresentInArray(const BParExternalMod& block)
{
    if (!block.HasAssignedTarget())
        return false;
    return block.sourceClass == kOtherClass || (block.sourceClass == kSource && block.sourceKind != kNoSource);
}

bool BParExternalMod::HasSameSource(const BParExternalMod& other) const
{
    if (sourceClass != other.sourceClass || sourceKind != other.sourceKind)
        return false;
    // Controller sources match only on the same controller, so 1 and 11 differ; kinds such as
    // velocity match on class and kind alone.
    if (sourceKind == kController)
        return controllerNumber == other.controllerNumber;
    if (sourceKind == kScriptValue)
        return scriptValueIndex == other.scriptValueIndex;
    return true;
}

void BParExternalMod::ValidateForWrite() const
{
    CheckEnumRange(sourceClass, kNoClass, kOtherClass);
    if (sourceClass == kSource && !IsValidSourceKind(sourceKind))
        throw SER::BWrongValue();
}

namespace {

// In-memory source kind of each stored code.
constexpr int32_t kKindOfStoredCode[] = {0, 1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 5};

} // namespace

void BParExternalMod::ReadMainSection(OV::GP::Stream& stream, uint16_t storedVersion, PatchStreamContext* context)
{
    if (storedVersion != kVersion && storedVersion != 257 && storedVersion != 256)
        throw SER::BUnknownVersion();
    // The layout choices below go by the returned version, not by the stored number.
    const uint16_t version = EffectiveReadVersion(storedVersion, 256, 257, context);
    ReadAssignmentPart(stream, version == 256 ? 1 : 2, context);
    if (version == 256) {
        BPoolString pooled;
        SER::ReadPoolString(stream, pooled);
        name = pooled.c_str();
    } else {
        SER::ReadStringInto(stream, name);
    }
    const auto storedClass = static_cast<int32_t>(stream.readUInt32());
    SER::CheckRead(stream);
    CheckEnumRange(storedClass, kNoClass, kOtherClass);
    sourceClass = storedClass;
    if (sourceClass == kSource) {
        // The stored code is a position in the table: 5 reads as kind 7 (kKeyPosition) and 12 as
        // kind 5 (kScriptValue). Moving an entry would change the meaning of existing files.
        sourceKind = SER::ReadEnum(stream, kKindOfStoredCode);
        if (sourceKind == kController)
            controllerNumber = static_cast<int8_t>(stream.readUInt8());
        // Only version 258 carries the index; for 256 and 257 the field keeps its value and the
        // operand follows at once.
        if (sourceKind == kScriptValue && version == kVersion)
            scriptValueIndex = static_cast<int32_t>(stream.readUInt32());
        kindOperand = stream.readUInt16();
    }
    storedBytes[0] = stream.readUInt8();
    storedBytes[1] = stream.readUInt8();
    storedValue = static_cast<int32_t>(stream.readUInt32());
    SER::CheckRead(stream);
}

void BParExternalMod::WriteMainSection(OV::GP::Stream& stream, PatchStreamContext* context)
{
    // Runs before the first byte, so a kind without a code, such as 6, throws with nothing
    // written.
    ValidateForWrite();
    WriteAssignmentPart(stream, context);
    stream.writeString(name);
    stream.writeUInt32(static_cast<uint32_t>(sourceClass));
    if (sourceClass == kSource) {
        SER::WriteEnum(stream, sourceKind, kKindOfStoredCode);
        if (sourceKind == kController)
            stream.writeInt8(static_cast<int8_t>(controllerNumber));
        if (sourceKind == kScriptValue)
            stream.writeUInt32(static_cast<uint32_t>(scriptValueIndex));
        stream.writeUInt16(kindOperand);
    }
    stream.writeUInt8(storedBytes[0]);
    stream.writeUInt8(storedBytes[1]);
    stream.writeUInt32(static_cast<uint32_t>(storedValue));
    SER::CheckWrite(stream);
}
