/*
 * Keeps the lists that tie MIDI controllers and host-automation ids to parameters, and passes
 * values along them. Adding and removing take the slot guard, let Choose find the list, build a
 * changed copy with CopyKeeping and hand it to Install, which exchanges the lists and relinks the
 * container's automation lists. Edit writes its record in place instead. ApplyValue goes from a
 * parameter to its records and on to the host, while DispatchHost goes from a host id to the
 * records linked under it and marks the id in hostActivity_.
 */
#include "engine/core/BAutomationAssignments.h"

#include "engine/core/BEngine.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/patch/BAutomationLists.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BAudioTasks.h"
#include "engine/processing/BEngineRenderState.h"
#include "engine/processing/BProcessingLocks.h"
#include "memory/BHeapArray.h"

#include <cmath>
#include <mutex>
#include <stdexcept>

namespace automation_assignments {

// The rack slot's own parameters keep their assignments in the slot's array.
bool IsSlotParameter(int32_t parameterId)
{
    return parameterId >= 422 && parameterId <= 428;
}

// The match of removal and of applying a value: a record of any slot matches
// every slot, and the generic index counts only at instrument level.
bool Matches(const BAutomationObject& record, int32_t slot, int32_t genericIndex, int32_t parameterId)
{
    // A record with slot -1 and groupIndex 2 matches slot 5 under any generic index; with
    // groupIndex -1 the generic index must be equal too. Edit finds its record by the same rule.
    return (record.slot < 0 || record.slot == slot) && record.parameterId == parameterId &&
           (record.groupIndex >= 0 || record.genericIndex == genericIndex);
}

bool IsValidSource(int32_t kind, int32_t number)
{
    // Add relies on this check before it narrows the number to 16 bits, so a negative number never
    // wraps into a valid one. Kinds other than these two are refused.
    if (kind == BAutomationObject::kKindMidiController)
        return number >= 0 && number < BProgramContainer::kControllerListCount;
    return kind == BAutomationObject::kKindHostAutomation && number >= 0 &&
           number < BAutomationAssignments::kHostIds;
}

// The first parameter ids of a script slot's knobs, sliders and switches.
struct ScriptRange {
    // base is the first parameter id of the range over all script slots, and kind is what the host
    // is asked to count for it.
    int32_t base;
    int32_t kind;
};
constexpr ScriptRange kScriptRanges[] = {
    {ParamIdBlockIndexA, kScriptKnob},
    {ParamIdBlockIndexB, kScriptSlider},
    {ParamIdBlockIndexC, kScriptSwitch},
};

} // namespace automation_assignments

namespace aa = automation_assignments;

// Plain pointers into the rack that own nothing. They hold only while the slot is locked, and
// program can be null when records is the container's own list.
struct BAutomationAssignments::Target {
    BProgramContainer* container = nullptr;
    BProgram* program = nullptr;
    BHeapArray<BAutomationObject>* records = nullptr;
    int32_t slot = 0;
};

bool BAutomationAssignments::Choose(int32_t programIndex, int32_t groupIndex, int32_t parameterId,
                                    Target& target) const
{
    BBank* rack = rack_.get();
    if (rack == nullptr || programIndex < 0 || programIndex >= BBank::kProgramIndexCount)
        return false;
    // The rack-wide program index splits into the container (quotient) and the entry inside it
    // (remainder).
    target.slot = programIndex / BProgramContainer::kProgramCount;
    target.container = rack->GetSlot(target.slot);
    if (target.container == nullptr || !target.container->IsInUse())
        return false;
    target.program = target.container->GetProgram(programIndex % BProgramContainer::kProgramCount);
    // Decided before the program is checked, so a slot parameter can be assigned even when the
    // entry holds no program.
    if (aa::IsSlotParameter(parameterId)) {
        target.records = &target.container->GetAutomation();
        return true;
    }
    if (target.program == nullptr)
        return false;
    // A negative group index selects the instrument's own list.
    if (groupIndex < 0) {
        target.records = &target.program->GetAutomation();
        return true;
    }
    BGroup* group = target.program->GetGroup(groupIndex);
    if (group == nullptr)
        return false;
    target.records = &group->automation;
    return true;
}

// Fills copy with the records that keep accepts, in their old order, plus `extra` free places at
// the end. The live list is only read, so a failed allocation returns false and leaves it whole.
// keep runs twice per record and must answer the same both times.
template <class Keep>
bool BAutomationAssignments::CopyKeeping(const BHeapArray<BAutomationObject>& live,
                                         BHeapArray<BAutomationObject>& copy, int32_t extra, Keep&& keep) const
{
    // The copy takes the place of the live list later, so it carries on with the same allocator
    // and capacity.
    copy.SetAllocator(live.GetAllocator());
    copy.SetCapacity(live.GetCapacity());
    int32_t kept = 0;
    for (int32_t i = 0; i < live.GetCount(); ++i)
        kept += keep(live[i]) ? 1 : 0;
    // An empty result counts as success and needs no storage.
    if (kept + extra == 0)
        return true;
    if (copy.Resize(kept + extra) != kMemOK)
        return false;
    // Kept records close up from the front: with three kept and one extra, places 0 to 2 are
    // filled and place 3 is the caller's.
    int32_t next = 0;
    for (int32_t i = 0; i < live.GetCount(); ++i)
        if (keep(live[i]))
            copy[next++] = live[i];
    return true;
}

// Callers must hold the slot guard and keep `prepared` alive until this returns. A
// std::runtime_error leaves the live list as it was, which the callers turn into a failure or a
// silent return.
void BAutomationAssignments::Install(Target& target, BHeapArray<BAutomationObject>& prepared)
{
    BHeapArray<BAutomationObject>& live = *target.records;
    InstallAutomationList(&tasks_, live, prepared);
    // Until the lists are relinked they still reach the old records, which
    // `prepared` keeps alive.
    RebuildSlotAutomationLists(*target.container);
    // Raised after relinking, with release order, so a thread that sees the flag through an
    // acquire load also sees the new lists.
    changed_.store(true, std::memory_order_release);
}

bool BAutomationAssignments::Add(int32_t programIndex, int32_t groupIndex, int32_t slot, int32_t genericIndex,
                                 int32_t parameterId, int32_t kind, int32_t number, bool pushValue)
{
    if (!aa::IsValidSource(kind, number))
        return false;
    // Held to the end of the method, so the duplicate check, the exchange and the pushed value all
    // concern the same list.
    BProcessingLocks::SlotGuard guard(locks_, BProcessingLocks::GuardedSlotOf(programIndex));
    Target target;
    if (!Choose(programIndex, groupIndex, parameterId, target))
        return false;
    // Slot parameters belong to the container, and target.program may be null for them, so they
    // leave the instrument's modified mark alone.
    if (target.records != &target.container->GetAutomation())
        target.program->modified = 1;
    const BHeapArray<BAutomationObject>& live = *target.records;
    for (int32_t i = 0; i < live.GetCount(); ++i) {
        const BAutomationObject& r = live[i];
        // Compares all seven fields exactly, unlike Matches: a record for any slot does not stop a
        // second one for slot 3.
        if (r.programIndex == programIndex && r.groupIndex == groupIndex && r.slot == slot &&
            r.genericIndex == genericIndex && r.parameterId == parameterId && r.kind == kind && r.number == number)
            return false;
    }
    BHeapArray<BAutomationObject> prepared;
    if (!CopyKeeping(live, prepared, 1, [](const BAutomationObject&) { return true; }))
        return false;
    // The one extra place that CopyKeeping reserved behind the existing records.
    BAutomationObject& added = prepared[prepared.GetCount() - 1];
    added.programIndex = programIndex;
    added.groupIndex = groupIndex;
    added.slot = slot;
    added.genericIndex = genericIndex;
    added.parameterId = parameterId;
    added.kind = kind;
    added.number = static_cast<uint16_t>(number);
    added.engine = &owner_->GetModelServices();
    added.toggleMode = BAutomationObject::ToggleModeFor(parameterId);
    added.SetCurrentValue(-1.0f);
    try {
        Install(target, prepared);
    } catch (const std::runtime_error&) {
        return false; // the audio thread hung: nothing was exchanged
    }
    // Sends the parameter's present value through the new assignment, so that the record and the
    // host start from it.
    if (pushValue) {
        float value = host_.ReadAutomatedValue(programIndex, parameterId, slot, groupIndex, genericIndex);
        // A toggle knows two positions, so any value other than zero is sent as 1; 0.3 becomes 1.
        if (added.toggleMode > 0)
            value = value != 0.0f ? 1.0f : 0.0f;
        ApplyValue(value, programIndex, groupIndex, slot, genericIndex, parameterId, 4, 1);
    }
    return true;
}

// Takes out the first matching record only; a further match stays for another call. False means
// that nothing matched or that the list could not be exchanged.
bool BAutomationAssignments::Remove(int32_t programIndex, int32_t groupIndex, int32_t slot, int32_t genericIndex,
                                    int32_t parameterId, int32_t kind, int32_t number)
{
    BProcessingLocks::SlotGuard guard(locks_, BProcessingLocks::GuardedSlotOf(programIndex));
    Target target;
    if (!Choose(programIndex, groupIndex, parameterId, target))
        return false;
    const BHeapArray<BAutomationObject>& live = *target.records;
    int32_t found = -1;
    for (int32_t i = 0; i < live.GetCount() && found < 0; ++i) {
        const BAutomationObject& r = live[i];
        if (aa::Matches(r, slot, genericIndex, parameterId) && r.kind == kind && r.number == number)
            found = i;
    }
    if (found < 0)
        return false;
    // The record is singled out by address, since comparing fields could drop others that match as
    // well. The address stays good because the live list is not touched before Install.
    const BAutomationObject* dropped = &live[found];
    BHeapArray<BAutomationObject> prepared;
    if (!CopyKeeping(live, prepared, 0, [dropped](const BAutomationObject& r) { return &r != dropped; }))
        return false;
    try {
        Install(target, prepared);
    } catch (const std::runtime_error&) {
        return false;
    }
    return true;
}

bool BAutomationAssignments::Edit(int32_t programIndex, int32_t groupIndex, int32_t slot, int32_t genericIndex,
                                  int32_t parameterId, int32_t kind, int32_t number, BAutomationField field,
                                  float value)
{
    // The audio thread skips a slot whose guard is held: the record is
    // written in place.
    BProcessingLocks::SlotGuard guard(locks_, BProcessingLocks::GuardedSlotOf(programIndex));
    Target target;
    if (!Choose(programIndex, groupIndex, parameterId, target))
        return false;
    BHeapArray<BAutomationObject>& live = *target.records;
    for (int32_t i = 0; i < live.GetCount(); ++i) {
        BAutomationObject& r = live[i];
        if (!aa::Matches(r, slot, genericIndex, parameterId) || r.kind != kind || r.number != number)
            continue;
        // Range ends stay within 0 and 1: 1.7 is stored as 1, while -0.2 and NaN are stored as 0.
        const float bounded = std::isnan(value) ? 0.0f : std::fmin(std::fmax(value, 0.0f), 1.0f);
        switch (field) {
        case BAutomationField::kRangeStart: r.rangeMin = bounded; break;
        case BAutomationField::kRangeEnd: r.rangeMax = bounded; break;
        case BAutomationField::kSoftTakeover:
            // Works on the raw value: anything above zero switches takeover on, while NaN switches
            // it off. The side is reset so that no earlier state carries over.
            r.softTakeOver = value > 0.0f ? 1 : 0;
            r.takeoverSide = 0;
            break;
        }
        if (target.program != nullptr && target.records != &target.container->GetAutomation())
            target.program->modified = 1;
        // The fields written here do not decide which source a record belongs to, so the lists
        // need no relinking.
        return true;
    }
    return false;
}

// Drops the instrument-level assignments of one script slot's knobs, sliders and switches. With
// keepValid, those whose control the script still declares stay.
void BAutomationAssignments::RemoveScriptSlot(int32_t programIndex, int32_t scriptSlot, bool keepValid)
{
    BProcessingLocks::SlotGuard guard(locks_, BProcessingLocks::GuardedSlotOf(programIndex));
    Target target;
    // Group -1 and parameter -1 lead Choose to the instrument's list, as -1 is not a slot
    // parameter.
    if (!Choose(programIndex, -1, -1, target))
        return;
    const bool ownsRanges = scriptSlot >= 0 && scriptSlot < kScriptControlScripts;
    // Indexed like kScriptRanges; the counts stay 0 unless keepValid asks for them.
    int32_t declared[3] = {};
    if (ownsRanges && keepValid)
        for (int32_t k = 0; k < 3; ++k)
            declared[k] = host_.CountScriptControls(programIndex, scriptSlot, aa::kScriptRanges[k].kind);
    auto keep = [&](const BAutomationObject& r) {
        if (!ownsRanges)
            return true;
        for (int32_t k = 0; k < 3; ++k) {
            // Position of the control within this script's part of the range. For script slot 1,
            // id base + kScriptControlsPerScript + 3 gives 3, which survives when four controls
            // are declared and goes when only three are. Ids of other scripts fall outside the
            // bounds.
            const int32_t index = r.parameterId - aa::kScriptRanges[k].base - kScriptControlsPerScript * scriptSlot;
            if (index >= 0 && index < kScriptControlsPerScript)
                return keepValid && index < declared[k];
        }
        return true;
    };
    BHeapArray<BAutomationObject> prepared;
    if (!CopyKeeping(*target.records, prepared, 0, keep))
        return;
    // On failure the old assignments simply stay, and the caller is not told.
    try {
        Install(target, prepared);
    } catch (const std::runtime_error&) {
    }
}

// Goes by the scriptCreated mark that AddScript sets, so assignments made by other means stay even
// if they point to the same parameter.
void BAutomationAssignments::RemoveScriptCreated(int32_t programIndex, int32_t scriptSlot)
{
    BProcessingLocks::SlotGuard guard(locks_, BProcessingLocks::GuardedSlotOf(programIndex));
    Target target;
    if (!Choose(programIndex, -1, -1, target))
        return;
    auto created = [scriptSlot](const BAutomationObject& r) { return r.scriptCreated != 0 && r.slot == scriptSlot; };
    // Looks first, so that a script without such records costs no copy and no exchange with the
    // audio thread.
    bool any = false;
    for (int32_t i = 0; i < target.records->GetCount() && !any; ++i)
        any = created((*target.records)[i]);
    if (!any)
        return;
    BHeapArray<BAutomationObject> prepared;
    if (!CopyKeeping(*target.records, prepared, 0, [&](const BAutomationObject& r) { return !created(r); }))
        return;
    try {
        Install(target, prepared);
    } catch (const std::runtime_error&) {
    }
}

bool BAutomationAssignments::AddScript(int32_t programIndex, int32_t slot, int32_t parameterId, int32_t automationId,
                                       int32_t genericIndex)
{
    // Add takes the guard of the same slot again, so the guard has to nest within a thread.
    // Holding it here keeps others out between adding the record and marking it.
    BProcessingLocks::SlotGuard guard(locks_, BProcessingLocks::GuardedSlotOf(programIndex));
    BProgram* program = rack_ != nullptr ? rack_->GetProgram(programIndex) : nullptr;
    if (program == nullptr || automationId < 0)
        return false;
    // The script's id is relative to the instrument's offset: id 3 with offset 40 becomes host id
    // 43. The sum is formed in 64 bits so that a large id cannot wrap past the check.
    const int64_t number = int64_t(automationId) + program->automationIdOffset;
    if (number >= kHostIds)
        return false;
    // A script's declaration does not count as an edit of the instrument.
    const uint8_t modified = program->modified;
    // The result is not needed: an assignment that existed already is refused as a duplicate, yet
    // the search below finds it and marks it. If nothing could be added, the search fails instead.
    Add(programIndex, -1, slot, genericIndex, parameterId, BAutomationObject::kKindHostAutomation,
        static_cast<int32_t>(number), false);
    program->modified = modified;
    Target target;
    if (!Choose(programIndex, -1, parameterId, target))
        return false;
    BHeapArray<BAutomationObject>& records = *target.records;
    // Add appends, so a new record is met first when searching from the end.
    for (int32_t i = records.GetCount() - 1; i >= 0; --i) {
        BAutomationObject& r = records[i];
        if (r.programIndex == programIndex && r.slot == slot && r.parameterId == parameterId &&
            r.number == number && r.genericIndex == genericIndex &&
            r.kind == BAutomationObject::kKindHostAutomation) {
            r.scriptCreated = 1;
            return true;
        }
    }
    return false;
}

// Stores a parameter's value in the records assigned to it and tells the host about it. Non-finite
// values and bad program indices are dropped.
void BAutomationAssignments::ApplyValue(float x, int32_t programIndex, int32_t groupIndex, int32_t slot,
                                        int32_t genericIndex, int32_t parameterId, int32_t gesture,
                                        int32_t hostArgument)
{
    BBank* rack = rack_.get();
    if (!std::isfinite(x) || rack == nullptr || programIndex < 0 || programIndex >= BBank::kProgramIndexCount)
        return;
    BProgramContainer* container = rack->GetSlot(programIndex / BProgramContainer::kProgramCount);
    if (container == nullptr)
        return;
    // The audio thread never waits for an editor: it skips the value then.
    std::unique_lock<std::recursive_mutex> lock(container->GetLock(), std::defer_lock);
    if (host_.IsRenderThread()) {
        if (!lock.try_lock())
            return;
    } else {
        // Other threads can afford to wait for the lock.
        lock.lock();
    }
    Target target;
    // Chosen under the lock, because an editor may exchange the list until then.
    if (!Choose(programIndex, groupIndex, parameterId, target))
        return;
    BHeapArray<BAutomationObject>& records = *target.records;
    bool reported = false;
    for (int32_t i = 0; i < records.GetCount(); ++i) {
        BAutomationObject& r = records[i];
        const bool host = r.kind == BAutomationObject::kKindHostAutomation;
        // Host ids from kReportedHostIds upwards are passed over entirely, so their current value
        // is not updated either.
        if ((host && r.number >= kReportedHostIds) || !aa::Matches(r, slot, genericIndex, parameterId))
            continue;
        const float position = r.SourcePositionOf(x);
        r.SetCurrentValue(position);
        // One notification per call: if host ids 5 and 9 both match, in that order, both records
        // take the position but the host hears of 5 alone.
        if (host && !reported) {
            reported = true;
            r.hostValue = position;
            host_.NotifyHostParameter(r.number, position, gesture, hostArgument);
        }
    }
}

void BAutomationAssignments::RebuildLists(int32_t slot)
{
    BBank* rack = rack_.get();
    if (rack == nullptr || slot >= BBank::kSlotCount)
        return;
    // A negative slot stands for the whole rack.
    const int32_t first = slot < 0 ? 0 : slot;
    const int32_t last = slot < 0 ? BBank::kSlotCount - 1 : slot;
    for (int32_t s = first; s <= last; ++s)
        if (BProgramContainer* container = rack->GetSlot(s))
            RebuildSlotAutomationLists(*container);
    changed_.store(true, std::memory_order_release);
}

void BAutomationAssignments::DispatchHost(int32_t id, float x)
{
    // While processing is locked the value is dropped before its activity bit is set, so it leaves
    // no trace.
    if (id < 0 || id >= kHostIds || !std::isfinite(x) ||
        render_.processingLockCount.load(std::memory_order_acquire) > 0)
        return;
    // One bit per id in 64-bit words: id 130 is bit 2 of word 2. It is set even if no slot takes
    // the value.
    hostActivity_[id / 64].fetch_or(uint64_t(1) << (id % 64), std::memory_order_relaxed);
    BBank* rack = rack_.get();
    if (rack == nullptr)
        return;
    for (int32_t s = 0; s < BBank::kSlotCount; ++s) {
        BProgramContainer* container = rack->GetSlot(s);
        if (container == nullptr || container->lockCount.load(std::memory_order_acquire) > 0)
            continue;
        // A container that is being edited misses this value instead of holding up the dispatch;
        // the other slots still get it.
        std::unique_lock<std::recursive_mutex> lock(container->GetLock(), std::try_to_lock);
        if (!lock.owns_lock())
            continue;
        const bool bank = container->slotKind == BProgramContainer::kKindBank;
        const int32_t current = s * BProgramContainer::kProgramCount + container->GetPlayingEntry();
        // The list holds the records linked under this id, so no search is needed. In a bank, only
        // the records of the playing entry respond.
        for (BAutomationObject* r = container->automationLists[id].first; r != nullptr; r = r->listNext)
            if (!bank || r->programIndex == current)
                r->ApplyIncomingValue(x);
    }
}

bool BAutomationAssignments::IsHostActivitySet(int32_t id) const
{
    // The shift binds tighter than the mask, so this tests the id's own bit. Reading leaves it
    // set, unlike TakeHostActivity.
    return id >= 0 && id < kHostIds &&
           (hostActivity_[id / 64].load(std::memory_order_relaxed) >> (id % 64) & 1u) != 0;
}

bool BAutomationAssignments::TakeHostActivity(int32_t id)
{
    if (id < 0 || id >= kHostIds)
        return false;
    const uint64_t bit = uint64_t(1) << (id % 64);
    // Reads and clears in one atomic step, so of two callers only one gets true, and a bit set by
    // DispatchHost in the meantime is not lost.
    return (hostActivity_[id / 64].fetch_and(~bit, std::memory_order_relaxed) & bit) != 0;
}

void BAutomationAssignments::ClearHostActivity()
{
    // Cleared word by word, so activity that arrives meanwhile in a word already cleared remains
    // set.
    for (std::atomic<uint64_t>& word : hostActivity_)
        word.store(0, std::memory_order_relaxed);
}
