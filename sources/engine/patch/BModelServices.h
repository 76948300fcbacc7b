#pragma once
// What the instrument data asks of the engine that holds it: the rack and its
// programs, the engine's pool, the audio task queue, the rate and tempo, the
// processing locks and the latency updates. The engine implements it; a model
// object without an engine holds none and takes the detached defaults.

#include <cstdint>

class BAudioTaskQueue;
class BBank;
class BEngine;
class BPoolMem;
class BProgram;
class MIDIScanner;
class ScriptHost;

class BModelServices {
public:
    // Only handed on to the layers above, which know the engine.
    virtual BEngine* GetEngine() const = 0;

    virtual BBank* GetRack() const = 0;
    // Slot x 128 + entry; null for another index or an empty entry.
    virtual BProgram* GetProgram(int32_t programIndex) const = 0;
    virtual BPoolMem* GetEnginePool() = 0;
    virtual BAudioTaskQueue& GetAudioTaskQueue() = 0;
    virtual ScriptHost* GetScriptHost() = 0;
    virtual MIDIScanner* GetScriptLexer() const = 0;

    virtual float GetSampleRate() const = 0;
    virtual float GetTempoBpm() const = 0;
    virtual int32_t GetProcessingThreadCount() const = 0;

    virtual int32_t LockProcessing(bool flushStreaming) = 0;
    virtual void UnlockProcessing() = 0;
    virtual void LockProgram(int32_t slot) = 0;
    virtual void UnlockProgram(int32_t slot) = 0;

    virtual void UpdateLatency() = 0;
    virtual void UpdateAllSendLatencies() = 0;

protected:
    ~BModelServices() = default;
};
