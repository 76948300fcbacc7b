/*
 * Models a tape machine by taking channel pairs through filters and a table-driven saturator.
 * process cuts the audio into chunks of at most 128 frames, and processPair sends a pair through
 * runInputStage, an upsampler, runMiddle, a downsampler and runOutputStage. The pairs share the
 * filter coefficients and work buffers, while each pair's filter memory lives in its PairState.
 * Gain, roll-off and warmth reach the sound through two ramps. init has to run before
 * setSampleRate because it clears the ramp lengths, and process does nothing until a rate has been
 * accepted, since resamplers, ramps and filters are derived from it.
 */
#include "engine/effects/tape/Tape.h"

#include "dsp/Exp2Table.h"
#include "engine/effects/tape/TapeSaturationCurve.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace OV::TESSAROFX {

namespace {

// Highest table position Saturate uses. It also reads the entry above, so tapeSaturationCurve must
// be readable up to index 4097.
constexpr float kTableTop = 4096.0f;
// The drive at a gain of 0 dB.
constexpr float kDriveAtUnity = 300.0f;

// Direct form I over four lanes: y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2.
void runFormOne(const Tape::Section& c, Tape::DirectFormOne& s, const float* x, float* y)
{
    // Section stores a1 and a2 negated, so each term is added. x and y must not overlap: x[i] goes
    // into the history after y[i] has been written.
    for (int i = 0; i < 4; ++i) {
        y[i] = c.b0[i] * x[i] + c.b1[i] * s.x1[i] + c.b2[i] * s.x2[i] + c.na1[i] * s.y1[i] + c.na2[i] * s.y2[i];
        s.x2[i] = s.x1[i];
        s.x1[i] = x[i];
        s.y2[i] = s.y1[i];
        s.y1[i] = y[i];
    }
}

// Direct form II over four lanes: w = x - a1 w1 - a2 w2; y = b0 w + b1 w1 + b2 w2.
void runFormTwo(const Tape::Section& c, Tape::DirectFormTwo& s, const float* x, float* y)
{
    // Needs two states a lane instead of four. The stored w is the recursive part alone, before
    // the b coefficients, so changing a Section while it runs reinterprets the old states with the
    // new b values.
    for (int i = 0; i < 4; ++i) {
        const float w = x[i] + c.na1[i] * s.w1[i] + c.na2[i] * s.w2[i];
        y[i] = c.b0[i] * w + c.b1[i] * s.w1[i] + c.b2[i] * s.w2[i];
        s.w2[i] = s.w1[i];
        s.w1[i] = w;
    }
}

// One filter's coefficients already divided by a0, with a1 and a2 in their usual sign; place
// negates them. The defaults pass the signal unchanged.
struct Coefficients {
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};

// Writes one filter into two neighbouring lanes, for left and right. firstLane is 0 for a
// cascade's first filter and 2 for its second; any value above 2 would write past the four lanes.
void place(Tape::Section& section, int firstLane, const Coefficients& c)
{
    for (int i = firstLane; i < firstLane + 2; ++i) {
        section.b0[i] = c.b0;
        section.b1[i] = c.b1;
        section.b2[i] = c.b2;
        section.na1[i] = -c.a1;
        section.na2[i] = -c.a2;
    }
}

// Second-order sections at rate q from the prewarped corner k; damping is
// the s term's factor over q k.
Coefficients lowPass(float k, float q, float damping)
{
    // Substituting s = 2q(1 - 1/z)/(1 + 1/z) and multiplying out gives 4q² for the s² term and 2q
    // for the s term. damping therefore equals 2/Q: 2.5 means a Q of 0.8.
    const float a0 = 4.0f * q * q + damping * q * k + k * k;
    return {k * k / a0, 2.0f * k * k / a0, k * k / a0, (2.0f * k * k - 8.0f * q * q) / a0,
            (4.0f * q * q - damping * q * k + k * k) / a0};
}

Coefficients highPass(float k, float q, float damping)
{
    const float a0 = 4.0f * q * q + damping * q * k + k * k;
    return {4.0f * q * q / a0, -8.0f * q * q / a0, 4.0f * q * q / a0, (2.0f * k * k - 8.0f * q * q) / a0,
            (4.0f * q * q - damping * q * k + k * k) / a0};
}

// 1 + g 2 w s / (s^2 + damping w s + w^2): a bell of height 1 + 2g / damping.
Coefficients bell(float k, float q, float damping, float g)
{
    // The bell shares its denominator with the low- and high-pass; only the s term of the
    // numerator grows, by 2gkq. With damping 4 and g 1.5565588 the height is 1 + 3.1131/4 = 1.778,
    // about +5 dB.
    const float a0 = 4.0f * q * q + damping * q * k + k * k;
    const float a1 = (2.0f * k * k - 8.0f * q * q) / a0;
    const float rest = 4.0f * q * q - damping * q * k + k * k;
    return {(a0 + g * 2.0f * k * q) / a0, a1, (rest - g * 2.0f * k * q) / a0, a1, rest / a0};
}

} // namespace

// The frequency must stay below half the rate, where the tangent runs to infinity and then changes
// sign. Far below it the result is close to 2 pi f: 80 Hz at 48000 gives about 502.7.
float Tape::Prewarp(double frequency, float rate)
{
    const double q = rate;
    return static_cast<float>(2.0 * q * std::tan(M_PI * frequency / q));
}

float Tape::Saturate(float x, float driveValue)
{
    // Drive scales the input into table steps and is divided out again at the end, so more drive
    // moves the signal along the curve rather than simply making it louder. For x = 0.5 at drive
    // 300, u is 150 and the result is entry 150 times 1395.1892 / 300. driveValue must be above 0.
    const float u = x * driveValue;
    const float magnitude = std::fabs(u);
    // Written so that NaN reads the plateau rather than a wild index.
    const float p = magnitude < kTableTop ? magnitude : kTableTop;
    // p lies between 0 and 4096, so truncation is a floor. At the top the fraction is 0 and entry
    // 4096 alone decides the value, which makes larger inputs flat.
    const auto i = static_cast<int32_t>(p);
    const auto t0 = static_cast<float>(tapeSaturationCurve[i]);
    const auto t1 = static_cast<float>(tapeSaturationCurve[i + 1]);
    const float curve = t0 + (t1 - t0) * (p - static_cast<float>(i));
    return (u < 0.0f ? -curve : curve) * kCurveScale / driveValue;
}

Tape::Tape()
{
    suspended = true;
    numInputs = 2;
    numOutputs = 2;
}

Tape::~Tape() { release(); }

bool Tape::init()
{
    driveRamp = CoefficientRamp<4>{};
    warmthRamp = CoefficientRamp<4>{};
    // With the lengths at 0 the ramps have no valid glide; setSampleRate and UpdateOversampling
    // fill them in.
    for (auto* ramp : {&driveRamp, &warmthRamp}) {
        ramp->rampTicks = 0;
        ramp->stepFactor = 0.0f;
    }
    gain = 0.0f;
    hfRolloff = 1.0f;
    warmth = 0.5f;
    highQualityRequested = false;
    appliedRolloff = 1.0f;
    highQualityFactor = 4;
    baseFactor = 2;
    factor = 2;
    reset();
    return true;
}

void Tape::release()
{
    for (auto* resampler : {&upsampler, &upsamplerHighQuality, &downsampler, &downsamplerHighQuality})
        resampler->release();
}

bool Tape::setSampleRate(float rate, int32_t block)
{
    // A rate or block the filters cannot be designed for is refused; the
    // earlier set-up stays.
    if (!(rate > 0.0f) || !std::isfinite(rate) || block < 1)
        return false;
    blockSize = block;
    sampleRate = rate;
    // The middle stage runs at a similar rate whatever the host uses: 44100 becomes 88200 or
    // 176400, 48000 and 96000 both become 96000 or 192000. oversampledWork_ is sized by
    // kMaxFactor, so neither factor may exceed 4.
    baseFactor = rate > 50000.0f ? 1 : 2;
    highQualityFactor = rate > 50000.0f ? 2 : 4;
    const auto channels = static_cast<unsigned>(kMaxPairs * 2);
    // The resamplers have to be configured before the latency is measured, as the measurement
    // sends audio through them.
    upsampler.configure(rate, baseFactor, 1, channels);
    upsamplerHighQuality.configure(rate, highQualityFactor, 1, channels);
    downsampler.configure(static_cast<float>(baseFactor) * rate, 1, baseFactor, channels);
    downsamplerHighQuality.configure(static_cast<float>(highQualityFactor) * rate, 1, highQualityFactor, channels);
    // About 30 ms expressed in whole blocks, at least one. At 48000 with blocks of 128, 1440 / 128
    // = 11.25 rounds to 11 ticks, and the step per frame is 1 / 1408.
    warmthRamp.rampTicks = std::max(static_cast<int32_t>(rate * 0.03f / static_cast<float>(block) + 0.5f), 1);
    warmthRamp.stepFactor = 1.0f / static_cast<float>(block * warmthRamp.rampTicks);
    // The delay depends on the rate and the quality alone.
    if (rate != measuredRate_) {
        for (const bool quality : {false, true})
            latency_[quality ? 1 : 0] = measureLatency(quality);
        measuredRate_ = rate;
    }
    // Also restores the factor and filters for the quality in use, which measureLatency leaves set
    // for the last quality it measured.
    UpdateOversampling();
    return true;
}

// Runs the real signal path on an impulse and returns its delay in base-rate frames. It overwrites
// the shared work buffers and clears the last pair's state, so audio held there is lost. factor
// and the filters are left at the measured quality; the caller must run UpdateOversampling
// afterwards.
int32_t Tape::measureLatency(bool quality)
{
    const bool kept = highQuality;
    highQuality = quality;
    UpdateOversampling();
    // The last pair's lanes and converter channels carry an impulse far
    // below the saturator's knee, the knobs at rest, from silence and back
    // to it. Editing thread, with processing stopped.
    constexpr int32_t kFirst = 2 * (kMaxPairs - 1);
    const auto silenceLastPair = [this] {
        pairs[kMaxPairs - 1] = PairState{};
        for (PolyphaseResampler* resampler : {&upsampler, &upsamplerHighQuality, &downsampler, &downsamplerHighQuality})
            for (const int32_t channel : {kFirst, kFirst + 1})
                resampler->resetChannel(static_cast<unsigned>(channel));
    };
    float in[kChunk] = {};
    float left[kChunk] = {};
    float right[kChunk] = {};
    const float* inputs[2 * kMaxPairs] = {};
    float* outputs[2 * kMaxPairs] = {};
    inputs[kFirst] = inputs[kFirst + 1] = in;
    outputs[kFirst] = left;
    outputs[kFirst + 1] = right;
    // Local ramps hold the knobs still, so the members' glides are neither used nor advanced.
    CoefficientRamp<4> driveAtRest;
    driveAtRest.current = {kDriveAtUnity, 1.0f, 0.0f, 0.0f};
    CoefficientRamp<4> warmthAtRest;
    warmthAtRest.current = {1.0f, 0.0f, 0.0f, 0.0f};
    const bool secondSample = saturatorSecondSample;
    silenceLastPair();

    // The group delay at 2 kHz, over 0.2 s of the response (the low cuts
    // ring that long): the converters delay every frequency alike, the
    // chain's filters the lowest longest, and a note's attack lies where
    // the middle of the band does.
    std::complex<double> weighted = 0.0;
    std::complex<double> sum = 0.0;
    const double step = -2.0 * M_PI * 2000.0 / static_cast<double>(sampleRate);
    const auto frames = static_cast<uint32_t>(0.2f * sampleRate);
    // At drive 300 this is 0.3 of a table step, where the interpolated curve is a straight line,
    // so the response is that of a linear system.
    in[0] = 1e-3f;
    for (uint32_t done = 0; done < frames; done += kChunk) {
        processPair(inputs, outputs, 0, kChunk, kFirst, kFirst + 1, driveAtRest, warmthAtRest, false);
        // Only the first chunk contains the impulse; the later ones record the tail. Whole chunks
        // are run, so at 44100 the 8820 frames become 69 chunks, or 8832 frames.
        in[0] = 0.0f;
        for (uint32_t k = 0; k < kChunk; ++k) {
            const double n = static_cast<double>(done + k);
            const std::complex<double> term = static_cast<double>(left[k]) * std::polar(1.0, step * n);
            weighted += n * term;
            sum += term;
        }
    }

    silenceLastPair();
    saturatorSecondSample = secondSample;
    // The roll-off stands where the impulse left it until the next sample sets it.
    rolloffDirty = true;
    highQuality = kept;
    return static_cast<int32_t>(std::lround((weighted / sum).real()));
}

void Tape::UpdateOversampling()
{
    // The factor is chosen even before a rate is known; the ramp and the filters wait for a valid
    // rate and block.
    factor = highQuality ? highQualityFactor : baseFactor;
    if (sampleRate <= 0.0f || blockSize < 1)
        return;
    const auto n = static_cast<float>(factor);
    const float frames = n * static_cast<float>(blockSize);
    // The drive ramp advances once per oversampled sample, so its step is smaller by the factor
    // while the tick count matches the warmth ramp. At 48000, blocks of 128 and factor 2 that is
    // 11 ticks and 1 / 2816.
    driveRamp.rampTicks = std::max(static_cast<int32_t>(n * sampleRate * 0.03f / frames + 0.5f), 1);
    driveRamp.stepFactor = 1.0f / (frames * static_cast<float>(driveRamp.rampTicks));
    UpdateFilters();
}

// Redesigns the filters for the current rate and factor without clearing any pair's filter memory.
// Filters that run at the base rate use r and those in the middle use f, apart from the input
// low-cut.
void Tape::UpdateFilters()
{
    const float r = sampleRate;
    const float f = static_cast<float>(factor) * r;

    // The input low-cut is designed at the oversampled rate although it runs
    // at the base rate: its corner lies near 25 N Hz, which is how the
    // machine is voiced.
    place(inputStage, 0, highPass(Prewarp(25.0, f), f, 2.8288543f));
    place(inputStage, 2, bell(Prewarp(17.0, r), r, 4.0f, 1.5565588f));

    const Coefficients lowPass26k = lowPass(Prewarp(26000.0, f), f, 1.1111112f);
    // Both lane pairs of sectionA get the same low-pass because the signal passes it twice, before
    // and after the lift in sectionB.
    place(sectionA, 0, lowPass26k);
    place(sectionA, 2, lowPass26k);

    // Above 100 kHz there is room for a bell at 26 kHz of about +5 dB. Otherwise a first-order
    // lift is used, whose numerator and denominator both sum to 2 / (1 + k), leaving 0 Hz at unity
    // gain.
    if (f > 100000.0f) {
        place(sectionB, 0, bell(Prewarp(26000.0, f), f, 5.0f, 1.9456985f));
    } else {
        const float k = Prewarp(20000.0, f) * 0.5f / f;
        place(sectionB, 0,
              {(k + 1.0f + 2.981072f) / (k + 1.0f), (1.0f - k - 2.981072f) / (k + 1.0f), 0.0f,
               (1.0f - k) / (1.0f + k), 0.0f});
    }
    // Passes the signal through unchanged: the second trip through sectionB only carries
    // sectionA's output to the saturator.
    place(sectionB, 2, {});

    const float k1000 = Prewarp(1000.0, f);
    // Amounts to s / k1000, a differentiator rising 6 dB per octave with unity gain at 1 kHz. Its
    // pole lies at half the oversampled rate, where the low-passes before and after it have their
    // zeros.
    place(playbackSection, 0, {2.0f * f / k1000, -2.0f * f / k1000, 0.0f, k1000 * (1.0f / k1000), 0.0f});
    place(playbackSection, 2, lowPass(Prewarp(3200.0, f), f, 5.0f));

    const float k80 = Prewarp(80.0, r);
    // The shelf approaches 1.122, about +1 dB, at low frequencies and unity at high ones.
    place(outputStage, 0,
          {(0.12201846f * k80 + (2.0f * r + k80)) / (k80 + 2.0f * r), (0.12201846f * k80 + (k80 - 2.0f * r)) / (k80 + 2.0f * r),
           0.0f, (k80 - 2.0f * r) / (k80 + 2.0f * r), 0.0f});
    const float k20 = Prewarp(20.0, r) * 0.5f / r;
    // The factor 0.70794576 lowers the whole output by 3 dB along with the low-cut.
    place(outputStage, 2,
          {0.70794576f / (1.0f + k20), -0.70794576f / (1.0f + k20), 0.0f, -(1.0f - k20) / (1.0f + k20), 0.0f});

    const float k55 = Prewarp(55.0, r);
    const float warmthB = 27.183832f * k55 / (k55 + 2.0f * r);
    // Lanes 0 and 1 are silenced because only lanes 2 and 3, fed by the finished low-cut, are
    // mixed into the output. Those hold a 55 Hz low-pass whose gain at 0 Hz is 27.18.
    place(warmthPath, 0, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    place(warmthPath, 2, {warmthB, warmthB, 0.0f, (k55 - 2.0f * r) / (k55 + 2.0f * r), 0.0f});

    UpdateRolloffFilters(appliedRolloff);
}

void Tape::UpdateRolloffFilters(float rolloff)
{
    const float f = static_cast<float>(factor) * sampleRate;
    // The knob moves the two corners at different speeds: 0 gives 10 and 12 kHz, 0.5 gives 15 and
    // 16 kHz, and 1 puts both at 20 kHz. The section is shared, so the redesign affects whichever
    // pair runs next.
    place(rolloffSection, 0, lowPass(Prewarp((double(rolloff) + 1.0) * 10000.0, f), f, 1.4285715f * 2.0f));
    place(rolloffSection, 2, lowPass(Prewarp(8000.0 * double(rolloff) + 12000.0, f), f, 1.25f * 2.0f));
}

void Tape::SetGain(float value)
{
    gain = value;
    gainDb = 48.0f * value;
    // The lookup position runs from 1200 at value 0 to about 1678.4 at value 1; 0.5 means 24 dB
    // and about 1439.2.
    drive = kDriveAtUnity * OV::DSP::Exp2Table::lookup(gainDb * 9.965784f + 1200.0f);
    driveRamp.target[0] = drive;
    // The saturator reads the ramp, not drive, so the new value takes effect gradually.
    driveRamp.request();
}

void Tape::setWarmth(float value)
{
    warmth = value;
    // The knob covers -3 to +3 dB with 0 dB in the middle. At 0 the warmth path is still mixed in,
    // at a gain of about 0.708.
    warmthDb = 6.0f * value - 3.0f;
    warmthGain = std::pow(10.0f, warmthDb * 0.05f);
    warmthRamp.target[0] = warmthGain;
    warmthRamp.request();
}

void Tape::reset()
{
    for (PairState& pair : pairs)
        pair = PairState{};
    // Makes the next oversampled sample the first of a couple, matching the freshly cleared
    // saturator states.
    saturatorSecondSample = true;
    std::fill(&inputWork_[0][0], &inputWork_[0][0] + 2 * kChunk, 0.0f);
    std::fill(&oversampledWork_[0][0], &oversampledWork_[0][0] + 2 * kChunk * kMaxFactor, 0.0f);
    // Old audio in the converters' histories would sound into the next note.
    for (auto* resampler : {&upsampler, &upsamplerHighQuality, &downsampler, &downsamplerHighQuality})
        resampler->reset();
    rolloffDirty = true;
    // The setters only place targets, so they must come before the snaps, which then start
    // playback at the knob values without a glide.
    SetGain(gain);
    setWarmth(warmth);
    appliedRolloff = hfRolloff;
    driveRamp.target[1] = hfRolloff;
    driveRamp.snapToTarget();
    warmthRamp.snapToTarget();
}

void Tape::settle()
{
    driveRamp.snapToTarget();
    warmthRamp.snapToTarget();
}

void Tape::updateParameters()
{
    driveRamp.tick();
    warmthRamp.tick();
}

void Tape::setParameter(uint32_t index, float value)
{
    if (!OV::FXPLUGIN::IsAcceptedParameter(index, kParameterCount, value))
        return;
    switch (index) {
    case 0:
        SetGain(value);
        break;
    case 1:
        setWarmth(value);
        break;
    case 2:
        hfRolloff = value;
        appliedRolloff = value;
        // The ramp still holds the old roll-off at this point. The flag forces a design from the
        // ramp's value at the next sample, and runMiddle then follows the glide from there.
        rolloffDirty = true;
        driveRamp.target[1] = value;
        driveRamp.request();
        break;
    default:
        // Only records the wish; process makes the switch before its first chunk.
        highQualityRequested = value > 0.5f;
        break;
    }
}

float Tape::getParameter(uint32_t index) const
{
    // Gain and warmth are reported in dB rather than as the knob values set: gain 0.5 reads back
    // as 24. Index 3 reports the quality in force, which follows a request only once process has
    // run.
    switch (index) {
    case 0:
        return gainDb;
    case 1:
        return warmthDb;
    case 2:
        return hfRolloff;
    case 3:
        return highQuality ? 1.0f : 0.0f;
    default:
        return -1.0f;
    }
}

void Tape::copyStateFrom(const IDSPCore4Tessaro& other)
{
    // The cast is unchecked, so other must be a Tape. Settings are copied but no filter memory,
    // and the ramps start from this object's own current values.
    const auto& source = static_cast<const Tape&>(other);
    gain = source.gain;
    hfRolloff = source.hfRolloff;
    warmth = source.warmth;
    highQualityRequested = source.highQualityRequested;
    gainDb = source.gainDb;
    drive = source.drive;
    appliedRolloff = source.appliedRolloff;
    warmthDb = source.warmthDb;
    warmthGain = source.warmthGain;
    driveRamp.target[0] = drive;
    driveRamp.target[1] = appliedRolloff;
    warmthRamp.target[0] = warmthGain;
    driveRamp.request();
    warmthRamp.request();
    rolloffDirty = true;
}

void Tape::process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void*, int32_t)
{
    const int32_t channels = std::min({numInputs, numOutputs, kMaxPairs * 2});
    if (channels <= 0 || sampleRate <= 0.0f)
        return;
    // The switch has to happen between chunks, because factor determines both the filter design
    // and how many oversampled samples a chunk holds.
    if (highQualityRequested != highQuality) {
        highQuality = highQualityRequested;
        UpdateOversampling();
    }
    for (uint32_t offset = 0; offset < numFrames; offset += kChunk) {
        const uint32_t frames = std::min(numFrames - offset, kChunk);
        for (int32_t j = 0; j < channels; j += 2) {
            const bool lastPair = channels - j <= 2;
            // Every pair sees the same ramp values; only the last advances the ramps.
            CoefficientRamp<4> driveCopy = driveRamp;
            CoefficientRamp<4> warmthCopy = warmthRamp;
            // With an odd channel count the last pair has first equal to second. Mono runs channel
            // 0 through both lane sets, and the right lane's result, written last, is what stays
            // in the buffer.
            processPair(inputs, outputs, offset, frames, j, std::min(j + 1, channels - 1),
                        lastPair ? driveRamp : driveCopy, lastPair ? warmthRamp : warmthCopy, lastPair);
        }
    }
}

void Tape::processPair(const float* const* inputs, float* const* outputs, uint32_t offset, uint32_t frames,
                       int32_t first, int32_t second, CoefficientRamp<4>& drive, CoefficientRamp<4>& warmth,
                       bool lastPair)
{
    PairState& state = pairs[first / 2];
    std::fill(&inputWork_[0][0], &inputWork_[0][0] + 2 * kChunk, 0.0f);
    std::fill(&oversampledWork_[0][0], &oversampledWork_[0][0] + 2 * kChunk * kMaxFactor, 0.0f);
    runInputStage(state, inputs[first] + offset, inputs[second] + offset, frames);

    PolyphaseResampler& up = highQuality ? upsamplerHighQuality : upsampler;
    PolyphaseResampler& down = highQuality ? downsamplerHighQuality : downsampler;
    const uint32_t samples = frames * factor;
    // Two buffer pointers are passed with the first channel's number, so each channel keeps its
    // own history inside the resampler although the work buffers are shared.
    const float* upIn[2] = {inputWork_[0], inputWork_[1]};
    float* upOut[2] = {oversampledWork_[0], oversampledWork_[1]};
    up.process(upIn, frames, upOut, samples, 2, static_cast<unsigned>(first));

    runMiddle(state, drive, samples, lastPair);

    float* left = outputs[first] + offset;
    float* right = outputs[second] + offset;
    const float* downIn[2] = {oversampledWork_[0], oversampledWork_[1]};
    float* downOut[2] = {left, right};
    down.process(downIn, samples, downOut, frames, 2, static_cast<unsigned>(first));

    runOutputStage(state, warmth, left, right, frames);

    // A non-finite input would stay in the filters for ever: the pair starts
    // afresh, and the next chunk is clean.
    if (!std::isfinite(state.warmth.y1[2] + state.warmth.y1[3] + state.output.y1[2] + state.output.y1[3] +
                       state.input.y1[2] + state.input.y1[3] + state.lastResult[0] + state.lastResult[1] +
                       state.playback.w1[2] + state.playback.w1[3] + state.sectionB.w1[2] + state.sectionB.w1[3])) {
        state = PairState{};
        for (PolyphaseResampler* resampler : {&up, &down}) {
            resampler->resetChannel(static_cast<unsigned>(first));
            resampler->resetChannel(static_cast<unsigned>(first + 1));
        }
    }
}

void Tape::runInputStage(PairState& state, const float* left, const float* right, uint32_t frames)
{
    for (uint32_t k = 0; k < frames; ++k) {
        // Lanes 2 and 3 take the previous sample's output of lanes 0 and 1. One call thus runs two
        // filters in series on four lanes, at the cost of one sample of delay.
        const float x[4] = {left[k], right[k], state.inputFeedback[0], state.inputFeedback[1]};
        float y[4];
        runFormOne(inputStage, state.input, x, y);
        state.inputFeedback[0] = y[0];
        state.inputFeedback[1] = y[1];
        inputWork_[0][k] = y[2];
        inputWork_[1][k] = y[3];
    }
}

// Works on samples in twos and delays its output by one sample. The first is stored with its drive
// while the result held from before goes out; the second computes both, returns the stored one's
// and holds its own. Inputs x0, x1, x2 thus give the older result, S(x0), S(x1).
void Tape::saturatePair(PairState& state, const float* x, float driveValue, float* result)
{
    const bool first = saturatorSecondSample;
    saturatorSecondSample = !saturatorSecondSample;
    if (first) {
        state.storedInput[0] = x[0];
        state.storedInput[1] = x[1];
        state.storedDrive = driveValue;
        result[0] = state.lastResult[0];
        result[1] = state.lastResult[1];
        return;
    }
    result[0] = Saturate(state.storedInput[0], state.storedDrive);
    result[1] = Saturate(state.storedInput[1], state.storedDrive);
    state.lastResult[0] = Saturate(x[0], driveValue);
    state.lastResult[1] = Saturate(x[1], driveValue);
}

void Tape::runMiddle(PairState& state, CoefficientRamp<4>& ramp, uint32_t samples, bool lastPair)
{
    for (uint32_t k = 0; k < samples; ++k) {
        ramp.advance();
        // The signal takes two trips through sections A and B: low-pass and lift in lanes 0 and 1,
        // then one sample later low-pass and pass-through in lanes 2 and 3.
        const float in[4] = {oversampledWork_[0][k], oversampledWork_[1][k], state.liftFeedback[0], state.liftFeedback[1]};
        float a[4];
        float b[4];
        runFormTwo(sectionA, state.sectionA, in, a);
        runFormTwo(sectionB, state.sectionB, a, b);
        state.liftFeedback[0] = b[0];
        state.liftFeedback[1] = b[1];

        float saturated[2];
        // The floor keeps the division by drive in Saturate away from zero.
        saturatePair(state, b + 2, std::max(ramp.current[0], 1e-6f), saturated);

        if (rolloffDirty || ramp.current[1] != appliedRolloff) {
            UpdateRolloffFilters(ramp.current[1]);
            // Earlier pairs replay the same glide on copies of the ramp. If one of them cleared
            // the flag, the next pair would not know that the shared filters need designing again.
            if (lastPair) {
                appliedRolloff = ramp.current[1];
                rolloffDirty = false;
            }
        }
        const float toRolloff[4] = {saturated[0], saturated[1], state.playbackFeedback[0], state.playbackFeedback[1]};
        float rolled[4];
        float played[4];
        // Again two trips: roll-off and differentiator first, then one sample later the second
        // roll-off and the 3.2 kHz low-pass.
        runFormTwo(rolloffSection, state.rolloff, toRolloff, rolled);
        runFormTwo(playbackSection, state.playback, rolled, played);
        state.playbackFeedback[0] = played[0];
        state.playbackFeedback[1] = played[1];
        oversampledWork_[0][k] = played[2];
        oversampledWork_[1][k] = played[3];
    }
}

void Tape::runOutputStage(PairState& state, CoefficientRamp<4>& ramp, float* left, float* right, uint32_t frames)
{
    for (uint32_t k = 0; k < frames; ++k) {
        ramp.advance();
        const float x[4] = {left[k], right[k], state.outputFeedback[0], state.outputFeedback[1]};
        float g[4];
        // Works in place: x takes both channels before either is overwritten, which also holds
        // when left and right are the same buffer.
        runFormOne(outputStage, state.output, x, g);
        state.outputFeedback[0] = g[0];
        state.outputFeedback[1] = g[1];
        float o[4];
        runFormOne(warmthPath, state.warmth, g, o);
        // Warmth is a parallel path, the low-passed signal added to the direct one. Both come from
        // the same sample, because warmthPath runs after outputStage on its fresh output.
        left[k] = g[2] + ramp.current[0] * o[2];
        right[k] = g[3] + ramp.current[0] * o[3];
    }
}

} // namespace OV::TESSAROFX
