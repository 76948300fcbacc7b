// Texts come from the same descriptor formatters the parameter access uses,
// into the caller's buffer: host and UI threads ask at once.

#include "engine/core/BHostParameterNumbers.h"
#include "engine/control/BEngineServices.h"
#include "engine/face/BRackOperations.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/parameters/ParameterField.h"
#include "engine/parameters/ValueDisplay.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParFXInsertKinds.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"

#include <algorithm>

#include <cmath>
#include <cstdio>

namespace host_parameter_numbers {

// Ids 477..480 have descriptors that the functions for host numbers read, yet GetParameterName
// answers null for them.
constexpr int32_t kLastNamedId = 476;
constexpr int32_t kLastHostId = 480;
// One number before the first block and one past the end of the last. Neither lies in a block, so
// GetHostParameterName answers "<error>" for both rather than "unknown".
constexpr int32_t kFirstBlockNumber = ParamIdBlockIndexA - 1;
constexpr int32_t kLastBlockNumber = ParamIdBlockIndexD + kParamIdBlockLength;
constexpr int32_t kCutoffId = 25;
constexpr int32_t kSampleRateId = 159;

// Script control properties the host reads.
constexpr int32_t kPropertyMinimum = 21;
constexpr int32_t kPropertyMaximum = 22;
// Knobs and sliders keep their default under different property codes, so GetHostParameterRange
// has to choose by the block's kind.
constexpr int32_t kPropertyKnobDefault = 16;
constexpr int32_t kPropertySliderDefault = 49;

struct Block {
    int32_t start;
    int32_t kind;
};

constexpr Block kBlocks[] = {
    {ParamIdBlockIndexA, kScriptKnob},
    {ParamIdBlockIndexB, kScriptSlider},
    {ParamIdBlockIndexC, kScriptSwitch},
    {ParamIdBlockIndexD, kScriptXYPad},
};

// Each range is half open: start + kParamIdBlockLength is already outside. Null means the number
// belongs to no script control, and callers use that to tell engine ids from control numbers.
const Block* BlockOf(int32_t number)
{
    for (const Block& block : kBlocks)
        if (number >= block.start && number < block.start + kParamIdBlockLength)
            return &block;
    return nullptr;
}

// Cuts a long text to fit and always ends it with a zero; null text becomes an empty one. With
// size 0 the buffer is not touched at all.
void Copy(char* out, size_t size, const char* text)
{
    if (size > 0)
        std::snprintf(out, size, "%s", text != nullptr ? text : "");
}

// The cutoff text of a "Filter" effect's kind where the kind decides it;
// false where the general rule speaks.
bool FilterCutoffText(const BRackOperations& rack, const BParFX* fx, float value, char* text, size_t size)
{
    // Null is accepted here, so the result of ModuleSlot can be passed on unchecked.
    if (fx == nullptr || fx->effectType != BParFX::kFilter)
        return false;
    const int32_t kind = fx->filter.filterType;
    float hz = 0.0f;
    // The order of these tests matters: 66 and 67 also lie within 22..78 and must be caught before
    // that range. Kinds 13..15 show the effect's own stored cutoff times 100 and ignore `value`; a
    // stored 5 gives 500. Kinds outside all the tests, such as 80, fall through to the general
    // text.
    if (kind >= 13 && kind <= 15)
        hz = fx->filter.values[BParFXFilter::Cutoff] * 100.0f;
    else if (kind == 66 || kind == 67 || kind == 82)
        hz = 0.0f;
    else if (kind >= 22 && kind <= 78)
        hz = rack.GetServices().GetFilterCutoffDisplay(kind, value);
    else
        return false;
    ValueDisplay::FormatParameterValue(text, size, hz);
    return true;
}

// A negative groupIndex selects the program's main bus, otherwise the group's insert effects are
// searched. A program or group that is not found gives null. The pointer refers to the live patch
// and is not owned by the caller.
const BParFX* ModuleSlot(const BRackOperations& rack, int32_t programIndex, int32_t groupIndex, int32_t slot)
{
    BProgram* program = rack.GetProgram(programIndex);
    if (program == nullptr)
        return nullptr;
    if (groupIndex >= 0) {
        const BGroup* group = program->GetGroup(groupIndex);
        return group != nullptr ? group->insertEffects.Get(slot) : nullptr;
    }
    return program->GetMainBus().effects.Get(slot);
}

} // namespace host_parameter_numbers

using namespace host_parameter_numbers;

const char* BHostParameterNumbers::GetParameterName(int32_t id)
{
    return id >= 0 && id <= kLastNamedId ? ParameterDescriptorTable::Get(id).label : nullptr;
}

void BHostParameterNumbers::GetHostParameterName(char* out, size_t size, int32_t number, int32_t programIndex,
                                                 int32_t scriptSlot, int32_t arrayIndex) const
{
    // Number 0 gets "unknown" here, although GetHostParameterRange does read a descriptor for it.
    if (number < kFirstBlockNumber || number > kLastBlockNumber) {
        const char* label = number >= 1 && number <= kLastHostId ? ParameterDescriptorTable::Get(number).label : nullptr;
        Copy(out, size, label != nullptr ? label : "unknown");
        return;
    }
    const Block* block = BlockOf(number);
    // The caller's slot has to match the number. With a block starting at 712 and 512 controls per
    // script, number 1300 is control 76 for slot 1, but for slot 0 it comes to 588 and is refused.
    const int32_t control = block != nullptr ? number - block->start - kScriptControlsPerScript * scriptSlot : -1;
    if (block == nullptr || control < 0 || control >= kScriptControlsPerScript) {
        Copy(out, size, "<error>");
        return;
    }
    Copy(out, size, rack_.GetServices().GetScriptControlAutomationName(programIndex, scriptSlot, block->kind, control,
                                                                       arrayIndex).c_str());
}

void BHostParameterNumbers::GetHostParameterRange(int32_t number, int32_t programIndex, int32_t& minimum,
                                                  int32_t& maximum, int32_t& third, char* unit, size_t unitSize) const
{
    // Cleared first, so that each early return below leaves defined results.
    minimum = maximum = third = 0;
    Copy(unit, unitSize, "");
    if (const Block* block = BlockOf(number)) {
        // Here the slot comes from the number itself: an offset of 588 gives slot 1 and control
        // 76.
        const int32_t scriptSlot = (number - block->start) / kScriptControlsPerScript;
        const int32_t control = (number - block->start) % kScriptControlsPerScript;
        const auto property = [&](int32_t code) {
            return rack_.GetServices().GetScriptControlValue(programIndex, scriptSlot, block->kind, control, code, 0);
        };
        // A pad's range is fixed at 0..1 with third value 0, so the script is not asked.
        if (block->kind == kScriptXYPad) {
            maximum = 1;
            return;
        }
        minimum = property(kPropertyMinimum);
        maximum = property(kPropertyMaximum);
        third = block->kind == kScriptKnob     ? property(kPropertyKnobDefault)
                : block->kind == kScriptSlider ? property(kPropertySliderDefault)
                                               : minimum;
        return;
    }
    // The descriptor table ends at 480: nothing beyond it is read.
    if (number < 0 || number > kLastHostId)
        return;
    const BParameterDescriptor& d = ParameterDescriptorTable::Get(number);
    Copy(unit, unitSize, d.label != nullptr ? d.unit : "");
    // The casts drop the fraction toward zero, so a default of 0.7 is reported as 0. Without
    // FromNormalized the unit and this default still stand, while the range stays 0..0.
    third = static_cast<int32_t>(d.defaultValue);
    if (d.FromNormalized == nullptr)
        return;
    maximum = static_cast<int32_t>(d.FromNormalized(1.0f));
    minimum = static_cast<int32_t>(d.FromNormalized(d.bipolar ? -1.0f : 0.0f));
}

float BHostParameterNumbers::ConvertParameterValue(char* text, size_t size, int32_t id, int32_t form, float position,
                                                   int32_t programIndex, int32_t groupIndex, int32_t slot,
                                                   int32_t /*target*/) const
{
    Copy(text, size, "");
    if (id < 0 || id > kLastHostId)
        return 0.0f;
    const BParameterDescriptor& d = ParameterDescriptorTable::Get(id);
    // Both converters are required whatever the form, so form 4 answers 1 only for a parameter
    // that has them.
    if (d.ToNormalized == nullptr || d.FromNormalized == nullptr)
        return 0.0f;
    // Only the text form of the cutoff depends on the effect in the slot; when FilterCutoffText
    // declines, the general path below writes the text.
    if (id == kCutoffId && form == kValueText &&
        FilterCutoffText(rack_, ModuleSlot(rack_, programIndex, groupIndex, slot), d.FromNormalized(position), text,
                         size))
        return 0.0f;
    // Set before the conversion and formatting below, so that the display works from the rack's
    // present rate.
    if (id == kSampleRateId)
        ValueDisplay::SetDisplaySampleRate(rack_.GetSampleRate());
    // Bipolar descriptors work on -1..1: position 0.25 becomes -0.5, and the normalized form maps
    // it back as (-0.5 + 1) * 0.5 = 0.25.
    const float x = d.bipolar ? 2.0f * position - 1.0f : position;
    const float value = d.FromNormalized(x);
    switch (form) {
    case kValuePlain:
        return value;
    case kValueNormalized:
        // Goes through the value and back, so any stepping in the converters shows in the returned
        // position.
        return d.bipolar ? (d.ToNormalized(value) + 1.0f) * 0.5f : d.ToNormalized(value);
    case kValueText:
        FormatParameterText(id, value, text, size);
        return 0.0f;
    case kValueApplies:
        return 1.0f;
    default:
        return 0.0f;
    }
}
