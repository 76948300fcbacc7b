#pragma once
// What a running script needs of the engine that holds it: its events, its
// wait list, its time and transport, its status line. The engine implements
// it; every operation has a harmless default (nothing done, 0 or false), so
// that a script can also run without an engine, as when only compiled.
//
// Instrument slot -1 names the multi. Event ids below 2^31 name one event;
// with the top bit set, the low 31 bits are a mark mask, and -1 is every event.

#include <cstdint>

struct BEngineEvent;
struct ScriptWaitRecord;

class ScriptHost {
public:
    virtual ~ScriptHost() = default;

    // --- Engine state.
    virtual float GetScriptSampleRate() const { return 48000.0f; }
    virtual double GetScriptTempo() const { return 120.0; }
    virtual bool IsScriptTransportRunning() const { return false; }

    // --- Waits. A record comes from the engine's preallocated pool and is
    // linked into the engine's wait list; null when the pool is empty.
    virtual ScriptWaitRecord* AllocateWaitRecord() { return nullptr; }
    // Every wait record of the callback instance gets stamp 0 and 0 beats;
    // flag 1 also clears its may-wait flag. A negative id does nothing.
    virtual void StopWaits(int32_t /*instanceId*/, int32_t /*flag*/) {}
    virtual bool IsAsyncIdPending(int32_t /*asyncId*/) const { return false; }

    // --- Section: event built-ins.

    // --- Section: dispatch.
    // The groups a note would play, into `groups`; the count, at most `capacity`.
    virtual int32_t ComputeGroupsAffected(int32_t /*instrumentSlot*/, int32_t /*channel*/, int32_t /*note*/,
                                          int32_t /*velocity*/, int32_t /*source*/, int32_t* /*groups*/,
                                          int32_t /*capacity*/)
    {
        return 0;
    }
    // The instrument slots a MIDI channel reaches, into `slots`; the count.
    virtual int32_t ComputeSlotsAffected(int32_t /*channel*/, int32_t* /*slots*/, int32_t /*capacity*/) { return 0; }
    // How many zones of the instrument this script slot owns.
    virtual void SetScriptUserZoneCount(int32_t /*instrumentSlot*/, int32_t /*scriptSlot*/, int32_t /*count*/) {}
    // The next asynchronous operation id, or -1 when the engine does not accept
    // one for this channel, slot and script.
    virtual int32_t AllocateScriptAsyncId(int32_t /*channel*/, int32_t /*instrumentSlot*/, int32_t /*scriptSlot*/)
    {
        return -1;
    }
    // Queues the deferred task that rebuilds after a script changed zones.
    static constexpr int32_t kZonesChangedTask = 520;
    virtual void PostZonesChangedTask(int32_t /*instrumentSlot*/, int32_t /*asyncId*/) {}
    // After an init callback: the engine keeps the transport's running flag as
    // the script saw it, and refreshes the slot's script state.
    virtual void RememberScriptTransportState() {}
    virtual void RefreshScriptSlot(int32_t /*instrumentSlot*/, int32_t /*scriptSlot*/) {}

    // --- Section: messages.
};
