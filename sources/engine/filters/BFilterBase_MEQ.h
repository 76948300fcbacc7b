#pragma once
// The parametric equalisers: one to three peaking bands in series, each with
// a frequency, a bandwidth and a gain that the parameter block sets and that
// modulators may drive per 32-sample control tick. The bands follow smoothed
// values; a band at zero gain without modulation costs nothing, and with
// every band idle the equaliser passes its input on.
//
// Everything here runs on the audio or a worker thread (render, coefficient
// updates) or while the module is built; nothing allocates or locks.

#include "engine/units/BFilterBase.h"

#include <cstdint>

// Normalised frequency 0..1 to 20 Hz .. 20 kHz through the fast 2^x; the
// drum-sampler variant stops 0.1 Hz short of the top.
float EqNormalizedToFrequency(float normalized);
// The inverse through a fast log2 of the bit pattern; 0 at or below 20 Hz,
// about 1 at or above 20 kHz.
float EqFrequencyToNormalized(float hz);

// One band of an equaliser: its targets, the smoothed values, the values the
// present coefficients were made from and the state of 16 channels.
class BEQBand {
public:
    static constexpr int32_t kChannels = 16;
    // SetNormalized mask bits.
    static constexpr uint32_t kFrequency = 1;
    static constexpr uint32_t kBandwidth = 2;
    static constexpr uint32_t kGain = 4;

    BEQBand();
    virtual ~BEQBand() = default;

    // Takes the other band's targets and coefficient inputs; the coefficients
    // too only while this band is unmodulated and its smoothed values already
    // sit where the copied targets are, so a sounding copy never jumps.
    virtual void CopyFrom(const BEQBand& other);

    // Stores the components whose mask bit is set (clamped: frequency and
    // bandwidth 0..1, gain -1..1) and recomputes the coefficients from the
    // stored three; mask 0 changes nothing.
    void SetNormalized(float frequency, float bandwidthValue, float gain, uint32_t mask);
    // The coefficients again from the stored values, for a new sample rate.
    void Recompute();

    void ClearState();
    bool HasModulation() const
    {
        return frequencyModulation != nullptr || bandwidthModulation != nullptr || gainModulation != nullptr;
    }
    // Coefficient gain off zero, or modulated.
    bool IsActive() const;
    bool IsMoving() const;
    bool IsFlagged() const { return frequencyHold != 0 && bandwidthHold != 0 && gainHold != 0; }

    float sampleRate = 44100.0f;
    float frequencyTarget = 0.0f;
    float gainTarget = 0.0f;
    float frequencyCurrent = 0.0f;
    float gainCurrent = 0.0f;
    // Inputs of the present coefficients; -1 until first set.
    float coefFrequency = -1.0f;
    float bandwidth = -1.0f;
    float coefGain = -1.0f;
    // x1, x2, y1, y2 per channel.
    float state[kChannels][4] = {};
    // y = b0 x + b1 x1 + b2 x2 + f1 y1 + f2 y2; a band never set passes its input.
    float b1 = 0.0f;
    float b2 = 0.0f;
    float f1 = 0.0f;
    float f2 = 0.0f;
    float b0 = 1.0f;
    // One value per control tick of the block, null when not modulated.
    const float* frequencyModulation = nullptr;
    const float* bandwidthModulation = nullptr;
    const float* gainModulation = nullptr;
    uint8_t frequencyHold = 0;
    uint8_t bandwidthHold = 0;
    uint8_t gainHold = 0;
};

template <int N>
class BFilterBase_MEQ : public BFilterBase {
public:
    static_assert(N >= 1 && N <= 3);
    static constexpr int32_t kBands = N;
    // A state value above this still rings.
    static constexpr float kRingingThreshold = 0x1p-20f;

    // Stores the rate and resets, then gives every band the rate.
    void SetValue(float sampleRate) override;
    // Stores the rate and gives it to the bands, whose coefficients follow at
    // once from their stored values; state and smoothing go on.
    void SetValueDirect(float sampleRate) override;
    void CopyState(const BSoundObj& other) override;
    void Reset() override;
    bool IsSounding() const override;
    void ProcessBlock(BRenderThreadArea& context, bool overwrite) override;

    // Product of the band sections at the 44.1 kHz reference rate.
    void GetMagnitudeResponse(double* values, int32_t count) override;
    void ProcessSpan(BRenderThreadArea& context, int32_t offset, int32_t count, bool overwrite) override;
    bool IsEqualizer() const override { return true; }
    // The bands keep their own values; the cutoff and resonance path is unused.
    void UpdateCoefficients(float, float) override {}
    void SnapParameters() override;

    // Band b from the parameter block's Hz, octaves and gain (-18..18): the
    // coefficients follow at once, the smoothed values through the render.
    virtual void SetBand(int32_t band, float hz, float octaves, float gain);

    // Every band has all three hold flags set.
    bool AllBandsFlagged() const;
    // Some band's smoothed frequency or gain is still away from its target.
    bool AnyBandMoving() const;

    BEQBand bands[N];

private:
    bool AnyBandModulated() const;
    // Smoothing, modulation values of tick `tick` when `onTick`, coefficients.
    void UpdateBands(int32_t tick, bool onTick);
};

extern template class BFilterBase_MEQ<1>;
extern template class BFilterBase_MEQ<2>;
extern template class BFilterBase_MEQ<3>;
