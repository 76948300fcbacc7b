#pragma once
// Meter values handed from an effect on the audio thread to the editor panel
// that shows them, without a lock: the audio side writes one half (or one
// ring entry), the panel reads the other, and a swap at every block start
// moves the write side on. A collector is built once for a place (instrument,
// group, chain, position, effect kind) and reused for another place of the
// same class once no panel uses it.

#include "dsp/BLevelMeter.h"

#include <atomic>
#include <cstdint>

class BEffectBase;

class BFXDataCollector {
public:
    // Which location list of its instrument a key belongs to.
    static constexpr int32_t kListCount = 5;

    BFXDataCollector() = default;
    BFXDataCollector(const BFXDataCollector&) = delete;
    BFXDataCollector& operator=(const BFXDataCollector&) = delete;
    virtual ~BFXDataCollector() = default;

    // The five keys := -1.
    virtual void Reset();
    // 1 when the collector meters audio buffers, 0 when it reads its effect.
    virtual int32_t WantsBuffers() const { return 0; }
    // Publishes what was collected and starts a new period.
    virtual void Swap() {}
    virtual void CollectBuffers(int32_t first, int32_t count, int32_t frames, float gain, float* const* buffers) {}
    virtual void CollectFromEffect(BEffectBase& effect) {}

    bool HasKey(int32_t instrumentIndex, int32_t groupIndex, int32_t chainIndex, int32_t positionIndex,
                int32_t effectKind) const
    {
        return instrument == instrumentIndex && group == groupIndex && chain == chainIndex &&
               position == positionIndex && kind == effectKind;
    }
    // The location list of an instrument a collector with these keys sits in:
    // 0 group effects, 1 insert buses 0..15, 2 chain -1, 3 chain 20, 4 the others.
    static int32_t ListOf(int32_t groupIndex, int32_t chainIndex);

    // Next collector of the location list; null at its end.
    BFXDataCollector* link = nullptr;
    int32_t useCount = 0;
    int32_t instrument = -1;
    int32_t group = -1;
    int32_t chain = -1;
    int32_t position = -1;
    int32_t kind = -1;
};

// Two halves of N readings: the effect is read into 1 - publishIndex. A
// panel reads the published half without a lock, and may still read a half
// for a moment after the swap hands it back, so the audio side stores every
// value (and the index) through atomic references.
template <int N>
class BFXDataCollFromFX : public BFXDataCollector {
public:
    void Swap() override
    {
        for (float& value : values[publishIndex])
            std::atomic_ref<float>(value).store(0.0f, std::memory_order_relaxed);
        std::atomic_ref<int32_t>(publishIndex).store(1 - publishIndex, std::memory_order_relaxed);
    }
    float Collected(int32_t reading) const { return values[1 - publishIndex][reading]; }
    void Collect(int32_t reading, float value)
    {
        std::atomic_ref<float>(values[1 - publishIndex][reading]).store(value, std::memory_order_relaxed);
    }

    int32_t publishIndex = 0;
    float values[2][N] = {};
};

// The engine compressor's largest reduction of the period as a fraction of
// 20 dB (1 at 20 dB and more).
class BFXDataCollLegacyComp : public BFXDataCollFromFX<1> {
public:
    void CollectFromEffect(BEffectBase& effect) override;
};
// The engine limiter's smallest gain of the period in dB.
class BFXDataCollLimiter : public BFXDataCollFromFX<1> {
public:
    void CollectFromEffect(BEffectBase& effect) override;
};
// The largest gain reduction of the period, as the core reads it (0 none,
// 1 full scale: 20 dB for the compressors, 40 dB for the limiter).
template <int kCoreReading>
class BFXDataCollCoreReduction : public BFXDataCollFromFX<1> {
public:
    void CollectFromEffect(BEffectBase& effect) override;
};
class BFXDataCollFBComp : public BFXDataCollCoreReduction<9> {};
class BFXDataCollBusComp : public BFXDataCollCoreReduction<10> {};
class BFXDataCollHilbertLimiter : public BFXDataCollCoreReduction<5> {};
// The Torquon's two readings: the largest gain reduction of its core's
// second meter (core value 60, in decades), and the input level (core value
// 55, in dB) plus 100 while the effect sounds, else 0.
class BFXDataCollTorquon : public BFXDataCollFromFX<2> {
public:
    static constexpr int32_t kReductionValue = 60;
    static constexpr int32_t kInputLevelValue = 55;

    void CollectFromEffect(BEffectBase& effect) override;
};

// Level meters over audio buffers: one ring per meter, advanced by Swap.
template <int N>
class BFXDataCollLevels : public BFXDataCollector {
public:
    int32_t WantsBuffers() const override { return 1; }
    void Swap() override
    {
        for (BLevelMeter& meter : meters)
            meter.Advance();
    }

    BLevelMeter meters[N];
};

// One meter per send level (8, then 17): every channel of a send goes into
// its one meter, which so shows the peak over the channels.
class BFXDataCollSendLevels : public BFXDataCollLevels<25> {
public:
    void CollectBuffers(int32_t first, int32_t count, int32_t frames, float gain, float* const* buffers) override;
};

// One meter per output channel of the panner, and where it placed its
// sources in the last block (modulation included), stored through atomic
// references for the panel to read at any time.
class BFXDataCollSurroundPanner : public BFXDataCollLevels<16> {
public:
    void CollectBuffers(int32_t first, int32_t count, int32_t frames, float gain, float* const* buffers) override;
    void CollectFromEffect(BEffectBase& effect) override;
    // The count read into xy (at most 16).
    int32_t ReadSourcePositions(float (*xy)[2], int32_t capacity);

    float positions[16][2] = {};
    int32_t positionCount = 0;
};

// After the effect at (instrument, chain, position) ran: feeds every
// collector of `list` in use for that place and the effect's kind.
void CollectFromChainSlot(BFXDataCollector* list, int32_t instrument, int32_t chain, int32_t position,
                          BEffectBase& effect, int32_t channels, int32_t frames, float* const* buffers);
