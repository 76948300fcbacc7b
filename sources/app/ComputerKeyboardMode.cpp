#include "app/ComputerKeyboardMode.h"

#include "app/BApp.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"

#include <cstring>

namespace {

// The modifier flags are the key value's top byte.
constexpr uint32_t kKeyModifierFlags = 0xFF000000;
// Shift and Caps Lock change only the letters' case: the word is the same.
constexpr uint32_t kCaseModifiers = OV::UIA::kKeyShift | OV::UIA::kKeyCapsLockOn;

} // namespace

bool ComputerKeyboardMode::HandleKeyEvent(int32_t event, const OV::UIA::KeyRecord& key, OV::AB::InterfaceHAF* audio)
{
    if (OV::UIA::isTextEntryActive())
        return false;
    const uint32_t modifiers = key.key & kKeyModifierFlags;
    if (event == OV::UIA::WindowEvent::kKeyDown) {
        if (!on_) {
            // Shift and Caps Lock have no position: their own presses break no word.
            if (key.firstPress == 0 || (modifiers & ~kCaseModifiers) != 0 || key.position < 0)
                return false;
            const int32_t length = int32_t(std::strlen(kSwitchWord));
            // A wrong letter starts the word over; it is no first letter itself.
            matched_ = key.position == kSwitchWord[matched_ + 1] ? matched_ + 1 : -1;
            if (matched_ == length - 1)
                on_ = true;
            return false;
        }
        if ((modifiers & ~kCaseModifiers) != 0)
            return false;
        const bool taken = BApp::PlayComputerKey(audio, key, key.firstPress != 0 ? 1 : -1);
        if (taken && key.firstPress != 0) {
            std::erase_if(held_, [&](const OV::UIA::KeyRecord& h) { return h.position == key.position; });
            held_.push_back(key);
        }
        return taken;
    }
    if (event == OV::UIA::WindowEvent::kKeyUp && on_ &&
        ((modifiers & ~kCaseModifiers) == 0 || (modifiers & OV::UIA::kKeyShift) != 0)) {
        std::erase_if(held_, [&](const OV::UIA::KeyRecord& h) { return h.position == key.position; });
        return BApp::PlayComputerKey(audio, key, 0);
    }
    return false;
}

void ComputerKeyboardMode::EndHeldNotes(OV::AB::InterfaceHAF* audio)
{
    for (const OV::UIA::KeyRecord& press : held_) BApp::PlayComputerKey(audio, press, 0);
    held_.clear();
}
