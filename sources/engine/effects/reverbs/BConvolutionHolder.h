#pragma once
// The convolvers of one channel pair of the convolution: the one that runs
// each block (with latency above 64 frames, else the plain one with the
// response behind the latency) and the block-size convolver of the direct
// mode, both giving the same latency. Built off the audio thread. Each
// convolver is initialised, handed the response in an arena the holder sizes
// and owns, prepared and started; it is stopped and closed before it goes.

#include "dsp/Convolver.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class BConvolutionHolder {
public:
    // Latencies up to this run on the plain convolver.
    static constexpr int32_t kPlainLatencyLimit = 64;

    // Responses of `channels` (1 or 2) channels of `length` frames, `latency`
    // frames late (0..4096; 65..127 are taken as 128). False, with the
    // convolver's complaint in `error`, when a convolver refused them.
    // `rate` is the processing rate the convolvers run at.
    bool SetUp(const float* const* responses, int32_t channels, int64_t length, int32_t latency, float rate,
               std::string& error);
    void Reset();
    // `frames` frames of both inputs into both outputs.
    void Process(const float* const* inputs, float* const* outputs, int32_t frames, bool direct);

    bool UsesLatencyConvolver() const { return latencyConvolver_ != nullptr; }
    bool UsesPlainConvolver() const { return plainConvolver_ != nullptr; }
    int32_t Latency() const { return latency_; }
    // The latency the holder gives for a requested one.
    static int32_t EffectiveLatency(int32_t latency);
    // The convolvers in use, the running one first.
    int32_t ConvolverCount() const;
    const OV::DSP::Convolver* GetConvolver(int32_t index) const;
    // Whether convolver `index` renders in an arena of the holder's.
    bool RunsInOwnArena(int32_t index) const;

    BConvolutionHolder() = default;
    ~BConvolutionHolder();
    BConvolutionHolder(const BConvolutionHolder&) = delete;
    BConvolutionHolder& operator=(const BConvolutionHolder&) = delete;

private:
    struct ArenaRelease {
        void operator()(float* arena) const;
    };
    using Arena = std::unique_ptr<float[], ArenaRelease>;

    bool Take(OV::DSP::Convolver& convolver, Arena& arena, const float* const* responses, int64_t length, int32_t pad,
              float rate);
    void Retire();
    // The three members, null where not built.
    std::array<OV::DSP::Convolver*, 3> Members() const;

    // Declared before the convolvers, which render in them: freed after them.
    Arena arenas_[2];
    std::unique_ptr<OV::DSP::Convolver_with_Latency> latencyConvolver_;
    std::unique_ptr<OV::DSP::Convolver> plainConvolver_;
    std::unique_ptr<OV::DSP::Convolver_FFTW> blockConvolver_;
    int32_t channels_ = 0;
    int32_t latency_ = 0;
};
