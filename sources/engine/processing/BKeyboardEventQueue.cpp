/*
 * Carries keyboard input to the audio thread through a table whose entries change hands by their
 * kind: Post claims an empty one, fills it and publishes the kind, and Drain converts it with
 * ToMessage and empties it. Note releases that find no entry go to a per-key table, which Drain
 * reads after the entries.
 */
#include "engine/processing/BKeyboardEventQueue.h"

BKeyboardEventQueue::BKeyboardEventQueue() = default;

bool BKeyboardEventQueue::Post(int32_t portChannel, int32_t kind, int32_t value, int32_t extra, int32_t target)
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
        entry.target = target;
        // Stored last with release, so a drain that sees the kind also sees the fields above;
        // until then the negative kClaimed makes it skip the entry.
        entry.kind.store(kind, std::memory_order_release);
        posted_.fetch_add(1, std::memory_order_release);
        return true;
    }
    if (kind < 128 && value <= 0) {
        KeepRelease(portChannel, kind, value < -127 ? 127 : -value, target);
        return true;
    }
    return false;
}

void BKeyboardEventQueue::KeepRelease(int32_t portChannel, int32_t key, int32_t velocity, int32_t target)
{
    // Velocity 64 for target 5 packs to 65 | 6 << 8 = 1601, and Drain subtracts the ones again.
    // The added one keeps a release at velocity 0 distinct from an empty slot.
    const int32_t packed = (velocity + 1) | ((target < 0 ? 0 : target + 1) << 8);
    // Value first, then the bits that lead the drain to it.
    keptReleases_[portChannel][key].store(packed, std::memory_order_release);
    keptKeys_[portChannel][key >> 6].fetch_or(uint64_t(1) << (key & 63), std::memory_order_acq_rel);
    keptChannels_.fetch_or(uint64_t(1) << portChannel, std::memory_order_acq_rel);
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
        // The centre, 0, becomes 8192 and is sent as low 0, high 64.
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
    case kChannelMessage: {
        const int32_t status = value & 0xF0;
        const int32_t data1 = (value >> 8) & 127;
        const int32_t data2 = (value >> 16) & 127;
        // Needs a status byte and refuses the 0xF0 group, which has no channel. The value's
        // channel bits are dropped; Drain puts in the entry's.
        if ((value & 0x80) == 0 || status == 0xF0)
            return false;
        // A note-on without velocity releases the note.
        message = status == 0x90 && data2 == 0 ? Message{0x80, data1, 0} : Message{status, data1, data2};
        return true;
    }
    default:
        return false;
    }
}
