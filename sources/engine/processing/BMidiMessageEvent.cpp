/*
 * Turns a message into an event record on the incoming list, splitting bend into two 7-bit halves
 * and checking number ranges before a record is taken.
 */
#include "engine/processing/BMidiMessageEvent.h"

#include "engine/events/BEngineEvent.h"
#include "engine/processing/BMidiEventQueue.h"

#include <algorithm>

bool QueueMidiMessageEvent(BMidiEventQueue& queue, const BMidiMessage& message)
{
    int32_t data1 = message.number;
    int32_t data2 = message.value;
    switch (message.kind) {
    case BEngineEvent::kControlChange:
        if (message.number < 0 || message.number >= 128)
            return false;
        break;
    case BEngineEvent::kPitchBend: {
        // Clamping first keeps the sum within 0..16383: a bend of 0 gives 8192, so data1 is 0 and
        // data2 64.
        const int32_t bend = std::clamp(message.value, -8192, 8191) + 8192;
        data1 = bend & 0x7F;
        data2 = bend >> 7;
        break;
    }
    case BEngineEvent::kChannelPressure:
        // The pressure sits in value, so number is neither checked nor used.
        data1 = message.value;
        data2 = 0;
        break;
    default:
        if (message.number < 0 || message.number > 16383)
            return false;
        break;
    }
    BEngineEvent* event = queue.GetIncoming().Add();
    if (event == nullptr)
        return false;
    event->id = queue.NextEventId();
    event->kind = message.kind;
    event->data1 = data1;
    event->data2 = data2;
    event->channel = message.channel;
    event->scriptSlot = message.scriptSlot;
    // A negative time becomes 0.
    event->time = std::max(message.time, 0);
    event->isNew = 1;
    return true;
}
