#pragma once
// What scripts asked to hear about besides notes and controllers: the
// transport starting and stopping, and timers counting frames or divisions
// of a quarter note. The block entry walks the registrations once per host
// block and posts timer and transport events for them; the registrations are
// edited only on the audio thread (or while it stands), through the engine's
// task queue, so the walk never meets a half-made list.

#include <atomic>
#include <cstdint>

class BScriptListeners {
public:
    static constexpr int32_t kCapacity = 512;

    // Registration kinds.
    static constexpr int32_t kTransportStart = 1;
    static constexpr int32_t kTransportStop = 2;
    static constexpr int32_t kFrameTimer = 3;
    static constexpr int32_t kBeatTimer = 4;

    struct Registration {
        int32_t instrumentSlot = -1; // program index, -1 the multi
        int32_t scriptSlot = 0;
        int32_t kind = 0;
        int32_t rate = 0; // frames a period (frame timer), divisions a quarter (beat timer)
        int64_t position = 0;  // frames walked since registered
        int64_t lastFire = 0;  // frame position of the last event
        // A frame timer whose rate is microseconds: its period follows the device rate.
        bool microseconds = false;
    };

    // Inserts in (instrument slot, script slot, kind) order; an existing
    // registration of the key keeps its rate. False for a kind outside 1..4
    // or a full list.
    bool Add(int32_t instrumentSlot, int32_t scriptSlot, int32_t kind, int32_t rate);
    // Drops every registration of the pair.
    void Remove(int32_t instrumentSlot, int32_t scriptSlot);
    // What a script's set_listener and change_listener_par ask: rate 0 drops
    // the key's registration; another rate adds it, or changes the rate of
    // the one there, whose next event is a new period after its last.
    bool Set(int32_t instrumentSlot, int32_t scriptSlot, int32_t kind, int32_t rate, bool microseconds = false);
    // As Set for a registration that exists; false, changing nothing, when
    // the key has none.
    bool SetRate(int32_t instrumentSlot, int32_t scriptSlot, int32_t kind, int32_t rate, bool microseconds = false);

    int32_t GetCount() const { return count_; }
    Registration& At(int32_t index) { return entries_[index]; }
    const Registration& At(int32_t index) const { return entries_[index]; }

    // While above zero no listener event is made (registrations stand still).
    std::atomic<int32_t> suspendCount{0};

private:
    Registration entries_[kCapacity];
    int32_t count_ = 0;
};
