/*
 * Reads a window event's untyped record into pointer position, held modifiers and release flag,
 * letting the range of the code alone decide which record type the pointer is cast to.
 */
#include "tessaroui/widgets/KnobEventInfo.h"

#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"

namespace {

constexpr uint32_t kModifierKeys =
    OV::UIA::kKeyShift | OV::UIA::kKeyCtrl | OV::UIA::kKeyAlt | OV::UIA::kKeyWin | OV::UIA::kKeyCapsLockOn;

} // namespace

KnobSourceEvent KnobSourceEvent::Read(int32_t code, const void* event)
{
    // A null record, or a code outside both ranges, returns these defaults: position 0,0, no
    // modifiers, not released.
    KnobSourceEvent read;
    if (event == nullptr) return read;
    if (code >= 1000 && code <= 1099) {
        // Every mouse record starts with x, y and the modifiers.
        const auto* mouse = static_cast<const OV::UIA::MouseMoveRecord*>(event);
        read.x = mouse->x;
        read.y = mouse->y;
        read.modifiers = mouse->modifiers & kModifierKeys;
        read.shift = (mouse->modifiers & OV::UIA::kKeyShift) != 0;
        if (code == OV::UIA::WindowEvent::kMouseButton)
            read.released = static_cast<const OV::UIA::MouseButtonRecord*>(event)->click == OV::UIA::kButtonUp;
    } else if (code >= 1100 && code <= 1199) {
        // Key and modifiers share this one word, so the mask below strips the key itself.
        const uint32_t key = static_cast<const OV::UIA::KeyRecord*>(event)->key;
        read.modifiers = key & kModifierKeys;
        read.shift = (key & OV::UIA::kKeyShift) != 0;
    }
    return read;
}
