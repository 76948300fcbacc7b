/*
 * Moves one group's settings between the group and a snapshot stream. Writing takes two steps:
 * OnBeforeWrite copies some values into the record, then Write sends those copies along with
 * fields taken straight from the group, so the first must run before the second. Read follows the
 * same field order, filling part of the group directly and holding the copied values back until
 * they have been checked. A field added to one side needs its place on the other, and a version
 * test in Read.
 */
#include "engine/patch/BGroupSnapshot.h"

#include "engine/patch/BGroup.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/SerializeChunks.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/Stream.h"

#include <cmath>

namespace group_snapshot {

constexpr int32_t kInterpolationTable[] = {0, 1, 2};

bool AllFinite(float a, float b, float c)
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}

} // namespace group_snapshot

BGroup& BGroupSnapshot::Group() const
{
    if (group_ == nullptr)
        throw SER::BWrongValue();
    return *group_;
}

// The record stores pitch in octaves while the group keeps a ratio: a tune of 2.0 becomes 1.0 and
// 0.5 becomes -1.0. Read turns it back with exp2.
void BGroupSnapshot::OnBeforeWrite(PatchStreamContext*)
{
    BGroup& group = Group();
    volume = group.volume;
    pan = group.pan;
    tuneOctaves = std::log2(group.tune);
    sourceMode = group.sourceMode;
    purgeState = group.groupPurged;
}

void BGroupSnapshot::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    BGroup& group = Group();
    bool known = false;
    // Checked ahead of the first write, so that a bad value leaves no half-written record in the
    // stream.
    for (int32_t value : group_snapshot::kInterpolationTable)
        known = known || value == group.interpQuality;
    if (!known)
        throw SER::BWrongValue();
    stream.writeFloat(volume);
    stream.writeFloat(pan);
    stream.writeFloat(tuneOctaves);
    stream.writeUInt8(group.keyTracking);
    stream.writeUInt8(group.reverse);
    stream.writeUInt8(group.releaseTrigger);
    stream.writeUInt8(group.releaseTriggerNoteMonophonic);
    stream.writeInt32(group.rlsTrigCounter);
    SER::WriteEnum(stream, group.interpQuality, group_snapshot::kInterpolationTable);
    SER::WriteSerializable(stream, group.insertEffects, context);
    SER::WriteSerializable(stream, sourceMode, context);
    stream.writeUInt8(group.invertPhase);
    stream.writeUInt8(group.swapChannels);
    SER::WriteSerializable(stream, group.internalModulators, context);
    SER::WriteSerializable(stream, group.externalModulators, context);
    stream.writeUInt8(purgeState);
    SER::CheckWrite(stream);
}

void BGroupSnapshot::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    BGroup& group = Group();
    if (version < kOldestVersion || version > kVersion)
        throw SER::BUnknownVersion();
    volume = stream.readFloat();
    pan = stream.readFloat();
    tuneOctaves = stream.readFloat();
    group.keyTracking = stream.readUInt8();
    group.reverse = stream.readUInt8();
    group.releaseTrigger = stream.readUInt8();
    group.releaseTriggerNoteMonophonic = stream.readUInt8();
    group.rlsTrigCounter = stream.readInt32();
    SER::CheckRead(stream);
    group.interpQuality = SER::ReadEnum(stream, group_snapshot::kInterpolationTable);
    SER::ReadSerializable(stream, group.insertEffects, context);
    // Read into the record and not the group, because the group's own machine choice may have to
    // be put back into it below.
    SER::ReadSerializable(stream, sourceMode, context);
    group.invertPhase = stream.readUInt8();
    group.swapChannels = stream.readUInt8();
    SER::CheckRead(stream);
    SER::ReadSerializable(stream, group.internalModulators, context);
    SER::ReadSerializable(stream, group.externalModulators, context);
    if (version >= 2) {
        purgeState = stream.readUInt8();
        SER::CheckRead(stream);
    }
    // Gains and pitch go straight to the voices.
    if (!group_snapshot::AllFinite(volume, pan, tuneOctaves))
        throw SER::BWrongValue();

    // Reached only after the whole record was read and the three floats proved finite, so these
    // values change together or not at all.
    group.volume = volume;
    group.pan = pan;
    group.tune = std::exp2(tuneOctaves);
    // A snapshot of this version changes a group's source settings, never
    // which machine plays it.
    if (version >= 3)
        sourceMode.sourceMode = group.sourceMode.sourceMode;
    group.sourceMode = sourceMode;
    // Version 1 has no purge byte and leaves the group's purge state alone. In later versions a
    // state of 0, not purged, also marks the group for loading.
    if (version >= 2) {
        group.groupPurged = purgeState;
        if (purgeState == 0)
            group.SetLoadPending();
    }
}
