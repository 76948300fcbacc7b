/*
 * Splits a latency into a power of two, which the convolver is constructed with, and a remainder
 * of zeros put in front of the response. SetUp retires whatever ran before, then sends the running
 * convolver and the direct one through Take, which gives each its own aligned arena. Process picks
 * one of them per call by the direct flag and writes silence while that one is missing. Retire and
 * Reset walk the same Members list and skip the null entries.
 */
#include "engine/effects/reverbs/BConvolutionHolder.h"

#include <algorithm>
#include <bit>
#include <new>
#include <vector>

namespace {

constexpr size_t kArenaAlignment = 64;

// The largest power of two not above the value: 300 gives 256, 256 stays 256 and 0 gives 0.
int32_t powerOfTwoBelow(int32_t value) { return static_cast<int32_t>(std::bit_floor(static_cast<uint32_t>(value))); }

} // namespace

int32_t BConvolutionHolder::EffectiveLatency(int32_t latency)
{
    latency = std::clamp(latency, 0, 4096);
    // Past the limit the result is at least 128, so the power of two SetUp takes from it is never
    // below 128.
    return latency > kPlainLatencyLimit ? std::max(latency, 128) : latency;
}

// Has to match the aligned new[] in Take: memory allocated with an explicit alignment must be
// freed with the same one.
void BConvolutionHolder::ArenaRelease::operator()(float* arena) const
{
    ::operator delete[](arena, std::align_val_t{kArenaAlignment});
}

BConvolutionHolder::~BConvolutionHolder() { Retire(); }

std::array<OV::DSP::Convolver*, 3> BConvolutionHolder::Members() const
{
    return {latencyConvolver_.get(), plainConvolver_.get(), blockConvolver_.get()};
}

void BConvolutionHolder::Retire()
{
    for (OV::DSP::Convolver* c : Members())
        if (c != nullptr) {
            c->stop(false);
            c->close();
        }
    // Convolvers go before the arenas they render in; freeing an arena first would leave a live
    // convolver pointing at released memory.
    latencyConvolver_.reset();
    plainConvolver_.reset();
    blockConvolver_.reset();
    for (Arena& arena : arenas_)
        arena.reset();
}

// The responses behind `pad` zeros, in an arena of the convolver's asking.
bool BConvolutionHolder::Take(OV::DSP::Convolver& convolver, Arena& arena, const float* const* responses,
                              int64_t length, int32_t pad, float rate)
{
    convolver.initialize();
    std::vector<std::vector<float>> padded;
    // For one channel the second row stays null and responses[1] is not read.
    const float* rows[2] = {responses[0], channels_ > 1 ? responses[1] : nullptr};
    if (pad > 0) {
        // From here rows point into this local storage, so it has to outlive the
        // setImpulseResponse call below.
        padded.resize(static_cast<size_t>(channels_));
        for (int32_t c = 0; c < channels_; ++c) {
            auto& row = padded[static_cast<size_t>(c)];
            row.assign(static_cast<size_t>(pad), 0.0f);
            row.insert(row.end(), responses[c], responses[c] + length);
            rows[c] = row.data();
        }
        // Counted before the arena is sized: 1000 frames behind 44 zeros need room for 1044.
        length += pad;
    }
    const size_t bytes = convolver.requiredArenaBytes(length, channels_);
    arena = Arena(static_cast<float*>(::operator new[](bytes, std::align_val_t{kArenaAlignment})));
    if (!convolver.setImpulseResponse(rows, channels_, length, arena.get(), bytes))
        return false;
    convolver.prepare(rate, 0, 1);
    convolver.start(false);
    return true;
}

bool BConvolutionHolder::SetUp(const float* const* responses, int32_t channels, int64_t length, int32_t latency,
                               float rate, std::string& error)
{
    Retire();
    channels_ = std::clamp(channels, 1, 2);
    latency_ = EffectiveLatency(latency);
    bool taken = false;
    if (latency_ > kPlainLatencyLimit) {
        // A latency of 300 becomes a convolver of 256 and 44 zeros; 256 needs no zeros.
        const int32_t own = powerOfTwoBelow(latency_);
        latencyConvolver_ = std::make_unique<OV::DSP::Convolver_with_Latency>(own);
        taken = Take(*latencyConvolver_, arenas_[0], responses, length, latency_ - own, rate);
    } else {
        plainConvolver_ = std::make_unique<OV::DSP::Convolver>();
        taken = Take(*plainConvolver_, arenas_[0], responses, length, latency_, rate);
    }
    // At 64 the block is 64 with no zeros; at 50 it is 0 and the zeros carry all 50 frames.
    const int32_t block = latency_ >= 64 ? powerOfTwoBelow(latency_) : 0;
    blockConvolver_ = std::make_unique<OV::DSP::Convolver_FFTW>(block);
    taken = taken && Take(*blockConvolver_, arenas_[1], responses, length, latency_ - block, rate);
    if (!taken) {
        error = "the convolver refused the impulse response";
        return false;
    }
    Reset();
    return true;
}

void BConvolutionHolder::Reset()
{
    for (OV::DSP::Convolver* c : Members())
        if (c != nullptr) {
            c->stop(false);
            c->onReset();
            c->start(false);
        }
}

int32_t BConvolutionHolder::ConvolverCount() const
{
    return (latencyConvolver_ || plainConvolver_ ? 1 : 0) + (blockConvolver_ ? 1 : 0);
}

const OV::DSP::Convolver* BConvolutionHolder::GetConvolver(int32_t index) const
{
    const OV::DSP::Convolver* running = latencyConvolver_ ? static_cast<const OV::DSP::Convolver*>(latencyConvolver_.get())
                                                          : plainConvolver_.get();
    // Without a running convolver the block convolver moves up to index 0, and index 1 is then
    // null.
    if (index == 0)
        return running != nullptr ? running : blockConvolver_.get();
    return index == 1 && running != nullptr ? blockConvolver_.get() : nullptr;
}

bool BConvolutionHolder::RunsInOwnArena(int32_t index) const
{
    const OV::DSP::Convolver* c = GetConvolver(index);
    if (c == nullptr || c->ownsArena())
        return false;
    for (const Arena& arena : arenas_)
        if (arena && arena.get() == c->arena())
            return true;
    return false;
}

void BConvolutionHolder::Process(const float* const* inputs, float* const* outputs, int32_t frames, bool direct)
{
    OV::DSP::Convolver* running = direct ? static_cast<OV::DSP::Convolver*>(blockConvolver_.get())
                                  : latencyConvolver_ ? static_cast<OV::DSP::Convolver*>(latencyConvolver_.get())
                                                      : plainConvolver_.get();
    // Before a successful build the outputs are cleared rather than left with old samples; null
    // outputs are skipped.
    if (running == nullptr) {
        for (int32_t c = 0; c < 2; ++c)
            if (outputs[c] != nullptr)
                std::fill(outputs[c], outputs[c] + frames, 0.0f);
        return;
    }
    running->convolve(inputs, outputs, frames);
}
