/*
 * Settles which drop effect a target gets and records who accepted or wants to follow the drag;
 * the windowing code reads those fields once the handlers return.
 */
#include "uia/Event.h"

#include <algorithm>
#include <bit>

namespace OV::UIA {

namespace drag_event_detail {

constexpr uint32_t kShift = 0x10000000;
constexpr uint32_t kCtrl = 0x20000000;
constexpr uint32_t kAlt = 0x40000000;

// A single effect wins whatever keys are held. With copy and move (3), Ctrl gives copy and no key
// gives move. Alt picks link only when it is the sole modifier.
uint32_t chosenEffect(uint32_t effects, uint32_t modifiers)
{
    if (std::popcount(effects) <= 1)
        return effects;
    const bool shiftAndCtrl = (modifiers & (kShift | kCtrl)) == (kShift | kCtrl);
    if ((effects & Event::kDropLink) != 0 && (shiftAndCtrl || modifiers == kAlt))
        return Event::kDropLink;
    if ((effects & Event::kDropCopy) != 0 && (modifiers & kCtrl) != 0)
        return Event::kDropCopy;
    if ((effects & Event::kDropMove) != 0)
        return Event::kDropMove;
    return Event::kDropCopy;
}

} // namespace drag_event_detail

void Event::acceptDrop(EventTarget* target, uint32_t allowedEffects)
{
    acceptedEffect = drag_event_detail::chosenEffect(offeredEffects & allowedEffects, modifiers);
    if (acceptedEffect == kDropNone)
        return;
    acceptingTarget = target;
    acceptedAt = {x, y};
}

void Event::addDragListener(EventTarget* target)
{
    if (std::find(listeners.begin(), listeners.end(), target) == listeners.end())
        listeners.push_back(target);
    // Added to the effect, so one accepted earlier in this event stays.
    acceptedEffect |= kWantsRestOfDrag;
}

} // namespace OV::UIA
