#include "engine/processing/BKeyboardEventQueue.h"

BKeyboardEventQueue::BKeyboardEventQueue() = default;

bool BKeyboardEventQueue::Post(int32_t portChannel, int32_t kind, int32_t value, int32_t extra)
{
    Message unused;
    if (portChannel < 0 || portChannel >= 64 || !ToMessage(kind, value, unused))
        return false;
    for (Entry& entry : entries_) {
        int32_t expected = kEmpty;
        if (!entry.kind.compare_exchange_strong(expected, kClaimed, std::memory_order_acquire))
            continue;
        entry.portChannel = portChannel;
        entry.value = value;
        entry.extra = extra;
        entry.kind.store(kind, std::memory_order_release);
        posted_.fetch_add(1, std::memory_order_release);
        return true;
    }
    return false;
}

bool BKeyboardEventQueue::ToMessage(int32_t kind, int32_t value, Message& message)
{
    if (kind >= 0 && kind < 128) {
        message = value > 0 ? Message{0x90, kind, value > 127 ? 127 : value}
                            : Message{0x80, kind, value < -127 ? 127 : -value};
        return true;
    }
    switch (kind) {
    case kPitchBend: {
        const int32_t bend = value < -8192 ? -8192 : (value > 8191 ? 8191 : value);
        message = Message{0xE0, (bend + 8192) & 127, ((bend + 8192) >> 7) & 127};
        return true;
    }
    case kModulationWheel:
        message = Message{0xB0, 1, value & 127};
        return true;
    case kProgramChange:
        message = Message{0xC0, value & 127, 0};
        return true;
    default:
        return false;
    }
}
