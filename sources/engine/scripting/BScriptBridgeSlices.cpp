// The group, zone and slice reads of instrument scripts. They run on the
// callback's thread, which owns the zones then (as the other zone reads).
// The output names are the rack's, read from their published copies.
#include "engine/scripting/BScriptBridge.h"

#include "engine/patch/BBank.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/patch/ProgramQueries.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <string_view>

namespace script_bridge_slices {

// Frames as microseconds at the sample's own rate, within the script's integers.
int32_t Microseconds(int64_t frames, const BSample& sample)
{
    const double rate = double(sample.GetFileRate());
    if (!(rate > 0.0))
        return 0;
    const double us = std::round(double(frames) * 1e6 / rate);
    return int32_t(std::clamp(us, double(std::numeric_limits<int32_t>::min()),
                              double(std::numeric_limits<int32_t>::max())));
}

// The sample's file name without its extension.
std::string_view SampleName(std::string_view path)
{
    const size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos)
        path.remove_prefix(slash + 1);
    const size_t dot = path.find_last_of('.');
    return dot == std::string_view::npos ? path : path.substr(0, dot);
}

} // namespace script_bridge_slices

using namespace script_bridge_slices;

int32_t BScriptBridge::GetScriptSliceValue(int32_t program, int32_t owner, bool ownerIsGroup, SliceQuery query,
                                           int32_t index) const
{
    const BProgram* p = Program(program);
    const int32_t zoneIndex = ownerIsGroup ? ProgramQueries::FindZoneOfGroup(p, owner) : FindScriptZoneIndex(program, owner);
    const BZone* z = p != nullptr && zoneIndex >= 0 ? p->GetZone(zoneIndex) : nullptr;
    const BSamplePoolItem* sample = z != nullptr ? z->GetSample() : nullptr;
    if (sample == nullptr)
        return 0;
    if (query == SliceQuery::kSampleLength)
        return Microseconds(sample->info.frameCount, *sample);
    // The table's boundaries close each slice: one entry more than slices.
    const SliceTable& table = z->slices;
    const int32_t slices =
        ProgramQueries::GetZoneSliceIndexLimit(p, ownerIsGroup ? owner : -1, ownerIsGroup ? -1 : owner);
    switch (query) {
    case SliceQuery::kCount: return slices;
    case SliceQuery::kStart:
    case SliceQuery::kLength: {
        if (index < 0 || index >= slices)
            return 0;
        const int32_t start = table.GetEntryFirst(index);
        return Microseconds(query == SliceQuery::kStart ? start : int64_t{table.GetEntryFirst(index + 1)} - start,
                            *sample);
    }
    default: break;
    }
    const BLoop* loop = slices > 0 ? z->loops.GetLoop(index) : nullptr;
    if (loop == nullptr)
        return 0;
    // As the slice player binds the zone's loops: whole slices from the
    // loop's start; a loop that covers none stays off.
    const int32_t first = table.IndexAtOrAfter(loop->liveStart);
    const int32_t end = table.IndexAtOrAfter(int64_t{loop->liveStart} + std::max(loop->liveLength, 0));
    if (loop->mode < BLoop::kModeUntilEnd || end <= first)
        return -1;
    switch (query) {
    case SliceQuery::kLoopStart: return first;
    case SliceQuery::kLoopEnd: return end;
    case SliceQuery::kLoopCount: return loop->count;
    default: return 0;
    }
}

int32_t BScriptBridge::FindScriptGroup(int32_t program, const char* name) const
{
    return ProgramQueries::FindGroupByName(Program(program), name);
}

int32_t BScriptBridge::FindScriptModulation(int32_t program, int32_t group, int32_t modulator, const char* name) const
{
    return ProgramQueries::FindModulation(Program(program), group, modulator, name);
}

int32_t BScriptBridge::FindScriptZoneBySampleName(int32_t program, const char* name) const
{
    const BProgram* p = Program(program);
    if (p == nullptr || name == nullptr)
        return -1;
    for (int32_t index = 0; index < p->GetZoneCount(); ++index) {
        const BZone* zone = p->GetZone(index);
        const BSamplePoolItem* sample = zone != nullptr ? zone->GetSample() : nullptr;
        if (sample != nullptr && SampleName(sample->path.ToStoredString(BPath::kStyleNative)) == name)
            return zone->uniqueID;
    }
    return -1;
}

void BScriptBridge::GetScriptGroupName(int32_t program, int32_t group, char* out, size_t size) const
{
    if (size == 0)
        return;
    out[0] = 0;
    // A rename holds the slot's guard: the name is read only while it is
    // held here too, tried and never waited for (a callback may run on the
    // audio thread). A busy slot reads as no name.
    BProgramContainer* container = rack_ != nullptr ? rack_->GetSlot(BBank::SlotOfProgram(program)) : nullptr;
    if (container == nullptr)
        return;
    std::unique_lock<std::recursive_mutex> guard(container->GetLock(), std::try_to_lock);
    if (!guard.owns_lock())
        return;
    const std::string& name = ProgramQueries::GetGroupName(Program(program), group);
    const size_t length = std::min(name.size(), size - 1);
    std::memcpy(out, name.data(), length);
    out[length] = 0;
}

void BScriptBridge::GetScriptOutputChannelName(int32_t output, char* out, size_t size) const
{
    if (size == 0)
        return;
    out[0] = 0;
    if (rack_ == nullptr || output < 0 || output >= BOutputConfiguration::kOutputCount)
        return;
    // The window renames outputs while scripts run: the published copy is
    // read whole or not at all, never waited for.
    rack_->GetOutputConfiguration().partitions[output].displayName.Read(out, size);
}
