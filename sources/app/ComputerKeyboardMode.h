#pragma once
// Whether the computer keyboard plays notes: off at start, on for the rest
// of the run once "PLAYTYPING" was typed (first presses, in either case, no
// modifier keys but Shift and Caps Lock).
// While on, key presses (alone or with Shift) and releases (alone or with
// Shift among the modifiers) go to the note map; Caps Lock changes none of
// this. UI thread.

#include "uia/WindowEvents.h"

#include <cstdint>
#include <vector>

namespace OV::AB {
class InterfaceHAF;
}

class ComputerKeyboardMode {
public:
    static constexpr const char* kSwitchWord = "PLAYTYPING";

    // Key events 1100 (down) and 1101 (up); true when the note map took the
    // key, so that nothing else handles it. Nothing while a text field has
    // the keyboard.
    bool HandleKeyEvent(int32_t event, const OV::UIA::KeyRecord& key, OV::AB::InterfaceHAF* audio);
    bool IsOn() const { return on_; }
    // The notes of the keys still held end, as their releases would end
    // them: the window lost the keyboard and their releases go elsewhere.
    void EndHeldNotes(OV::AB::InterfaceHAF* audio);

private:
    // The last letter of the switch word matched; -1 before the first.
    int32_t matched_ = -1;
    bool on_ = false;
    // The presses whose notes sound, one per key.
    std::vector<OV::UIA::KeyRecord> held_;
};
