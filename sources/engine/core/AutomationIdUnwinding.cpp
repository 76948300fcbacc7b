/*
 * Finds where the host-automation ids of freshly loaded programs may start and shifts them there.
 * UnwindAutomationIds collects the loaded programs, asks GetNextFreeAutomationId for the first
 * free id, then derives a new offset from the programs' lowest id and previous offset. The ids
 * themselves move in the last step, after the offsets are stored, so every early return leaves
 * them as they were.
 */
#include "engine/core/AutomationIdUnwinding.h"

#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace automation_id_unwinding {

constexpr int32_t kMaxId = BProgram::kMaxUnwoundAutomationId;

template <class Visit>
void ForEachProgram(const BProgramContainer& container, Visit&& visit)
{
    for (int32_t entry = 0; entry < BProgramContainer::kProgramCount; ++entry)
        if (BProgram* program = container.GetProgram(entry))
            visit(*program, entry);
}

// Continues from the maximum passed in, so calls can be chained over many lists; an empty list
// returns it unchanged.
int32_t HighestId(const BHeapArray<BAutomationObject>& records, int32_t highest)
{
    for (int32_t i = 0; i < records.GetCount(); ++i)
        if (records[i].kind == BAutomationObject::kKindHostAutomation)
            highest = std::max<int32_t>(highest, records[i].number);
    return highest;
}

// Takes a signed 64-bit value because the offset sums can fall below zero: -3 becomes 0, and
// anything above kMaxId becomes kMaxId.
uint32_t Clamped(int64_t offset)
{
    return static_cast<uint32_t>(std::clamp<int64_t>(offset, 0, kMaxId));
}

} // namespace automation_id_unwinding

using namespace automation_id_unwinding;

uint32_t GetNextFreeAutomationId(const BBank& rack, int32_t programIndex, bool bank)
{
    const int32_t own = BBank::SlotOfProgram(programIndex);
    if (!bank) {
        if (const BProgramContainer* container = rack.GetSlot(own)) {
            bool found = false;
            uint32_t lowest = 0;
            ForEachProgram(*container, [&](const BProgram& program, int32_t entry) {
                // The visitor gets an entry local to the container, so it is turned into a
                // rack-wide index to leave out the program being loaded.
                if (own * BBank::kProgramsPerSlot + entry == programIndex)
                    return;
                // The found flag is needed because 0 is a valid offset and cannot stand for "none
                // yet".
                lowest = found ? std::min(lowest, program.automationIdOffset) : program.automationIdOffset;
                found = true;
            });
            if (found)
                return lowest;
        }
    }
    // Starting at -1 makes the result 0 when no other slot has a host-automation record; a highest
    // id of 37 gives 38.
    int32_t highest = -1;
    for (int32_t s = 0; s < BBank::kSlotCount; ++s) {
        const BProgramContainer* container = rack.GetSlot(s);
        if (s == own || container == nullptr)
            continue;
        ForEachProgram(*container, [&](const BProgram& program, int32_t) {
            highest = HighestId(program.GetAutomation(), highest);
            for (int32_t g = 0; g < program.GetGroupCount(); ++g)
                if (const BGroup* group = program.GetGroup(g))
                    highest = HighestId(group->automation, highest);
        });
    }
    return static_cast<uint32_t>(highest + 1);
}

AutomationUnwinding UnwindAutomationIds(BBank& rack, int32_t programIndex, bool bank)
{
    BProgramContainer* container = rack.GetSlot(BBank::SlotOfProgram(programIndex));
    if (container == nullptr)
        return AutomationUnwinding::kKept;
    std::vector<BProgram*> loaded;
    if (bank)
        ForEachProgram(*container, [&](BProgram& program, int32_t) { loaded.push_back(&program); });
    else if (BProgram* program = rack.GetProgram(programIndex))
        loaded.push_back(program);
    if (loaded.empty())
        return AutomationUnwinding::kKept;

    // Asked before any offset changes, as the answer can depend on the offsets of neighbouring
    // programs.
    const uint32_t next = GetNextFreeAutomationId(rack, programIndex, bank);
    // Moved onto 511 they would drive one parameter together: left as they are.
    if (next > uint32_t(kMaxId))
        return AutomationUnwinding::kIdsExhausted;
    uint32_t lowest = BProgram::kNoAutomationIds;
    int64_t smallestPrevious = INT64_MAX;
    for (BProgram* program : loaded) {
        // Saved first, because the new offset overwrites the old one that the sums below still
        // need.
        program->previousAutomationIdOffset = program->automationIdOffset;
        const uint32_t id = program->GetLowestAutomationId();
        // A script's own ids pin the whole bank, not just their instrument.
        lowest = id == BProgram::kAutomationIdsPinned ? id : std::min(lowest, id);
        if (lowest == BProgram::kAutomationIdsPinned)
            break;
        smallestPrevious = std::min<int64_t>(smallestPrevious, program->previousAutomationIdOffset);
    }
    if (lowest > BProgram::kNoAutomationIds - 1)
        return AutomationUnwinding::kKept;
    if (bank) {
        // Keeps the distance between offset and lowest id. With next 40, previous offset 10 and
        // lowest id 15 the offset becomes 35, so the id 5 above it lands on 40. A bank uses the
        // smallest previous offset of its programs.
        container->SetAutomationOffset(Clamped(int64_t{next} + smallestPrevious - int64_t{lowest}));
    } else {
        BProgram& program = *loaded.front();
        program.automationIdOffset =
            Clamped(int64_t{next} + int64_t{program.previousAutomationIdOffset} - int64_t{lowest});
    }
    for (BProgram* program : loaded)
        program->ApplyAutomationIdOffset();
    return AutomationUnwinding::kMoved;
}
