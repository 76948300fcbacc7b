#pragma once
// The records the knob and the fader send with 100001 to their listeners.

#include <cstdint>

class ComboFader;
class ComboKnob;

struct KnobEventInfo {
    enum Kind : int32_t { kValueChanged = 1, kUnitChosen = 2, kRightButtonReleased = 3, kValueTextEdited = 4 };

    int32_t sourceCode = 0;
    void* sourceEvent = nullptr;
    // The mouse position of the source event; zero for kinds 2 and 4.
    int32_t point[2] = {0, 0};
    ComboKnob* sender = nullptr;
    int32_t kind = 0;
    // Kind 2 only: the chosen entry's id, -1 when nothing is chosen.
    int32_t unitId = 0;
    uint8_t released = 0;
    uint8_t fromButton = 0;
};

struct FaderEventInfo {
    int32_t sourceCode = 0;
    void* sourceEvent = nullptr;
    int32_t point[2] = {0, 0};
    ComboFader* sender = nullptr;
    int32_t kind = 1;
    uint8_t released = 0;
    uint8_t fromButton = 0;
};

// What a source event says: its pointer position, the modifier keys held
// (Shift, Control, Alt, Windows key, Caps Lock) and whether it is a mouse
// release. Events without a record say nothing.
struct KnobSourceEvent {
    int32_t x = 0;
    int32_t y = 0;
    bool shift = false;
    bool released = false;
    uint32_t modifiers = 0;

    static KnobSourceEvent Read(int32_t code, const void* event);
};
