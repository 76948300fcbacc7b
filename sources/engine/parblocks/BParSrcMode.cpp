/*
 * Keeps a group's playback mode with the settings of the single modes and converts them to and
 * from the stored form. The body opens with a part common to all modes, then a switch on the mode
 * picks the fields that follow, so the two switches in Read and Write must agree. Read works on a
 * copy and takes it over at the end; OnAfterRead then adapts values from older versions and
 * replaces disk streaming where a sample does not allow it. That check needs the group's zones, so
 * it is a separate method that can run once they exist.
 */
#include "engine/parblocks/BParSrcMode.h"

#include "engine/parameters/ParameterIds.h"
#include "engine/parblocks/BNoteValueStream.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "formats/files/BPathFileTypes.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/Stream.h"

#include <algorithm>
#include <cmath>

namespace {

// The stored mode code indexes this table of in-memory modes; the wavetable
// came late and took the last code.
constexpr int32_t kModeOfCode[] = {
    BParSrcMode::kSampler, BParSrcMode::kToneMachine, BParSrcMode::kTimeMachine, BParSrcMode::kDFD,
    BParSrcMode::kBeatMachine, BParSrcMode::kTimeMachine2, BParSrcMode::kS1200Machine,
    BParSrcMode::kMP60Machine, BParSrcMode::kDuvuDuzavudEvu, BParSrcMode::kWavetable};

// Any byte other than 0 counts as set.
bool ReadFlag(OV::GP::Stream& stream) { return stream.readUInt8() != 0; }

// True when a zone of the group plays a sample the disk streamer cannot read
// (anything but WAV, AIFF and the compressed format). A program or group that
// does not exist has no such zone.
bool GroupHasNonNativeSamples(const BProgram* program, int32_t groupIndex)
{
    if (program == nullptr || groupIndex < 0)
        return false;
    // Zones belong to the program and not to the group, so the whole list is searched for those
    // that carry this group's index.
    for (int32_t z = 0; z < program->GetZoneCount(); ++z)
    {
        const BZone* zone = program->GetZone(z);
        // A gap in the list, another group's zone or a zone without a sample has no say in how
        // this group plays.
        if (zone == nullptr || zone->groupIndex != groupIndex || !zone->HasSample())
            continue;
        if (!IsNativeSampleFile(zone->GetSample()->path))
            return true;
    }
    return false;
}

// A u32 stored as value + offset that must land in low..high.
int32_t ReadOffsetCode(OV::GP::Stream& stream, uint32_t offset, int32_t low, int32_t high)
{
    const uint32_t stored = stream.readUInt32();
    SER::CheckRead(stream);
    // The subtraction is done in 64 bits so that it cannot wrap. With offset 1 and a low bound of
    // 0, a stored 1 gives 0, while a stored 0 gives -1 and is refused; 0xFFFFFFFF stays a large
    // positive number and fails the upper bound.
    const int64_t value = static_cast<int64_t>(stored) - offset;
    if (value < low || value > high)
        throw SER::BWrongValue();
    return static_cast<int32_t>(value);
}

} // namespace

BParSrcMode::BParSrcMode() : speedSync(0.0f, 8.0f)
{
    speedSync.referenceLength = 1000.0f;
}

// Also fills the fields of modes other than the sampler. They are not stored while another mode is
// current, so these values are what a later switch of mode starts with.
void BParSrcMode::SetDefaults()
{
    sourceMode = kSampler;
    unstoredValueA = -1.0f;
    sourceLoad = -1.0f;
    unstoredValueB = -1.0f;
    smooth = GetParameterDefault(ParameterId::smooth);
    speed = GetParameterDefault(ParameterId::speed);
    speedSync.Reset();
    hiQuality = true;
    dcFilter = false;
    formant = GetParameterDefault(ParameterId::formant);
    form = GetParameterDefault(ParameterId::form);
    position = GetParameterDefault(ParameterId::position);
    phase = GetParameterDefault(ParameterId::phase);
    phaseRandom = GetParameterDefault(ParameterId::phase_random);
    formType = 0;
    // This is the in-memory number; Write stores it as 3.
    quality = 2;
    wavetableSwitch = false;
    inharmonic = GetParameterDefault(ParameterId::inharmonic);
    grain = GetParameterDefault(ParameterId::grain_length);
    legato = false;
    speedLock = false;
    sliceAttack = GetParameterDefault(ParameterId::slice_attack);
    sliceRelease = GetParameterDefault(ParameterId::slice_release);
    internalTrigger = true;
    transientCopy = false;
    // Parameter defaults are floats but this field is an integer; rounding keeps a value such as
    // 2.9999 from being cut down to 2.
    transientSize = static_cast<int32_t>(std::lround(GetParameterDefault(ParameterId::transient_size)));
    option534 = 0;
    // The lowest value ValidateForWrite accepts; with 0 the block could not be written.
    option536 = 1;
    hqMode = false;
    option538 = true;
    envelopeOrder = 0.25f;
    formantShift = 0.0f;
    revision = kVersion;
}

void BParSrcMode::ValidateForWrite() const
{
    CheckEnumRange(sourceMode, kSampler, kLastMode);
    // Checked in every mode because it is in the common part of the body. The two wavetable codes
    // below are written in that mode alone, so a value left in them does not matter elsewhere.
    CheckEnumRange(option536, 1, 5);
    if (sourceMode == kWavetable)
    {
        CheckEnumRange(formType, 0, kLastFormType);
        CheckEnumRange(quality, 0, kLastQuality);
    }
}

void BParSrcMode::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    if (!ReadsVersion(version))
        throw SER::BUnknownVersion();
    // Starts from the current values: the body holds the fields of one mode only, and those of the
    // others must survive the assignment at the end.
    BParSrcMode in = *this;
    // Code 9, for example, comes out as kWavetable and code 0 as kSampler.
    in.sourceMode = SER::ReadEnum(stream, kModeOfCode);
    in.speed = stream.readFloat();
    in.legato = ReadFlag(stream);
    in.option536 = ReadOffsetCode(stream, 0, 1, 5);
    in.speedLock = ReadFlag(stream);
    // Bodies before version 258 hold the bare note value. The choice must match the version, or
    // every field after it is read from the wrong place.
    if (version >= 258)
        SER::ReadNoteValue(stream, in.speedSync, context);
    else
        SER::ReadBareNoteValue(stream, in.speedSync, context);

    // Tests the mode just read; the member without the prefix still holds the old one at this
    // point.
    switch (in.sourceMode)
    {
    case kToneMachine:
        in.smooth = stream.readFloat();
        in.formant = stream.readFloat();
        in.dcFilter = ReadFlag(stream);
        break;
    case kWavetable:
        // A body older than 259 has no fields for this mode, so nothing is read and the copy keeps
        // its values.
        if (version >= 259)
        {
            in.position = stream.readFloat();
            in.form = stream.readFloat();
            in.phase = stream.readFloat();
            in.phaseRandom = stream.readFloat();
            // Both codes are stored one higher than in memory, so 1 stands for 0 and a stored 0 is
            // refused.
            in.formType = ReadOffsetCode(stream, 1, 0, kLastFormType);
            in.quality = ReadOffsetCode(stream, 1, 0, kLastQuality);
        }
        // Version 260 appended these two at the end; a version 259 body stops before them.
        if (version >= 260)
        {
            in.wavetableSwitch = ReadFlag(stream);
            in.inharmonic = stream.readFloat();
        }
        break;
    case kTimeMachine:
        in.smooth = stream.readFloat();
        in.grain = stream.readFloat();
        in.hiQuality = ReadFlag(stream);
        break;
    case kBeatMachine:
        in.sliceAttack = stream.readFloat();
        in.sliceRelease = stream.readFloat();
        in.internalTrigger = ReadFlag(stream);
        break;
    case kTimeMachine2:
        in.transientCopy = ReadFlag(stream);
        in.transientSize = static_cast<int32_t>(stream.readUInt32());
        in.option534 = static_cast<int32_t>(stream.readUInt32());
        break;
    case kDuvuDuzavudEvu:
        in.hqMode = ReadFlag(stream);
        // Version 256 has a 32-bit value where later ones have the one-byte flag. It is read only
        // to reach the floats behind it, and option538 keeps its earlier value.
        if (version == 256)
            (void)stream.readUInt32();
        else
            in.option538 = ReadFlag(stream);
        in.formantShift = stream.readFloat();
        in.envelopeOrder = stream.readFloat();
        break;
    // kSampler, kDFD, kS1200Machine and kMP60Machine have no fields of their own; their body ends
    // with the common part.
    default:
        break;
    }
    // The one check for most of the reads above, so it has to come before the copy replaces the
    // block.
    SER::CheckRead(stream);
    in.revision = version;
    *this = in;
}

void BParSrcMode::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    // Comes first so that a value out of range is found before part of a body has been written.
    ValidateForWrite();
    SER::WriteEnum(stream, sourceMode, kModeOfCode);
    stream.writeFloat(speed);
    stream.writeUInt8(legato ? 1 : 0);
    stream.writeUInt32(static_cast<uint32_t>(option536));
    stream.writeUInt8(speedLock ? 1 : 0);
    SER::WriteNoteValue(stream, speedSync, context);

    switch (sourceMode)
    {
    case kToneMachine:
        stream.writeFloat(smooth);
        stream.writeFloat(formant);
        stream.writeUInt8(dcFilter ? 1 : 0);
        break;
    // Writes all eight fields, the layout Read expects from version 260 on.
    case kWavetable:
        stream.writeFloat(position);
        stream.writeFloat(form);
        stream.writeFloat(phase);
        stream.writeFloat(phaseRandom);
        stream.writeUInt32(static_cast<uint32_t>(formType + 1));
        stream.writeUInt32(static_cast<uint32_t>(quality + 1));
        stream.writeUInt8(wavetableSwitch ? 1 : 0);
        stream.writeFloat(inharmonic);
        break;
    case kTimeMachine:
        stream.writeFloat(smooth);
        stream.writeFloat(grain);
        stream.writeUInt8(hiQuality ? 1 : 0);
        break;
    case kBeatMachine:
        stream.writeFloat(sliceAttack);
        stream.writeFloat(sliceRelease);
        stream.writeUInt8(internalTrigger ? 1 : 0);
        break;
    case kTimeMachine2:
        stream.writeUInt8(transientCopy ? 1 : 0);
        stream.writeUInt32(static_cast<uint32_t>(transientSize));
        stream.writeUInt32(static_cast<uint32_t>(option534));
        break;
    case kDuvuDuzavudEvu:
        stream.writeUInt8(hqMode ? 1 : 0);
        // One byte, as Read expects from version 257 on.
        stream.writeUInt8(option538 ? 1 : 0);
        stream.writeFloat(formantShift);
        stream.writeFloat(envelopeOrder);
        break;
    default:
        break;
    }
    SER::CheckWrite(stream);
}

void BParSrcMode::OnAfterRead(uint16_t version, PatchStreamContext* context)
{
    // Only a duvu duzavud evu block carries these fields; in another mode
    // they hold earlier values that must not flip on every read.
    if (version < 257 && sourceMode == kDuvuDuzavudEvu)
    {
        // Blocks before version 257 hold this with the opposite sign: a stored 3.0 becomes -3.0. A
        // second call for the same read would turn it back, so this must run once per read.
        formantShift = -formantShift;
        // These old blocks carry no flag for option538, so it is derived: hqMode turns it off, and
        // otherwise it stays as it was.
        if (hqMode)
            option538 = false;
        // A speed of 8.0 becomes 6.0 and one of 0.1 becomes 0.5.
        speed = std::clamp(speed, 0.5f, 6.0f);
    }
    // A block read onto a group that has its zones already (a preset); a
    // group read with its zones checks once they are there.
    if (context != nullptr)
        PlayFromMemoryUnlessStreamable(BParFX::ProgramBeingRead(context), context->groupIndex);
}

// Changes nothing but kDFD, and in one direction only: the mode does not return to streaming when
// the samples are later replaced by ones that could be streamed. With no program or a negative
// group index the mode stays as it is.
void BParSrcMode::PlayFromMemoryUnlessStreamable(const BProgram* program, int32_t groupIndex)
{
    // The mode is tested first, so the zones are searched only for a group that streams.
    if (sourceMode == kDFD && GroupHasNonNativeSamples(program, groupIndex))
        sourceMode = kSampler;
}
