#pragma once
// The run-time side of an effect chain of eight slots (an insert bus, the
// instrument's insert chain or its main chain): runs the effects in place on
// the bus buffer while anything sounds, keeps the per-slot load meters and
// takes the bus's gain and pan to their targets at its end. An idle chain
// costs a flag test, one with no effect switched on a look at its slots.

#include "engine/units/BEffectBypassFade.h"

#include <cstdint>

class BEffectBase;
class BFXDataCollector;
class BInsertBus;
struct BLevelMeter;
class BRenderThreadArea;
struct BChannelBuffer;
struct BModuleSlot;

// What a chain's block reads of the engine, taken once per block.
struct BChainRun {
    float sampleRate = 0.0f;
    // Process timing is on: the load meters of the slots are fed.
    bool metering = false;
    // The host tempo in beats per minute (0 when the host gives none).
    float tempo = 0.0f;
};

// Share of the block time an effect slot needed, for the editors; -1 when it
// did not run. Read without a lock: a torn read only shows a stale value.
struct BEffectLoadMeter {
    uint8_t enabled = 0;
    float current = -1.0f;
    float display = 0.0f;
    float state = 0.0f;

    // The effect did not run: the smoothed value falls towards -1.
    void RecordIdle();
    void Record(float load);
};

// Clears the rows past the frames written so far; all `frames` then count as written.
void ZeroExtend(BChannelBuffer& buffer, int32_t frames);

// The gain glide and two-channel balance the bus and slot outputs share:
// each frame is scaled by the running gain, which then moves `glide` of the
// way to its target (alike on every channel; the value reached is kept); a
// stereo pan moves by `panStep` per frame without passing its target. With
// `started` clear the running values start at the targets.
void ApplyGainPanGlide(const BChannelBuffer& buffer, int32_t channels, int32_t frames, float gainTarget,
                       float panTarget, float glide, float panStep, float& gain, float& pan, uint8_t& started,
                       float* panRamp);

class BEffectChain {
public:
    static constexpr int32_t kSlotCount = 8;
    // Per-frame gain glides: buses a 180th, rack slots an 1800th of the distance.
    static constexpr float kBusGlide = 0.0055555557f;
    static constexpr float kSlotGlide = 0.00055555557f;
    // Effect kinds the chain treats apart (the second byte of the type code).
    static constexpr int32_t kSurroundPannerKind = 6;
    static constexpr int32_t kSendLevelsKind = 12;

    static int32_t KindOf(const BEffectBase& effect);

    // The chain runs the effects of `bus`.
    void Bind(BInsertBus* bus) { bus_ = bus; }

    // The instance that sounds in slot 0..7: the replacement while it is in
    // service, else the instance in use; null for an empty slot.
    BEffectBase* GetEffect(int32_t slot) const;
    // Channels the chain takes in: those of the first surround panner that
    // is switched on, else the chain's own.
    int32_t GetInputChannelCount() const;
    // One block in place on `buffer` (at least as many rows as channels are
    // used); false when the chain was idle. `instrument` and `chain` key the
    // collectors of `collectors` fed after each effect.
    bool Process(const BChainRun& run, BChannelBuffer& buffer, BRenderThreadArea& context, int32_t frames,
                 BFXDataCollector* collectors, int32_t instrument, int32_t chain);
    // The bus's volume and pan at the chain's end, then its peak meters
    // (one per channel) when the chain has some.
    void ApplyOutputGainPan(const BChannelBuffer& buffer, float* panRamp, int32_t frames, float sampleRate);
    // A Send Levels slot: the chain's signal so far goes to the send stage;
    // `latencySum` is the latency of the slots before it.
    void RunSendLevels(BRenderThreadArea& area, BEffectBase& effect, const float* const* rows, int32_t channels,
                       int32_t frames, int32_t latencySum, BFXDataCollector* meter);

    uint8_t chainActive = 0;
    // Set while the bus carries nothing.
    uint8_t idle = 1;
    // Index of the chain's peak meter row; -1 for none.
    int32_t meterIndex = -1;
    BLevelMeter* peakMeters = nullptr; // 16, one per channel
    // Cleared by the first output stage, which starts at the targets.
    uint8_t outputStarted = 0;
    BEffectLoadMeter loadMeters[kSlotCount];
    BEffectBypassFade bypassFades[kSlotCount];

private:
    // Whether a slot holds an effect that is switched on: a chain without
    // one has nothing to run.
    bool HoldsEnabledEffect() const;
    // The slots in order on a chain that carries something; `inputActive`
    // tells the first effect whether input arrives.
    void RunSlots(const BChainRun& run, BChannelBuffer& buffer, BRenderThreadArea& context, int32_t frames,
                  BFXDataCollector* collectors, int32_t instrument, int32_t chain, bool inputActive);

    BInsertBus* bus_ = nullptr;
};
