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

    // --- Section: messages.
    // The status line the front end shows. Called on the audio thread: it must
    // not block (ScriptStatusText is a lock-free holder for it).
    virtual void SetScriptStatusText(const char* /*text*/) {}
    virtual bool IsScriptDebuggerAttached() const { return false; }
    // Queued by value to the debugger connection; never blocks.
    virtual void SendScriptLogRecord(const struct ScriptLogRecord& /*record*/) {}
    // Frames rendered before the current sub-block, for the log's event times.
    virtual int64_t GetScriptFrameCounter() const { return 0; }
    // Compile-time log records name the instrument of the slot.
    virtual const char* GetScriptInstrumentName(int32_t /*instrumentSlot*/) const { return ""; }
};
