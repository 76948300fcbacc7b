#pragma once
// Integer-factor sample-rate change of up to 16 channels: interpolation by L
// or decimation by M through one Kaiser-windowed sinc prototype of 16 taps
// per phase (OV::AB::kaiserSinc, shared with the audio host's converter). A
// plain member object: no allocation, no virtual calls. The owner configures
// it when the rate or the factor changes and calls process once per block
// with buffers it owns; all calls on that owner's thread.

#include <cstdint>

class PolyphaseResampler {
public:
    enum Mode : int32_t { None = 0, Copy = 1, Interpolate = 2, Decimate = 3, Interpolate2 = 4, Decimate2 = 5 };

    static constexpr unsigned kMaxChannels = 16;
    static constexpr unsigned kMaxPhases = 5;
    static constexpr unsigned kTaps = 16;
    // The decimation window: 16 taps for each of up to five phases.
    static constexpr unsigned kWindow = kTaps * kMaxPhases;

    PolyphaseResampler();

    // Rebuilds rows and clears histories unless rate, factors and channel
    // count are those already configured. Interpolation expects M = 1 and
    // decimation L = 1; a phase count above 5, a factor of 0 or a
    // non-positive rate leaves the resampler unconfigured (it writes nothing).
    void configure(float inputRate, unsigned L, unsigned M, unsigned channels);

    // Resamples channels first .. first + n - 1 (array entry i is channel
    // first + i). Under the count contract (outCount = L x inCount when
    // interpolating, inCount = M x outCount when decimating, equal counts for
    // a copy) every input is consumed and every output written, and any cut
    // of a stream into calls gives the same output. Outside it nothing is
    // read or written past the counts; outputs with no input to make them are
    // zero. Channels at or above the configured count are left alone.
    void process(const float* const* inputs, unsigned inCount, float* const* outputs, unsigned outCount, unsigned n,
                 unsigned first);

    // Clears the audio state of every channel; mode and rows stay.
    void reset();
    // Clears the audio state of one channel (after non-finite input).
    void resetChannel(unsigned channel);

    // Unconfigured: the next configure rebuilds, process writes nothing.
    void release();

    Mode mode = None;
    unsigned channelCapacity = 0;
    float inputRate = 0.0f;
    float outputRate = 0.0f;
    unsigned interpolation = 0;
    unsigned decimation = 0;
    float ratio = 0.0f;
    // Group delay in input samples: 8 interpolating, 8 x M decimating, 0 copying.
    unsigned latencySamples = 0;
    float latencySeconds = 0.0f;
    // P: L interpolating, M decimating.
    unsigned phases = 0;
    // Applied to decimated outputs: L / M.
    float gain = 1.0f;

private:
    struct Channel {
        // Newest input first from `position`; every sample is written twice,
        // kWindow apart, so a full window is always contiguous.
        float ring[2 * kWindow];
        unsigned position;
        // Interpolating: the next output's phase. Decimating: inputs since
        // the last output position.
        unsigned phase;
        // Decimating: an output was due when the previous call had no room.
        bool pending;
        float pendingValue;
    };

    void design();
    void clearChannel(Channel& channel) const;
    void interpolate(Channel& channel, const float* input, unsigned inCount, float* output, unsigned outCount) const;
    void decimate(Channel& channel, const float* input, unsigned inCount, float* output, unsigned outCount) const;

    // Interpolating: row p - 1 holds the taps of phase p, tap m weighting the
    // input m samples back. Decimating: kernel[j] weights the input j samples
    // before the output position (j = 1 .. 16 M - 1).
    float rows_[kMaxPhases - 1][kTaps] = {};
    float kernel_[kWindow] = {};
    Channel channels_[kMaxChannels];
};
