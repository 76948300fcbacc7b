/*
 * Each process() call turns the stored rate into a phase step and writes one value to all channels
 * of a frame. The rate and the block count are atomics, so other threads can set or read them
 * meanwhile; the phase belongs to process() alone.
 */
#pragma once
// A test instrument that plays one sine on every output channel at the rate
// the host gives it, accepting only the rates it is told.

#include "ab/IInstrument.h"
#include "ab/InterfaceBase.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace app_test {

class SineInstrument : public OV::AB::IInstrument {
public:
    SineInstrument(OV::AB::InterfaceBase* host, double frequency, float level, std::vector<uint32_t> acceptedRates)
        : IInstrument(host, 0), frequency_(frequency), level_(level), acceptedRates_(std::move(acceptedRates))
    {
    }

    void process() override
    {
        const uint32_t frames = getOutputBuses().frames;
        // The rate is read once a block, so a change counts from the next one; 441 Hz at 44100
        // steps 2 pi / 100, a cycle of 100 frames.
        const double step = 2.0 * std::numbers::pi * frequency_ / double(rate_.load());
        for (uint32_t i = 0; i < frames; ++i) {
            const float value = level_ * float(std::sin(phase_));
            // Wrapping keeps the phase precise in long runs, and it carries over between blocks
            // without a jump.
            phase_ = std::fmod(phase_ + step, 2.0 * std::numbers::pi);
            for (size_t b = 0; b < getOutputBuses().size(); ++b) {
                OV::AB::AudioBlock& block = *getOutputBuses().at(b);
                for (uint32_t c = 0; c < block.getChannelCount(); ++c)
                    block.getChannel(c)[i] = value;
            }
        }
        // Counted once the block is filled, even one of zero frames.
        buffers.fetch_add(1);
    }
    void channelConfigurationChanged() override {}
    void channelMaskChanged() override {}
    void setSampleRate(uint32_t rate) override { rate_.store(rate); }
    bool supportsSampleRate(uint32_t rate) override
    {
        return acceptedRates_.empty() || std::find(acceptedRates_.begin(), acceptedRates_.end(), rate) !=
                                              acceptedRates_.end();
    }
    // The phase is kept, so the sine goes on where it was.
    void reset() override {}

    uint32_t rate() const { return rate_.load(); }
    std::atomic<int64_t> buffers{0};

private:
    const double frequency_;
    const float level_;
    const std::vector<uint32_t> acceptedRates_; // every rate when empty
    std::atomic<uint32_t> rate_{44100};
    double phase_ = 0.0;
};

} // namespace app_test
