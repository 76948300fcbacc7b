/*
 * Translates between a control's 0..1 position and the value of the parameter it drives, and moves
 * an assignment to and from its stored form. ApplyIncomingValue maps a position onto the range and
 * passes it to the engine, while SourcePositionOf goes the other way. Both directions of traffic
 * meet in currentValue and takeoverSide: SetCurrentValue resets the takeover, and incoming values
 * are then held back until they meet the current value again. On loading, OnAfterRead has to
 * follow Read, because it derives the toggle mode from the parameter just read.
 */
#include "engine/patch/BAutomationObject.h"

#include "engine/parameters/ParameterAddress.h"
#include "engine/patch/BModelServices.h"
#include "engine/patch/StoredNames.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/Stream.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <utility>

int64_t BAutomationObject::NowTicks()
{
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, kTicksPerSecond>>;
    return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
}

BAutomationObject::BAutomationObject() : timeStamp(NowTicks() - kTicksPerSecond) {}

int32_t BAutomationObject::ToggleModeFor(int32_t parameterId)
{
    return parameterId == 20 || parameterId == 326 || parameterId == 431 ? 2 : 0;
}

float BAutomationObject::SourcePositionOf(float x) const
{
    if (!std::isfinite(x))
        return 0.0f;
    if (toggleMode > 0)
        return std::clamp(x, 0.0f, 1.0f);
    const float span = rangeMax - rangeMin;
    // An empty range would divide by zero.
    if (span == 0.0f || !std::isfinite(span))
        return 0.0f;
    // With a range of 0.2 to 0.6, the value 0.5 gives 0.3 / 0.4 = 0.75. An inverted range works
    // too, as both differences change sign: on 1 to 0, the value 0.25 gives 0.75.
    const float position = (x - rangeMin) / span;
    return std::isfinite(position) ? std::clamp(position, 0.0f, 1.0f) : 0.0f;
}

void BAutomationObject::SetCurrentValue(float value)
{
    valuePending = 0;
    // A value set from elsewhere has to be met again.
    takeoverSide = 0;
    // NaN fails this test as well and so takes the engine's value, like a negative number.
    if (value >= 0.0f) {
        currentValue = value;
        return;
    }
    if (engine == nullptr)
        return;
    BParameterCell cell;
    engine->GetEngineParameter(&cell, programIndex, parameterId, kValueNormalized, slot, groupIndex, genericIndex);
    const float read = cell.GetFloat();
    if (toggleMode > 0)
        currentValue = read != 0.0f ? 1.0f : 0.0f;
    else if (std::isfinite(read))
        currentValue = read;
}

void BAutomationObject::ApplyIncomingValue(float value)
{
    if (!std::isfinite(value))
        return;
    value = std::clamp(value, 0.0f, 1.0f);
    float written = 0.0f;
    if (toggleMode > 0) {
        currentValue = value;
        // A toggle switches at the middle, yet currentValue keeps the unrounded position: 0.4
        // writes 0 and leaves 0.4 behind.
        written = value >= 0.5f ? 1.0f : 0.0f;
    } else {
        const float mapped = rangeMin + (rangeMax - rangeMin) * value;
        if (!std::isfinite(mapped))
            return;
        // Example with a current value of 0.5: a mapped 0.2 records side -1 and is held, 0.4 is
        // still below and held, and 0.7 lies on the other side, so it counts as caught and is
        // written. A gap of at most 0.001 catches at once. Held values leave currentValue and the
        // pending flag alone. Once caught, values pass freely until SetCurrentValue clears the
        // side.
        if (softTakeOver != 0 && takeoverSide != kTakeoverCaught) {
            // Passed on once it reaches the parameter's value, so that the
            // parameter never jumps to where the control happens to stand.
            const float gap = mapped - currentValue;
            const int8_t side = gap > 0.0f ? 1 : -1;
            if (std::fabs(gap) > 0.001f && (takeoverSide == 0 || takeoverSide == side)) {
                takeoverSide = side;
                return;
            }
            takeoverSide = kTakeoverCaught;
        }
        currentValue = mapped;
        written = mapped;
    }
    // The automation view and the panels catch up with the value on their next
    // refresh; the interface thread takes the flag atomically.
    std::atomic_ref<uint8_t>(valuePending).store(1, std::memory_order_relaxed);
    // Without an engine the new currentValue and the pending flag still stand; just the parameter
    // write is left out.
    if (engine == nullptr)
        return;
    const BParameterCell cell = BParameterCell::Float(written);
    engine->SetEngineParameter(programIndex, parameterId, kValueNormalized, &cell, slot, groupIndex, genericIndex,
                               false, false, true, false);
}

void BAutomationObject::OnAfterRead(uint16_t version, PatchStreamContext* context)
{
    // The record belongs to whatever the load is filling now; a bare chunk
    // reader has no context and leaves the owner fields alone.
    if (context != nullptr)
    {
        programIndex = context->programIndex;
        groupIndex = context->groupIndex;
        engine = context->GetServices();
    }
    toggleMode = ToggleModeFor(parameterId);
}

// Everything goes into locals first and reaches the fields after the last check, so a refused
// record keeps its former values. The order of the reads is the stored layout: version 112 has an
// extra byte after the soft takeover flag and no generic index.
void BAutomationObject::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    if (version != kOldestVersion && version != kVersion) throw SER::BUnknownVersion();
    const int32_t readKind = stream.readInt32();
    const uint8_t readSoftTakeOver = stream.readUInt8();
    const uint8_t extra = version == kOldestVersion ? stream.readUInt8() : 0;
    const uint16_t readNumber = stream.readUInt16();
    const int32_t readSlot = stream.readInt32();
    int32_t readGeneric = version == kVersion ? stream.readInt32() : -1;
    const float readMin = stream.readFloat();
    const float readMax = stream.readFloat();
    std::string tag;
    SER::ReadStringInto(stream, tag);
    SER::CheckRead(stream);
    if (!IsStorableKind(readKind)) throw SER::BWrongValue();
    KeptName readName;
    const int32_t readParameter = ReadParameterName(tag, readName, context);
    // Version 112 stored no generic index, so it is derived from the parameter: 20 gives 1, 326
    // gives 1 or 0 depending on the extra byte, and 323, outside both ranges, keeps -1.
    if (version == kOldestVersion)
    {
        if (readParameter >= 19 && readParameter <= 322)
            readGeneric = 1;
        else if (readParameter >= 325 && readParameter <= 409)
            readGeneric = extra != 0 ? 1 : 0;
    }
    kind = readKind;
    softTakeOver = readSoftTakeOver;
    number = readNumber;
    slot = readSlot;
    genericIndex = readGeneric;
    rangeMin = readMin;
    rangeMax = readMax;
    parameterId = readParameter;
    unknownParameterName = std::move(readName);
    storedVersion = version;
}

// Writes the version 113 layout even for a record read as 112, in line with GetVersion; the field
// order must match Read.
void BAutomationObject::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    if (!IsStorableKind(kind)) throw SER::BWrongValue();
    stream.writeInt32(kind);
    stream.writeUInt8(softTakeOver);
    stream.writeUInt16(number);
    stream.writeInt32(slot);
    stream.writeInt32(genericIndex);
    stream.writeFloat(rangeMin);
    stream.writeFloat(rangeMax);
    stream.writeString(ParameterNameToWrite(parameterId, unknownParameterName, context));
    SER::CheckWrite(stream);
}
