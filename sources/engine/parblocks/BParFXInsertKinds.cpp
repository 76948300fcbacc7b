/*
 * Defines the defaults, write checks, stream bodies and derived values of the insert effect
 * blocks. Loading runs in two stages: Read takes the fields in stored order, then OnAfterRead, in
 * the blocks that have one, recomputes derived values, reloads a speaker list or clears the
 * program's effect marker. The ranges in ValidateForWrite are repeated in the ReadMode and
 * WriteMode calls, so they have to change together. Some fields depend on the stream version,
 * while each Write produces a single layout. The filter block also translates its type numbers and
 * stores only the values its type uses.
 */
#include "engine/parblocks/BParFXInsertKinds.h"

#include "engine/parblocks/BNoteValueStream.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParFXStream.h"
#include "engine/parblocks/SurroundLayouts.h"

#include "dsp/Spirale.h"

#include <algorithm>
#include <cmath>

namespace {

// Clamps a stored position to 0..1; a value that is not a number becomes 0.
float ClampUnit(float value)
{
    // Written as a negated test so that NaN, which fails the comparison, lands here together with
    // negative values; `value < 0.0f` would let it through to the integer casts below.
    if (!(value >= 0.0f))
        return 0.0f;
    return std::min(value, 1.0f);
}

} // namespace

void BParFXCompressor::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option562 = true;
    mode = 0;
    revision = kVersion;
}

void BParFXCompressor::ValidateForWrite() const
{
    // The same 0 to 2 as in Read and Write below; a further mode needs all three places changed.
    CheckEnumRange(mode, 0, 2);
}

void BParFXLimiter::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    revision = kVersion;
}

void BParFXInverter::SetDefaults()
{
    option573 = false;
    option574 = false;
    revision = kVersion;
}

void BParFXDYX::SetDefaults()
{
    // Fixed values, not the descriptors' (whose Morph default is full morph):
    // a fresh morph filter is unmorphed and passes the dry signal.
    values[Morph] = 0.0f;
    values[Amount] = 1.0f;
    // Stored as 0xFFFFFFFF and read back as -1, since Read casts the 32-bit number to a signed
    // one.
    mapId = -1;
    flag = false;
    revision = kVersion;
}

// ---------------------------------------------------------------------------
// BParFXSurroundPanner

bool BParFXSurroundPanner::LoadSpeakerPreset(Speaker (&list)[kMaxSpeakers], int32_t& count, int32_t presetId)
{
    // The lookup comes before any change: for an unknown id the list and count keep what they
    // held, which SetDefaults and OnAfterRead both rely on.
    const surround_layouts::Layout* layout = surround_layouts::Find(presetId);
    if (layout == nullptr)
        return false;
    // A layout with more speakers than the list can hold is cut to kMaxSpeakers instead of being
    // written past the end.
    const int32_t speakers = std::min(layout->speakerCount, kMaxSpeakers);
    // Only the first `speakers` entries are replaced. Going from 8 speakers to a layout of 6
    // leaves entries 6 and 7 as they were, so users of the list must go by the count.
    for (int32_t i = 0; i < speakers; ++i) {
        const surround_layouts::Speaker& from = layout->speakers[i];
        // The role is reduced to one flag: true for the low-frequency channel, false for other
        // speakers.
        list[i] = Speaker{from.x, from.y, from.role == surround_layouts::kLfeRole};
    }
    count = speakers;
    return true;
}

void BParFXSurroundPanner::SetDefaults()
{
    // Both lists are emptied first, because loading a layout fills only as many entries as it has
    // speakers.
    for (int32_t i = 0; i < kMaxSpeakers; ++i)
        speakers[i] = points[i] = Speaker{};
    speakerCount = pointCount = 0;
    LoadSpeakerPreset(speakers, speakerCount, kDefaultLayout);
    // No layout has this id: the sources keep no layout of their own.
    LoadSpeakerPreset(points, pointCount, kDefaultSecondLayout);
    layoutChanged = false;
    option600 = 250.0f;
    ResetParameterValues(values, kParameterIds);
    option598 = false;
    option597 = true;
    option599 = false;
    option602 = 0.5f;
    option601 = 0.5f;
    option603 = 0.5f;
    option604 = 1;
    option605 = 3;
    // Must name the layout loaded into speakers above, since OnAfterRead reloads that list from
    // this number.
    layoutNumber = kDefaultLayout;
    revision = kVersion;
}

void BParFXSurroundPanner::ValidateForWrite() const
{
    CheckEnumRange(option604, 0, 2);
    CheckEnumRange(option605, 0, 6);
}

void BParFXSurroundPanner::OnAfterRead(uint16_t, PatchStreamContext*)
{
    // The stored layout number wins over the stored speaker list: a known number replaces the
    // positions just read. With an unknown number the load changes nothing and the stored list
    // stays.
    LoadSpeakerPreset(speakers, speakerCount, layoutNumber);
}

// ---------------------------------------------------------------------------

void BParFXLoFi::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    flag = false;
    fixedBaseRate = false;
    revision = kVersion;
}

void BParFXShaper::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    type = 0;
    revision = kVersion;
}

void BParFXStereoSpread::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option575 = false;
    revision = kVersion;
}

void BParFXDistortion::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    type = 0;
    revision = kVersion;
}

void BParFXDistortion::ValidateForWrite() const
{
    CheckEnumRange(type, 0, 1);
}

void BParFXFilter::SetDefaults()
{
    // For type 0 Write stores the type code and no knob values, so the defaults set next reach a
    // stream only once another type is chosen.
    filterType = 0;
    ResetParameterValues(values, kParameterIds);
    option560 = false;
    revision = kVersion;
}

void BParFXSendLevels::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    revision = kVersion;
}

void BParFXTape::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option564 = false;
    revision = kVersion;
}

void BParFXTrans::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    mode = 0;
    revision = kVersion;
}

void BParFXTrans::ValidateForWrite() const
{
    CheckEnumRange(mode, 0, 1);
}

void BParFXFBComp::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option566 = true;
    option567 = true;
    option568 = false;
    revision = kVersion;
}

void BParFXDIVOVA::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option569 = false;
    option570 = false;
    revision = kVersion;
}

void BParFXSSLGBusComp::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option571 = true;
    option572 = false;
    sideChainLevel = kDefaultSideChainLevel;
    revision = kVersion;
}

float* BParFXSSLGBusComp::FindValue(int32_t id)
{
    // This level sits outside values, so the table search below would not find it. That lets
    // ReadAllValues read the same knobs for each version, while the level follows only from
    // version 18 on.
    if (id == ParameterId::dozevod_sclevel_pgm)
        return &sideChainLevel;
    return FindParameterValue(values, kParameterIds, id);
}

// ---------------------------------------------------------------------------
// BParFXSpirale

void BParFXSpirale::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option616 = false;
    option617 = false;
    option618 = false;
    UpdateNotchCount();
    rateSync.Reset();
    revision = kVersion;
}

void BParFXSpirale::UpdateNotchCount()
{
    const float notches = ClampUnit(values[Notches]);
    // The corrected value is written back, so that a NaN or a 1.3 from a stream is not saved
    // again.
    values[Notches] = notches;
    // Maps 0..1 to 2..12 notches in steps of 1/11: 0 gives 2, 0.5 gives 7.5 and so 7, and 1.0
    // gives 13, which the limit cuts to 12.
    notchCount = std::min(static_cast<int32_t>(notches * 11.0f + 2.0f), 12);
}

void BParFXSpirale::OnAfterRead(uint16_t, PatchStreamContext*)
{
    // The count has no place in the stream, so it has to be worked out again to match the Notches
    // value just read.
    UpdateNotchCount();
}

namespace {

int32_t SpiraleRow(int32_t id)
{
    using Core = ov::fxweave::dsp::Spirale;
    // Any id other than the centre's is treated as the rate, so callers should pass only ids of
    // these two.
    return id == ParameterId::spirale_center ? Core::Frequency : Core::Rate;
}

} // namespace

float BParFXSpirale::DisplayHertz(int32_t id, float stored) const
{
    // The block's own option616 takes the place of `wide` in StoredFromHertz, so the frequency
    // shown depends on that switch as well as on the stored value.
    return ov::fxweave::dsp::Spirale::displayHertz(SpiraleRow(id), stored, option616);
}

float BParFXSpirale::StoredFromHertz(int32_t id, float hertz, bool wide)
{
    // The caller chooses the range. To reverse what DisplayHertz returned, it has to pass the
    // option616 of the same block.
    return ov::fxweave::dsp::Spirale::valueForHertz(SpiraleRow(id), hertz, wide);
}

// ---------------------------------------------------------------------------
// BParFXZephlan

void BParFXZephlan::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option620 = false;
    mode = 0;
    scanMode = 0;
    chord = 0;
    UpdatePitchStep();
    rateSync.Reset();
    revision = kVersion;
}

void BParFXZephlan::ValidateForWrite() const
{
    CheckEnumRange(mode, 0, 2);
    CheckEnumRange(scanMode, 0, 2);
    CheckEnumRange(chord, 0, kMaxChord);
}

void BParFXZephlan::UpdatePitchStep()
{
    const float pitch = ClampUnit(values[Pitch]);
    values[Pitch] = pitch;
    // The product is cut to a whole step before the limit applies: 0.5 gives 48.5 and so 48, while
    // 1.0 gives 97 and is held to kMaxPitchStep. ClampUnit has to come first, since casting NaN to
    // an integer is undefined in C++.
    pitchStep = std::clamp(static_cast<int32_t>(pitch * 97.0f), 0, kMaxPitchStep);
}

void BParFXZephlan::OnAfterRead(uint16_t, PatchStreamContext*)
{
    UpdatePitchStep();
}

// ---------------------------------------------------------------------------

void BParFXCantilo::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option624 = false;
    option625 = false;
    mode = 0;
    revision = kVersion;
}

void BParFXCantilo::ValidateForWrite() const
{
    CheckEnumRange(mode, 0, 3);
}

void BParFXCoreCell::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    revision = kVersion;
}

void BParFXHilbertLimiter::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option627 = false;
    revision = kVersion;
}

void BParFXTorquon::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option632 = false;
    detectorHpfMode = 0;
    saturationMode = 0;
    characterMode = 0;
    channelLinkMode = 0;
    revision = kVersion;
}

void BParFXTorquon::ValidateForWrite() const
{
    CheckEnumRange(detectorHpfMode, 0, 2);
    CheckEnumRange(saturationMode, 0, 2);
    CheckEnumRange(characterMode, 0, 2);
    CheckEnumRange(channelLinkMode, 0, 2);
}

// ---------------------------------------------------------------------------
// Stream bodies

using namespace parblocks::fxstream;

void BParFXCompressor::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    ReadBody(*this, stream, version, [&](BParFXCompressor& b) {
        // The mode comes before the knobs here, whereas BParFXTrans has it after them; the order
        // is part of the stored form.
        b.mode = ReadMode(stream, 0, 2);
        ReadAllValues(stream, b.values);
        b.option562 = ReadSwitch(stream);
    });
}

void BParFXCompressor::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] {
        WriteMode(stream, mode, 0, 2);
        WriteAllValues(stream, values);
        WriteSwitch(stream, option562);
    });
}

void BParFXLimiter::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    ReadBody(*this, stream, version, [&](BParFXLimiter& b) {
        ReadAllValues(stream, b.values);
    });
}

void BParFXLimiter::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] {
        WriteAllValues(stream, values);
    });
}

void BParFXInverter::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    ReadBody(*this, stream, version, [&](BParFXInverter& b) {
        b.option573 = ReadSwitch(stream);
        b.option574 = ReadSwitch(stream);
    });
}

void BParFXInverter::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] {
        WriteSwitch(stream, option573);
        WriteSwitch(stream, option574);
    });
}

void BParFXShaper::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    ReadBody(*this, stream, version, [&](BParFXShaper& b) {
        ReadAllValues(stream, b.values);
        b.type = static_cast<int32_t>(stream.readUInt32());
    });
}

void BParFXShaper::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] {
        WriteAllValues(stream, values);
        stream.writeUInt32(static_cast<uint32_t>(type));
    });
}

void BParFXLoFi::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    ReadBody(*this, stream, version, [&](BParFXLoFi& b) {
        // A switch lies between two pairs of knobs, so the values are named here instead of being
        // read in one go.
        ReadValues(stream, b.values, {Bits, SampleRate});
        b.flag = ReadSwitch(stream);
        ReadValues(stream, b.values, {Noise, NoiseColor});
        // Only version 113 has this field in the body, hence an equality and not >=. Write leaves
        // it out, and the slot's storedValue carries it as kLoFiFixedBaseRateBit instead.
        if (version == 113)
            b.fixedBaseRate = ReadSwitch(stream);
    });
}

void BParFXLoFi::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] {
        WriteValues(stream, values, {Bits, SampleRate});
        WriteSwitch(stream, flag);
        WriteValues(stream, values, {Noise, NoiseColor});
    });
}

float BParFXLoFi::RateShareAt(float engineRate) const
{
    const float share = values[SampleRate];
    // Without a fixed base, or with an engine rate that is zero, negative, NaN or infinite, the
    // share is returned as stored, without the limit of 1. The negated comparison is what catches
    // NaN.
    if (!fixedBaseRate || !(engineRate > 0.0f) || !std::isfinite(engineRate) || !std::isfinite(share))
        return share;
    // Keeps the resulting rate the same in hertz: at an engine rate of twice kFixedBaseRate a
    // share of 0.5 becomes 0.25. At half of kFixedBaseRate a share of 0.8 would become 1.6 and is
    // held at 1, the full engine rate.
    return std::min(share * (kFixedBaseRate / engineRate), 1.0f);
}

void BParFXStereoSpread::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    ReadBody(*this, stream, version, [&](BParFXStereoSpread& b) {
        ReadAllValues(stream, b.values);
        b.option575 = ReadSwitch(stream);
    });
}

void BParFXStereoSpread::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] {
        WriteAllValues(stream, values);
        WriteSwitch(stream, option575);
    });
}

void BParFXDistortion::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    ReadBody(*this, stream, version, [&](BParFXDistortion& b) {
        b.type = ReadMode(stream, 0, 1);
        ReadAllValues(stream, b.values);
    });
}

void BParFXDistortion::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] {
        WriteMode(stream, type, 0, 1);
        WriteAllValues(stream, values);
    });
}

void BParFXDYX::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    ReadBody(*this, stream, version, [&](BParFXDYX& b) {
        ReadAllValues(stream, b.values);
        b.mapId = static_cast<int32_t>(stream.readUInt32());
        b.flag = ReadSwitch(stream);
    });
}

void BParFXDYX::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] {
        WriteAllValues(stream, values);
        stream.writeUInt32(static_cast<uint32_t>(mapId));
        WriteSwitch(stream, flag);
    });
}

void BParFXTape::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    ReadBody(*this, stream, version, [&](BParFXTape& b) {
        ReadAllValues(stream, b.values);
        b.option564 = ReadSwitch(stream);
    });
}

void BParFXTape::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] {
        WriteAllValues(stream, values);
        WriteSwitch(stream, option564);
    });
}

void BParFXTrans::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    ReadBody(*this, stream, version, [&](BParFXTrans& b) {
        ReadAllValues(stream, b.values);
        b.mode = ReadMode(stream, 0, 1);
    });
}

void BParFXTrans::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] {
        WriteAllValues(stream, values);
        WriteMode(stream, mode, 0, 1);
    });
}

void BParFXDIVOVA::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    ReadBody(*this, stream, version, [&](BParFXDIVOVA& b) {
        // option569 follows the two LF values and option570 closes the body. ReadAllValues would
        // run straight over the first switch and misplace what comes after it.
        ReadValues(stream, b.values, {LFGain, LFFreq});
        b.option569 = ReadSwitch(stream);
        ReadValues(stream, b.values, {LMFGain, LMFFreq, LMFQ, HMFGain, HMFFreq, HMFQ, HFGain, HFFreq});
        b.option570 = ReadSwitch(stream);
    });
}

void BParFXDIVOVA::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] {
        WriteValues(stream, values, {LFGain, LFFreq});
        WriteSwitch(stream, option569);
        WriteValues(stream, values, {LMFGain, LMFFreq, LMFQ, HMFGain, HMFFreq, HMFQ, HFGain, HFFreq});
        WriteSwitch(stream, option570);
    });
}

void BParFXFBComp::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    ReadBody(*this, stream, version, [&](BParFXFBComp& b) {
        ReadAllValues(stream, b.values);
        b.option566 = ReadSwitch(stream);
        b.option567 = ReadSwitch(stream);
        b.option568 = ReadSwitch(stream);
    });
}

void BParFXFBComp::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] {
        WriteAllValues(stream, values);
        WriteSwitch(stream, option566);
        WriteSwitch(stream, option567);
        WriteSwitch(stream, option568);
    });
}

void BParFXSpirale::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    ReadBody(*this, stream, version, [&](BParFXSpirale& b) {
        ReadAllValues(stream, b.values);
        b.option616 = ReadSwitch(stream);
        b.option617 = ReadSwitch(stream);
        b.option618 = ReadSwitch(stream);
        SER::ReadNoteValue(stream, b.rateSync, context);
    });
}

void BParFXSpirale::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    WriteBody(*this, stream, [&] {
        WriteAllValues(stream, values);
        WriteSwitch(stream, option616);
        WriteSwitch(stream, option617);
        WriteSwitch(stream, option618);
        SER::WriteNoteValue(stream, rateSync, context);
    });
}

void BParFXZephlan::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    ReadBody(*this, stream, version, [&](BParFXZephlan& b) {
        ReadAllValues(stream, b.values);
        b.option620 = ReadSwitch(stream);
        b.mode = ReadMode(stream, 0, 2);
        b.scanMode = ReadMode(stream, 0, 2);
        // Raising kMaxChord moves this limit together with those in Write and ValidateForWrite,
        // unlike the literal limits of mode and scanMode.
        b.chord = ReadMode(stream, 0, kMaxChord);
        SER::ReadNoteValue(stream, b.rateSync, context);
    });
}

void BParFXZephlan::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    WriteBody(*this, stream, [&] {
        WriteAllValues(stream, values);
        WriteSwitch(stream, option620);
        WriteMode(stream, mode, 0, 2);
        WriteMode(stream, scanMode, 0, 2);
        WriteMode(stream, chord, 0, kMaxChord);
        SER::WriteNoteValue(stream, rateSync, context);
    });
}

void BParFXCantilo::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    ReadBody(*this, stream, version, [&](BParFXCantilo& b) {
        ReadAllValues(stream, b.values);
        b.option624 = ReadSwitch(stream);
        b.option625 = ReadSwitch(stream);
        b.mode = ReadMode(stream, 0, 3);
    });
}

void BParFXCantilo::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] {
        WriteAllValues(stream, values);
        WriteSwitch(stream, option624);
        WriteSwitch(stream, option625);
        WriteMode(stream, mode, 0, 3);
    });
}

void BParFXCoreCell::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    ReadBody(*this, stream, version, [&](BParFXCoreCell& b) {
        ReadAllValues(stream, b.values);
    });
}

void BParFXCoreCell::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] {
        WriteAllValues(stream, values);
    });
}

void BParFXHilbertLimiter::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    ReadBody(*this, stream, version, [&](BParFXHilbertLimiter& b) {
        ReadAllValues(stream, b.values);
        b.option627 = ReadSwitch(stream);
    });
}

void BParFXHilbertLimiter::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] {
        WriteAllValues(stream, values);
        WriteSwitch(stream, option627);
    });
}

namespace {

void WriteSpeakers(OV::GP::Stream& stream, const BParFXSurroundPanner::Speaker* list, int32_t count)
{
    // Checked before the count is written, since a negative one would otherwise be stored as a
    // huge unsigned number, and one above the list size would make the loop read past the end.
    if (count < 0 || count > BParFXSurroundPanner::kMaxSpeakers)
        throw SER::BWrongValue();
    stream.writeUInt32(static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        stream.writeFloat(list[i].x);
        stream.writeFloat(list[i].y);
        // One byte after two floats, so a list of 6 speakers takes 4 + 6 * 9 = 58 bytes.
        stream.writeInt8(list[i].flag ? 1 : 0);
    }
}

// The lists hold 16 entries: a larger count can only come from damaged data.
int32_t ReadSpeakers(OV::GP::Stream& stream, BParFXSurroundPanner::Speaker* list)
{
    const int32_t count = ReadMode(stream, 0, BParFXSurroundPanner::kMaxSpeakers);
    for (int32_t i = 0; i < count; ++i)
    {
        list[i].x = stream.readFloat();
        list[i].y = stream.readFloat();
        list[i].flag = stream.readUInt8() != 0;
    }
    // Empties the tail, so a list of 2 leaves no earlier positions in entries 2 to 15.
    for (int32_t i = count; i < BParFXSurroundPanner::kMaxSpeakers; ++i)
        list[i] = BParFXSurroundPanner::Speaker{};
    return count;
}

} // namespace

void BParFXSurroundPanner::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    ReadBody(*this, stream, version, [&](BParFXSurroundPanner& b) {
        // For a known layout number these positions are provisional, because OnAfterRead reloads
        // them. They still have to be read to reach the fields behind them.
        b.speakerCount = ReadSpeakers(stream, b.speakers);
        b.pointCount = ReadSpeakers(stream, b.points);
        b.option600 = stream.readFloat();
        ReadValues(stream, b.values, {LFE, Size, Diverge});
        // option602 comes before option601 in the stream. Both are floats, so a swap on one side
        // would pass unnoticed and exchange their values.
        b.option602 = stream.readFloat();
        b.option601 = stream.readFloat();
        b.option604 = ReadMode(stream, 0, 2);
        b.option605 = ReadMode(stream, 0, 6);
        b.option598 = ReadSwitch(stream);
        b.option597 = ReadSwitch(stream);
        b.option599 = ReadSwitch(stream);
        ReadValues(stream, b.values, {Distance, Angle, XShift, YShift});
        b.layoutNumber = static_cast<int32_t>(stream.readUInt32());
    });
}

void BParFXSurroundPanner::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] {
        WriteSpeakers(stream, speakers, speakerCount);
        WriteSpeakers(stream, points, pointCount);
        stream.writeFloat(option600);
        WriteValues(stream, values, {LFE, Size, Diverge});
        stream.writeFloat(option602);
        stream.writeFloat(option601);
        WriteMode(stream, option604, 0, 2);
        WriteMode(stream, option605, 0, 6);
        WriteSwitch(stream, option598);
        WriteSwitch(stream, option597);
        WriteSwitch(stream, option599);
        WriteValues(stream, values, {Distance, Angle, XShift, YShift});
        stream.writeUInt32(static_cast<uint32_t>(layoutNumber));
    });
}

// ---------------------------------------------------------------------------
// BParFXFilter

int32_t BParFXFilter::TypeFromStoredCode(uint32_t code)
{
    // These codes equal their type numbers. The gaps count: 5 and 18 are not listed and fall
    // through to the final 0.
    if ((code >= 2 && code <= 4) || (code >= 6 && code <= 17) || code == 19)
        return static_cast<int32_t>(code);
    switch (code)
    {
    // Type numbers and codes overlap, so each must be kept apart: code 22 is type 86, while type
    // 22 belongs to code 30.
    case 22: return 86;
    case 23: return 87;
    case 24: return 88;
    case 120: return 82;
    default: break;
    }
    // Ranges with a common offset move as a group: 30 becomes 22, 41 becomes 33, 59 becomes 51 and
    // 70 becomes 62. Apart from the codes that give 0, no two codes give the same type, so
    // StoredCodeOfType can stop at its first match.
    if ((code >= 30 && code <= 41) || (code >= 59 && code <= 62) || code == 70 || code == 71)
        return static_cast<int32_t>(code) - 8;
    if (code == 50 || code == 51)
        return static_cast<int32_t>(code) - 14;
    if (code >= 52 && code <= 54)
        return static_cast<int32_t>(code) - 12;
    if (code >= 55 && code <= 58)
        return static_cast<int32_t>(code) - 10;
    if (code >= 63 && code <= 65)
        return static_cast<int32_t>(code) - 6;
    if (code == 90 || code == 91)
        return static_cast<int32_t>(code) - 24;
    if (code >= 100 && code <= 108)
        return static_cast<int32_t>(code) - 30;
    // An unknown code becomes type 0 instead of raising an error, and Read then takes no knob
    // values for it.
    return 0;
}

int32_t BParFXFilter::StoredCodeOfType(int32_t type)
{
    // Must come first: code 1 has no type and maps to 0, so the search below would answer 1 for
    // type 0.
    if (type == 0)
        return 0;
    // The stored codes all lie below 121.
    for (uint32_t code = 1; code <= 120; ++code)
    {
        // Searching the forward mapping keeps both directions in step, so a new code is added in
        // one place; one above 120 also needs a higher loop limit. Type 82 is found at 120, the
        // last code tried.
        if (TypeFromStoredCode(code) == type)
            return static_cast<int32_t>(code);
    }
    // Reached for types that no code leads to, such as 5 or 20; Write refuses them.
    return -1;
}

void BParFXFilter::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    ReadBody(*this, stream, version, [&](BParFXFilter& b) {
        const int32_t t = TypeFromStoredCode(stream.readUInt32());
        b.filterType = t;
        // Only version 146 has these two fields, and Write produces them. A new version with the
        // same layout must be added to this test, or the repeated code would be read as a knob
        // value.
        if (version == 146)
        {
            if (t >= 22 && t <= 33)
                b.option560 = ReadSwitch(stream);
            // The second copy of the type carries nothing the first does not.
            (void)stream.readUInt32();
        }
        // In streams before 144 types 22 to 33 have no Gain of their own, and only the common
        // values further down are read.
        if (version >= 144)
        {
            if ((t >= 22 && t <= 33) || t == 62 || t == 63)
                b.values[Gain] = stream.readFloat();
            if (t == 66 || t == 67)
                ReadValues(stream, b.values, {Talk, Sharp, Size});
            if (t >= 57 && t <= 59)
                b.values[Bandwidth] = stream.readFloat();
            if (t == 82)
                ReadValues(stream, b.values, {CutoffLP, CutoffHP});
        }
        // Types 66, 67 and 82 are left out because they have their own values in place of Cutoff
        // and Reso. Type 22 in version 146, for example, is code 30, the switch, code 30 again,
        // Gain, Cutoff and Reso.
        if (t >= 2 && t <= 83 && t != 66 && t != 67 && t != 82)
        {
            ReadValues(stream, b.values, {Cutoff, Reso});
            if (t == 19)
                ReadValues(stream, b.values, {Shift2, Shift3, Reso2, Reso3, Type1, Type2, Type3, Amount1,
                    Amount2, Amount3, MultiGain});
        }
        // The conditions build on each other: 86 reads one group of three values, 87 two groups
        // and 88 three, so type 88 takes nine floats.
        if (t >= 86 && t <= 88)
            ReadValues(stream, b.values, {Freq1, Bandwidth1, Gain1});
        if (t == 87 || t == 88)
            ReadValues(stream, b.values, {Freq2, Bandwidth2, Gain2});
        if (t == 88)
            ReadValues(stream, b.values, {Freq3, Bandwidth3, Gain3});
    });
}

void BParFXFilter::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] {
        const int32_t t = filterType;
        const int32_t code = StoredCodeOfType(t);
        // A type without a stored code would come back as another filter.
        if (code < 0)
            throw SER::BWrongValue();
        stream.writeUInt32(static_cast<uint32_t>(code));
        if (t >= 22 && t <= 33)
            WriteSwitch(stream, option560);
        // The repeated code keeps the layout that Read expects of version 146. The switch goes
        // between the two copies, and only for types 22 to 33.
        stream.writeUInt32(static_cast<uint32_t>(code));
        if ((t >= 22 && t <= 33) || t == 62 || t == 63)
            stream.writeFloat(values[Gain]);
        if (t == 66 || t == 67)
            WriteValues(stream, values, {Talk, Sharp, Size});
        if (t >= 57 && t <= 59)
            stream.writeFloat(values[Bandwidth]);
        if (t == 82)
            WriteValues(stream, values, {CutoffLP, CutoffHP});
        // These conditions have to match those in Read exactly: a type handled on one side only
        // would shift the values after it.
        if (t >= 2 && t <= 83 && t != 66 && t != 67 && t != 82)
        {
            WriteValues(stream, values, {Cutoff, Reso});
            if (t == 19)
                WriteValues(stream, values, {Shift2, Shift3, Reso2, Reso3, Type1, Type2, Type3, Amount1,
                    Amount2, Amount3, MultiGain});
        }
        if (t >= 86 && t <= 88)
            WriteValues(stream, values, {Freq1, Bandwidth1, Gain1});
        if (t == 87 || t == 88)
            WriteValues(stream, values, {Freq2, Bandwidth2, Gain2});
        if (t == 88)
            WriteValues(stream, values, {Freq3, Bandwidth3, Gain3});
    });
}

// ---------------------------------------------------------------------------

void BParFXSendLevels::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    ReadBody(*this, stream, version, [&](BParFXSendLevels& b) {
        SER::ReadFloatArray(stream, b.values, kLevelCount, context);
        // Older streams end after the levels. From 81 on, kSideChainCount + 1 floats follow,
        // placed from index kFirstSideChain of the same array, which needs room for them.
        if (version >= 81)
            SER::ReadFloatArray(stream, b.values + kFirstSideChain, kSideChainCount + 1, context);
    });
}

void BParFXSendLevels::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    WriteBody(*this, stream, [&] {
        SER::WriteFloatArray(stream, values, kLevelCount, context);
        SER::WriteFloatArray(stream, values + kFirstSideChain, kSideChainCount + 1, context);
    });
}

void BParFXSSLGBusComp::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    ReadBody(*this, stream, version, [&](BParFXSSLGBusComp& b) {
        ReadAllValues(stream, b.values);
        b.option571 = ReadSwitch(stream);
        // A version 16 stream stops after option571, 17 adds option572, and 18 adds the level as
        // well; the >= tests let later versions read both.
        if (version >= 17)
            b.option572 = ReadSwitch(stream);
        if (version >= 18)
            b.sideChainLevel = stream.readFloat();
    });
}

void BParFXSSLGBusComp::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] {
        WriteAllValues(stream, values);
        WriteSwitch(stream, option571);
        WriteSwitch(stream, option572);
        stream.writeFloat(sideChainLevel);
    });
}

// The three-state values are stored as 2 - value.
void BParFXTorquon::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    ReadBody(*this, stream, version, [&](BParFXTorquon& b) {
        ReadAllValues(stream, b.values);
        // Pointers let one loop fill the four members in stored order. A stored 2 becomes 0, 1
        // stays 1 and 0 becomes 2.
        for (int32_t* mode : {&b.detectorHpfMode, &b.saturationMode, &b.characterMode, &b.channelLinkMode})
            *mode = 2 - ReadMode(stream, 0, 2);
        b.option632 = ReadSwitch(stream);
    });
}

void BParFXTorquon::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] {
        WriteAllValues(stream, values);
        // The list holds copies, so the members keep their own numbers. Read applies the same
        // subtraction again and gets the first value back: 0 is stored as 2, and 2 - 2 is 0.
        for (int32_t mode : {detectorHpfMode, saturationMode, characterMode, channelLinkMode})
            WriteMode(stream, 2 - mode, 0, 2);
        WriteSwitch(stream, option632);
    });
}

// ---------------------------------------------------------------------------
// The four dynamics effects whose switch clears the program's effect marker.

void BParFXFBComp::OnAfterRead(uint16_t, PatchStreamContext* context)
{
    // The marker belongs to the program reached through the context, not to this block. With the
    // switch off it is left as it is, not set.
    if (option568)
        BParFX::ClearProgramEffectMarker(context);
}

void BParFXSSLGBusComp::OnAfterRead(uint16_t, PatchStreamContext* context)
{
    // Read takes option572 only from version 17 on, so an older stream cannot turn it on.
    if (option572)
        BParFX::ClearProgramEffectMarker(context);
}

void BParFXHilbertLimiter::OnAfterRead(uint16_t, PatchStreamContext* context)
{
    if (option627)
        BParFX::ClearProgramEffectMarker(context);
}

void BParFXTorquon::OnAfterRead(uint16_t, PatchStreamContext* context)
{
    if (option632)
        BParFX::ClearProgramEffectMarker(context);
}
