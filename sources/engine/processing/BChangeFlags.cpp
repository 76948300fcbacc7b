/*
 * Routes each change to the masks of one slot or of the multi, and answers the interface's
 * questions from them. A raised parameter sets two bits: the changed bit, which goes through the
 * periodic roll, and the mark, which stays until it is cleared by id. Controllers and the
 * metronome use relaxed atomics, while the multi-name listeners sit behind a mutex.
 */
#include "engine/processing/BChangeFlags.h"

#include "engine/parameters/ParameterIds.h"
#include "engine/patch/BBank.h"

// The slot arrays here are indexed with slots computed by BBank, so the two sizes must agree.
static_assert(BChangeFlags::kSlots == BBank::kSlotCount);

namespace {

bool IsRackIndex(int32_t programIndex)
{
    return programIndex < 0 || programIndex >= BBank::kProgramIndexCount;
}

// Ids 287..294 share their display with the entries nine ids above.
constexpr int32_t kSharedFirst = 287;
// Ids in this range are also looked up nine higher: 287 at 296, up to 294 at 303.
constexpr int32_t kSharedLast = 294;
constexpr int32_t kSharedOffset = 9;

} // namespace

BParameterChangeMask& BChangeFlags::GetChangedParameters(int32_t programIndex)
{
    return IsRackIndex(programIndex) ? rackChanged_ : slotChanged_[BBank::SlotOfProgram(programIndex)];
}

const BParameterChangeMask& BChangeFlags::ChangedParameters(int32_t programIndex) const
{
    return IsRackIndex(programIndex) ? rackChanged_ : slotChanged_[BBank::SlotOfProgram(programIndex)];
}

BParameterChangeMask& BChangeFlags::ParameterMarks(int32_t programIndex)
{
    return IsRackIndex(programIndex) ? rackMarks_ : slotMarks_[BBank::SlotOfProgram(programIndex)];
}

const BParameterChangeMask& BChangeFlags::ParameterMarks(int32_t programIndex) const
{
    return IsRackIndex(programIndex) ? rackMarks_ : slotMarks_[BBank::SlotOfProgram(programIndex)];
}

// Some ids raise others as well or instead. The two modulator intensities raise only the target
// entries, so asking for their own ids afterwards finds nothing set by this call.
void BChangeFlags::MarkParameterChanged(int32_t programIndex, int32_t id)
{
    BParameterChangeMask& mask = GetChangedParameters(programIndex);
    BParameterChangeMask& marks = ParameterMarks(programIndex);
    // The mark stays until the interface clears it for its own edit.
    const auto raise = [&](int32_t raisedId) {
        mask.Set(raisedId);
        marks.Set(raisedId);
    };
    switch (id) {
    case ParameterId::intmod_intensity:
    case ParameterId::extmod_intensity:
        // The modulator intensities are shown through the target entries.
        raise(ParameterId::mod_target_intensity);
        raise(ParameterId::mod_target_invert);
        return;
    case ParameterId::spirale_option_616:
        raise(id);
        raise(ParameterId::spirale_rate);
        raise(ParameterId::spirale_center);
        return;
    default:
        raise(id);
        return;
    }
}

// The sharing works one way: raising 296 makes 287 read as changed, but raising 287 does not make
// 296 do so.
bool BChangeFlags::IsParameterChanged(int32_t programIndex, int32_t id) const
{
    const BParameterChangeMask& raised = ChangedParameters(programIndex);
    if (raised.Test(id))
        return true;
    return id >= kSharedFirst && id <= kSharedLast && raised.Test(id + kSharedOffset);
}

// Each mask rolls against its own seen words, so slots and multi advance independently. The marks
// are left out.
void BChangeFlags::RollParameterFlags()
{
    for (int32_t slot = 0; slot < kSlots; ++slot)
        slotChanged_[slot].Roll(slotSeen_[slot]);
    rackChanged_.Roll(rackSeen_);
}

bool BChangeFlags::IsParameterMarked(int32_t programIndex, int32_t id) const
{
    return ParameterMarks(programIndex).Test(id);
}

void BChangeFlags::ClearParameterMark(int32_t programIndex, int32_t id)
{
    ParameterMarks(programIndex).Take(id);
}

bool BChangeFlags::WasControllerReceived(int32_t controller) const
{
    if (controller < 0 || controller > 127)
        return false;
    // Two 64-bit words hold the 128 controllers: controller 70 is bit 6 of word 1.
    return (receivedControllers_[controller / 64].load(std::memory_order_relaxed) >> (controller % 64)) & 1u;
}

void BChangeFlags::ClearControllerFlags()
{
    for (auto& word : receivedControllers_)
        word.store(0, std::memory_order_relaxed);
}

bool BChangeFlags::TakeControllerActivity(int32_t controller)
{
    if (controller < 0 || controller > 127)
        return false;
    const uint64_t bit = uint64_t(1) << (controller % 64);
    // fetch_and returns the word from before the clearing, so test and clear are one step. A
    // controller arriving just after it sets the bit again for the next take.
    return (movedControllers_[controller / 64].fetch_and(~bit, std::memory_order_relaxed) & bit) != 0;
}

bool BChangeFlags::ConsumeMetronomeBlink()
{
    // A click landing between the load and the exchange wins: the counter is
    // only lowered from the value that was read.
    int32_t count = metronomeBlink_.load(std::memory_order_relaxed);
    while (count > 0) {
        // A failed exchange reloads count, so the loop retries with the current value. After one
        // click, three calls return true and the fourth false.
        if (metronomeBlink_.compare_exchange_weak(count, count - 1, std::memory_order_relaxed))
            return true;
    }
    return false;
}

// The returned pointer is the connection: the callback lives as long as the caller holds it, and
// dropping it disconnects. An empty callback gives a null pointer and is not listed.
std::shared_ptr<void> BChangeFlags::ConnectMultiNameListener(MultiNameListener callback)
{
    if (!callback)
        return nullptr;
    auto owned = std::make_shared<MultiNameListener>(std::move(callback));
    std::lock_guard<std::mutex> lock(multiNameMutex_);
    // Dropped connections leave expired entries behind; they are removed here, at the next
    // connect, and merely skipped when notifying.
    std::erase_if(multiNameListeners_, [](const std::weak_ptr<MultiNameListener>& entry) { return entry.expired(); });
    multiNameListeners_.push_back(owned);
    return owned;
}

void BChangeFlags::NotifyMultiName(const std::string& name)
{
    // Called outside the mutex, so a callback may connect or set the name again.
    std::vector<std::shared_ptr<MultiNameListener>> toCall;
    {
        std::lock_guard<std::mutex> lock(multiNameMutex_);
        for (const auto& entry : multiNameListeners_)
            if (auto callback = entry.lock())
                toCall.push_back(std::move(callback));
    }
    // The strong references in toCall keep each callback alive through the loop, so a listener
    // dropped meanwhile can still get this one call.
    for (const auto& callback : toCall)
        (*callback)(name);
}
