/*
 * Answers small, independent questions about engine data: output buffers, collected file paths,
 * sample sizes, matching modulators, identity codes and module slots. Apart from the filter type
 * setter, the functions compute from what they are given and keep no state between calls. Failure
 * is reported in the return value, as 0, -1, null, false or a value the caller supplies, so
 * callers need to know which one applies.
 */
#include "engine/parameters/EngineQueries.h"

#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BModuleSlot.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Returns the output's full channel count even when capacity is smaller or buffers is null, so a
// caller can ask for the count first. With channel counts 2, 2 and 6, output 2 starts at record 4
// and the result is 6; a capacity of 2 fills two pointers. When the result is 0, buffers is left
// untouched.
int32_t GetOutputChannelBuffers(const BOutputChannelTable& table, int32_t bufferSet, int32_t output,
                                float** buffers, int32_t capacity)
{
    constexpr int32_t kOutputs = BOutputConfiguration::kOutputCount;
    if (table.channelCounts == nullptr || output < 0 || output >= kOutputs || bufferSet < 0 ||
        bufferSet >= table.bufferSetCount || table.bufferSets == nullptr)
        return 0;
    // The first record of the output follows the records of every entry before it.
    int32_t first = 0;
    for (int32_t entry = 0; entry < output; ++entry) {
        if (table.channelCounts[entry] <= 0)
            return 0;  // the used entries end before the output
        first += table.channelCounts[entry];
    }
    const int32_t count = table.channelCounts[output];
    if (count <= 0)
        return 0;
    const BOutputChannelRecord* records = table.bufferSets[bufferSet];
    for (int32_t channel = 0; channel < count && channel < capacity && buffers != nullptr; ++channel) {
        const int32_t index = first + channel;
        const BOutputChannelRecord* record =
            records != nullptr && index < table.recordsPerSet ? &records[index] : nullptr;
        // A channel without a usable record still counts, but its pointer is null, so callers must
        // test each pointer.
        const bool usable = record != nullptr && record->frames > 0 && record->capacity > 0;
        buffers[channel] = usable ? record->buffer : nullptr;
    }
    return count;
}

// The upper 16 bits of the key are a channel count, the lower 16 a zero-based occurrence among
// entries with that count. Key 0x00020001 on counts 2, 6, 2 skips entry 0 and returns 2.
int32_t FindSlotByIdAndOccurrence(const int16_t* channelCounts, int32_t count, uint32_t key, int32_t none)
{
    const int32_t channels = static_cast<int32_t>(key >> 16);
    int32_t occurrence = static_cast<int32_t>(key & 0xFFFF);
    for (int32_t entry = 0; entry < count && channelCounts != nullptr; ++entry) {
        if (channelCounts[entry] <= 0)
            break;
        // The short circuit matters: the occurrence counts down only on entries whose channel
        // count matches.
        if (channelCounts[entry] == channels && occurrence-- == 0)
            return entry;
    }
    return none;
}

int32_t FindSlotByIdAndOccurrence(const BBank& rack, uint32_t key, int32_t none)
{
    int16_t counts[BOutputConfiguration::kOutputCount];
    // The accessor is called on a non-const bank, hence the cast; the configuration is only read
    // here.
    auto& outputs = const_cast<BBank&>(rack).GetOutputConfiguration();
    for (int32_t i = 0; i < BOutputConfiguration::kOutputCount; ++i)
        counts[i] = outputs.partitions[i].numChannels;
    return FindSlotByIdAndOccurrence(counts, BOutputConfiguration::kOutputCount, key, none);
}

BPath MakeCollectedInstrumentPath(const BPath& sourceRoot, const BPath& destinationRoot, const BPath& file)
{
    BPath result(destinationRoot);
    result.AddElement("Instruments", kPathFolder);
    // The file's folders below the source root, then its name.
    const int32_t last = file.GetElementCount() - 1;
    // Only the number of elements is compared, not their names, so the file has to lie below the
    // source root. With a root of 2 elements and a file of 4, element 2 is copied as a folder and
    // element 3 as the name.
    for (int32_t i = sourceRoot.GetElementCount(); i < last; ++i)
        result.AddElement(*file.GetElement(i));
    if (last >= 0)
        result.AddElement(*file.GetElement(last));
    return result;
}

int32_t GetSampleFormatCode(int32_t bitsPerSample, bool isFloat, bool eightBitFlag)
{
    if (isFloat)
        return bitsPerSample == 32 ? 0 : -1;
    switch (bitsPerSample) {
    // Codes 1 and 21 both mean 8 bits to the depth lookup below; the flag alone separates them.
    case 8: return eightBitFlag ? 1 : 21;
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return -1;
    }
}

int32_t GetSampleFormatBitDepth(int32_t formatCode)
{
    switch (formatCode) {
    case 0: case 4: case 7: case 8: return 32;
    case 1: case 21: return 8;
    case 2: case 5: return 16;
    case 3: case 6: return 24;
    // Depth 0 makes the size of an uncompressed sample with an unknown code come out as 0 bytes.
    default: return 0;
    }
}

int64_t GetSampleBlockBytes(const BSample& sample, int64_t first, int64_t count)
{
    constexpr int64_t kBlockFrames = 512;
    const BSampleInfo& info = sample.info;
    // Rounds up, so a partly filled last block counts as a whole one: 1000 frames make 2 blocks,
    // and as 16-bit stereo they take 2 * 2 * 2 * 512 = 4096 bytes.
    const int64_t blocks = (std::max<int64_t>(info.frameCount, 0) + kBlockFrames - 1) / kBlockFrames;
    if (first < 0 || count <= 0 || first >= blocks)
        return 0;
    // Subtracting instead of adding avoids overflow for a huge count, and it keeps first + count
    // at or below the number of blocks, the last index used in the offset table.
    count = std::min(count, blocks - first);
    const int32_t format = info.formatCode;
    if (format < 5 || format > 19) {
        const int64_t bytes = GetSampleFormatBitDepth(format) / 8;
        return bytes * std::max(info.channelCount, 0) * count * kBlockFrames;
    }
    // A compressed sample keeps the offset of every block and of its end.
    const int32_t* offsets = info.GetBlockOffsets();
    if (offsets == nullptr)
        return 0;
    return static_cast<int64_t>(offsets[first + count]) - offsets[first];
}

namespace {

bool IsUsableInternal(const BParInternalMod* mod)
{
    return mod != nullptr && mod->modulatorKind != BParInternalMod::kNone && mod->bypassed == 0 &&
           mod->HasAssignedTarget();
}

} // namespace

// Matches by modulator kind alone and takes the first usable one in b, so two modulators of the
// same kind in a lead to the same slot. Within one group the slot is returned unchecked.
int32_t FindMatchingInternalModulator(BGroup& a, BGroup& b, int32_t slot)
{
    if (&a == &b)
        return slot;
    const BParInternalMod* source = a.internalModulators.Get(slot);
    if (!IsUsableInternal(source))
        return -1;
    for (int32_t i = 0; i < BGroup::kInternalModulators; ++i) {
        const BParInternalMod* candidate = b.internalModulators.Get(i);
        if (IsUsableInternal(candidate) && candidate->modulatorKind == source->modulatorKind)
            return i;
    }
    return -1;
}

int32_t FindMatchingExternalModulator(BGroup& a, BGroup& b, int32_t slot)
{
    if (&a == &b)
        return slot;
    const BParExternalMod* source = a.externalModulators.Get(slot);
    // Unlike the internal search, this one does not look at a bypass state.
    if (source == nullptr || !source->HasAssignedTarget())
        return -1;
    for (int32_t i = 0; i < BGroup::kExternalModulators; ++i) {
        const BParExternalMod* candidate = b.externalModulators.Get(i);
        if (candidate != nullptr && candidate->HasAssignedTarget() && source->HasSameSource(*candidate))
            return i;
    }
    return -1;
}

// Internal and external modulators share one number range, so both are scanned in every group.
// Gaps are not reused: 1 and 5 give 6, and a program without modulators gives 1. Nothing is
// reserved, so the number must be stored before the next call.
int32_t NextModulatorIdentifier(BProgram& program)
{
    int32_t largest = 0;
    for (int32_t index = 0; index < program.GetGroupCount(); ++index) {
        const BGroup* group = program.GetGroup(index);
        if (group == nullptr)
            continue;
        for (int32_t i = 0; i < BGroup::kInternalModulators; ++i) {
            if (const BParInternalMod* mod = group->internalModulators.Get(i))
                largest = std::max(largest, mod->sourceIndex);
        }
        for (int32_t i = 0; i < BGroup::kExternalModulators; ++i) {
            if (const BParExternalMod* mod = group->externalModulators.Get(i))
                largest = std::max(largest, mod->storedValue);
        }
    }
    return largest + 1;
}

// Bits 16 and up hold a tag, 1 to 4 for the codes A to D, which keeps the families apart while
// kinds and types stay within 0..255. Kind 2 with subIndex 3 gives 0x10203; kinds outside the
// tested set ignore subIndex.
uint32_t GetModuleIdentityCodeA(int32_t kind, int32_t subIndex)
{
    uint32_t code = (0x100u | static_cast<uint32_t>(kind)) << 8;
    if (kind == 1 || kind == 2 || kind == 3 || kind == 5)
        code |= static_cast<uint32_t>(subIndex) & 0xFFu;
    return code;
}

uint32_t GetModuleIdentityCodeB(int32_t kind, int32_t subIndex, int32_t extraIndex)
{
    uint32_t code = static_cast<uint32_t>(kind) | ((0x200u | static_cast<uint32_t>(subIndex)) << 8);
    // The extra index sits above the tag: kind 4, subIndex 1 and extraIndex 2 give 0x02020104.
    if (kind == 4 || kind == 5)
        code |= (static_cast<uint32_t>(extraIndex) & 0xFFu) << 24;
    return code;
}

uint32_t GetModuleIdentityCodeC(int32_t type, bool flag)
{
    return ((0x300u | static_cast<uint32_t>(type)) << 8) | (flag ? 1u : 0u);
}

uint32_t GetModuleIdentityCodeD(const BParFX& block)
{
    uint32_t code = (0x400u | static_cast<uint32_t>(block.effectType)) << 8;
    // Only filters are told apart by subtype; any other effect leaves the low byte 0, as in
    // 0x41B00 for type 27.
    if (block.effectType == BParFX::kFilter)
        code |= static_cast<uint32_t>(block.filter.filterType);
    return code;
}

float GetQuadratureOscillatorPhase(float a, float c, float b)
{
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    // Rounding can push a cosine slightly past 1 or -1, where acos returns NaN, so the ends are
    // handled separately.
    double theta = c >= 1.0f ? 0.0 : c <= -1.0f ? std::numbers::pi : std::acos(static_cast<double>(c));
    // The cosine fixes the angle only within half a turn; the sign of a * b picks the half. With c
    // = 0 the result is 0.75 for a positive product and 0.25 for a negative one.
    if (a * b < 0.0f)
        theta = kTwoPi - theta;
    return static_cast<float>(1.0 - std::clamp(theta / kTwoPi, 0.0, 1.0));
}

bool SetEffectFilterType(BParFX& block, int32_t subType)
{
    return block.SetFilterType(subType);
}

bool ReadRexLoopInfo(const BPath&, BRexLoopInfo& info)
{
    // Reset first, so the caller sees no leftovers from an earlier loop.
    info = BRexLoopInfo{};
    // No REX library is linked: every loop reads as unknown.
    return false;
}

// The array holds two banks of eight. With alternate set, index 3 tries slot 11 first and falls
// back to slot 3 when that one is not kept or has no object.
BSoundObj* GetSlotObject(BModuleSlot (&slots)[16], int32_t index, bool alternate)
{
    if (index < 0 || index >= 8)
        return nullptr;
    if (alternate && slots[index + 8].keep != 0 && slots[index + 8].object != nullptr)
        return slots[index + 8].object;
    if (slots[index].keep != 0 && slots[index].object != nullptr)
        return slots[index].object;
    return nullptr;
}
