#include "engine/effects/reverbs/BConvolutionHolder.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace {

// The responses behind `pad` zeros.
bool takePadded(OV::DSP::Convolver& convolver, const float* const* responses, int32_t channels, int64_t length,
                int32_t pad)
{
    if (pad <= 0)
        return convolver.setImpulseResponse(responses, channels, length);
    std::vector<std::vector<float>> padded(static_cast<size_t>(channels));
    const float* rows[2] = {};
    for (int32_t c = 0; c < channels; ++c) {
        auto& row = padded[static_cast<size_t>(c)];
        row.assign(static_cast<size_t>(pad), 0.0f);
        row.insert(row.end(), responses[c], responses[c] + length);
        rows[c] = row.data();
    }
    return convolver.setImpulseResponse(rows, channels, length + pad);
}

int32_t powerOfTwoBelow(int32_t value) { return static_cast<int32_t>(std::bit_floor(static_cast<uint32_t>(value))); }

} // namespace

int32_t BConvolutionHolder::EffectiveLatency(int32_t latency)
{
    latency = std::clamp(latency, 0, 4096);
    return latency > kPlainLatencyLimit ? std::max(latency, 128) : latency;
}

bool BConvolutionHolder::SetUp(const float* const* responses, int32_t channels, int64_t length, int32_t latency,
                               std::string& error)
{
    latencyConvolver_.reset();
    plainConvolver_.reset();
    blockConvolver_.reset();
    channels_ = std::clamp(channels, 1, 2);
    latency_ = EffectiveLatency(latency);
    bool taken = false;
    if (latency_ > kPlainLatencyLimit) {
        const int32_t own = powerOfTwoBelow(latency_);
        latencyConvolver_ = std::make_unique<OV::DSP::Convolver_with_Latency>(own);
        taken = takePadded(*latencyConvolver_, responses, channels_, length, latency_ - own);
    } else {
        plainConvolver_ = std::make_unique<OV::DSP::Convolver>();
        taken = takePadded(*plainConvolver_, responses, channels_, length, latency_);
    }
    const int32_t block = latency_ >= 64 ? powerOfTwoBelow(latency_) : 0;
    blockConvolver_ = std::make_unique<OV::DSP::Convolver_FFTW>(block);
    taken = taken && takePadded(*blockConvolver_, responses, channels_, length, latency_ - block);
    if (!taken) {
        error = "the convolver refused the impulse response";
        return false;
    }
    Reset();
    return true;
}

void BConvolutionHolder::Reset()
{
    for (OV::DSP::Convolver* c : {static_cast<OV::DSP::Convolver*>(latencyConvolver_.get()),
                                  plainConvolver_.get(), static_cast<OV::DSP::Convolver*>(blockConvolver_.get())})
        if (c != nullptr)
            c->onReset();
}

void BConvolutionHolder::Process(const float* const* inputs, float* const* outputs, int32_t frames, bool direct)
{
    OV::DSP::Convolver* running = direct ? static_cast<OV::DSP::Convolver*>(blockConvolver_.get())
                                  : latencyConvolver_ ? static_cast<OV::DSP::Convolver*>(latencyConvolver_.get())
                                                      : plainConvolver_.get();
    if (running == nullptr) {
        for (int32_t c = 0; c < 2; ++c)
            if (outputs[c] != nullptr)
                std::fill(outputs[c], outputs[c] + frames, 0.0f);
        return;
    }
    running->convolve(inputs, outputs, frames);
}
