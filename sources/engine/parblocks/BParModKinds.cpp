/*
 * Converts four modulator blocks to their stored bodies and back, field by field in an order that
 * each Write shares with its reader. The LFO, step modulator and glide blocks read into a copy
 * through ReadBody and assign it back at the end, so an exception midway leaves the live values
 * alone; the envelope follower does the same with a local array. The version passed in selects the
 * older layouts and is kept in revision, while Write knows one layout only. Each Write calls
 * ValidateForWrite before the first byte goes out.
 */
#include "engine/parblocks/BParModKinds.h"

#include "engine/parblocks/BNoteValueStream.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/Stream.h"

#include <algorithm>

void BParLFO::SetDefaults()
{
    waveform = kSine;
    ResetParameterValues(values, kParameterIds);
    option673 = true;
    freqSync.Reset();
    fadeInSync.Reset();
    revision = kVersion;
}

// Uses the same bounds as ReadBody, so a waveform that passes here is accepted again when the
// block is loaded.
void BParLFO::ValidateForWrite() const
{
    CheckEnumRange(waveform, kSine, kMultiDigital);
}

void BParArp::SetDefaults()
{
    // The eight values repeat over all 32 steps, so step 8 is 0.25 again and step 9 is -0.5. The
    // steps beyond the initial count of 16 are filled too, and raising the count continues the
    // pattern.
    static constexpr float kPattern[8] = {0.25f, -0.5f, 0.5f, 0.0f, 0.8f, -0.8f, -0.25f, 0.5f};
    mode = 0;
    stepCount = 16;
    for (int32_t i = 0; i < kMaxSteps; ++i)
        steps[i] = kPattern[i % 8];
    rate = 1.0f;
    rateSync.Reset();
    option684 = false;
    flag = false;
    revision = kVersion;
}

void BParArp::ValidateForWrite() const
{
    CheckEnumRange(mode, 0, 0);
}

void BParEnvF::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    revision = kVersion;
}

void BParGlide::SetDefaults()
{
    mode = kSpeed;
    ResetParameterValues(values, kParameterIds);
    speedSync.Reset();
    revision = kVersion;
}

void BParGlide::ValidateForWrite() const
{
    CheckEnumRange(mode, kSpeed, kTime);
}

void BParLFO::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    // The copy starts from the current values, so mix levels that the body does not hold stay as
    // they were.
    BParLFO staged(*this);
    staged.ReadBody(stream, version, context);
    *this = staged;
}

void BParLFO::ReadBody(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    BParBlock::Read(stream, version, context);
    const auto stored = static_cast<int32_t>(stream.readUInt32());
    SER::CheckRead(stream);
    // The waveform decides below whether mix levels follow, so it is checked before anything
    // depends on it.
    CheckEnumRange(stored, kSine, kMultiDigital);
    waveform = stored;
    values[FadeIn] = stream.readFloat();
    values[Freq] = stream.readFloat();
    values[PW] = stream.readFloat();
    values[Phase] = stream.readFloat();
    option673 = stream.readUInt8() != 0;
    SER::CheckRead(stream);
    // Version 112 holds both note values in the bare form; the wrong form here would misplace
    // every field after it.
    const bool bare = version == 112;
    SER::ReadNoteValueForm(stream, freqSync, bare, context);
    SER::ReadNoteValueForm(stream, fadeInSync, bare, context);
    // Version 112 has no mix levels for kMultiDigital. Waveform 6 is followed by five floats in
    // version 113 but by none in 112, where reading them would run into whatever comes next.
    const bool hasMix = waveform == kMulti || (waveform == kMultiDigital && version != 112);
    if (hasMix) {
        for (int32_t i = Sine; i <= Rand; ++i)
            values[i] = stream.readFloat();
    }
    SER::CheckRead(stream);
    revision = version;
}

void BParLFO::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    ValidateForWrite();
    stream.writeUInt32(static_cast<uint32_t>(waveform));
    stream.writeFloat(values[FadeIn]);
    stream.writeFloat(values[Freq]);
    stream.writeFloat(values[PW]);
    stream.writeFloat(values[Phase]);
    stream.writeUInt8(option673 ? 1 : 0);
    SER::WriteNoteValue(stream, freqSync, context);
    SER::WriteNoteValue(stream, fadeInSync, context);
    // Both multi waveforms get their five levels here, which matches what ReadBody expects of any
    // version but 112.
    if (waveform == kMulti || waveform == kMultiDigital) {
        for (int32_t i = Sine; i <= Rand; ++i)
            stream.writeFloat(values[i]);
    }
    SER::CheckWrite(stream);
}

void BParArp::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    BParArp staged(*this);
    staged.ReadBody(stream, version, context);
    *this = staged;
}

void BParArp::ReadBody(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    BParBlock::Read(stream, version, context);
    const auto storedMode = static_cast<int32_t>(stream.readUInt32());
    SER::CheckRead(stream);
    CheckEnumRange(storedMode, 0, 0);
    mode = storedMode;
    flag = stream.readUInt8() != 0;
    // The modulator steps through its table by this count: a damaged file
    // must not take it to zero steps or past the 32 it holds.
    stepCount = static_cast<int32_t>(std::clamp<uint32_t>(stream.readUInt32(), 1, kMaxSteps));
    option684 = stream.readUInt8() != 0;
    SER::CheckRead(stream);
    // All 32 steps are in the body whatever the count says: with a stepCount of 8, 32 values are
    // still read.
    SER::ReadFloatArray(stream, steps, kMaxSteps, context);
    rate = stream.readFloat();
    SER::CheckRead(stream);
    SER::ReadNoteValueForm(stream, rateSync, version == 128, context);
    revision = version;
}

void BParArp::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    ValidateForWrite();
    stream.writeUInt32(static_cast<uint32_t>(mode));
    stream.writeUInt8(flag ? 1 : 0);
    stream.writeUInt32(static_cast<uint32_t>(stepCount));
    stream.writeUInt8(option684 ? 1 : 0);
    SER::WriteFloatArray(stream, steps, kMaxSteps, context);
    stream.writeFloat(rate);
    SER::WriteNoteValue(stream, rateSync, context);
    SER::CheckWrite(stream);
}

void BParEnvF::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    BParBlock::Read(stream, version, context);
    // The four values wait here until CheckRead has passed, so a short stream cannot leave a mix
    // of old and new ones.
    float read[kValueCount];
    for (float& value : read)
        value = stream.readFloat();
    SER::CheckRead(stream);
    for (int32_t i = 0; i < kValueCount; ++i)
        values[i] = read[i];
    revision = version;
}

void BParEnvF::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    ValidateForWrite();
    for (float value : values)
        stream.writeFloat(value);
    SER::CheckWrite(stream);
}

void BParGlide::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    BParGlide staged(*this);
    staged.ReadBody(stream, version, context);
    *this = staged;
}

void BParGlide::ReadBody(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    BParBlock::Read(stream, version, context);
    // Stored as mode + 1.
    const auto stored = static_cast<int32_t>(stream.readUInt32());
    SER::CheckRead(stream);
    // Only 1 and 2 are valid: 1 becomes kSpeed and 2 becomes kTime. A stored 0 fails here instead
    // of becoming mode -1.
    CheckEnumRange(stored, kSpeed + 1, kTime + 1);
    mode = stored - 1;
    values[Speed] = stream.readFloat();
    SER::CheckRead(stream);
    SER::ReadNoteValueForm(stream, speedSync, version == 80, context);
    revision = version;
}

void BParGlide::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    ValidateForWrite();
    // The reverse of the shift in ReadBody, so kTime goes out as 2.
    stream.writeUInt32(static_cast<uint32_t>(mode + 1));
    stream.writeFloat(values[Speed]);
    SER::WriteNoteValue(stream, speedSync, context);
    SER::CheckWrite(stream);
}
