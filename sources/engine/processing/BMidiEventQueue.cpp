/*
 * Sorts MIDI messages onto two paths that meet again in QueueIncoming. Notes and other plain
 * messages become events at once, while controllers, bend and pressure wait in the channel state
 * behind a changed flag and a bit in touchedChannels_. FlushTouchedChannels walks those bits and
 * turns due values into events, so flag and bit have to be set together. Key presses are also
 * counted in atomics, apart from the event list, for readers on other threads.
 */
#include "engine/processing/BMidiEventQueue.h"

#include <algorithm>

BMidiEventQueue::BMidiEventQueue(int32_t capacity) : incoming_(capacity) {}

int32_t BMidiEventQueue::NextEventId()
{
    // Tested before the increment, because raising INT32_MAX would overflow a signed integer. The
    // first id is 1, and 0 is not handed out. Nothing here clears the wrapped mark again.
    if (eventIdCounter_ >= INT32_MAX || eventIdCounter_ < 0) {
        eventIdsWrapped_ = true;
        eventIdCounter_ = 1;
    } else {
        ++eventIdCounter_;
    }
    return eventIdCounter_;
}

void BMidiEventQueue::ResetControllerState()
{
    // Stored values go back to their defaults too, and changes still waiting for a flush are
    // dropped unsent. Events already queued stay in the list.
    for (ChannelState& state : channels_)
        state = ChannelState{};
    touchedChannels_ = 0;
}

BEngineEvent* BMidiEventQueue::QueueIncoming(int32_t channel, int32_t kind, int32_t data1, int32_t data2,
                                             int32_t time, int32_t extra1, int32_t extra2)
{
    BEngineEvent* event = incoming_.Add();
    // With no free slot the message is lost. The id is drawn after this test, so a lost message
    // uses none up.
    if (event == nullptr)
        return nullptr;
    event->id = NextEventId();
    event->channel = channel;
    event->kind = kind;
    event->data1 = data1;
    event->data2 = data2;
    event->time = time;
    event->extra[0] = extra1;
    event->extra[1] = extra2;
    event->isNew = 1;
    return event;
}

// A data entry right after a new parameter number goes out at once, so the
// value lands on the parameter selected at that moment; further entries for the
// same number wait for the flush and arrive coalesced.
void BMidiEventQueue::ParameterDataEntry(int32_t channel, int32_t time)
{
    ChannelState& state = channels_[channel];
    // For example, a new number followed by controller 6 at 64 sends 8192 at once; controller 38
    // at 5 then makes it 8197, which waits for the flush.
    state.paramValueChanged = 1;
    state.paramValueTime = time;
    if (state.paramNumberChanged == 0)
        return;
    if (state.paramNumber >= 0) {
        QueueIncoming(channel, state.paramIsNrpn ? BEngineEvent::kNrpn : BEngineEvent::kRpn, state.paramNumber,
                      state.paramValue, time, 0, 0);
    }
    state.paramValueChanged = 0;
    state.paramNumberChanged = 0;
}

void BMidiEventQueue::Queue(int32_t status, int32_t data1, int32_t data2, int32_t port, int32_t time,
                            int32_t extra1, int32_t extra2)
{
    if (port < 0 || port >= kPorts)
        return;
    // Each port adds 16 channels: port 2 with status 0x93 gives channel 35.
    const int32_t channel = port * 16 + (status & 15);
    time = std::max(time, 0);
    // Seven bits keep both values inside the 128-entry controller and key arrays they index.
    data1 &= 0x7F;
    data2 &= 0x7F;
    ChannelState& state = channels_[channel];
    const int32_t kind = status & 0xF0;
    // These are the kinds held back as state. Without the bit the flush would pass the channel by
    // and the change would stay unsent.
    if (kind == 0xB0 || kind == 0xD0 || kind == 0xE0)
        touchedChannels_ |= uint64_t(1) << channel;

    switch (kind) {
    case 0xB0: {
        // Done before the parameter handling, so controllers 6, 38 and 98 to 101 also go out as
        // plain controller events.
        state.controllerValues[data1] = static_cast<uint8_t>(data2);
        // The flags are spread over two 64-bit words: controller 74 is bit 10 of word 1.
        state.controllerChanged[data1 >> 6] |= uint64_t(1) << (data1 & 63);
        state.controllerTimes[data1] = time;
        // A number selection starts from "none" as 0 in both halves.
        const int32_t number = state.paramNumber < 0 ? 0 : state.paramNumber;
        switch (data1) {
        case 6:
            state.paramValue = static_cast<int16_t>((state.paramValue & 0x7F) | (data2 << 7));
            ParameterDataEntry(channel, time);
            break;
        case 38:
            state.paramValue = static_cast<int16_t>((state.paramValue & 0x3F80) | data2);
            ParameterDataEntry(channel, time);
            break;
        case 98:
        case 99:
        case 100:
        case 101: {
            const bool nrpn = data1 == 98 || data1 == 99;
            const bool fine = data1 == 98 || data1 == 100;
            // Each message replaces one 7-bit half and keeps the other: from none, controller 101
            // at 1 selects 128, then controller 100 at 5 selects 133.
            const int32_t selected = fine ? (number & 0x3F80) | data2 : (number & 0x7F) | (data2 << 7);
            // Selecting the same number again is no change, so its data entries stay coalesced.
            // The same number in the other of RPN and NRPN is a change.
            if (state.paramNumber < 0 || selected != state.paramNumber || nrpn != state.paramIsNrpn) {
                // A value still waiting for the flush belongs to the number
                // it was entered for: it goes out before the selection moves.
                if (state.paramValueChanged != 0 && state.paramNumber >= 0)
                    QueueIncoming(channel, state.paramIsNrpn ? BEngineEvent::kNrpn : BEngineEvent::kRpn,
                                  state.paramNumber, state.paramValue, state.paramValueTime, 0, 0);
                state.paramValueChanged = 0;
                state.paramNumberChanged = 1;
            }
            state.paramNumber = static_cast<int16_t>(selected);
            state.paramIsNrpn = nrpn;
            break;
        }
        default:
            break;
        }
        return;
    }
    case 0xE0:
        // Centred on 0: data bytes 0 and 64 give 0, both at 0 give -8192 and both at 127 give
        // 8191.
        state.pitchBend = static_cast<int16_t>(data2 * 128 + data1 - 8192);
        state.pitchBendChanged = 1;
        state.pitchBendTime = time;
        return;
    case 0xD0:
        state.channelPressure = static_cast<int16_t>(data1);
        state.channelPressureChanged = 1;
        state.channelPressureTime = time;
        return;
    default: {
        if (kind == BEngineEvent::kNoteOn || kind == BEngineEvent::kNoteOff)
            FlushChangesBefore(time);
        // Counted before queueing, so a press shows to readers even when the list is full.
        CountKeyPress(kind, data1, data2);
        BEngineEvent* event = QueueIncoming(channel, status & 0xF0, data1, data2, time, extra1, extra2);
        if (event != nullptr && (kind == BEngineEvent::kNoteOn || kind == BEngineEvent::kNoteOff) &&
            (outputMode_ & kOutIncomingNotes) != 0)
            event->midiOut = 1;
        return;
    }
    }
}

void BMidiEventQueue::QueueFromKeyboard(int32_t status, int32_t data1, int32_t data2, int32_t time)
{
    const int32_t kind = status & 0xF0;
    // Anything but a note takes the ordinary path as port 0 and carries no keyboard mark.
    if (kind != BEngineEvent::kNoteOn && kind != BEngineEvent::kNoteOff) {
        Queue(status, data1, data2, 0, time);
        return;
    }
    time = std::max(time, 0);
    // Same order as in Queue: earlier changes first, then the count, then the note itself.
    FlushChangesBefore(time);
    CountKeyPress(kind, data1 & 0x7F, data2 & 0x7F);
    if (BEngineEvent* event = QueueIncoming(status & 15, kind, data1 & 0x7F, data2 & 0x7F, time, 0, 0)) {
        event->fromKeyboard = 1;
        event->midiOut = (outputMode_ & kOutKeyboardNotes) != 0 ? 1 : 0;
    }
}

void BMidiEventQueue::CountKeyPress(int32_t kind, int32_t key, int32_t velocity)
{
    // A note-on with velocity 0 is a note-off in MIDI, so it is queued as it came but does not
    // count as a press.
    if (kind != BEngineEvent::kNoteOn || velocity < 1)
        return;
    keyVelocities_[key].store(uint8_t(velocity), std::memory_order_relaxed);
    keyPresses_[key].fetch_add(1, std::memory_order_release);
}

void BMidiEventQueue::GetKeyPresses(uint32_t (&presses)[128], uint8_t (&velocities)[128]) const
{
    for (int32_t key = 0; key < 128; ++key) {
        // The count is read before the velocity: a reader that sees a new count gets that press's
        // velocity or a later one. Keys are read one by one, so the arrays are not a snapshot of a
        // single moment.
        presses[key] = keyPresses_[key].load(std::memory_order_acquire);
        velocities[key] = keyVelocities_[key].load(std::memory_order_relaxed);
    }
}

void BMidiEventQueue::FlushTouchedChannels(int32_t upTo)
{
    uint64_t left = 0;
    // Visits the set bits from the lowest up, clearing one per round: bits 3 and 5 visit channels
    // 3 and 5.
    for (uint64_t rest = touchedChannels_; rest != 0; rest &= rest - 1) {
        const int32_t channel = __builtin_ctzll(rest);
        ChannelState& state = channels_[channel];
        bool waiting = false;
        // Whether a changed value is due now; a later one keeps its channel touched.
        const auto due = [&](int32_t time) {
            waiting |= time > upTo;
            return time <= upTo;
        };
        // The flag is tested first on purpose: calling `due` for an unchanged value would let an
        // old time mark the channel as waiting.
        if (state.pitchBendChanged && due(state.pitchBendTime)) {
            // Undoes the centring: a bend of 0 becomes 8192 and is sent as data bytes 0 and 64.
            const int32_t raw = state.pitchBend + 8192;
            QueueIncoming(channel, BEngineEvent::kPitchBend, raw & 0x7F, (raw >> 7) & 0x7F, state.pitchBendTime, 0, 0);
            state.pitchBendChanged = 0;
        }
        if (state.channelPressureChanged && due(state.channelPressureTime)) {
            QueueIncoming(channel, BEngineEvent::kChannelPressure, state.channelPressure, 0,
                          state.channelPressureTime, 0, 0);
            state.channelPressureChanged = 0;
        }
        if (state.paramValueChanged && due(state.paramValueTime)) {
            if (state.paramNumber >= 0) {
                QueueIncoming(channel, state.paramIsNrpn ? BEngineEvent::kNrpn : BEngineEvent::kRpn,
                              state.paramNumber, state.paramValue, state.paramValueTime, 0, 0);
            }
            // Cleared even when no number is selected, so such a value is dropped and does not
            // reach a number chosen later.
            state.paramValueChanged = 0;
        }
        for (int32_t word = 0; word < 2; ++word) {
            // A copy is walked while the original loses the bits that were sent; controllers not
            // yet due keep theirs.
            uint64_t bits = state.controllerChanged[word];
            while (bits != 0) {
                const int32_t controller = word * 64 + __builtin_ctzll(bits);
                bits &= bits - 1;
                if (!due(state.controllerTimes[controller]))
                    continue;
                QueueIncoming(channel, BEngineEvent::kControlChange, controller,
                              state.controllerValues[controller], state.controllerTimes[controller], 0, 0);
                state.controllerChanged[word] &= ~(uint64_t(1) << (controller & 63));
            }
        }
        if (waiting)
            left |= uint64_t(1) << channel;
    }
    // Keeps exactly the channels with a value later than `upTo`, so the next flush finds them
    // again.
    touchedChannels_ = left;
}
