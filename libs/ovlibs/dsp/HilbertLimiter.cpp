/*
 * Delays a stereo signal by window_ - 1 samples and multiplies it by a gain worked out ahead of
 * it, so that a peak is turned down before it comes out. For each frame, processFrames applies the
 * drive, follows the level in decibels, corrects the gain by the window's true peaks, averages it
 * under a Hann window and scales it to the ceiling. Both channels share one gain, detected on the
 * input or, with the side chain on, on inputs 2 and 3. setSampleRate sizes the rings and must
 * succeed before process writes anything.
 */
#include "dsp/HilbertLimiter.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace OV::DSP {

namespace {

// A power of two lets an index wrap by masking, even where the unsigned counter overflows: a
// length of 96 gives 128, zero or less gives 1.
uint32_t hilbertCapacity(int32_t length) { return std::bit_ceil(static_cast<uint32_t>(std::max(length, 1))); }

float hilbertFromDecibels(float db) { return std::pow(10.0f, db * 0.05f); }

// The envelope's range ends at full scale under the highest drive (+40 dB):
// an absurd sample rang in the all-pass network and held the gain down for
// seconds. The window peaks keep the true level, so even that sample meets
// the gain it needs.
constexpr float kHilbertLoudestLevel = 100.0f;

} // namespace

void HilbertLimiter::Ring::resize(int32_t length)
{
    samples.assign(hilbertCapacity(length), 0.0f);
    mask = static_cast<uint32_t>(samples.size()) - 1u;
}

void HilbertLimiter::Ring::clear() { std::fill(samples.begin(), samples.end(), 0.0f); }

// The smoother gets a Hann-weighted mean at constant cost per sample: a running sum minus a
// cosine-weighted sum held by a two-pole recursion. The gain k samples old weighs (1 - cos(2 pi k
// / window)) / window, and these weights add up to 1.
void HilbertLimiter::HannGainSmoother::resize(int32_t window, int32_t restartPeriod)
{
    length = window;
    reciprocal = 1.0 / window;
    cosine = std::cos(2.0 * 3.141592653589793 / window);
    twiceCosine = 2.0 * cosine;
    // One more than the window, because step stores the new gain before it reads the one leaving.
    // With exactly 128 slots for a window of 128 both would be the same slot and delta would stay
    // 0.
    ring.assign(hilbertCapacity(std::max(window + 1, 2)), 0.0);
    mask = static_cast<uint32_t>(ring.size()) - 1u;
    period = std::max(restartPeriod, window);
    clear();
}

void HilbertLimiter::HannGainSmoother::clear()
{
    std::fill(ring.begin(), ring.end(), 0.0);
    writeIndex = 0;
    count = 0;
    y = y1 = y2 = sum = 0.0;
    shadowY1 = shadowY2 = shadowSum = 0.0;
}

double HilbertLimiter::HannGainSmoother::step(double gain)
{
    ring[writeIndex & mask] = gain;
    // Until a full window has been written this reads the zeros left by clear, so the average
    // builds up from 0.
    const double delta = gain - ring[(writeIndex - static_cast<uint32_t>(length)) & mask];
    sum += delta;
    y = twiceCosine * y1 - y2 + delta;
    y2 = y1;
    y1 = y;
    ++writeIndex;
    // y2 already holds the previous y here, so y - cosine * y2 is the cosine-weighted sum of the
    // window.
    const double smoothed = (sum - (y - cosine * y2)) * reciprocal;
    ++count;
    // The recursion has no damping, so its rounding errors would never die away. Over the last
    // window of each period a second set of sums is built from zero; with a window of 128 and a
    // period of 44100 it runs from count 43973 to 44100.
    if (count > period - length) {
        shadowSum += gain;
        const double shadow = twiceCosine * shadowY1 - shadowY2 + gain;
        shadowY2 = shadowY1;
        shadowY1 = shadow;
    }
    // By now the shadow sums cover exactly the current window, so they replace the running ones
    // without a step in the output.
    if (count >= period) {
        y = shadowY1;
        y1 = shadowY1;
        y2 = shadowY2;
        sum = shadowSum;
        shadowY1 = shadowY2 = shadowSum = 0.0;
        count = 0;
    }
    return smoothed;
}

// Keeps the maximum of the last window values, rescanning only when the held peak expires. It must
// be called once per frame, since countdown counts calls.
float HilbertLimiter::PeakWindow::update(const Ring& ring, uint32_t newest, int32_t window)
{
    const float latest = ring.at(newest);
    if (latest >= peak) {
        peak = latest;
        countdown = window - 1;
    } else if (countdown != 0) {
        --countdown;
    } else {
        // The held peak left the window: the loudest of the window, the newest of equals.
        peak = -100.0f;
        // If nothing in the window exceeds -100 dB, the peak stays at that floor and is held for a
        // whole window.
        int32_t found = 0;
        for (int32_t j = 0; j < window; ++j) {
            const float value = ring.at(newest - static_cast<uint32_t>(j));
            if (value > peak) {
                peak = value;
                found = j;
            }
        }
        // A peak found 100 samples back in a window of 128 stays valid for 27 more calls; the next
        // one rescans.
        countdown = window - found - 1;
    }
    return peak;
}

// The base window counts samples at 44.1 kHz: 128 last about 2.9 ms, 32 about 0.7 ms.
HilbertLimiter::HilbertLimiter(bool shortWindow)
    : ramp_(4, OV::FXPLUGIN::RampBank::SettleRule::CoarseZero), baseWindow_(shortWindow ? 32 : 128)
{
    suspended = true;
    numInputs = 4;
    numOutputs = 2;
}

bool HilbertLimiter::init()
{
    values_[0] = 1.0f;
    values_[1] = 0.01f;
    values_[2] = 1.0f;
    sideChain_ = false;
    releaseTime_ = 0.01f;
    warp_ = 0.89f;
    inputMeter_ = -40.0f;
    outputMeter_ = -40.0f;
    peakLeft_ = PeakWindow{};
    peakRight_ = PeakWindow{};
    ramp_.clear();
    return true;
}

bool HilbertLimiter::setSampleRate(float sampleRate, int32_t blockSize)
{
    // The negated comparison also refuses NaN. A refused call leaves the previous setup untouched.
    if (!(sampleRate > 0.0f) || !std::isfinite(sampleRate) || blockSize < 1 || blockSize > 1 << 16)
        return false;
    gains_.assign(static_cast<std::size_t>(blockSize), 1.0f);
    blockSize_ = blockSize;
    sampleRate_ = sampleRate;
    ramp_.setRampTime(0.02f, sampleRate, blockSize);
    // Whole multiples of 44.1 kHz, rounded down: 96 kHz gives 2, so a base window of 128 becomes
    // 256 samples.
    rateFactor_ = std::clamp(static_cast<int32_t>(sampleRate * 2.2675737e-5f), 1, 64);
    window_ = rateFactor_ * baseWindow_;
    // The sums are renewed about once a second; the cap keeps the conversion to int32_t in range.
    smoother_.resize(window_, static_cast<int32_t>(std::min(sampleRate, 1.0e7f)));
    applyRelease();
    // Each coefficient is 1 - 1 / (time * rate), with times of 0.6 ms, 14 ms, 3 ms and 100 ms in
    // this order.
    levelCoefficient_ = 1.0f - 1666.6666f / sampleRate;
    envelopeAttack_ = 1.0f - 71.428566f / sampleRate;
    envelopeRelease_ = 1.0f - 333.33334f / sampleRate;
    meterRelease_ = 1.0f - 10.0f / sampleRate;
    // design puts every stride back to 1, so setStride has to come after it.
    network_.design(-warp_);
    network_.setStride(rateFactor_);
    audioLeft_.resize(2 * window_);
    audioRight_.resize(2 * window_);
    decibelsLeft_.resize(window_);
    decibelsRight_.resize(window_);
    writeIndex_ = 0;
    return true;
}

void HilbertLimiter::resume()
{
    ramp_.snapToPending();
    suspended = false;
}

void HilbertLimiter::suspend()
{
    suspended = true;
    ramp_.snapToPending();
}

// Clears the audio and detector state but keeps the parameters, the gain glides and both meters.
void HilbertLimiter::reset()
{
    for (Ring* ring : {&audioLeft_, &audioRight_, &decibelsLeft_, &decibelsRight_})
        ring->clear();
    writeIndex_ = 0;
    smoother_.clear();
    network_.clear();
    peakLeft_ = PeakWindow{};
    peakRight_ = PeakWindow{};
    envelopeLeft_ = envelopeRight_ = 0.0f;
    // These two are in decibels, so 0 means full scale and asks for no reduction.
    follower_ = level_ = 0.0f;
    reduction_ = 0.0f;
    std::fill(gains_.begin(), gains_.end(), 1.0f);
}

// The comma expression makes an accepted count of 0 return true as well.
bool HilbertLimiter::setNumInputs(int32_t count) { return count >= 0 && count <= 16 && (numInputs = count, true); }
bool HilbertLimiter::setNumOutputs(int32_t count) { return count >= 0 && count <= 16 && (numOutputs = count, true); }

void HilbertLimiter::applyRelease()
{
    // Without a rate there is nothing to compute yet; setSampleRate calls this again. At 44.1 kHz
    // a release of 0.01 s gives 1 - 1/441.
    if (sampleRate_ > 0.0f)
        releaseCoefficient_ = 1.0f - 1.0f / (releaseTime_ * sampleRate_);
}

void HilbertLimiter::setGainLane(std::size_t lane, float value)
{
    if (suspended)
        ramp_.setImmediate(lane, value);
    else
        ramp_.setTarget(lane, value);
}

void HilbertLimiter::setParameter(uint32_t index, float value)
{
    if (!OV::FXPLUGIN::IsAcceptedParameter(index, kSettableParameters, value))
        return;
    value = std::clamp(value, 0.0f, 1.0f);
    switch (index) {
    case 0:
        values_[0] = value;
        // From 0 dB at value 1 up to +40 dB at value 0; 0.75 gives +10 dB, a factor of about 3.16.
        setGainLane(0, hilbertFromDecibels(40.0f * (1.0f - value)));
        break;
    case 1:
        values_[1] = value;
        // The value is the release in seconds. The 1 ms floor avoids a division by zero, while
        // getParameter still returns the value as set.
        releaseTime_ = std::max(value, 0.001f);
        applyRelease();
        break;
    case 2:
        values_[2] = value;
        // The ceiling runs from -0.35 dB at value 1 down to -40.05 dB at value 0.
        setGainLane(1, hilbertFromDecibels(-0.35f - 39.7f * (1.0f - value)));
        break;
    default: sideChain_ = value > 0.5f; break;
    }
}

float HilbertLimiter::getParameter(uint32_t index) const
{
    const auto clamped = [](float x) { return std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f); };
    switch (index) {
    case 0:
    case 1:
    case 2: return values_[index];
    case 3: return sideChain_ ? 1.0f : 0.0f;
    case kGain: return gains_.empty() ? 1.0f : gains_.back();
    // Maps 0 to 40 dB of reduction onto 0 to 1, so -12 dB reads 0.3.
    case kGainReduction: return clamped(-0.025f * reduction_);
    case kInputMeter: return clamped(inputMeter_);
    case kOutputMeter: return clamped(outputMeter_);
    default: return 0.0f;
    }
}

void HilbertLimiter::copyStateFrom(const IDSPCore4Tessaro& other)
{
    // The cast is unchecked, so other must be a HilbertLimiter. Going through setParameter
    // recomputes the release for this instance's own rate.
    const auto& source = static_cast<const HilbertLimiter&>(other);
    for (uint32_t i = 0; i < 4; ++i)
        setParameter(i, source.getParameter(i));
}

void HilbertLimiter::process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void*,
                             int32_t)
{
    if (blockSize_ < 1)
        return;
    if (numInputs < 1) {
        for (int32_t c = 0; c < std::min(numOutputs, 2); ++c)
            std::fill_n(outputs[c], numFrames, 0.0f);
        return;
    }
    // The gain buffer holds one block: a longer call goes in pieces.
    for (uint32_t done = 0; done < numFrames;) {
        const auto frames = static_cast<int32_t>(std::min<uint32_t>(numFrames - done, static_cast<uint32_t>(blockSize_)));
        processFrames(inputs, outputs, static_cast<int32_t>(done), frames);
        done += static_cast<uint32_t>(frames);
    }
    // A NaN in a follower feeds back into each later value, so the state is tested after every
    // call and restarted if need be.
    const bool finite = std::isfinite(follower_) && std::isfinite(level_) && std::isfinite(envelopeLeft_) &&
                        std::isfinite(envelopeRight_) && std::isfinite(inputMeter_) && std::isfinite(outputMeter_) &&
                        std::isfinite(peakLeft_.peak) && std::isfinite(peakRight_.peak);
    if (!finite) {
        reset();
        // reset leaves the meters alone, so they are restarted here; any sample magnitude exceeds
        // -40 and replaces it at once.
        inputMeter_ = outputMeter_ = -40.0f;
    }
}

void HilbertLimiter::processFrames(const float* const* inputs, float* const* outputs, int32_t offset, int32_t frames)
{
    const bool keyed = sideChain_ && numInputs >= 4;
    const float* left = inputs[0] + offset;
    const float* right = (numInputs >= 2 ? inputs[1] : inputs[0]) + offset;
    const float* keyLeft = keyed ? inputs[2] + offset : left;
    const float* keyRight = keyed ? inputs[3] + offset : right;
    float* outLeft = numOutputs >= 1 ? outputs[0] + offset : nullptr;
    float* outRight = numOutputs >= 2 ? outputs[1] + offset : nullptr;
    // A sample leaves window_ - 1 frames after it entered. The gains averaged at that moment are
    // exactly those computed while it was in the peak window, so each of them already allows for
    // it, and so does their mean.
    const auto delay = static_cast<uint32_t>(window_ - 1);
    for (int32_t n = 0; n < frames; ++n) {
        ramp_.advance();
        const float drive = ramp_.current(0);
        const float ceiling = ramp_.current(1);
        // With a key, the drive raises only the detector's signal and the audio passes at its own
        // level.
        const float s = keyed ? 1.0f : drive;
        const uint32_t w = writeIndex_;
        // Only the detector takes the offset that keeps its logarithms finite:
        // silence in stays exact silence out.
        audioLeft_.at(w) = s * left[n];
        audioRight_.at(w) = s * right[n];
        const float e = drive * keyLeft[n] + 1e-12f;
        const float f = drive * keyRight[n] + 1e-12f;
        decibelsLeft_.at(w) = 20.0f * std::log10(std::fabs(e));
        decibelsRight_.at(w) = 20.0f * std::log10(std::fabs(f));
        const float heardLeft = std::clamp(e, -kHilbertLoudestLevel, kHilbertLoudestLevel);
        const float heardRight = std::clamp(f, -kHilbertLoudestLevel, kHilbertLoudestLevel);
        const HilbertAllpassNetwork::Output pair = network_.process(heardLeft, heardRight);
        const float mL = std::hypot(pair.leftA, pair.leftB);
        const float mR = std::hypot(pair.rightA, pair.rightB);
        envelopeLeft_ = mL + (envelopeLeft_ - mL) * (mL > envelopeLeft_ ? envelopeAttack_ : envelopeRelease_);
        envelopeRight_ = mR + (envelopeRight_ - mR) * (mR > envelopeRight_ ? envelopeAttack_ : envelopeRelease_);
        const float loudest =
            std::max(std::max(envelopeLeft_, envelopeRight_), std::max(std::fabs(heardLeft), std::fabs(heardRight)));
        const float t = 20.0f * std::log10(loudest);
        // Rises at once and falls in decibels at the release rate; level_ then rounds off the
        // jumps.
        follower_ = t > follower_ ? t : t + (follower_ - t) * releaseCoefficient_;
        level_ = follower_ + (level_ - follower_) * levelCoefficient_;
        float g = std::min(-level_, 0.0f);
        reduction_ = g;
        // The smoothed level lags behind fast peaks. With a level of +6 dB and a window peak of +8
        // dB, g goes from -6 to -8; the right channel can then only lower it further.
        const float peakL = peakLeft_.update(decibelsLeft_, w, window_);
        if (peakL + g > 0.0f)
            g = -peakL;
        const float peakR = peakRight_.update(decibelsRight_, w, window_);
        if (peakR + g > 0.0f)
            g = -peakR;
        const float gain = hilbertFromDecibels(g);
        gains_[static_cast<std::size_t>(n)] = gain;
        // The ceiling comes after the smoothing, because the gain brings peaks to full scale, not
        // to the ceiling.
        const float k = static_cast<float>(smoother_.step(gain)) * ceiling;
        float yL = k * audioLeft_.at(w - delay);
        float yR = k * audioRight_.at(w - delay);
        // Past the ceiling by rounding alone: a peak's gain is rounded, and
        // the smoother's sums hold it to about 1e-16 of their largest gain,
        // far more than a sample of 1e19 needs. A key may let the audio past
        // it by design.
        if (!keyed) {
            yL = std::clamp(yL, -ceiling, ceiling);
            yR = std::clamp(yR, -ceiling, ceiling);
        }
        if (outLeft != nullptr)
            outLeft[n] = yL;
        if (outRight != nullptr)
            outRight[n] = yR;
        // The input meter reads the signal before the drive; both meters are linear, jump up at
        // once and fall back slowly.
        const float a = std::max(std::fabs(left[n]), std::fabs(right[n]));
        inputMeter_ = a > inputMeter_ ? a : a + (inputMeter_ - a) * meterRelease_;
        const float b = std::max(std::fabs(yL), std::fabs(yR));
        outputMeter_ = b > outputMeter_ ? b : b + (outputMeter_ - b) * meterRelease_;
        writeIndex_ = w + 1u;
    }
}

} // namespace OV::DSP
