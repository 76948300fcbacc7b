/*
 * Turns the level of the input into a gain that lowers loud passages, by one of three detector and
 * gain laws. SetParameters limits the user values and DesignForRate derives every factor from them
 * and the sample rate; both write into one settings block, which CopyState hands to the sounding
 * instance. ProcessBlock picks the render method for the mode, which reads the inputs and writes
 * the scratch channels, and OutputStage follows. Each mode keeps its own running state between
 * blocks, and the pro mode alone also keeps delayed signal.
 */
#include "engine/effects/BEffectCompressor.h"

#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <cmath>

using namespace dynamics_curves;

namespace {

// Mode 1's compression curve: breakpoints and the line above each.
struct CurveSegment {
    // A line applies up to and including upTo. The table must stay in ascending order because the
    // first match wins, and neighbouring lines meet: at 0.5 both the first and the second give
    // 0.23.
    float upTo, slope, offset;
};
constexpr CurveSegment kEnhancedCurve[] = {
    {0.5f, 0.46f, 0.0f},          {1.207f, 0.381895f, 0.0390524f}, {2.207f, 0.34f, 0.08962f},
    {3.621f, 0.29703f, 0.184456f}, {5.621f, 0.26f, 0.31854f},       {8.449f, 0.23338f, 0.468168f},
    {12.449f, 0.215f, 0.623465f},
};
constexpr CurveSegment kEnhancedTop = {0.0f, 0.198195f, 0.832671f};
constexpr float kEnhancedLimit = 1e6f;
// Peaks beyond this (and infinity) count as this; NaN counts as silence.
constexpr float kProPeakLimit = 1e30f;

float EnhancedCurve(float d)
{
    for (const CurveSegment& segment : kEnhancedCurve)
        if (d <= segment.upTo)
            return segment.slope * d + segment.offset;
    return kEnhancedTop.slope * d + kEnhancedTop.offset;
}

// Frames of a time in ms at a rate, at least 1.
double FramesOf(float ms, float rate)
{
    // Rounds to the nearest frame: 50 ms at 44100 Hz is 2205. The minimum of 1 matters because
    // callers divide by the result.
    const double frames = std::trunc(static_cast<double>(ms) * 0.001 * rate + 0.5);
    return frames >= 1.0 ? frames : 1.0;
}

// The pro detector's level in dB above the threshold of a peak p = (1 + m) 2^e,
// 20 log10(1 + m) taken as a quadratic in m over each octave.
float ProLevelDb(float peak, float thresholdDb)
{
    int exponent = 0;
    // frexp returns a fraction in [0.5, 1), so m lies in [0, 1): a peak of 1 gives exponent 1, m =
    // 0 and 0 dB, a peak of 0.5 about -6.02 dB. The floor is needed because frexp(0) yields m =
    // -1, which would read as about -16 dB instead of deep silence.
    const float f = std::frexp(std::max(peak, 1e-12f), &exponent);
    const float m = 2.0f * f - 1.0f;
    return 6.02053f * static_cast<float>(exponent - 1) + (8.105139f - 2.0845904f * m) * m - thresholdDb;
}

} // namespace

void BEffectCompressor::SetParameters(float thresholdDb, float ratio, float attackMs, float releaseMs, int32_t mode,
                                      bool link)
{
    using effect_transfer::Finite;
    // A fresh Settings supplies the fallbacks. Finite comes before std::clamp because clamp lets
    // NaN through.
    const Settings defaults;
    settings.thresholdDb = std::clamp(Finite(thresholdDb, defaults.thresholdDb), -120.0f, 24.0f);
    settings.ratio = std::clamp(Finite(ratio, defaults.ratio), 0.0f, 1.0f);
    settings.attackMs = std::clamp(Finite(attackMs, defaults.attackMs), 0.0f, 10000.0f);
    settings.releaseMs = std::clamp(Finite(releaseMs, defaults.releaseMs), 0.0f, 100000.0f);
    settings.mode = std::clamp(mode, 0, 2);
    settings.link = link;
    DesignForRate();
    parametersChanged = 1;
}

void BEffectCompressor::ApplyTransfer(const effect_transfer::PlainValues<BParFXCompressor>& values)
{
    const auto& v = values.values;
    SetParameters(v[BParFXCompressor::Threshold], v[BParFXCompressor::Ratio], v[BParFXCompressor::Attack],
                  v[BParFXCompressor::Release], values.block->mode, values.block->option562);
}

// Reads only the user values in settings and the rate, so it can run again after either changes.
// It leaves the running state alone.
void BEffectCompressor::DesignForRate()
{
    Settings& s = settings;
    // Before the first rate every factor waits for SetValue.
    const float fs = rate > 0.0f ? rate : 44100.0f;
    // Six dB count as one doubling: -24 dB gives 2^-4 = 0.0625.
    s.threshold = std::exp2(s.thresholdDb / 6.0f);

    // The gain at full envelope: -24 dB at ratio 0.25 gives 2^-3 = 0.125, while ratio 1 gives 1,
    // no reduction.
    s.fullCompressionGain = std::exp2(s.thresholdDb * (1.0f - s.ratio) / 6.0f);
    // Per-frame factors: over the attack time the distance to full level shrinks to 0.625 of
    // itself, over the release time the envelope falls to a third.
    s.attackFactor = std::pow(0.625, 1.0 / FramesOf(s.attackMs, fs));
    s.releaseFactor = std::pow(1.0 / 3.0, 1.0 / FramesOf(s.releaseMs, fs));

    // Short times are held at 1 ms for attack and 50 ms for release. The release branches meet
    // there, as 1778.3 / 50 = 35.566.
    s.smoothingRate = s.attackMs >= 1.0f ? 2513.2f / (fs * s.attackMs) : 2513.2f / fs;
    s.decayFactor = s.releaseMs >= 50.0f ? 1.0f - 1778.3f / (fs * s.releaseMs) : 1.0f - 35.566f / fs;
    // Ratio 0.25 gives about 1.75 and ratio 1 almost 0, so the curve is then hardly driven. The
    // fixed 5 continues the formula, which gives about 4.998 at 0.04.
    const float q = s.ratio >= 0.04f ? 1.0f / (s.ratio + 0.13f) - 0.884f : 5.0f;
    // Attacks under 1 ms drive as 1 ms does: the logarithm of 0 would be -inf.
    const float driveAttack = std::max(s.attackMs, 1.0f);
    s.drive = q / std::max(s.threshold, 0.0004f) * (std::log(driveAttack) * 0.2895294507215381f + 1.0f);

    const float attack = std::clamp(s.attackMs, 0.1f, 10.0f);
    // The cutoff is about 1000 / attack in Hz, from 10 kHz at 0.1 ms to 100 Hz at 10 ms, then kept
    // within bounds that scale with the rate.
    const float cutoff = std::clamp(999.99994f / attack, fs * kLowestCutoffPerHz, fs * kHighestCutoffPerHz);
    s.smoothing = DesignSmoothingLowPass(cutoff * kTwoPi / fs);
    const float release = std::clamp(s.releaseMs, 10.0f, 1000.0f);
    // ln 2 over the release frames, so a fall covers about half its distance in one release time.
    s.proReleaseFactor = 0.693147f / std::max(release * 0.001f * fs, 1.0f);
    s.proThresholdDb = 6.0f * std::log2(s.threshold);
    s.oneMinusRatio = 1.0f - s.ratio;
    // Gives back about two thirds of the reduction a 0 dB peak would get: -24 dB at ratio 0.25
    // adds about 12 dB.
    s.makeupDb = -0.666f * s.oneMinusRatio * s.proThresholdDb;
}

void BEffectCompressor::SetValue(float sampleRate)
{
    // The base call comes first because DesignForRate reads the rate it stores. ClearProState is
    // called separately since this class's Reset clears only the states of modes 0 and 1.
    BEffectBase::SetValue(sampleRate);
    ClearProState();
    DesignForRate();
}

void BEffectCompressor::SetValueDirect(float sampleRate)
{
    BEffectBase::SetValueDirect(sampleRate);
    DesignForRate();
}

void BEffectCompressor::ClearStates()
{
    std::fill(std::begin(envelope), std::end(envelope), 0.0);
    std::fill(std::begin(level), std::end(level), 0.0);
    std::fill(std::begin(firstState), std::end(firstState), 0.0f);
    std::fill(std::begin(secondState), std::end(secondState), 0.0f);
    std::fill(std::begin(heldLevel), std::end(heldLevel), 0.0f);
}

void BEffectCompressor::ClearProState()
{
    for (auto& line : delayLines)
        std::fill(std::begin(line), std::end(line), 0.0f);
    std::fill(std::begin(peakWindow), std::end(peakWindow), 0.0f);
    delayPosition = windowPosition = 0;
    previousKnee = 0.0f;
    std::fill(std::begin(kneeHistory), std::end(kneeHistory), 0.0);
    std::fill(std::begin(smoothedHistory), std::end(smoothedHistory), 0.0);
    reductionMeterDb = 0.0f;
    // Marks the emptied line as holding no input, so IsSounding does not wait for it.
    silentRun = kLookAhead;
}

void BEffectCompressor::Reset()
{
    BEffectBase::Reset();
    ClearStates();
}

void BEffectCompressor::DropHeldSignal()
{
    BEffectBase::Reset();
    ClearProState();
}

void BEffectCompressor::CopyState(const BSoundObj& other)
{
    BEffectBase::CopyState(other);
    // The derived factors travel with the user values, so nothing is designed again here, and the
    // detector states stay this instance's own.
    settings = static_cast<const BEffectCompressor&>(other).settings;
}

float BEffectCompressor::TakeGainMeterDb()
{
    for (int32_t ch = 0; ch < kMaxChannels; ++ch)
        shownGainMeter[ch] = 0.2f * gainMeter[ch] + 0.8f * shownGainMeter[ch];
    return 20.0f * std::log10(shownGainMeter[0]);
}

bool BEffectCompressor::IsSounding() const
{
    return BEffectBase::IsSounding() || silentRun < kLookAhead;
}

const float* BEffectCompressor::DetectorOf(int32_t channel, int32_t channels, int32_t frames)
{
    if (!settings.link || channels < 2)
        return inputs[channel];
    // The average is built for channel 0 and reused for the rest, so callers must ask for channel
    // 0 first in each block. Samples are averaged with their sign, so opposite channels cancel.
    if (channel == 0) {
        const float scale = 1.0f / static_cast<float>(channels);
        std::fill(linkedDetector, linkedDetector + frames, 0.0f);
        for (int32_t ch = 0; ch < channels; ++ch)
            for (int32_t i = 0; i < frames; ++i)
                linkedDetector[i] += inputs[ch][i] * scale;
    }
    return linkedDetector;
}

void BEffectCompressor::RenderClassic(BRenderThreadArea& context, int32_t channels, int32_t frames)
{
    const Settings& s = settings;
    const double threshold = s.threshold;
    const double reach = 1.0 - static_cast<double>(s.fullCompressionGain);
    for (int32_t ch = 0; ch < channels; ++ch) {
        const float* detector = DetectorOf(ch, channels, frames);
        const float* x = inputs[ch];
        float* out = context.scratch[ch];
        double e = envelope[ch];
        double l = level[ch];
        double gain = 1.0;
        for (int32_t i = 0; i < frames; ++i) {
            // A detector above threshold sets the envelope to 1, but only once it has fallen below
            // 0.985; otherwise it decays.
            const double a = std::fabs(detector[i]) > threshold && e < 0.985 ? 1.0 : s.releaseFactor * e;
            e = a;
            double c = a;
            // The level follows a falling envelope at once and a rising one by the attack factor,
            // never passing the envelope.
            if (a <= l) {
                l = a;
            } else {
                c = 1.0 - (1.0 - l) * s.attackFactor;
                l = c;
                if (a <= c)
                    l = c = a;
            }
            // The envelope is pulled down to just above the level while the level still rises.
            if (a < 0.97 && (c + 1.0) / (a + 1.0) < 0.985)
                e = c * 1.015228426395939 + 0.015228426395939021;
            gain = 1.0 - reach * c;
            out[i] = static_cast<float>(gain * x[i]);
        }
        envelope[ch] = e;
        level[ch] = l;
        gainMeter[ch] = static_cast<float>(gain);
    }
}

void BEffectCompressor::RenderEnhanced(BRenderThreadArea& context, int32_t channels, int32_t frames)
{
    const Settings& s = settings;
    for (int32_t ch = 0; ch < channels; ++ch) {
        const float* detector = DetectorOf(ch, channels, frames);
        const float* x = inputs[ch];
        float* out = context.scratch[ch];
        float u = firstState[ch];
        float v = secondState[ch];
        float h = heldLevel[ch];
        float gain = 1.0f;
        for (int32_t i = 0; i < frames; ++i) {
            // NaN counts as below threshold, an overflow as the top of the curve.
            const float driven = (std::fabs(detector[i]) - s.threshold) * s.drive;
            const float y = driven > 0.0f ? EnhancedCurve(std::min(driven, kEnhancedLimit)) : 0.0f;
            // A damped second-order follower: u is the rate of change and v settles at y. The
            // small constant keeps v from decaying into denormals in silence.
            u += (y - (1.8f * u + v)) * s.smoothingRate;
            v += u * s.smoothingRate + 1e-12f;
            // Holds the highest v and lets it decay, so the release is set here and not by the
            // follower. A held 0.23 gives a gain of 1 / 1.23, about 0.81.
            h *= s.decayFactor;
            if (v > h)
                h = v;
            gain = 1.0f / (h + 1.0f);
            out[i] = gain * x[i];
        }
        firstState[ch] = u;
        secondState[ch] = v;
        heldLevel[ch] = h;
        gainMeter[ch] = gain;
    }
}

void BEffectCompressor::RenderPro(BRenderThreadArea& context, int32_t channels, int32_t frames)
{
    const Settings& s = settings;
    const SmoothingLowPass& f = s.smoothing;
    float gain = 1.0f;
    for (int32_t i = 0; i < frames; ++i) {
        // The slot is read before it is overwritten, so what comes out went in 32 frames earlier.
        // The window holds a peak for the 32 frames before its sample comes out, which lets the
        // gain fall ahead of it.
        delayPosition = (delayPosition + 1) % kLookAhead;
        float peak = 0.0f;
        for (int32_t ch = 0; ch < channels; ++ch) {
            const float x = inputs[ch][i];
            context.scratch[ch][i] = delayLines[ch][delayPosition];
            delayLines[ch][delayPosition] = x;
            // The argument order matters: std::max returns its first argument when the comparison
            // with NaN fails, so NaN leaves the peak as it was.
            peak = std::max(peak, std::fabs(x));
        }
        silentRun = peak > 0.0f ? 0 : std::min(silentRun + 1, kLookAhead);
        windowPosition = (windowPosition + 1) % kLookAhead;
        peakWindow[windowPosition] = peak;
        const float p = std::min(*std::max_element(std::begin(peakWindow), std::end(peakWindow)), kProPeakLimit);
        const float over = ProLevelDb(p, s.proThresholdDb);
        // (L + 6)^2 / 24 inside the 12 dB knee, L above it, 0 below.
        const float k = std::max(over + 6.0f, 0.0f) * 0.166667f;
        // At the threshold k = 1 and r = 1.5 dB; 12 dB above it k = 3, q stops at 2 and r = 12 dB.
        const float q = std::min(k, 2.0f);
        float r = (k - (q - q * q * 0.25f)) * 6.0f;
        // A rise is taken at once and left to the low-pass to smooth; a fall closes only a
        // fraction of the gap per frame.
        if (!(r > previousKnee))
            r = previousKnee + (r - previousKnee) * s.proReleaseFactor;
        previousKnee = r + kDenormalGuard;
        // The feedback terms are added, so a1 and a2 must carry their sign already.
        const double y = f.b0 * r + f.b1 * kneeHistory[0] + f.b2 * kneeHistory[1] + f.a1 * smoothedHistory[0] +
                         f.a2 * smoothedHistory[1];
        kneeHistory[1] = kneeHistory[0];
        kneeHistory[0] = r;
        smoothedHistory[1] = smoothedHistory[0];
        smoothedHistory[0] = y + kDenormalGuard;
        // An overshoot of 12 dB at ratio 0.25 gives -9 dB. The meter takes this value before
        // makeup is added.
        const float reduction = -s.oneMinusRatio * static_cast<float>(y);
        reductionMeterDb = reduction;
        gain = DecibelsToGain(reduction + s.makeupDb);
        for (int32_t ch = 0; ch < channels; ++ch)
            context.scratch[ch][i] *= gain;
    }
    std::fill(std::begin(gainMeter), std::end(gainMeter), gain);
}

void BEffectCompressor::ProcessBlock(BRenderThreadArea& context, bool overwrite)
{
    // The limit also keeps DetectorOf within linkedDetector, which holds kProcessFrames samples.
    const int32_t frames = std::clamp(blockLength, 0, kProcessFrames);
    int32_t channels = std::clamp(inputChannelCount, 0, kMaxChannels);
    // A channel without a buffer ends the channels the detector reads.
    for (int32_t ch = 0; ch < channels; ++ch)
        if (inputs[ch] == nullptr)
            channels = ch;
    // Only the pro mode holds input back.
    if (settings.mode != kPro)
        silentRun = kLookAhead;
    switch (settings.mode) {
    case kClassic: RenderClassic(context, channels, frames); break;
    case kEnhanced: RenderEnhanced(context, channels, frames); break;
    default: RenderPro(context, channels, frames); break;
    }
    // Outputs beyond the rendered channels are cleared, since no render method has written their
    // scratch in this block.
    for (int32_t ch = channels; ch < std::clamp(outputChannelCount, 0, kMaxChannels); ++ch)
        std::fill(context.scratch[ch], context.scratch[ch] + frames, 0.0f);
    OutputStage(context, frames, overwrite, false);
}
