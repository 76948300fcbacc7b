#pragma once
// A MIDI message made by the script runtime, queued as an incoming event as
// if it had come from the host.

#include <cstdint>

class BMidiEventQueue;

struct BMidiMessage {
    int32_t kind = 0;     // status without channel: 176 controller, 224 bend, 208 pressure, ...
    int32_t number = 0;   // controller or key number
    int32_t value = 0;    // pitch bend -8192..8191
    int32_t channel = 0;
    int32_t time = 0;
    int32_t scriptSlot = -1;
};

// Audio thread; allocates nothing. False when no record is free, or when the
// number is out of range (a controller 128 or above, another kind's number
// above 16383): a refused message takes no record and no event id.
bool QueueMidiMessageEvent(BMidiEventQueue& queue, const BMidiMessage& message);
