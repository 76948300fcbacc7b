/*
 * Renders a block by holding samples, truncating them and adding coloured noise, in that order,
 * before the output stage runs. Values arrive through ApplyTransfer or CopyState, and attached
 * rows override them during rendering through TakeModulation. Held samples, noise states, the hold
 * counter and the seed live on from block to block; CopyState leaves them alone, except that a new
 * period may shorten the wait. With no row attached and no stage active, the output stage is told
 * to pass the input through.
 */
#include "engine/effects/curves/BEffectLoFi.h"

#include "engine/effects/curves/CurveInput.h"
#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>

namespace {

// Below this level the noise stage is skipped and no longer stops the block from being a plain
// copy.
constexpr float kAudibleNoise = 0.001f;
constexpr float kNoiseScale = 0.075f;
// The largest float that converts to a 32-bit integer.
constexpr float kLargestLevel = 2147483520.0f;

} // namespace

float BEffectLoFi::NextNoise(uint32_t& seed)
{
    // The arithmetic wraps modulo 2^32, as unsigned integers do; the added constant keeps a seed
    // of 0 from sticking there.
    seed = seed * 196314165u + 907633515u;
    // The seed's top 23 bits as the mantissa of a float in 2..4.
    return std::bit_cast<float>((seed >> 9) | 0x40000000u) - 3.0f;
}

void BEffectLoFi::ApplyTransfer(const effect_transfer::LoFiValues& values)
{
    bitsOn = values.bitReduction;
    if (bitsOn) {
        bitScale = values.levels;
        inverseBitScale = values.inverseLevels;
    }
    rateOn = values.rateReduction;
    if (rateOn) {
        holdPeriod = std::max(values.step, 1.0f);
        // A full counter makes the very next frame take a new sample instead of waiting out the
        // old hold.
        holdCounter = holdPeriod;
    }
    noiseLevel = values.noise;
    noiseColour = values.noiseColour;
    knobBits = values.bits;
    knobRate = values.rate;
    wholePeriod = values.wholePeriod;
    parametersChanged = 1;
}

void BEffectLoFi::AttachBuffers(const float* bits, const float* rate, const float* noise)
{
    rows[0] = bits;
    rows[1] = rate;
    rows[2] = noise;
}

bool BEffectLoFi::HasBuffers() const
{
    return rows[0] != nullptr || rows[1] != nullptr || rows[2] != nullptr;
}

void BEffectLoFi::TakeModulation(int32_t tick)
{
    const auto value = [&](int32_t k, float& out) {
        // A missing row or a NaN entry reports false, and the last value stays in force.
        if (rows[k] == nullptr || std::isnan(rows[k][tick]))
            return false;
        out = std::clamp(rows[k][tick], 0.0f, 1.0f);
        return true;
    };
    if (float v = 0.0f; value(0, v)) {
        bitsOn = v < 0.99999f;
        if (bitsOn) {
            // The exponent is 16 v but at least 1: v = 0.25 gives 2^4 = 16 steps a unit, and v = 0
            // still gives 2.
            bitScale = std::exp2(std::max(16.0f * v, 1.0f));
            inverseBitScale = 1.0f / bitScale;
        }
    }
    // The hold runs on: a period that shrinks cuts the wait short.
    if (float v = 0.0f; value(1, v)) {
        rateOn = v < 0.99999f && rate > 0.0f;
        if (const float period = effect_transfer::LoFiHoldPeriod(v, rate, wholePeriod);
            rateOn && period != holdPeriod) {
            holdPeriod = period;
            holdCounter = std::min(holdCounter, holdPeriod);
        }
    }
    if (float v = 0.0f; value(2, v))
        noiseLevel = v;
}

void BEffectLoFi::CopyState(const BSoundObj& other)
{
    const auto& source = static_cast<const BEffectLoFi&>(other);
    BEffectBase::CopyState(other);
    bitsOn = source.bitsOn;
    rateOn = source.rateOn;
    noiseColour = source.noiseColour;
    knobBits = source.knobBits;
    knobRate = source.knobRate;
    wholePeriod = source.wholePeriod;
    // A voice that follows rows keeps what they set.
    if (HasBuffers())
        return;
    bitScale = source.bitScale;
    inverseBitScale = source.inverseBitScale;
    // Only a changed period touches the counter, so repeated copies of the same values leave a
    // running hold undisturbed.
    if (holdPeriod != source.holdPeriod) {
        holdPeriod = source.holdPeriod;
        holdCounter = std::min(holdCounter, holdPeriod);
    }
    noiseLevel = source.noiseLevel;
}

void BEffectLoFi::Reset()
{
    BEffectBase::Reset();
    std::fill(std::begin(held), std::end(held), 0.0f);
    std::fill(std::begin(noiseState), std::end(noiseState), 0.0f);
    // From 0 the cleared held value is put out until the period has been counted: a period of 10
    // gives ten frames of 0.
    holdCounter = 0.0f;
    const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    noiseSeed = static_cast<uint32_t>(ticks.count());
}

bool BEffectLoFi::IsSounding() const
{
    if (BEffectBase::IsSounding() || noiseLevel > kSilentLevel)
        return true;
    for (int32_t ch = 0; ch < kMaxChannels; ++ch)
        if (std::fabs(held[ch]) > kSilentLevel || std::fabs(noiseState[ch]) > kSilentLevel)
            return true;
    return false;
}

void BEffectLoFi::HoldRate(const float* in, float* out, int32_t frames, int32_t channel, float& counter)
{
    float value = held[channel];
    for (int32_t i = 0; i < frames; ++i) {
        // Taking a sample uses up a frame without counting, so a period P renews the value every P
        // + 1 frames on average. Subtracting the period keeps its fraction: with P = 2.5 the gaps
        // alternate between 4 and 3 frames.
        if (counter >= holdPeriod) {
            counter -= holdPeriod;
            value = in != nullptr ? curve_input::Bounded(in[i]) : 0.0f;
        } else {
            counter += 1.0f;
        }
        out[i] = value;
    }
    held[channel] = value;
}

void BEffectLoFi::ReduceBits(float* samples, int32_t frames) const
{
    // The clamp matters for loud input: 65536 at a scale of 65536 would reach 2^32, past the
    // integer range.
    for (int32_t i = 0; i < frames; ++i)
        samples[i] = std::trunc(std::clamp(samples[i] * bitScale, -kLargestLevel, kLargestLevel)) * inverseBitScale;
}

void BEffectLoFi::AddNoise(float* samples, int32_t frames, int32_t channel)
{
    const float gain = noiseLevel * kNoiseScale;
    float n = noiseState[channel];
    for (int32_t i = 0; i < frames; ++i) {
        // A one-pole filter: a colour of 1 passes the raw noise, a smaller one makes n follow more
        // slowly and sound darker. The channels draw in turn from one seed, so their noise
        // differs.
        n += (NextNoise(noiseSeed) - n) * noiseColour;
        samples[i] += n * gain;
    }
    noiseState[channel] = n;
}

void BEffectLoFi::ProcessBlock(BRenderThreadArea& context, bool overwrite)
{
    const int32_t frames = std::clamp(blockLength, 0, kProcessFrames);
    const int32_t channels = std::clamp(inputChannelCount, 0, kMaxChannels);
    if (!HasBuffers() && !rateOn && !bitsOn && noiseLevel < kAudibleNoise) {
        OutputStage(context, frames, overwrite, true);
        return;
    }
    RenderControlSpans(
        frames, HasBuffers(), [this](int32_t tick) { TakeModulation(tick); },
        [&](int32_t offset, int32_t n) { RenderSpan(context, offset, n, channels); });
    for (int32_t ch = channels; ch < std::clamp(outputChannelCount, 0, kMaxChannels); ++ch)
        std::fill(context.scratch[ch], context.scratch[ch] + frames, 0.0f);
    OutputStage(context, frames, overwrite, false);
}

void BEffectLoFi::RenderSpan(BRenderThreadArea& context, int32_t offset, int32_t frames, int32_t channels)
{
    const bool noiseOn = noiseLevel >= kAudibleNoise;
    float counter = holdCounter;
    for (int32_t ch = 0; ch < channels; ++ch) {
        const float* in = inputs[ch] != nullptr ? inputs[ch] + offset : nullptr;
        float* out = context.scratch[ch] + offset;
        if (rateOn) {
            // Each channel starts from the same count, so all take new samples at the same frames;
            // the advanced count is stored once, after the loop.
            counter = holdCounter;
            HoldRate(in, out, frames, ch, counter);
        } else {
            for (int32_t i = 0; i < frames; ++i)
                out[i] = in != nullptr ? curve_input::Bounded(in[i]) : 0.0f;
        }
        if (bitsOn)
            ReduceBits(out, frames);
        if (noiseOn)
            AddNoise(out, frames, ch);
    }
    holdCounter = counter;
}
