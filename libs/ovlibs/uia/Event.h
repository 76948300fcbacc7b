#pragma once
// The record of the drag events (drag over, drop): where the pointer is, the
// modifiers held, the effects the source offers and the one a target accepts.

#include "platform/Rect.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace OV::UIA {

class EventTarget;
namespace DETAIL {
class DirectDataObject;
}

struct Event {
    enum DropEffect : uint32_t {
        kDropNone = 0,
        kDropCopy = 1,
        kDropMove = 2,
        kDropLink = 4,
    };

    int32_t x = 0;
    int32_t y = 0;
    uint32_t modifiers = 0; // Shift 0x10000000, Ctrl 0x20000000, Alt 0x40000000
    std::shared_ptr<DETAIL::DirectDataObject> data;
    // Bit 31 (kWantsRestOfDrag) asks for the rest of the drag.
    uint32_t acceptedEffect = kDropNone;
    uint32_t offeredEffects = kDropNone;
    std::vector<EventTarget*> listeners;
    EventTarget* acceptingTarget = nullptr;
    // Where the accepting target saw the pointer, in its own coordinates; the
    // drop reaches it in those.
    GP::Point acceptedAt;
    GP::Rect feedback; // for the targets; the windowing layer does not read it

    static constexpr uint32_t kWantsRestOfDrag = 0x80000000;

    // A handler's acceptance: of the offered effects it allows, one is chosen
    // by the modifiers held; a non-empty choice records the target.
    void acceptDrop(EventTarget* target, uint32_t allowedEffects);
    // The target hears the rest of this drag (drop, leave, finished).
    void addDragListener(EventTarget* target);
};

} // namespace OV::UIA
