/*
 * Runs a stereo chorus of modulated delay voices that feed each other through a circulant matrix.
 * Parameter callbacks turn smoothed values into coefficients held in the voices, while the mode's
 * per-voice settings sit in a ramp bank that recomputeVoices() turns into coefficients as well.
 * Each frame advances the ramps, forms the voices' feeds and the audible sum from the previous
 * frame's outputs, then filters the feeds into the delay lines and reads the next outputs. The
 * internal rate must be known before coefficients are derived, since delays and sweeps are held in
 * samples.
 */
#include "dsp/Cantilo.h"

#include "dsp/ModulationTexts.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace ov::fxweave::dsp::cantilo {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr int32_t kVoiceLanes = kVoices * kVoiceProperties;
// Below this a voice's second LFO plays no part.
constexpr double kSecondActive = 1e-8;
// The circulant's first row at full FeedbackMatrix: off the diagonal the
// voices feed each other; at 0 each voice only itself.
constexpr double kMatrixDiagonal = 0.5540970937771941;
constexpr double kMatrixNear = -0.261203874963741;
constexpr double kMatrixFar = 0.445902906222806;

// Non-finite input counts as silence; a NaN written into a delay line would otherwise keep
// circulating through the feedback.
double admitted(float x)
{
    return std::isfinite(x) ? static_cast<double>(x) : 0.0;
}

// Expects a phase from 0 to 1: gives -1 at 0, 0 at 0.25, 1 at 0.5 and -1 again at 1.
double triangle(double phase)
{
    return 1.0 - std::fabs(2.0 - 4.0 * phase);
}

// A sine from the triangle y: odd polynomial through its peaks.
double sineOfTriangle(double y)
{
    // At y = 1 the terms sum to 1 (1.5708 - 0.6416 + 0.0708) with zero slope, so the triangle's
    // corners come out rounded.
    const double y2 = y * y;
    return y * (1.5707963267949 - 0.641592653589793 * y2 + 0.0707963267948966 * y2 * y2);
}

StereoFrame rotate(StereoFrame x, double c, double s)
{
    return {c * x.left - s * x.right, s * x.left + c * x.right};
}

} // namespace

Cantilo::Cantilo()
    : ModulatableDSPCore(0, 0)
    , voiceBank_(kVoiceLanes, OV::FXPLUGIN::RampBank::SettleRule::CoarseZero)
{
    installCallback(Depth, [](ModulatableDSPCore& c) { static_cast<Cantilo&>(c).updateDepth(); });
    installCallback(Rate, [](ModulatableDSPCore& c) { static_cast<Cantilo&>(c).updateRate(); });
    installCallback(Delay, [](ModulatableDSPCore& c) { static_cast<Cantilo&>(c).updateDelay(); });
    installCallback(Voices, [](ModulatableDSPCore& c) { static_cast<Cantilo&>(c).updateVoices(); });
    installCallback(Width, [](ModulatableDSPCore& c) { static_cast<Cantilo&>(c).updateWidth(); });
    installCallback(Feedback, [](ModulatableDSPCore& c) { static_cast<Cantilo&>(c).updateFeedback(); });
    installCallback(FeedbackMatrix, [](ModulatableDSPCore& c) { static_cast<Cantilo&>(c).updateMatrix(); });
    installCallback(FeedbackPolarity, [](ModulatableDSPCore& c) {
        auto& core = static_cast<Cantilo&>(c);
        // 0 gives +1 and 1 gives -1; values between pass through 0, so the feedback fades out
        // before it returns inverted.
        core.polarity_ = 1.0 - 2.0 * core.smoothed(FeedbackPolarity);
    });
    installCallback(Mode, [](ModulatableDSPCore& c) { static_cast<Cantilo&>(c).updateMode(); });
    // The lanes must hold the mode's settings before recomputeVoices() reads them.
    writeModeTargets(true);
    recomputeVoices();
    clearVoices();
}

void Cantilo::setDefaults()
{
    // These defaults give a base rate of 0.25 + 7.4 x 0.125 = 1.175 Hz and a delay scale of 5 x
    // 0.18 + 0.1 = 1.
    std::fill(std::begin(values), std::end(values), 0.0f);
    values[Rate] = 0.5f;
    values[Delay] = 0.18f;
}

bool Cantilo::init()
{
    voiceBank_.clear();
    voiceBank_.setRampTime(0.1f, static_cast<float>(rate_), internalBlockSize());
    writeModeTargets(true);
    recomputeVoices();
    return ModulatableDSPCore::init();
}

bool Cantilo::prepareInternal(float internalRate, float, int32_t internalBlock)
{
    // Stored first, because the steps below derive from it. The gain smoothing is a one-pole at 50
    // Hz, about 0.9935 per frame at 48000 Hz.
    rate_ = internalRate;
    gainSmoothing_ = std::exp(-2.0 * kPi * 50.0 / rate_);
    voiceBank_.setRampTime(0.1f, internalRate, internalBlock);
    recomputeVoices();
    for (Voice& voice : voices_) {
        voice.first.completeGlide();
        voice.second.completeGlide();
        voice.line.clear(kClearedFrames);
    }
    return true;
}

void Cantilo::suspend()
{
    ModulatableDSPCore::suspend();
    voiceBank_.snapToPending();
    recomputeVoices();
}

void Cantilo::reset()
{
    ModulatableDSPCore::reset();
    clearVoices();
}

void Cantilo::clearVoices()
{
    for (Voice& voice : voices_) {
        voice.line.clear(kClearedFrames);
        voice.modulation = 0.0;
        voice.output = StereoFrame{};
        voice.filter.clear();
        voice.first.restart();
        voice.second.restart();
    }
    shelf_.filter.clear();
}

void Cantilo::updateParameters()
{
    ModulatableDSPCore::updateParameters();
    // Read before tick(), which may end the ramp; asking afterwards would skip the recompute for
    // the final lane values.
    const bool wasRamping = voiceBank_.isRamping();
    voiceBank_.tick();
    // The ramp's last step sets the lanes exactly.
    if (wasRamping)
        recomputeVoices();
}

// Reports the target set by Voices, not the smoothed heardGain; an index out of range is clamped.
double Cantilo::voiceGain(int32_t voice) const
{
    return voices_[static_cast<std::size_t>(std::clamp(voice, 0, kVoices - 1))].gain;
}

double Cantilo::voiceDelaySamples(int32_t voice) const
{
    return voices_[static_cast<std::size_t>(std::clamp(voice, 0, kVoices - 1))].delaySamples;
}

void Cantilo::writeModeTargets(bool immediate)
{
    const CantiloMode& table = cantiloMode(mode_);
    for (int32_t p = 0; p < kVoiceProperties; ++p) {
        for (int32_t v = 0; v < kVoices; ++v) {
            // Lanes are grouped by property, then voice: with seven voices, property 2 of voice 3
            // is lane 17.
            const auto lane = static_cast<std::size_t>(kVoices * p + v);
            if (immediate)
                voiceBank_.setImmediate(lane, table.settings[p][v]);
            else
                voiceBank_.setTarget(lane, table.settings[p][v]);
        }
    }
}

// The per-voice fields come first because updateRate() needs secondFactor, and it ends in
// updateDepth(), which needs the new rates. updateDelay() and updateFeedback() each redesign the
// shelf, so the last design sees both the new delay and the new feedback.
void Cantilo::recomputeVoices()
{
    for (int32_t k = 0; k < kVoices; ++k) {
        Voice& voice = voices_[static_cast<std::size_t>(k)];
        voice.first.offset = property(PhaseOffset, k);
        voice.secondFactor = property(SecondRate, k);
        const double amount = property(SecondAmount, k);
        voice.secondActive = amount > kSecondActive && voice.secondFactor > 0.0;
        // Dividing by the rate factor keeps a faster second LFO from bending the pitch more:
        // amount 0.5 at factor 4 becomes 0.125. The test above rules out a zero divisor.
        voice.secondAmount = voice.secondActive ? amount / voice.secondFactor : 0.0;
        voice.smoothing = property(ModSmoothing, k);
        voice.bend = property(Bend, k);
        voice.filter.tune(tangentSeries(kPi * property(FilterCutoff, k) / rate_), kSqrt2);
        voice.blend = property(FilterBlend, k);
    }
    updateDelay();
    updateFeedback();
    updateRate();
}

void Cantilo::updateDepth()
{
    const double p = smoothed(Depth);
    depth_ = 0.99 * p * p + 0.01;
    // Sizes the sweep so that pitch deviation does not depend on LFO speed. At full depth the
    // excursion is 0.00874; a 1 Hz voice at 48000 Hz gets 419.5 samples, crossed in half a period
    // of 24000, a speed change of 1.75 %, or 2^0.025.
    const double excursion = 0.5 * (std::exp2(0.025 * depth_) - 1.0);
    for (Voice& voice : voices_)
        voice.amplitude = voice.rate > 0.0 ? rate_ / voice.rate * excursion : 0.0;
}

void Cantilo::updateRate()
{
    const double p = smoothed(Rate);
    baseRate_ = 0.25 + 7.4 * p * p * p;
    for (int32_t k = 0; k < kVoices; ++k) {
        Voice& voice = voices_[static_cast<std::size_t>(k)];
        voice.rate = baseRate_ * property(RelativeRate, k);
        voice.first.setRate(voice.rate, rate_);
        voice.second.setRate(voice.rate * voice.secondFactor, rate_);
    }
    // The sweep amplitude divides by the voice's rate, so it has to follow each rate change.
    updateDepth();
}

void Cantilo::updateDelay()
{
    delayScale_ = 5.0 * smoothed(Delay) + 0.1;
    // BaseDelay is in seconds; the product with the rate is in samples.
    for (int32_t k = 0; k < kVoices; ++k)
        voices_[static_cast<std::size_t>(k)].delaySamples = property(BaseDelay, k) * delayScale_ * rate_;
    updateShelf();
}

void Cantilo::updateVoices()
{
    const double p = smoothed(Voices);
    // The second pair fades in over the lower half of the control, the third over the upper half:
    // 0.25 gives 0.707 and 0. The last voice stays silent but still takes part in the feedback.
    const double pair1 = std::sqrt(std::clamp(2.0 * p, 0.0, 1.0));
    const double pair2 = std::sqrt(std::clamp(2.0 * p - 1.0, 0.0, 1.0));
    const double gains[kVoices] = {1.0, 1.0, pair1, pair1, pair2, pair2, 0.0};
    for (int32_t k = 0; k < kVoices; ++k) {
        Voice& voice = voices_[static_cast<std::size_t>(k)];
        voice.gain = gains[k];
        // While suspended the heard gain jumps to its target, so no fade is left over for the next
        // start.
        if (suspended)
            voice.heardGain = voice.gain;
    }
}

void Cantilo::updateWidth()
{
    const double p = smoothed(Width);
    for (int32_t i = 0; i < 3; ++i) {
        // At full width the three pairs turn by 45, 32.1 and 19.3 degrees, the two voices of a
        // pair in opposite directions.
        const double theta = p * kPi / 4.0 * (1.0 - 2.0 * i / 7.0);
        Voice& even = voices_[static_cast<std::size_t>(2 * i)];
        Voice& odd = voices_[static_cast<std::size_t>(2 * i + 1)];
        even.rotationCos = odd.rotationCos = std::cos(theta);
        even.rotationSin = -std::sin(theta);
        odd.rotationSin = std::sin(theta);
    }
}

void Cantilo::updateFeedback()
{
    feedbackBase_ = 0.999 * std::pow(smoothed(Feedback), 0.25);
    const double first = property(BaseDelay, 0);
    for (int32_t k = 0; k < kVoices; ++k) {
        // Raising the base to the delay ratio makes the voices decay equally fast in time: with
        // base 0.9, a voice twice as long as voice 0 gets 0.81 per pass.
        const double ratio = first > 0.0 ? property(BaseDelay, k) / first : 1.0;
        voices_[static_cast<std::size_t>(k)].feedbackGain = std::pow(feedbackBase_, ratio);
    }
    // The 0.99 cap keeps the input level from falling below about 0.446 as feedback nears its
    // maximum.
    const double limited = std::min(feedbackBase_, 0.99);
    inputNorm_ = std::pow(1.0 - limited * limited * limited * limited, 0.25);
    updateShelf();
}

void Cantilo::updateMatrix()
{
    const double p = smoothed(FeedbackMatrix);
    // Entry d weighs the voice d places further on. At p = 1 the rows are orthogonal with unit
    // energy, and at 0 the matrix is the identity; the linear blend between them therefore never
    // amplifies the loop.
    matrix_ = {1.0 - kMatrixDiagonal * p, kMatrixNear * p, kMatrixNear * p, kMatrixFar * p,
               kMatrixNear * p, kMatrixFar * p, kMatrixFar * p};
}

void Cantilo::updateMode()
{
    const int32_t mode = stepIndex(smoothedValues[Mode], kModes);
    // An unchanged step returns here, so the LFO glides are not started again. mode_ is stored
    // before the targets are written because writeModeTargets() looks up its table through it.
    if (mode == mode_)
        return;
    mode_ = mode;
    const bool fresh = suspended;
    writeModeTargets(fresh);
    for (Voice& voice : voices_) {
        voice.first.glideTo(0.0);
        voice.second.glideTo(0.0);
    }
    if (fresh)
        recomputeVoices();
}

void Cantilo::updateShelf()
{
    const double gain = std::max(1.0 - voices_[0].feedbackGain, 0.2);
    const double firstDelay = property(BaseDelay, 0) * delayScale_;
    // A quarter of the inverse of voice 0's delay, at most 50 Hz: 10 ms gives 25 Hz, 2 ms would
    // give 125 and is held at 50.
    const double corner = firstDelay > 0.0 ? std::min(0.25 / firstDelay, 50.0) : 50.0;
    shelf_.design(corner, gain, rate_);
}

void Cantilo::processInternal(const float* const* inputs, float* const* outputs, int32_t frames)
{
    for (int32_t n = 0; n < frames; ++n) {
        const StereoFrame x{admitted(inputs[0][n]), admitted(inputs[1][n])};
        advanceRamps();
        if (voiceBank_.isRamping()) {
            voiceBank_.advance();
            recomputeVoices();
        }
        // The feeds of all voices are completed before any output is replaced below, since each
        // one mixes every voice's previous output.
        StereoFrame feeds[kVoices];
        StereoFrame chorus;
        double gains = 0.0;
        for (int32_t r = 0; r < kVoices; ++r) {
            StereoFrame mixed;
            for (int32_t k = 0; k < kVoices; ++k) {
                // Adding kVoices keeps the remainder non-negative: row 2, voice 0 reads entry 5.
                const double c = matrix_[static_cast<std::size_t>((k - r + kVoices) % kVoices)];
                mixed.left += c * voices_[static_cast<std::size_t>(k)].output.left;
                mixed.right += c * voices_[static_cast<std::size_t>(k)].output.right;
            }
            Voice& voice = voices_[static_cast<std::size_t>(r)];
            voice.heardGain = voice.gain + (voice.heardGain - voice.gain) * gainSmoothing_;
            gains += voice.heardGain;
            const double loop = polarity_ * voice.feedbackGain;
            feeds[r] = {x.left * inputNorm_ + loop * mixed.left, x.right * inputNorm_ + loop * mixed.right};
            const StereoFrame heard = rotate({feeds[r].left + polarity_ * voice.output.left,
                                              feeds[r].right + polarity_ * voice.output.right},
                                             voice.rotationCos, voice.rotationSin);
            chorus.left += voice.heardGain * heard.left;
            chorus.right += voice.heardGain * heard.right;
        }
        const StereoFrame shelved = shelf_.process(chorus);
        const double wet = smoothed(Mix);
        // Voices 0 and 1 always sound: the sum is at least 2.
        const double normalisation = std::sqrt(0.2 * gains + 0.6) / gains;
        // The normalisation runs from 0.5 for two voices (sum 2) to about 0.224 for six, so added
        // voices raise the level only moderately.
        const double scale = 0.707 * normalisation * inputNorm_ * wet;
        outputs[0][n] = static_cast<float>((1.0 - wet) * x.left + scale * shelved.left);
        outputs[1][n] = static_cast<float>((1.0 - wet) * x.right + scale * shelved.right);

        for (int32_t k = 0; k < kVoices; ++k) {
            Voice& voice = voices_[static_cast<std::size_t>(k)];
            // The filter sits inside the feedback loop, so its colour builds up with each pass;
            // blend 0 stores the low-pass, 1 the high-pass.
            const StereoSvf::Outputs f = voice.filter.process(feeds[k]);
            voice.line.write({(1.0 - voice.blend) * f.low.left + voice.blend * f.high.left,
                              (1.0 - voice.blend) * f.low.right + voice.blend * f.high.right});
            // Without bend the first LFO sweeps linearly from 0 to 1; with bend 1 it follows a
            // square, giving 0.25 instead of 0.5 at t1 = 0 with the same ends. An active second
            // LFO adds 0.5 to 1.5 times its amount.
            const double t1 = triangle(voice.first.read());
            const double t2 = voice.secondActive ? sineOfTriangle(triangle(voice.second.read())) : 0.0;
            voice.first.advance();
            voice.second.advance();
            // Never below the voice's delay: the sweep only lengthens it.
            const double target = (t1 + 1.0) * 0.25 * (2.0 - (1.0 - t1) * voice.bend) +
                                  (voice.secondActive ? (t2 * 0.5 + 1.0) * voice.secondAmount : 0.0);
            // Smoothing 0 follows the target at once; values nearer 1 lag further behind and
            // soften the sweep's turns.
            voice.modulation = target * (1.0 - voice.smoothing) + voice.modulation * voice.smoothing;
            // Kept for the next frame, where it is both heard and fed back.
            voice.output = voice.line.read(voice.modulation * voice.amplitude + voice.delaySamples);
        }
    }
}

std::string Cantilo::parameterText(int32_t index, float value) const
{
    // Non-finite values show as 0. The Rate and Delay texts repeat the formulas of updateRate()
    // and updateDelay() and must change with them.
    const double v = std::isfinite(value) ? std::clamp(static_cast<double>(value), 0.0, 1.0) : 0.0;
    switch (index) {
    case Depth: return fmt::format("{:3.1f} %", 99.0 * v + 1.0);
    case Rate: return fmt::format("{:1.2f} Hz", 7.4 * v * v * v + 0.25);
    case Delay: return fmt::format("x {:1.2f}", 5.0 * v + 0.1);
    case Voices: return fmt::format("{:1.2f}", 2.0 * v + 1.0);
    case FeedbackMatrix:
    case FeedbackPolarity: return formatOnOff(static_cast<float>(v));
    case Mode: return cantiloMode(stepIndex(static_cast<float>(v), kModes)).name;
    default: return formatPercent(static_cast<float>(v));
    }
}

} // namespace ov::fxweave::dsp::cantilo
