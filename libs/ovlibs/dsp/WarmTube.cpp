/*
 * Runs each channel through an optional two-stage high-pass, a level-dependent gain drop, a
 * saturator at four times the sample rate and an optional chain of three filters and a last
 * high-pass. The gain drop follows the previous frame's shaped output, taken ahead of the tone
 * chain and output gain, which closes a feedback loop one frame long. setParameter writes ramp
 * targets; process advances the ramp per frame and redesigns the two adjustable filters while
 * their lanes move. init replaces the ramp with its timing, so setSampleRate has to come after it.
 */
#include "dsp/WarmTube.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace OV::DSP {

namespace {

// 2 pi as the stage's coefficients have always been designed with.
constexpr float kTubeTwoPi = 6.2831f;
// 10^(1/20): a power of it is a gain in decibels.
constexpr float kTubeDecibel = 1.12202f;

float tubeSine(float w)
{
    // An odd polynomial up to w^11, evaluated from the inside out. It holds over the range
    // tubeOmega yields, not for arbitrary angles.
    const float w2 = w * w;
    return w * (1.0f + w2 * (-0.166667f + w2 * (0.00833333f + w2 * (-0.000198409f + w2 * (2.7526e-6f + 2.39e-8f * w2)))));
}

float tubeCosine(float w)
{
    const float w2 = w * w;
    return 1.0f + w2 * (-0.499923f + w2 * (0.0416666f + w2 * (-0.00138884f + w2 * (2.47609e-5f - 2.605e-7f * w2))));
}

// The design frequency in radians, kept where the polynomials hold.
float tubeOmega(float frequency, float rate)
{
    // At 44100 Hz the limits are about 1.8 Hz and 20753 Hz, so the angle stays below 2.96 radians.
    const float f = std::clamp(frequency, rate / 24576.0f, rate * 8.0f / 17.0f);
    return f * kTubeTwoPi / rate;
}

// |c|^k through the short log2 and exp2 forms; c is not 0.
float tubePower(float magnitude, float exponent)
{
    int e = 0;
    const float half = std::frexp(magnitude, &e);  // half in [0.5, 1)
    // Splits the magnitude into 2^(e - 1) * (1 + m) and fits log2(1 + m) by a quadratic. For 3,
    // half is 0.75 and e is 2, so m is 0.5 and the result 1.5866 against the true 1.5850.
    const float m = 2.0f * half - 1.0f;
    const float log2 = (-0.346247f * m + 1.34625f) * m + static_cast<float>(e - 1);
    // Held where ldexp already gives 0 or infinity, so an infinite or NaN
    // input never converts out of int's range.
    const float product = exponent * log2;
    if (std::isnan(product))
        return 0.0f;
    const float t = std::clamp(product, -160.0f, 160.0f);
    // Rounding to nearest leaves f within -0.5..0.5, where the cubic follows 2^f closely. For t =
    // 1.3, n is 1 and f is 0.3, so p is 1.2312 and the result 2.4624.
    const float n = std::nearbyint(t);
    const float f = t - n;
    const float p = ((0.056f * f + 0.242f) * f + 0.693f) * f + 1.0f;
    return std::ldexp(p, static_cast<int>(n));
}

float directFormII(const WarmTube::Section& s, float (&state)[2], float x)
{
    // The state holds the two previous values of w. a1 and a2 are subtracted here, so the design
    // methods store them with their plain denominator signs.
    const float w = x - s.a1 * state[0] - s.a2 * state[1];
    const float y = s.b0 * w + s.b1 * state[0] + s.b2 * state[1];
    state[1] = state[0];
    state[0] = w;
    return y;
}

} // namespace

// Weight of the neighbour at offset tap for a fraction x in 0..1. For a given x the four taps from
// -2 to 1 sum to 1; at x = 0.5 they are -0.0625, 0.5625, 0.5625 and -0.0625. Other taps weigh 0,
// which the last entry of the decimation table relies on.
float WarmTube::catmullRomWeight(int32_t tap, float x)
{
    const float x2 = x * x;
    const float x3 = x2 * x;
    switch (tap) {
    case 0: return 1.5f * x3 - 2.5f * x2 + 1.0f;
    case 1: return -0.5f * x3 + x2 - 0.5f * x;
    case -1: return -1.5f * x3 + 2.0f * x2 + 0.5f * x;
    case -2: return 0.5f * x3 - 0.5f * x2;
    default: return 0.0f;
    }
}

float WarmTube::saturate(float sample, float gain, float exponent)
{
    const float c = gain * sample;
    const float magnitude = std::fabs(c);
    // Zero has no logarithm, so it leaves here; the negated test also lets a NaN through
    // unchanged.
    if (!(magnitude > 0.0f))
        return c;
    const float r = std::min(magnitude, 1.0f);
    const float p = tubePower(magnitude, std::max(exponent, 0.001f));
    // Blends from the linear value towards sign(c) * |c|^exponent with a weight that grows from 0
    // at silence to 1 at |c| = 1 and stays there. For c = 0.5 and an exponent of 0.02 the weight
    // is 0.75 and the power 0.986, giving about 0.865.
    return c + (2.0f - r) * r * (std::copysign(p, c) - c);
}

// Keeps 0 and 1 in place and lifts the values between them: 0.5 becomes 0.5825.
float WarmTube::shapedDrive(float value) { return (1.33f - 0.33f * std::fabs(value)) * value; }

bool WarmTube::init()
{
    ramp = CoefficientRamp<8>{};
    designLowPass(lowPass12k, 12000.0f);
    // Row 0 reproduces history[1] exactly, and later rows step a quarter frame further back
    // towards history[2], so within a row group the newest subsample comes first.
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t i = 0; i < 4; ++i)
            upsampling[r][i] = catmullRomWeight(i - 2, static_cast<float>(4 - r) / 4.0f);
    for (int32_t b = 0; b < 4; ++b)
        for (int32_t k = 0; k < 4; ++k) {
            const int32_t m = 4 * b + k + 1;
            // Sixteen weights centred on the eighth subsample. Each of the four phases sums to 1,
            // so the factor 0.25 makes the whole filter's gain 1 at DC.
            decimation[b][k] = 0.25f * catmullRomWeight(m / 4 - 2, static_cast<float>(m % 4) / 4.0f);
        }
    applyDrive(0.5f);
    ramp.target[kSag] = 0.5f;
    outputGainDb = 0.0f;
    setOutputGain();
    shelfGainDb = 0.0f;
    ramp.target[kShelfGain] = 0.0f;
    toneFrequency = 9000.0f;
    ramp.target[kToneFrequency] = toneFrequency;
    inputHighPassOn = false;
    toneChainOn = false;
    // Snaps the lanes before the filters are designed, so coefficients and lanes start in
    // agreement.
    ramp.current = ramp.target;
    designShelf(0.0f);
    designLowPass(toneLowPass, toneFrequency);
    reset();
    // Set after the snap, so this replaces the level setOutputGain worked out. The next change of
    // drive or output gain computes the lane's target anew.
    ramp.current[kOutputGain] = ramp.target[kOutputGain] = 0.5f;
    ramp.current[kBypass] = ramp.target[kBypass] = 1.0f;
    return true;
}

bool WarmTube::setSampleRate(float rate, int32_t blockSize)
{
    if (!(rate > 0.0f) || !std::isfinite(rate) || blockSize <= 0)
        return false;
    sampleRate = rate;
    // A 20 ms glide in blocks, rounded and at least 1: at 44100 Hz with blocks of 512 it is 882 /
    // 512 + 0.5 = 2.22, so 2 ticks and a step of 1/1024 per frame.
    const float ticks = rate * 0.02f / static_cast<float>(blockSize) + 0.5f;
    ramp.rampTicks = ticks >= 1.0f ? static_cast<int32_t>(std::min(ticks, 1.0e6f)) : 1;
    ramp.stepFactor = 1.0f / static_cast<float>(blockSize * ramp.rampTicks);
    const float w = kTubeTwoPi / rate;
    // One-pole coefficients approximated as 2 pi f / rate; the limit of 1 keeps a follower from
    // overshooting its input at very low rates.
    outputHighPassCoefficient = std::min(1.0f, 12.0f * w);
    sagCoefficient = std::min(1.0f, 24.0f * w);
    highPassCoefficient[0] = std::min(1.0f, 36.0f * w);
    highPassCoefficient[1] = std::min(1.0f, 80.0f * w);
    designLowPass(lowPass12k, 12000.0f);
    // Designed from the current lane values rather than the targets, so a glide in progress
    // continues without a jump.
    designLowPass(toneLowPass, ramp.current[kToneFrequency]);
    designShelf(ramp.current[kShelfGain]);
    return true;
}

void WarmTube::resume()
{
    ramp.target[kBypass] = 0.0f;
    ramp.request();
}

void WarmTube::suspend()
{
    ramp.target[kBypass] = 1.0f;
    ramp.request();
}

void WarmTube::reset() { clearAudioState(); }

// Empties the signal memories but keeps coefficients, parameters and ramps, so process can call it
// after a non-finite block without losing any setting.
void WarmTube::clearAudioState()
{
    std::memset(highPassState, 0, sizeof highPassState);
    std::memset(highPassOutput, 0, sizeof highPassOutput);
    std::memset(inputHistory, 0, sizeof inputHistory);
    std::memset(shapedHistory, 0, sizeof shapedHistory);
    std::memset(sagEnvelope, 0, sizeof sagEnvelope);
    std::memset(lastOutput, 0, sizeof lastOutput);
    std::memset(sectionState, 0, sizeof sectionState);
    std::memset(highPassLow, 0, sizeof highPassLow);
    std::memset(highPassInput, 0, sizeof highPassInput);
    std::memset(stageOutput, 0, sizeof stageOutput);
}

void WarmTube::setParameter(uint32_t index, float value)
{
    if (!OV::FXPLUGIN::IsAcceptedParameter(index, kParameterCount, value))
        return;
    parameters[index] = value;
    switch (index) {
    case 0: applyDrive(value); break;
    case 1: sag = value; ramp.target[kSag] = value; break;
    // Inverted switch: 0 turns the high-pass on and a positive value turns it off. It has no ramp
    // lane, so it returns without requesting a glide; the tone chain switch works alike.
    case 2: inputHighPassOn = !(value > 0.0f); return;
    case 3: toneChainOn = !(value > 0.0f); return;
    case 4:
        shelfGainDb = 12.0f * value;
        ramp.target[kShelfGain] = shelfGainDb;
        designShelf(ramp.current[kShelfGain]);
        break;
    case 5:
        toneFrequency = 9000.0f + 5000.0f * value;
        ramp.target[kToneFrequency] = toneFrequency;
        designLowPass(toneLowPass, ramp.current[kToneFrequency]);
        break;
    default:
        outputGainDb = value;
        setOutputGain();
        break;
    }
    ramp.request();
}

float WarmTube::getParameter(uint32_t index) const
{
    return index < static_cast<uint32_t>(kParameterCount) ? parameters[index] : 0.0f;
}

void WarmTube::applyDrive(float value)
{
    drive = shapedDrive(value);
    // The exponent is in decibels: a value of 0 gives -24 dB, a gain of 0.063, and 1 gives +12 dB,
    // a gain of 3.98.
    const float gain = std::pow(kTubeDecibel, 36.0f * drive - 24.0f);
    ramp.target[kInputGain] = gain;
    ramp.target[kExponent] = 0.02f * drive;
    const float a = std::clamp(gain, 0.0f, 1.0f);
    const float e = std::max(0.02f * drive, 0.001f);
    // The formula of saturate worked out for a sample of 1, so that full scale leaves the
    // saturator at about 1 after compensation. At a value of 1 the gain is 3.98 and the exponent
    // 0.02, so c is 1.028 and the compensation 0.973. The floor of 0.1 caps the make-up gain at
    // 10.
    const float c = (std::pow(gain, e) - gain) * (2.0f - a) * a + gain;
    ramp.target[kCompensation] = 1.0f / std::max(c, 0.1f);
    setOutputGain();
}

void WarmTube::setOutputGain()
{
    // Drive also lowers the output, down to a factor of 0.56 at full drive, which is why
    // applyDrive ends by calling this.
    ramp.target[kOutputGain] = std::pow(kTubeDecibel, outputGainDb) * (1.0f - 0.44f * drive * drive);
}

void WarmTube::designLowPass(Section& s, float frequency) const
{
    const float w = tubeOmega(frequency, sampleRate);
    const float sine = tubeSine(w);
    const float cosine = tubeCosine(w);
    const float alpha = sine * (1.0f - 0.5f);
    const float a0 = 1.0f + alpha;
    s.a1 = -2.0f * cosine / a0;
    s.a2 = (1.0f - alpha) / a0;
    // With b0 and b2 at half of b1, the numerator and denominator sums are equal, so the gain at
    // DC is 1 at any frequency setting.
    s.b1 = (1.0f - cosine) / a0;
    s.b0 = s.b2 = s.b1 / 2.0f;
}

void WarmTube::designShelf(float gainDb)
{
    const float w = tubeOmega(80.0f, sampleRate);
    const float sine = tubeSine(w);
    const float cosine = tubeCosine(w);
    // The square root of the shelf's linear gain. At 0 dB A is 1 and the numerator equals the
    // denominator, so the shelf passes the signal unchanged.
    const float A = std::pow(10.0f, gainDb * 0.025f);
    const float k = 2.0f * std::sqrt(A) * sine;
    const float a0 = (A + 1.0f) + (A - 1.0f) * cosine + k;
    Section& s = lowShelf;
    s.a1 = (-2.0f * (A - 1.0f) - 2.0f * (A + 1.0f) * cosine) / a0;
    s.a2 = ((A + 1.0f) + (A - 1.0f) * cosine - k) / a0;
    s.b0 = A * ((A + 1.0f) - (A - 1.0f) * cosine + k) / a0;
    s.b1 = 2.0f * A * ((A - 1.0f) - (A + 1.0f) * cosine) / a0;
    s.b2 = A * ((A + 1.0f) - (A - 1.0f) * cosine - k) / a0;
}

// Each stage takes its predecessor's output of the previous frame: three frames of delay.
float WarmTube::toneChain(int32_t ch, float x)
{
    float(&previous)[3] = stageOutput[ch];
    const float input = previous[2];
    highPassLow[ch] += outputHighPassCoefficient * (highPassInput[ch] - highPassLow[ch]);
    highPassInput[ch] = input;
    const float high = input - highPassLow[ch];
    // The stages run last to first, each reading previous[] before it is overwritten below.
    // Running them in signal order on fresh values would remove the delay.
    const float third = directFormII(toneLowPass, sectionState[ch][2], previous[1]);
    const float second = directFormII(lowShelf, sectionState[ch][1], previous[0]);
    const float first = directFormII(lowPass12k, sectionState[ch][0], x);
    previous[0] = first;
    previous[1] = second;
    previous[2] = third;
    return high;
}

void WarmTube::process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void*, int32_t)
{
    for (uint32_t i = 0; i < numFrames; ++i) {
        ramp.advance();
        if (ramp.isLaneRamping(kToneFrequency))
            designLowPass(toneLowPass, ramp.current[kToneFrequency]);
        if (ramp.isLaneRamping(kShelfGain))
            designShelf(ramp.current[kShelfGain]);
        const float gain = ramp.current[kInputGain];
        const float exponent = ramp.current[kExponent];
        for (int32_t ch = 0; ch < 2; ++ch) {
            float x = inputs[ch][i];
            if (inputHighPassOn) {
                // Stage 2 hears stage 1's output of the previous frame.
                const float stage1 = x - highPassState[ch][0];
                const float stage2 = highPassOutput[ch][0] - highPassState[ch][1];
                // Each state follows its stage's input, and subtracting it leaves the high part.
                // Both differences are taken before the states and highPassOutput move on.
                highPassState[ch][0] += highPassCoefficient[0] * stage1;
                highPassState[ch][1] += highPassCoefficient[1] * stage2;
                highPassOutput[ch][0] = stage1;
                highPassOutput[ch][1] = stage2;
                x = stage2;
            }
            // Output below a magnitude of 0.1 causes no drop. With a previous output of 0.9 and a
            // sag of 0.5 the level is 0.4.
            const float level = std::max(std::fabs(lastOutput[ch]) - 0.1f, 0.0f) * ramp.current[kSag];
            sagEnvelope[ch] += (level - sagEnvelope[ch]) * sagCoefficient;
            const float v = std::clamp(sagEnvelope[ch], -2.0f, 2.0f);
            // An envelope of 0.4 gives a gain of 1 - 0.9 * 0.4 = 0.64. The drop is largest at 2,
            // where the clamp ends; the formula gives 0 there and the floor holds the gain at 0.1.
            x *= std::max(1.0f - (1.0f - std::fabs(v) / 4.0f) * v, 0.1f);

            float(&history)[4] = inputHistory[ch];
            history[3] = history[2];
            history[2] = history[1];
            history[1] = history[0];
            history[0] = x;
            float(&shaped)[4][4] = shapedHistory[ch];
            // Rows run from newest to oldest frame. The source and destination overlap, so this
            // needs memmove.
            std::memmove(shaped[1], shaped[0], 3 * sizeof shaped[0]);
            for (int32_t r = 0; r < 4; ++r) {
                const float sub = upsampling[r][0] * history[0] + upsampling[r][1] * history[1] +
                                  upsampling[r][2] * history[2] + upsampling[r][3] * history[3];
                // Shaping at four times the rate leaves room for the added harmonics, which the
                // decimation filter then reduces before they can fold back.
                shaped[0][r] = saturate(sub, gain, exponent);
            }
            float y = 0.0f;
            for (int32_t b = 0; b < 4; ++b)
                for (int32_t k = 0; k < 4; ++k)
                    y += decimation[b][k] * shaped[b][k];
            y *= ramp.current[kCompensation];
            // Kept before the tone chain and output gain, so neither of them changes how far the
            // gain drops.
            lastOutput[ch] = y;
            if (toneChainOn)
                y = toneChain(ch, y);
            outputs[ch][i] = y * ramp.current[kOutputGain];
        }
    }
    // A non-finite input would hold the histories for ever: the next block starts clear.
    if (!std::isfinite(lastOutput[0] + lastOutput[1] + sagEnvelope[0] + sagEnvelope[1] + stageOutput[0][2] +
                       stageOutput[1][2] + highPassState[0][1] + highPassState[1][1]))
        clearAudioState();
}

} // namespace OV::DSP
