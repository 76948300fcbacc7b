/*
 * Stores a group together with its zones as one unit and restores it into an existing group of a
 * program. The group's record comes first and the array of its zones second, so writing and
 * reading must keep that order. Groups and zones are addressed by program index, and a missing
 * group or unknown version ends the call with an exception.
 */
#include "formats/patch/BGroupCompleteSer.h"

#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeChunks.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/Stream.h"

#include <utility>

BZoneArraySer::BZoneArraySer(BProgram* program, std::vector<int32_t> zoneIndexes, int32_t groupIndex)
    : program_(program), zoneIndexes_(std::move(zoneIndexes)), groupIndex_(groupIndex)
{
}

void BZoneArraySer::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    // Indexes that yield no zone are dropped before the count is written, so the count matches the
    // records: indexes 3, 7 and 9 with nothing at 7 store a count of 2.
    std::vector<BZone*> zones;
    for (int32_t index : zoneIndexes_)
        if (BZone* zone = program_ != nullptr ? program_->GetZone(index) : nullptr)
            zones.push_back(zone);
    stream.writeUInt32(static_cast<uint32_t>(zones.size()));
    for (BZone* zone : zones)
        SER::WriteSerializable(stream, *zone, context);
}

void BZoneArraySer::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    if (version != kVersion)
        throw SER::BUnknownVersion();
    readZones_.clear();
    // An index given to the constructor wins over the context's; with neither, -1 goes into the
    // group lookup below.
    const int32_t groupIndex = groupIndex_ >= 0 ? groupIndex_ : (context != nullptr ? context->groupIndex : -1);
    if (program_ == nullptr || program_->GetGroup(groupIndex) == nullptr)
        throw SER::BWrongValue();
    // Every zone is at least an object record; the program's limit holds too.
    const uint32_t count = SER::ReadStoredCount(stream, SER::kObjectRecordHeadBytes, BProgram::kMaxZones);
    // Added in 64 bits so the sum cannot wrap, and tested before the first zone is added.
    if (static_cast<int64_t>(count) + program_->GetZoneCount() > BProgram::kMaxZones)
        throw SER::BWrongValue();
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t index = program_->AddZone(groupIndex);
        BZone* zone = program_->GetZone(index);
        if (zone == nullptr)
            throw SER::BWrongValue();
        readZones_.push_back(index);
        SER::ReadSerializable(stream, *zone, context);
        // Set after the record is read, so the zone ends in the target group whatever the record
        // put there.
        zone->groupIndex = groupIndex;
    }
}

BGroupCompleteSer::BGroupCompleteSer(BProgram* program, int32_t groupIndex) : program_(program), groupIndex_(groupIndex)
{
}

void BGroupCompleteSer::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    BGroup* group = program_ != nullptr ? program_->GetGroup(groupIndex_) : nullptr;
    if (group == nullptr)
        throw SER::BWrongValue();
    SER::WriteSerializable(stream, *group, context);
    std::vector<int32_t> zones;
    for (int32_t i = 0; i < program_->GetZoneCount(); ++i)
        if (const BZone* zone = program_->GetZone(i); zone != nullptr && zone->groupIndex == groupIndex_)
            zones.push_back(i);
    BZoneArraySer array(program_, std::move(zones), groupIndex_);
    SER::WriteSerializable(stream, array, context);
}

void BGroupCompleteSer::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    if (version != kVersion)
        throw SER::BUnknownVersion();
    BGroup* group = program_ != nullptr ? program_->GetGroup(groupIndex_) : nullptr;
    if (group == nullptr)
        throw SER::BWrongValue();
    // Taken before the read, which fills this same group object.
    const uint8_t muted = group->muted;
    const uint8_t soloed = group->soloed;
    const int16_t midiChannel = group->midiChannel;
    const int32_t output = group->output;
    SER::ReadSerializable(stream, *group, context);
    group->muted = muted;
    group->soloed = soloed;
    if (context != nullptr && context->groupImport != 0) {
        group->midiChannel = midiChannel;
        group->output = output;
    }
    // The index list stays empty because it matters for writing only.
    BZoneArraySer array(program_, {}, groupIndex_);
    SER::ReadSerializable(stream, array, context);
    group->sourceMode.PlayFromMemoryUnlessStreamable(program_, groupIndex_);
    // Zones whose sample could not be had go again, unless a script asked for them.
    const std::vector<int32_t>& added = array.GetReadZones();
    // Goes from the last added zone back to the first, so a deletion that moves later zones down
    // leaves the indexes still to visit valid.
    for (auto at = added.rbegin(); at != added.rend(); ++at)
        if (const BZone* zone = program_->GetZone(*at); zone != nullptr && !zone->HasSample() && zone->userZone == 0)
            program_->DeleteZone(*at);
}
