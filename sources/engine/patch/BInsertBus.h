#pragma once
// One insert bus of an instrument: a chain of eight effects with its volume,
// pan and output. An instrument has eighteen: buses 0 to 15, the main bus
// (index -1) and the aux bus (index 20). They are members of the program,
// which attaches each one right after its own members exist.

#include "engine/sync/BSpinCounter.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParameterArraySer.h"
#include "engine/patch/BEngineObj.h"
#include "engine/patch/BModuleSlot.h"
#include "engine/patch/BMultiChannelProcessBuffer.h"
#include "engine/patch/BEffectChain.h"
#include "formats/serialization/BSerializableStructured.h"
#include "memory/BHeapArray.h"

#include <atomic>
#include <cstdint>
#include <string>

class BAudioTaskQueue;
class BEffectSends;
class BFXDataCollector;
class BRenderThreadArea;
class BProgram;

class BInsertBus : public BEngineObj, public SER::BSerializableStructured {
public:
    static constexpr uint16_t kChunkId = 69;
    static constexpr uint16_t kVersion = 17;
    static constexpr int32_t kMainBusIndex = -1;
    static constexpr int32_t kAuxBusIndex = 20;
    static constexpr int32_t kNumberedBusCount = 16;
    static constexpr int32_t kEffectSlots = 8;
    static constexpr int32_t kFramesPerBuffer = 1024;

    BInsertBus();
    ~BInsertBus() override;

    uint16_t GetChunkId() const override { return kChunkId; }
    uint16_t GetVersion() const override { return kVersion; }

    // Binds the bus to its program under its index (-1, 0 to 15 or 20): one
    // 1024-frame buffer per processing thread from the process-wide engine
    // pool, run-time fields cleared, then the reset. Another index is refused
    // (false) and leaves the bus unattached.
    bool Attach(BProgram* program, int32_t busIndex);
    // Output -1, name "Bus <index + 1>", the volume default (0.5 for the main
    // bus, 1.0 otherwise), pan 0, and their running copies.
    void Reset();

    // Only the stored versions 1, 16 and 17; the main section has no body.
    void ReadMainSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void WriteMainSection(OV::GP::Stream&, PatchStreamContext*) override {}
    // Extra: name, volume, pan and (from version 17) the output. Child: the
    // effect chain, a chunk from version 16, a bare record in version 1.
    void ReadExtraSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void ReadChildSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void WriteExtraSection(OV::GP::Stream& stream, PatchStreamContext* context) override;
    void WriteChildSection(OV::GP::Stream& stream, PatchStreamContext* context) override;

    static constexpr bool IsValidBusIndex(int32_t index)
    {
        return index == kMainBusIndex || index == kAuxBusIndex || (index >= 0 && index < kNumberedBusCount);
    }

    BProgram* GetOwner() const { return owner; }
    int32_t GetIndex() const { return index; }
    // Slot 0..7 of the bus's effect chain; null outside.
    BModuleSlot* GetEffectInstance(int32_t slot) { return IsEffectSlot(slot) ? &effectInstances[slot] : nullptr; }
    static constexpr bool IsEffectSlot(int32_t slot) { return slot >= 0 && slot < kEffectSlots; }

    // Brings the effect instances in line with the effect blocks while audio
    // may run. `offline`: the bus is not live, nothing goes through tasks.
    // `immediate`: new instances go into service and take their state in this
    // thread. `useLock`: hold the bus's lock, and let a single unchanged slot
    // hand its state copy to the audio thread (neither of the others set).
    // `slot` 0..7, or below 0 for all; `allSlots` handles and refreshes all.
    // On the audio thread only the values of instances in service change:
    // creating and destroying is left to the next call from another thread.
    void RecreateEffects(bool offline, bool immediate, bool useLock, int32_t slot, bool allSlots);
    // The engine's rate changed: every effect in service takes it and keeps
    // its running state, then the chain is recreated for it. Editing thread.
    void SetSampleRate();
    // The channels the bus's effects process (1..16; others are ignored),
    // given to the bus's thread buffers, to every effect instance of the
    // chain and to the process buffers of the sounding instances that take
    // bus or side-chain input. Only while the instrument is suspended.
    void SetChannelCount(int32_t channels);
    // Sizes the side-chain rings of the sounding effects whose side chain is
    // on: each delays by `baseLatency` plus the latencies of the effects
    // before it in the chain (bypassed ones count 0). Through the audio thread
    // when a queue is given. Editing thread only.
    void UpdateInsertChainLatencies(int32_t baseLatency, BAudioTaskQueue* queue);
    // After a latency change: the rings above for the instrument's bus
    // latency (less the offset while a selector is set), then the
    // compensation ring. Editing thread only.
    void UpdateLatencyBuffers(BAudioTaskQueue* queue);
    // Sizes the compensation ring for the delay the selector asks (the
    // instrument's latency with selector -1, else the bus latency less the
    // offset; none for an instrument without latency), under the bus's lock.
    // 0 when it was resized, else its size in samples. Editing thread only.
    int32_t UpdateCompensationRing();
    // Audio thread, before the bus is processed: the second instances of the
    // slots entered by deferred recreations take their main instance's state.
    // Skipped, never waited for, while a recreation holds the lock.
    void ProcessPendingCopies();
    // A Send Levels module of this bus's chain: `source` into the first insert
    // chain's side chains (from a numbered bus only) and the send effects.
    // `latencyOffset` is the latency of the chain's slots before the module.
    void ProcessSendLevels(BRenderThreadArea& area, BEffectSends& module, const float* const* source,
                           int32_t sourceChannels, int32_t frames, int32_t latencyOffset, BFXDataCollector* meter);

    BProgram* owner = nullptr;
    uint32_t runState = 0;
    float volume = 0.0f;  // gain; stored
    float pan = 0.0f;     // -1..1; stored
    uint8_t enabled = 1;
    int32_t activeVoices = 0;
    int32_t index = -1;
    int32_t changeCounter = 0;
    std::string name;  // stored
    float currentVolume = 0.0f;
    float currentPan = 0.0f;
    uint32_t mixState = 0;
    // -1: the instrument's output; else an output channel. Stored from version 17.
    int32_t output = -1;
    // The compensation ring and what it delays by: -1 the instrument's
    // latency, else the bus latency less `compensationOffset`.
    BMultiChannelDelayBuffer delayBuffer;
    int32_t compensationSelector = -1;
    int32_t compensationOffset = 0;
    // The render's block serial of the last block the bus sounded in.
    uint64_t renderPosition = 0;
    BHeapArray<BMultiChannelProcessBuffer> threadBuffers{true};
    uint8_t hasThreadBuffers = 0;
    uint8_t linked = 0;
    // Channels the bus's effects process.
    uint32_t channelCount = 2;
    // Effect slots whose instances were created and not yet taken out of service.
    int32_t createdCount = 0;
    // Sum of the latencies of the effects in service, in samples.
    int32_t latency = 0;
    // Set when the bus must be processed.
    uint8_t active = 0;
    BParameterArraySer<BParFX, kEffectSlots> effects;
    // Per slot: the main instance holds the parameters; the second one, when
    // in service, is the one that sounds and takes the main one's state.
    BModuleSlot effectInstances[kEffectSlots];
    BModuleSlot pendingEffectInstances[kEffectSlots];
    // A new effect order waits: new slot i takes old slot effectOrder[i].
    uint8_t orderPending = 0;
    int16_t effectOrder[kEffectSlots] = {};
    uint64_t tailPosition = 0;
    // Shared with the audio thread, which only tries it before the bus's
    // pending copies.
    BSpinCounter lock;
    // Slots whose second instance must take the main one's state; -1 is free.
    int8_t pendingCopies[kEffectSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // Raised with each entry above: the audio thread tries the lock only then.
    std::atomic<uint8_t> copiesWaiting{0};
    int32_t lastRenderedThread = -1;
    int32_t useCounter = 0;
    // What the block render runs: the effects, the activity flag, the load
    // meters and the volume and pan at the end.
    BEffectChain chain;
};
