#pragma once
// The record of the drag events (drag over, drop): where the pointer is, the
// modifiers held, the effects the source offers and the one a target accepts.

#include <cstdint>

namespace OV::UIA {

class EventTarget;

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
    uint32_t acceptedEffect = kDropNone;
    uint32_t offeredEffects = kDropNone;
    EventTarget* acceptingTarget = nullptr;

    // A handler's acceptance: of the offered effects it allows, one is chosen
    // by the modifiers held; a non-empty choice records the target.
    void acceptDrop(EventTarget* target, uint32_t allowedEffects);
};

} // namespace OV::UIA
