/*
 * Fills, reads and writes the envelope block and its three kinds, of which a stream carries just
 * the one chosen by envelopeType. Reading goes through a copy at both levels: the outer block
 * copies itself, takes the type from the extra section and hands the child section to that kind's
 * block, which copies itself again before its ReadBody runs. The type must therefore be known
 * before the child section is reached. An exception on the way skips the assignment, so the block
 * keeps its former values.
 */
#include "engine/parblocks/BParEnv.h"

#include "engine/parblocks/BNoteValueStream.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeChunks.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/Stream.h"

#include <algorithm>

void BParEnv_AHDSR::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    attackSync.Reset();
    holdSync.Reset();
    decaySync.Reset();
    releaseSync.Reset();
    option681 = 0;
    revision = kVersion;
}

void BParEnv_ZQ3::SetDefaults()
{
    for (int32_t i = 0; i < kMaxStages; ++i)
    {
        levels[i] = 0.0f;
        times[i] = 0.0f;
        curves[i] = 0.0f;
    }
    // 250 ms up to full level, 800 ms down to 0.3, 1250 ms down to silence.
    levels[0] = 1.0f;
    times[0] = 250.0f;
    curves[0] = 0.125f;
    levels[1] = 0.3f;
    times[1] = 800.0f;
    curves[1] = 0.9f;
    levels[2] = 0.0f;
    times[2] = 1250.0f;
    curves[2] = 0.7f;
    stageIndex = 1;
    value = 0;
    // An index, not a count: 2 means that the three stages 0, 1 and 2 set above are in use.
    lastStage = 2;
    gridSync.Reset();
    // Set after Reset, so this value stands whatever Reset leaves there.
    gridSync.wholeCounts = false;
    revision = kVersion;
}

void BParEnv_ZQ3::ValidateForWrite() const
{
    // Write loops up to and including lastStage, so 32 would already index past the arrays.
    CheckEnumRange(lastStage, 0, kMaxStages - 1);
}

void BParEnv_DBD::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option680 = false;
    decay1Sync.Reset();
    decay2Sync.Reset();
    revision = kVersion;
}

void BParEnv::SetDefaults()
{
    envelopeType = kAHDSR;
    ahdsr.SetDefaults();
    zq3.SetDefaults();
    dbd.SetDefaults();
    revision = kVersion;
}

SER::BSerializable* BParEnv::GetKindBlock(int32_t type)
{
    switch (type)
    {
    case kAHDSR: return &ahdsr;
    case kZQ3: return &zq3;
    case kDBD: return &dbd;
    default: return nullptr;
    }
}

void BParEnv::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    BParEnv staged(*this);
    // The qualified call runs the base reader; a plain staged.Read would enter this override again
    // without end.
    staged.SER::BSerializableStructured::Read(stream, version, context);
    *this = staged;
}

void BParEnv::ReadExtraSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    if (version != kVersion)
        throw SER::BUnknownVersion();
    const auto stored = static_cast<int32_t>(stream.readUInt32());
    SER::CheckRead(stream);
    // Checked as a signed number: a stored 0xFFFFFFFF has become -1 and is refused, as 3 is. The
    // member is set only afterwards, so ReadChildSection finds a block for it.
    CheckEnumRange(stored, kAHDSR, kDBD);
    envelopeType = stored;
}

void BParEnv::WriteExtraSection(OV::GP::Stream& stream, PatchStreamContext*)
{
    CheckEnumRange(envelopeType, kAHDSR, kDBD);
    stream.writeUInt32(static_cast<uint32_t>(envelopeType));
}

namespace {

// One byte per part, highest first: 05, 05, 00, FF.
constexpr uint32_t kAppVersionFullNoteValueIn16 = 0x050500FF;  // 5.5.0.255

} // namespace

void BParEnv_AHDSR::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    BParEnv_AHDSR staged(*this);
    staged.ReadBody(stream, version, context);
    *this = staged;
}

void BParEnv_AHDSR::ReadBody(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    BParBlock::Read(stream, version, context);
    // The stream order is not the order of the enum, which begins with Sustain; this list and the
    // one in Write must stay the same.
    for (Value index : {Curve, Attack, Decay, Hold, Release, Sustain})
        values[index] = stream.readFloat();
    option681 = stream.readUInt8();
    SER::CheckRead(stream);
    // Version 16 holds each time as one f32, version 17 in the full form of 13 bytes, so a wrong
    // choice here would shift all that follows.
    const bool bare = version == 16;
    for (BNoteValueTime* sync : {&attackSync, &decaySync, &holdSync, &releaseSync})
        SER::ReadNoteValueForm(stream, *sync, bare, context);
    // Keeps the version the body came in. Write does not look at it and stores the current form.
    revision = version;
}

void BParEnv_AHDSR::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    ValidateForWrite();
    for (Value index : {Curve, Attack, Decay, Hold, Release, Sustain})
        stream.writeFloat(values[index]);
    // Only the low byte is stored, so values from 0 to 255 come back unchanged.
    stream.writeUInt8(static_cast<uint8_t>(option681));
    for (BNoteValueTime* sync : {&attackSync, &decaySync, &holdSync, &releaseSync})
        SER::WriteNoteValue(stream, *sync, context);
    SER::CheckWrite(stream);
}

void BParEnv_ZQ3::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    BParEnv_ZQ3 staged(*this);
    staged.ReadBody(stream, version, context);
    *this = staged;
}

void BParEnv_ZQ3::ReadBody(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    BParBlock::Read(stream, version, context);
    // Each stage is three f32; the check against what remains keeps a damaged
    // index from running on.
    const uint32_t storedLast = SER::ReadStoredCount(stream, 12, SER::kMaxStoredCount);
    value = static_cast<int32_t>(stream.readUInt32());
    stageIndex = static_cast<int32_t>(stream.readUInt32());
    SER::CheckRead(stream);
    // Stages beyond the 32 the envelope holds are read and dropped.
    for (uint32_t i = 0; i <= storedLast; ++i) {
        const float time = stream.readFloat();
        const float level = stream.readFloat();
        const float third = stream.readFloat();
        SER::CheckRead(stream);
        // A stored index of 40 that passes the check means 41 stages: 0 to 31 are kept, while 32
        // to 40 only move the stream on to the note value behind them.
        if (i < static_cast<uint32_t>(kMaxStages)) {
            times[i] = time;
            levels[i] = level;
            curves[i] = third;
        }
    }
    // Brings the index back to the stages kept: 40 becomes 31, 2 stays 2.
    lastStage = static_cast<int32_t>(std::min<uint32_t>(storedLast, kMaxStages - 1));
    // Version 16 holds the single-value form, but for files written by
    // 5.5.0.255, which already stored the full one.
    const bool fullFormIn16 = context != nullptr && context->GetAppVersion() == kAppVersionFullNoteValueIn16;
    // Without a context the writing application is unknown, and version 16 is then taken as the
    // bare form.
    SER::ReadNoteValueForm(stream, gridSync, version == 16 && !fullFormIn16, context);
    revision = version;
}

void BParEnv_ZQ3::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    ValidateForWrite();
    stream.writeUInt32(static_cast<uint32_t>(lastStage));
    stream.writeUInt32(static_cast<uint32_t>(value));
    stream.writeUInt32(static_cast<uint32_t>(stageIndex));
    // Inclusive like the loop in ReadBody: a lastStage of 0 still stores one stage.
    for (int32_t i = 0; i <= lastStage; ++i) {
        stream.writeFloat(times[i]);
        stream.writeFloat(levels[i]);
        stream.writeFloat(curves[i]);
    }
    SER::WriteNoteValue(stream, gridSync, context);
    SER::CheckWrite(stream);
}

void BParEnv_DBD::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    BParEnv_DBD staged(*this);
    staged.ReadBody(stream, version, context);
    *this = staged;
}

void BParEnv_DBD::ReadBody(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    BParBlock::Read(stream, version, context);
    for (Value index : {Decay1, Break, Decay2})
        values[index] = stream.readFloat();
    SER::CheckRead(stream);
    // Three layouts meet here: 16 has bare times and no option byte, 17 adds the byte behind the
    // bare times, 18 has full times and the byte.
    const bool bare = version < 18;
    SER::ReadNoteValueForm(stream, decay1Sync, bare, context);
    SER::ReadNoteValueForm(stream, decay2Sync, bare, context);
    // For version 16 option680 keeps the value that the copy brought along.
    if (version >= 17) {
        option680 = stream.readUInt8() != 0;
        SER::CheckRead(stream);
    }
    revision = version;
}

void BParEnv_DBD::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    ValidateForWrite();
    for (Value index : {Decay1, Break, Decay2})
        stream.writeFloat(values[index]);
    SER::WriteNoteValue(stream, decay1Sync, context);
    SER::WriteNoteValue(stream, decay2Sync, context);
    stream.writeUInt8(option680 ? 1 : 0);
    SER::CheckWrite(stream);
}

void BParEnv::ReadChildSection(OV::GP::Stream& stream, uint16_t, PatchStreamContext* context)
{
    // Needs a type from 0 to 2, which ReadExtraSection has ensured; for others GetKindBlock gives
    // null.
    SER::ReadChunk(stream, *GetKindBlock(envelopeType), context);
}

void BParEnv::WriteChildSection(OV::GP::Stream& stream, PatchStreamContext* context)
{
    SER::BSerializable* block = GetKindBlock(envelopeType);
    if (block == nullptr)
        throw SER::BWrongValue();
    SER::WriteChunk(stream, *block, context);
}
