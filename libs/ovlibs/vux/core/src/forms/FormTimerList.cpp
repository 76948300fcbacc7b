#include "vux/core/src/forms/FormTimerList.h"

#include "uia/EventTarget.h"
#include "vux/core/src/controls/ControlEvents.h"

#include <algorithm>

namespace OV::VUX {

FormTimerList::~FormTimerList()
{
    if (destroyed_ != nullptr) *destroyed_ = true;
}

void FormTimerList::add(UIA::EventTarget* target, int32_t timerId, int32_t skip)
{
    if (target == nullptr) return;
    entries_.push_back({target, timerId, std::max(skip, 0), std::max(skip, 0)});
}

void FormTimerList::remove(UIA::EventTarget* target, int32_t timerId)
{
    auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return e.target == target && target != nullptr && e.timerId == timerId;
    });
    if (entry == entries_.end()) return;
    if (tickDepth_ > 0)
        entry->target = nullptr;
    else
        entries_.erase(entry);
}

void FormTimerList::removeTarget(UIA::EventTarget* target)
{
    for (Entry& entry : entries_)
        if (entry.target == target) entry.target = nullptr;
    if (tickDepth_ == 0) dropBlankEntries();
}

bool FormTimerList::contains(const UIA::EventTarget* target, int32_t timerId) const
{
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return e.target == target && target != nullptr && e.timerId == timerId;
    });
}

void FormTimerList::tick(void* record)
{
    bool destroyed = false;
    bool* const outerDestroyed = destroyed_;
    destroyed_ = &destroyed;
    ++tickDepth_;
    // Clients added by a tick wait for the next one.
    const size_t end = entries_.size();
    for (size_t i = 0; i < end; ++i) {
        if (entries_[i].target == nullptr) continue;
        if (entries_[i].countdown > 0) {
            --entries_[i].countdown;
            continue;
        }
        entries_[i].countdown = entries_[i].skip;
        entries_[i].target->handleEvent(ToolkitEvent::kTick, record);
        if (destroyed) {
            if (outerDestroyed != nullptr) *outerDestroyed = true;
            return;
        }
    }
    --tickDepth_;
    destroyed_ = outerDestroyed;
    if (tickDepth_ == 0) dropBlankEntries();
}

void FormTimerList::dropBlankEntries()
{
    std::erase_if(entries_, [](const Entry& e) { return e.target == nullptr; });
}

} // namespace OV::VUX
