/*
 * Stores note values as three floats and a code byte, and reads them back in that form or in a
 * bare form of one float. The first float carries both mode and length: positive is a synced unit
 * in beats, otherwise the value is free. Stream failures and unusable numbers are thrown as
 * exceptions.
 */
#include "engine/parblocks/BNoteValueStream.h"

#include "engine/parblocks/BNoteValue.h"
#include "formats/serialization/BSerError.h"
#include "gp/Stream.h"

#include <cmath>

namespace SER {

namespace {

constexpr float kSyncedAbove = 1e-9f;
constexpr float kNotSynced = -1.0f;

void checkRead(OV::GP::Stream& stream)
{
    if (!stream.isGood())
        throw BStreamBadRead();
}

} // namespace

void WriteNoteValue(OV::GP::Stream& stream, const BNoteValue& value, PatchStreamContext*)
{
    float minimum = 0.0f;
    float maximum = 1.0f;
    // A note value without a range is written with 0..1.
    if (const auto* ranged = dynamic_cast<const BNoteValueSpecialized*>(&value)) {
        minimum = ranged->minimum;
        maximum = ranged->maximum;
    }
    const int32_t code = value.GetUnitCode();
    stream.writeFloat(value.synced ? value.unit : kNotSynced);
    stream.writeFloat(minimum);
    stream.writeFloat(maximum);
    stream.writeUInt8(static_cast<uint8_t>(code));
    if (!stream.isGood())
        throw BStreamBadWrite();
}

void ReadNoteValue(OV::GP::Stream& stream, BNoteValue& value, PatchStreamContext*)
{
    const float stored = stream.readFloat();
    (void)stream.readFloat();  // minimum
    (void)stream.readFloat();  // maximum
    const uint8_t code = stream.readUInt8();
    // Both checks come before the first assignment, so a throw leaves the value as it was.
    checkRead(stream);
    if (!std::isfinite(stored) || code > BNoteValue::kLastCode)
        throw BWrongValue();

    value.synced = stored > kSyncedAbove;
    if (value.synced) {
        value.unit = stored;
        value.continuous = code == BNoteValue::kContinuousCode;
    }
}

void ReadBareNoteValue(OV::GP::Stream& stream, BNoteValue& value, PatchStreamContext*)
{
    const float stored = stream.readFloat();
    checkRead(stream);
    if (std::isnan(stored))
        throw BWrongValue();
    // The bare float decides the mode only. This sets a unit of 64 beats and turns sync on, so the
    // flag must be assigned afterwards.
    value.SetUnitCode(1);
    value.synced = stored > kSyncedAbove;
}

void ReadNoteValueForm(OV::GP::Stream& stream, BNoteValue& value, bool bare, PatchStreamContext* context)
{
    if (bare)
        ReadBareNoteValue(stream, value, context);
    else
        ReadNoteValue(stream, value, context);
}

} // namespace SER
