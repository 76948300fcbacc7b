#include "engine/processing/ModulationTargetClasses.h"

#include "engine/parameters/EngineQueries.h"
#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/parblocks/BNoteValue.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BModelServices.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"

#include <algorithm>
#include <cmath>
#include <cstring>

bool IsAmpTargetId(int32_t id) { return id == 2 || id == 3; }

bool IsSourceTargetId(int32_t id) { return (id >= 6 && id <= 18) || id == 166 || id == 167; }

bool IsModulatorTargetId(int32_t id)
{
    return (id >= 21 && id <= 23) || (id >= 131 && id <= 162) || id == 170 || (id >= 173 && id <= 204);
}

bool IsEffectTargetId(int32_t id) { return id >= 26 && id <= 128; }

bool IsSendTargetId(int32_t id) { return id >= 103 && id <= 127; }

bool IsExtendedTargetId(int32_t id) { return id > 164; }

bool TestBit(const uint8_t* bytes, int32_t index)
{
    if (bytes == nullptr || index < 0)
        return false;
    return ((bytes[index / 8] >> (index % 8)) & 1) != 0;
}

float BModuleValueRequest::ToValue(float value, const char* text, const BNoteValue* note) const
{
    if (descriptor < 0 || descriptor > 480)
        return 0.0f;
    const BParameterDescriptor& d = ParameterDescriptorTable::Get(descriptor);
    const bool synced = note != nullptr && note->synced;
    float result = 0.0f;
    switch (kind) {
    case kPlain:
        result = value;
        break;
    case kNormalized:
        if (synced)
            result = std::round(note->FromNormalized(value));
        else if (d.HasConversions())
            result = d.FromNormalized(value);
        break;
    case kText: {
        if (text == nullptr || d.FromText == nullptr || !d.FromText(text, result))
            return 0.0f;
        if (synced) {
            if (descriptor == 9)
                result *= 100.0f;
            result = std::clamp(std::round(result), BNoteValue::kMinCount, BNoteValue::kMaxCount);
        } else if (d.HasConversions()) {
            const float top = d.FromNormalized(1.0f);
            const float bottom = d.FromNormalized(d.bipolar ? -1.0f : 0.0f);
            result = std::clamp(result, std::min(top, bottom), std::max(top, bottom));
        }
        break;
    }
    default:
        return 0.0f;
    }
    if (note != nullptr && !synced)
        result = note->FromValue(result, tempo);
    return result;
}

float BModuleValueRequest::ToValueBipolar(float value, const char* text, const BNoteValue* note) const
{
    const bool synced = note != nullptr && note->synced;
    if (bipolar && kind == kNormalized && !synced)
        value = 2.0f * value - 1.0f;
    return ToValue(value, text, note);
}

void WriteMidiVariableLength(uint8_t* buffer, uint32_t value)
{
    std::memset(buffer, 0, 4);
    if (value >= (1u << 28))
        return;
    int32_t count = 1;
    while (count < 4 && value >= (1u << (7 * count)))
        ++count;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t shift = 7 * (count - 1 - i);
        const uint8_t group = static_cast<uint8_t>((value >> shift) & 0x7F);
        buffer[i] = i + 1 < count ? static_cast<uint8_t>(group | 0x80) : group;
    }
}

void AppendHex64(const uint8_t* bytes, std::string& text)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    for (int32_t i = 7; i >= 0; --i) {
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
}

void BGrindleRateCoefficients::SetSampleRate(float rate)
{
    if (!(rate > 0.0f))
        return;
    omega = 6.283f / rate;
    decimation = std::max(1, int32_t(rate * 0.0003125f + 0.5f));
    step = 1.0f / float(32 * decimation);
    smoothing[0] = std::min(4.6f * omega, 1.0f);
    smoothing[1] = std::min(20.6f * omega, 1.0f);
    smoothing[2] = std::min(8.0f * omega, 1.0f);
}

bool BZone::IsSampleResident() const
{
    return sample != nullptr && sample->IsDataResident();
}

void BProgramContainer::ResolveOutputReference(const BBank& rack, uint32_t reference)
{
    outputIndex = FindSlotByIdAndOccurrence(rack, reference);
}

void BProgramContainer::ResolveOutputReference(uint32_t reference)
{
    const BModelServices* services = GetServices();
    const BBank* rack = services != nullptr ? services->GetRack() : nullptr;
    outputIndex = rack != nullptr ? FindSlotByIdAndOccurrence(*rack, reference) : 0;
}
