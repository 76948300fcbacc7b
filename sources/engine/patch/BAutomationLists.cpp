/*
 * Threads automation records into one chain per source inside the container, so that an incoming
 * controller value reaches its records without a search through the arrays. A rebuild empties the
 * chains, then links the container's own records, and after them those of its programs and their
 * groups, all under the container's lock. DispatchController walks a single chain under the same
 * lock, but gives up at once when another thread holds it. The chains own nothing: their links lie
 * in the records themselves, so the chains must be cleared or rebuilt whenever records are freed
 * or moved.
 */
#include "engine/patch/BAutomationLists.h"

#include "engine/patch/BModelServices.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"

#include <cmath>
#include <mutex>

namespace automation_lists {

void Clear(BProgramContainer& container)
{
    for (BSlotListHead& head : container.controllerLists)
        head.Clear();
    for (BSlotListHead& head : container.automationLists)
        head.Clear();
}

// Adds at the tail, so dispatch applies values in the order of linking. The record's old links are
// overwritten unread, which is why a rebuild clears every head first and a record may be appended
// only once.
void Append(BSlotListHead& head, BAutomationObject& record)
{
    record.listNext = nullptr;
    record.listPrev = head.last;
    if (head.last != nullptr)
        head.last->listNext = &record;
    else
        head.first = &record;
    head.last = &record;
    ++head.count;
}

void LinkArray(BProgramContainer& container, BHeapArray<BAutomationObject>& records)
{
    for (int32_t i = 0; i < records.GetCount(); ++i) {
        BAutomationObject& record = records[i];
        if (BSlotListHead* head = FindAutomationList(container, record.kind, record.number))
            Append(*head, record);
    }
}

void LinkProgram(BProgramContainer& container, BProgram& program)
{
    LinkArray(container, program.GetAutomation());
    for (int32_t g = 0; g < program.GetGroupCount(); ++g)
        if (BGroup* group = program.GetGroup(g))
            LinkArray(container, group->automation);
}

} // namespace automation_lists

BSlotListHead* FindAutomationList(BProgramContainer& container, int32_t kind, int32_t number)
{
    // The kind picks the table before the number is checked against it: number 300 finds a list as
    // host automation, but null as a MIDI controller.
    if (kind == BAutomationObject::kKindMidiController && number >= 0 &&
        number < BProgramContainer::kControllerListCount)
        return &container.controllerLists[number];
    if (kind == BAutomationObject::kKindHostAutomation && number >= 0 &&
        number < BProgramContainer::kAutomationListCount)
        return &container.automationLists[number];
    return nullptr;
}

void ClearSlotAutomationLists(BProgramContainer& container)
{
    std::lock_guard<std::recursive_mutex> lock(container.GetLock());
    automation_lists::Clear(container);
}

void RebuildSlotAutomationLists(BProgramContainer& container)
{
    std::lock_guard<std::recursive_mutex> lock(container.GetLock());
    automation_lists::Clear(container);
    automation_lists::LinkArray(container, container.GetAutomation());
    // A bank's programs in the order of its list, else every entry.
    const std::vector<uint16_t>& entries = container.GetBankEntries();
    if (!entries.empty()) {
        // Guards against an entry listed twice. Appending a lone record again would make it its
        // own listNext, and the walk in DispatchController would never end.
        bool linked[BProgramContainer::kProgramCount] = {};
        for (const uint16_t entry : entries) {
            BProgram* program = container.GetProgram(entry);
            if (program == nullptr || linked[entry])
                continue;
            linked[entry] = true;
            automation_lists::LinkProgram(container, *program);
        }
        // Programs that a non-empty bank list does not name stay out of the chains.
        return;
    }
    for (int32_t entry = 0; entry < BProgramContainer::kProgramCount; ++entry)
        if (BProgram* program = container.GetProgram(entry))
            automation_lists::LinkProgram(container, *program);
}

// False means only that the lock was busy and nothing was applied; ignored input also returns
// true.
bool BProgramContainer::DispatchController(int32_t slot, int32_t channel, int32_t controller, float x)
{
    if (lockCount.load(std::memory_order_acquire) > 0 || channel < 0 || channel >= 64 || controller < 0 ||
        controller >= kControllerListCount || !std::isfinite(x))
        return true;
    const bool bank = slotKind == kKindBank;
    const int32_t current = slot * kProgramCount + GetPlayingEntry();
    std::unique_lock<std::recursive_mutex> lock(lock_, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    const BBank* rack = services_ != nullptr ? services_->GetRack() : nullptr;
    // The signed cast turns a stored 65535 into -1, which matches no channel. Without a rack, 0
    // accepts every channel.
    const int32_t slotChannel =
        rack != nullptr && slot >= 0 && slot < BBank::kSlotCount ? static_cast<int16_t>(rack->slotNumbers[slot]) : 0;
    for (BAutomationObject* record = controllerLists[controller].first; record != nullptr;
         record = record->listNext) {
        // The slot's own parameters follow the controller whatever program is current.
        const bool slotParameter = record->parameterId >= 421 && record->parameterId <= 429;
        if (bank && record->programIndex != current && !slotParameter)
            continue;
        // A group's own channel overrides the slot's when it is 0 or more. Listening channels
        // count from 1 and `channel` from 0, so channel 0 matches 1, while 0 matches all.
        int32_t listening = slotChannel;
        if (record->groupIndex >= 0) {
            const BProgram* program = GetProgram(record->programIndex % kProgramCount);
            const BGroup* group = program != nullptr ? program->GetGroup(record->groupIndex) : nullptr;
            if (group != nullptr && group->midiChannel >= 0)
                listening = group->midiChannel;
        }
        if (listening == 0 || listening == channel + 1)
            record->ApplyIncomingValue(x);
    }
    return true;
}
