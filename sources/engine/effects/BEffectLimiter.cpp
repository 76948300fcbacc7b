/*
 * Limits peaks by delaying the signal while the gain is worked out from the samples still to come.
 * For each frame the largest magnitude of all channels feeds an envelope, a sliding maximum and a
 * low-pass, and the resulting gain is applied alike to every delayed channel. DesignForRate
 * derives the coefficients and must run again when the rate or a parameter changes.
 */
#include "engine/effects/BEffectLimiter.h"

#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <cmath>

using namespace dynamics_curves;

namespace {

// Magnitudes beyond this (and infinity) count as this; NaN counts as silence.
constexpr float kLimiterPeakLimit = 1e30f;

} // namespace

void BEffectLimiter::SetParameters(float gainDb, float release)
{
    inputGainDb = std::clamp(effect_transfer::Finite(gainDb, 0.0f), -120.0f, 120.0f);
    releaseMs = std::clamp(effect_transfer::Finite(release, 20.0f), 0.0f, 100000.0f);
    DesignForRate();
    parametersChanged = 1;
}

void BEffectLimiter::ApplyTransfer(const effect_transfer::PlainValues<BParFXLimiter>& values)
{
    SetParameters(values.values[BParFXLimiter::InGain], values.values[BParFXLimiter::Release]);
}

void BEffectLimiter::DesignForRate()
{
    const float fs = rate > 0.0f ? rate : 44100.0f;
    // Six decibels count as exactly one doubling, so 12 dB gives a gain of 4.
    inputGain = std::exp2(inputGainDb / 6.0f);
    outputGain = 1.0f;
    // This is ln 2 over the release in samples: 20 ms at 44100 Hz is 882 samples and gives about
    // 0.000786. The lower bound of one sample avoids a division by zero.
    releaseFactor = 0.693147f / std::max(releaseMs * 0.001f * fs, 1.0f);
    const float cutoff = std::clamp(fs / 32.0f, fs * kLowestCutoffPerHz, fs * kHighestCutoffPerHz);
    smoothing = DesignSmoothingLowPass(static_cast<double>(kTwoPi / fs * cutoff));
}

void BEffectLimiter::SetValueDirect(float sampleRate)
{
    BEffectBase::SetValueDirect(sampleRate);
    DesignForRate();
}

void BEffectLimiter::Reset()
{
    BEffectBase::Reset();
    for (auto& line : delayLines)
        std::fill(std::begin(line), std::end(line), 0.0f);
    std::fill(std::begin(peakWindow), std::end(peakWindow), 0.0f);
    delayPosition = windowPosition = 0;
    envelope = 0.0f;
    w1 = 0.0;
    w2 = kDenormalGuard;
    // A full run marks the cleared delay lines as empty, so IsSounding reports no tail.
    silentRun = kLookAhead;
    DesignForRate();
    gainMeterDb = GainToDecibels(1.0f);
    parametersChanged = 1;
}

void BEffectLimiter::CopyState(const BSoundObj& other)
{
    BEffectBase::CopyState(other);
    const auto& source = static_cast<const BEffectLimiter&>(other);
    // The delay lines, peak window and envelope are not copied, so this instance continues with
    // its own signal history.
    inputGainDb = source.inputGainDb;
    releaseMs = source.releaseMs;
    inputGain = source.inputGain;
    releaseFactor = source.releaseFactor;
    outputGain = source.outputGain;
}

bool BEffectLimiter::IsSounding() const
{
    // The delay lines still hold sound after the input ends, until kLookAhead silent frames have
    // passed.
    return BEffectBase::IsSounding() || silentRun < kLookAhead;
}

void BEffectLimiter::ProcessBlock(BRenderThreadArea& context, bool overwrite)
{
    const int32_t frames = std::clamp(blockLength, 0, kProcessFrames);
    int32_t channels = std::clamp(inputChannelCount, 0, kMaxChannels);
    for (int32_t ch = 0; ch < channels; ++ch)
        if (inputs[ch] == nullptr)
            channels = ch;
    const SmoothingLowPass& f = smoothing;
    float gain = 1.0f;
    for (int32_t i = 0; i < frames; ++i) {
        delayPosition = (delayPosition + 1) % kLookAhead;
        float peak = 0.0f;
        for (int32_t ch = 0; ch < channels; ++ch) {
            const float x = inputs[ch][i] * inputGain;
            // The old sample has to be read before its place is overwritten; it entered kLookAhead
            // frames ago.
            context.scratch[ch][i] = delayLines[ch][delayPosition];
            delayLines[ch][delayPosition] = x;
            peak = std::max(peak, std::fabs(x));
        }
        silentRun = peak > 0.0f ? 0 : std::min(silentRun + 1, kLookAhead);
        peak = std::min(peak, kLimiterPeakLimit);
        // Instant attack; the release halves the distance in the release time.
        if (peak - envelope <= 0.0f)
            peak = envelope + (peak - envelope) * releaseFactor;
        envelope = peak + kDenormalGuard;
        windowPosition = (windowPosition + 1) % kLookAhead;
        peakWindow[windowPosition] = envelope;
        // The maximum holds a peak for as long as the delay lasts, which gives the low-pass time
        // to rise before that sample comes out.
        const float m = *std::max_element(std::begin(peakWindow), std::end(peakWindow));
        const double w = m + f.a1 * w1 + f.a2 * w2;
        const auto y = static_cast<float>(f.b0 * w + f.b1 * w1 + f.b2 * w2);
        w2 = w1 + kDenormalGuard;
        w1 = w + kDenormalGuard;
        const float k = std::min(y, 2.0f);
        // Up to y = 2 the divisor equals 1 + y * y / 4, above that it is y itself. A level of 1
        // gives 0.8, 2 gives 0.5 and 4 gives 0.25, so the curve has no jump at 2.
        gain = 1.0f / (y - (1.0f - k * 0.25f) * k + 1.0f);
        for (int32_t ch = 0; ch < channels; ++ch)
            context.scratch[ch][i] = std::clamp(gain * context.scratch[ch][i], -1.0f, 1.0f) * outputGain;
    }
    gainMeterDb = GainToDecibels(gain);
    for (int32_t ch = channels; ch < std::clamp(outputChannelCount, 0, kMaxChannels); ++ch)
        std::fill(context.scratch[ch], context.scratch[ch] + frames, 0.0f);
    OutputStage(context, frames, overwrite, false);
}
