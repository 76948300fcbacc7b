#pragma once
// The host's MIDI on its way into the engine. Notes and other messages are
// queued as incoming events in arrival order; controllers, pitch bend and
// pressure only update the channel state, and the flush once per host buffer
// turns every changed value into one event carrying the last value, so a
// controller swept many times within a buffer costs one event. A note flushes
// the values changed up to its time first: its callbacks see the controllers
// as they stood at its frame (a pedal pressed and lifted around a note-off in
// one buffer still holds the note). RPN and NRPN
// numbers and data entry are assembled from controllers 101/100, 99/98, 6 and
// 38. Runs on the audio thread; nothing here allocates after construction.

#include "engine/processing/BEventList.h"

#include <atomic>
#include <cstdint>

class BMidiEventQueue {
public:
    static constexpr int32_t kPorts = 4;
    static constexpr int32_t kChannels = kPorts * 16;
    static constexpr int32_t kControllers = 128;
    static constexpr int32_t kDefaultCapacity = 1024;

    struct ChannelState {
        uint8_t controllerValues[kControllers] = {};
        uint64_t controllerChanged[2] = {};
        int32_t controllerTimes[kControllers] = {};
        int16_t pitchBend = 0; // value - 8192
        uint8_t pitchBendChanged = 0;
        int32_t pitchBendTime = 0;
        int16_t channelPressure = 0;
        uint8_t channelPressureChanged = 0;
        int32_t channelPressureTime = 0;
        int16_t paramNumber = -1; // 14 bits, -1 none
        uint8_t paramIsNrpn = 0;
        uint8_t paramNumberChanged = 0;
        int16_t paramValue = 0; // 14 bits
        uint8_t paramValueChanged = 0;
        int32_t paramValueTime = 0;

        bool IsControllerChanged(int32_t controller) const
        {
            return (controllerChanged[controller >> 6] >> (controller & 63)) & 1u;
        }
    };

    // What also goes to the host's MIDI output (the "midiOutMode" bits).
    static constexpr int32_t kOutKeyboardNotes = 1;
    static constexpr int32_t kOutIncomingNotes = 16;

    explicit BMidiEventQueue(int32_t capacity = kDefaultCapacity);

    // Notes queued from now on are also sent out where the bits say.
    void SetOutputMode(int32_t bits) { outputMode_ = bits; }

    // Stores controller state or queues an incoming event. Messages of ports
    // above 3 are dropped; a negative time counts as 0; a full pool drops the
    // event.
    void Queue(int32_t status, int32_t data1, int32_t data2, int32_t port, int32_t time, int32_t extra1 = 0,
               int32_t extra2 = 0);
    // A message of the on-screen keyboard (port 0); its notes are marked as
    // coming from there.
    void QueueFromKeyboard(int32_t status, int32_t data1, int32_t data2, int32_t time);
    // Per channel, one incoming event for each changed value (pitch bend,
    // pressure, the RPN/NRPN value while a number is selected, each changed
    // controller in number order) at the time of its last change; clears the
    // changed flags. Inline: most buffers touch no channel.
    void FlushControllerChanges()
    {
        if (touchedChannels_ != 0)
            FlushTouchedChannels(INT32_MAX);
    }

    // Event ids run 1 .. 2147483647 and wrap to 1.
    int32_t NextEventId();
    // Once the ids wrapped, two living events may share one.
    bool EventIdsWrapped() const { return eventIdsWrapped_; }

    BEventList& GetIncoming() { return incoming_; }
    const BEventList& GetIncoming() const { return incoming_; }
    ChannelState& GetChannel(int32_t channel) { return channels_[channel]; }
    const ChannelState& GetChannel(int32_t channel) const { return channels_[channel]; }
    // Forgets every changed flag and every selected parameter number.
    void ResetControllerState();
    // Per key, how many note-ons arrived on any port and channel, and the
    // velocity of the last; a reader sees a press however soon the key was
    // let go. Any thread reads them.
    void GetKeyPresses(uint32_t (&presses)[128], uint8_t (&velocities)[128]) const;

private:
    BEngineEvent* QueueIncoming(int32_t channel, int32_t kind, int32_t data1, int32_t data2, int32_t time,
                                int32_t extra1, int32_t extra2);
    void ParameterDataEntry(int32_t channel, int32_t time);
    // Queues the changed values whose last change is not after `upTo`; the
    // later ones stay changed.
    void FlushTouchedChannels(int32_t upTo);
    // Before a note at `time`.
    void FlushChangesBefore(int32_t time)
    {
        if (touchedChannels_ != 0)
            FlushTouchedChannels(time);
    }
    void CountKeyPress(int32_t kind, int32_t key, int32_t velocity);

    ChannelState channels_[kChannels];
    // Channels a controller, bend or pressure reached since the last flush:
    // the flush of a quiet buffer looks at none.
    uint64_t touchedChannels_ = 0;
    static_assert(kChannels <= 64, "one bit a channel");
    BEventList incoming_;
    int32_t eventIdCounter_ = 0;
    bool eventIdsWrapped_ = false;
    int32_t outputMode_ = 0;
    // The velocity is stored before the count is raised (release).
    std::atomic<uint32_t> keyPresses_[128] = {};
    std::atomic<uint8_t> keyVelocities_[128] = {};
};
