/*
 * Turns the stored values of effect blocks into the numbers their instances compute with. Most
 * conversions first replace non-finite input, then clamp or scale it and return a fresh struct.
 * Two things outlast a call: the overdrive table, built once and then just read, and the
 * GrindleState its caller owns, which UpdateGrindle changes in place. Tempo-synced blocks yield
 * both a value for the present tempo and an object that resolves it again later.
 */
#include "engine/effects/EffectTransfer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace effect_transfer {

namespace transfer_detail {

// A stored value clamped into low..high, NaN as the parameter's default.
float Bounded(float value, int32_t parameterId, float low, float high)
{
    // Finite must come first because clamp lets NaN through. An infinity also becomes the default,
    // not the nearer bound.
    return std::clamp(Finite(value, GetParameterDefault(parameterId)), low, high);
}

// 2^(x / 60 - 20) at whole x with the slope to the next entry, filled by the
// first overdrive made (PrepareOverdriveExp) so that no audio-thread caller
// ever builds it and a process without one holds none.
struct OverdriveTable {
    static constexpr int32_t kEntries = 2401;
    std::array<double, kEntries> value{};
    std::array<double, kEntries> slope{};

    OverdriveTable()
    {
        for (int32_t i = 0; i < kEntries; ++i)
            value[i] = std::exp2(i / 60.0 - 20.0);
        // The last entry has no successor, so its slope stays 0.
        for (int32_t i = 0; i + 1 < kEntries; ++i)
            slope[i] = value[i + 1] - value[i];
    }
};
const OverdriveTable& Overdrive()
{
    // A function-local static is built on the first call, under the language's own guard; later
    // calls just return it.
    static const OverdriveTable table;
    return table;
}

float Limited(double value)
{
    return static_cast<float>(std::min(value, 1.0));
}

void UpdateMid(GrindleState& state, float scale)
{
    // Both drive and bright enter here, so a change of either has to recompute it. Raising drive
    // from 0 to 1 lowers the index by 200, which divides the looked-up value by about 10.
    state.midCoefficient = Limited(OverdriveExp((state.bright - 40.0 * state.drive) * 5.0 + 1381.8816) * scale);
}

// u - u^3/6 + u^5/120 - u^7/5040, 0 near 0.
double SineSeries(double u)
{
    // The exact 0 lets LfeCrossoverCoefficient catch a vanishing divisor by plain comparison.
    if (std::fabs(u) < 1e-4)
        return 0.0;
    const double u2 = u * u;
    return u * (1.0 - u2 / 6.0 + u2 * u2 / 120.0 - u2 * u2 * u2 / 5040.0);
}

int32_t MillisecondsToFrames(float ms, float sampleRate, int32_t most)
{
    // The clamp works on the double before the cast, since converting an out-of-range double to
    // int32_t is undefined. 1 ms at 44100 Hz is 44.1, hence 44 frames.
    const double frames = std::trunc(static_cast<double>(Finite(ms, 0.0f)) * sampleRate * 0.001);
    return static_cast<int32_t>(std::clamp(frames, 0.0, static_cast<double>(most)));
}

// A modulated delay sweeps at most to one frame short of its line; a line
// of no frames has no room to sweep: depth 0, never below.
float SweepDepthFrames(float depthFrames, int32_t delayFrames)
{
    return std::clamp(depthFrames, 0.0f, float(std::max(delayFrames - 1, 0)));
}

} // namespace transfer_detail

using namespace transfer_detail;

float Finite(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

float Unit(float value)
{
    // Infinities go to the ends of the range; just NaN needs its own case.
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

DYXValues DYXValuesOf(const BParFXDYX& block)
{
    DYXValues v;
    v.morph = Unit(block.values[BParFXDYX::Morph]);
    // A non-finite amount counts as 1 and leaves no dry signal; an amount of 0.3 gives 0.7.
    v.dry = Unit(1.0f - Finite(block.values[BParFXDYX::Amount], 1.0f));
    v.mapId = block.mapId;
    v.flag = block.flag;
    return v;
}

SaturationValues SaturationValuesOf(const BParFXShaper& block)
{
    SaturationValues v;
    v.mode = block.type;
    v.shape = Bounded(block.values[BParFXShaper::Saturate], ParameterId::shape, -1.0f, 1.0f);
    const float amount = 0.5f * v.shape;
    if (v.mode == 1 || v.mode == 2) {
        v.driven = true;
        // With amount in -0.5..0.5, mode 1 spans 0..50 and mode 2 spans 0..127. Neutral is
        // therefore the bottom of the range here, but the centre in the other modes.
        v.drive = v.mode == 1 ? 25.0f + 50.0f * amount : 63.5f + 127.0f * amount;
        v.neutral = v.shape <= -0.9999f;
    } else {
        v.neutral = std::fabs(v.shape) <= 1e-4f;
    }
    return v;
}

float LoFiHoldPeriod(float rateShare, float sampleRate, bool wholePeriod)
{
    // At 44100 Hz a share of 0.4 gives 2.5 samples, or 2 as a whole period; a share of 0 is held
    // to 50 values a second, 882 samples.
    const float period = std::max(sampleRate / std::max(sampleRate * rateShare, 50.0f), 1.0f);
    return wholePeriod ? std::trunc(period) : period;
}

LoFiValues LoFiValuesOf(const BParFXLoFi& block, float sampleRate)
{
    const float* in = block.values;
    LoFiValues v;
    v.bits = Bounded(in[BParFXLoFi::Bits], ParameterId::bits, 0.0f, 1.0f);
    v.rate = Bounded(block.RateShareAt(sampleRate), ParameterId::frequency, 0.0f, 1.0f);
    v.noise = Bounded(in[BParFXLoFi::Noise], ParameterId::noiseLevel, 0.0f, 1.0f);
    v.noiseColour = 1.0f - 0.9f * Bounded(in[BParFXLoFi::NoiseColor], ParameterId::noiseColor, 0.0f, 1.0f);
    v.bitReduction = v.bits < 0.99999f;
    if (v.bitReduction) {
        // Bits at 0.5 mean 2^8 = 256 levels, and the lower bound keeps at least two. With
        // reduction off both level fields stay 0, so bitReduction must be checked before they are
        // used.
        v.levels = std::exp2(std::max(16.0f * v.bits, 1.0f));
        v.inverseLevels = 1.0f / v.levels;
    }
    v.wholePeriod = block.flag;
    v.rateReduction = v.rate < 0.99999f && sampleRate > 0.0f;
    if (v.rateReduction)
        v.step = LoFiHoldPeriod(v.rate, sampleRate, v.wholePeriod);
    return v;
}

StereoValues StereoValuesOf(const BParFXStereoSpread& block)
{
    StereoValues v;
    const float s = Bounded(block.values[BParFXStereoSpread::Spread], ParameterId::stereo, -1.0f, 1.0f);
    v.spread = (s + 1.0f) * 0.5f;
    v.pan = Bounded(block.values[BParFXStereoSpread::Pan], ParameterId::stereo_pan, -1.0f, 1.0f);
    v.option = block.option575;
    return v;
}

DistortionValues DistortionValuesOf(const BParFXDistortion& block)
{
    DistortionValues v;
    const float drive = block.values[BParFXDistortion::Drive];
    const float damping = block.values[BParFXDistortion::Damping];
    // A negative or non-finite value means the stage is absent, not set to zero; a drive of
    // exactly 0 still counts as present.
    v.hasDrive = std::isfinite(drive) && drive >= 0.0f;
    v.drive = v.hasDrive ? drive : 0.0f;
    v.type = block.type;
    v.hasDamping = std::isfinite(damping) && damping >= 0.0f;
    // Damping 0 leaves the cutoff at 1, damping 1 lowers it to 0.6.
    v.dampingCutoff = v.hasDamping ? 1.0f - 0.4f * damping : 1.0f;
    return v;
}

void PrepareOverdriveExp() { Overdrive(); }

double OverdriveExp(double x)
{
    // Written as a negated comparison so that NaN also returns 0 and never reaches the index cast.
    if (!(x >= 0.0))
        return 0.0;
    const OverdriveTable& table = Overdrive();
    if (x >= OverdriveTable::kEntries - 1)
        return table.value[OverdriveTable::kEntries - 1];
    // At x = 1200.5 the entry is 1 and half the slope adds about 0.0058.
    const auto i = static_cast<int32_t>(x);
    return table.value[i] + table.slope[i] * (x - i);
}

GrindleValues GrindleValuesOf(const BParFXGrindle& block)
{
    // The mask keeps its default of 255, so values from a block update the whole state.
    const PlainValues<BParFXGrindle> plain = PlainValuesOf(block);
    GrindleValues v;
    v.tone = plain.values[BParFXGrindle::Tone];
    v.drive = plain.values[BParFXGrindle::Drive];
    v.bass = plain.values[BParFXGrindle::Bass];
    v.bright = plain.values[BParFXGrindle::Bright];
    v.clean = plain.values[BParFXGrindle::Clean];
    return v;
}

void UpdateGrindle(GrindleState& state, const GrindleValues& values, float scale)
{
    const double k = scale;
    if (values.mask & 1) {
        const double a = values.tone;
        state.tone = values.tone;
        // Tone 0 looks up about 392 and tone 1 about 5274, before the scale and the cap at 1.
        state.toneCoefficient = Limited(OverdriveExp(225.0 * a * a + 1716.8816) * k);
    }
    if (values.mask & 2) {
        state.drive = values.drive;
        // UpdateMid reads the state, so the new drive has to be stored first. When bright changes
        // too, its branch below runs UpdateMid again and the final coefficient uses both new
        // values.
        UpdateMid(state, scale);
        // The factor 199.31567 is 60 log2(10): drive from 0 to 1 raises the gain tenfold.
        state.driveGain = static_cast<float>(4.0 * OverdriveExp(199.31567 * values.drive + 1550.7957));
        // This function just raises the flag; clearing it is left to the code that acts on it.
        state.stagesChanged = true;
    }
    if (values.mask & 4)
        state.bassCoefficient = Limited(OverdriveExp(570.0 - 400.0 * values.bass + 1381.8816) * k);
    if (values.mask & 8) {
        state.bright = 40.0f * values.bright + 130.0f;
        UpdateMid(state, scale);
    }
    if (values.mask & 16) {
        // Here the factor is 60 log2(100), so clean from 0 to 1 spans a hundredfold.
        state.cleanLevel = static_cast<float>(0.5 * OverdriveExp(398.63135 * values.clean + 1070.4448));
        state.stagesChanged = true;
    }
}

double LfeCrossoverCoefficient(double frequency, double sampleRate)
{
    if (!(sampleRate > 0.0) || !std::isfinite(frequency))
        return 0.0;
    const double t = (2.0 / sampleRate) * frequency * (std::numbers::pi / 2.0) * 0.9987809049669;
    const double below = SineSeries(0.5 + t);
    // Frequency 0 gives a ratio of 1, and 250 Hz at 44100 Hz gives about 0.937.
    return below == 0.0 ? 0.0 : SineSeries(0.5 - t) / below;
}

SurroundPannerValues SurroundPannerValuesOf(const BParFXSurroundPanner& block, float sampleRate)
{
    using P = BParFXSurroundPanner;
    const PlainValues<P> plain = PlainValuesOf(block);
    SurroundPannerValues v;
    // Just the pointer is kept, so the block must outlive the returned values.
    v.block = &block;
    // The clamp keeps the power finite; an LFE value of 6 doubles the gain and -6 halves it.
    v.lfeGain = std::exp2(std::clamp(plain.values[P::LFE], -200.0f, 200.0f) / 6.0f);
    v.size = 1.1f - plain.values[P::Size];
    v.divergence = 2.0f * plain.values[P::Diverge];
    v.offsetX = 0.5f * plain.values[P::XShift];
    v.offsetY = 0.5f * plain.values[P::YShift];
    v.offsetDistance = 0.5f * plain.values[P::Distance];
    v.offsetAzimuth = plain.values[P::Angle];
    v.crossover = block.option600;
    v.speakerDelays = block.option598;
    v.airFilter = block.option597;
    v.doppler = block.option599;
    v.delayScale = block.option601;
    v.airAmount = block.option602;
    v.dopplerScale = block.option603;
    v.law = block.option604;
    v.sampleRate = sampleRate;
    return v;
}

float TorquonOptionValue(int32_t word)
{
    switch (word) {
    case 0: return 1.0f;
    case 1: return 0.5f;
    case 2: return 0.0f;
    default: return -1.0f;
    }
}

int32_t TorquonCoreParameter(int32_t index)
{
    // The position in this list is the transfer index, so its order matters: index 2 goes to core
    // parameter 52.
    static constexpr int32_t kKnown[] = {25, 49, 52, 4, 3, 44, 18, 10, 21, 5, 12, 15, 11};
    return index >= 0 && index < int32_t(std::size(kKnown)) ? kKnown[index] : -1;
}

float SpiraleNotchValue(int32_t notches)
{
    // Counts 2..12 map to steps 0..10 and larger ones stay at 10: 7 notches give 0.5.
    const int32_t step = notches < 2 ? 0 : notches < 13 ? notches - 2 : 10;
    return static_cast<float>(step) * 0.1f;
}

float ZephlanStepValue(int32_t step)
{
    return static_cast<float>(std::clamp(step, 0, BParFXZephlan::kMaxPitchStep)) /
           static_cast<float>(BParFXZephlan::kMaxPitchStep);
}

LegacyPhaserValues LegacyPhaserValuesOf(const BParFXPhaser& block, float sampleRate, float tempo)
{
    using P = BParFXPhaser;
    const PlainValues<P> plain = PlainValuesOf(block);
    LegacyPhaserValues v;
    v.depth = plain.values[P::Depth];
    v.speedHz = Finite(block.speedSync.ToValue(plain.values[P::Speed], tempo), 0.0f);
    // Takes the stored value, not speedHz: the note converts it again at each new tempo, and a
    // value already in Hz would be converted twice.
    v.speed = BSyncedSpeed(block.speedSync, plain.values[P::Speed], tempo);
    v.phase = plain.values[P::Phase] * 0.25f;
    v.feedback = plain.values[P::Feedback] * 0.85f;
    return v;
}

LegacyFlangerValues LegacyFlangerValuesOf(const BParFXFlanger& block, float sampleRate, float tempo)
{
    using P = BParFXFlanger;
    const PlainValues<P> plain = PlainValuesOf(block);
    LegacyFlangerValues v;
    // The delay comes first because it limits the sweep: 1 ms at 44100 Hz is 44 frames, so a depth
    // of 50 frames is cut to 43.
    v.delayFrames = MillisecondsToFrames(plain.values[P::Color], sampleRate, 4096);
    v.depthFrames = SweepDepthFrames(plain.values[P::Depth] * 50.0f, v.delayFrames);
    v.speedHz = Finite(block.speedSync.ToValue(plain.values[P::Speed], tempo), 0.0f);
    v.speed = BSyncedSpeed(block.speedSync, plain.values[P::Speed], tempo);
    v.feedback = plain.values[P::Feedback] * 0.95f;
    v.phase = plain.values[P::Phase] * 0.25f;
    return v;
}

LegacyChorusValues LegacyChorusValuesOf(const BParFXChorus& block, float sampleRate, float tempo)
{
    using P = BParFXChorus;
    const PlainValues<P> plain = PlainValuesOf(block);
    LegacyChorusValues v;
    // The delay is read from the block itself, not from the plain values, so MillisecondsToFrames
    // does its check for non-finite input.
    v.delayFrames = MillisecondsToFrames(block.delayTime, sampleRate, 4096);
    v.depthFrames = SweepDepthFrames(plain.values[P::Depth] * 75.0f, v.delayFrames);
    v.speedHz = Finite(block.speedSync.ToValue(plain.values[P::Speed], tempo), 0.0f);
    v.speed = BSyncedSpeed(block.speedSync, plain.values[P::Speed], tempo);
    v.phase = plain.values[P::Phase] * 0.25f;
    return v;
}

LegacyReverbValues LegacyReverbValuesOf(const BParFXReverb& block, float sampleRate)
{
    using P = BParFXReverb;
    const PlainValues<P> plain = PlainValuesOf(block);
    LegacyReverbValues v;
    v.predelayMs = plain.values[P::PreDelay];
    // Size 0 gives 0.65 and size 1 gives 0.95, below the unity at which a loop stops decaying.
    v.feedback = 0.65f + 0.3f * plain.values[P::Size];
    v.stereo = (plain.values[P::Stereo] + 1.0f) * 0.5f;
    v.colour = 1.0f - 0.35f * (1.0f - plain.values[P::Color]);
    // A predelay beyond the ring is held at the longest the ring gives.
    v.predelayFrames = MillisecondsToFrames(v.predelayMs, sampleRate, LegacyReverbValues::kRingFrames - 1);
    // More damping means a lower cutoff: 1 at no damping, 0.25 at full.
    v.dampingCutoff = (1.0f - plain.values[P::Damping]) * 0.75f + 0.25f;
    return v;
}

LegacyDelayValues LegacyDelayValuesOf(const BParFXDelay& block, float sampleRate, float tempo)
{
    using P = BParFXDelay;
    const PlainValues<P> plain = PlainValuesOf(block);
    LegacyDelayValues v;
    // The time is resolved to milliseconds before it becomes frames; a result that is not finite
    // ends as 0 frames.
    v.delayFrames = MillisecondsToFrames(block.timeSync.ToValue(plain.values[P::Time], tempo), sampleRate,
                                         LegacyDelayValues::kMaxFrames);
    v.time = BSyncedNoteValue<BNoteValueTime>(block.timeSync, plain.values[P::Time], tempo);
    v.damping = 1.0f - 0.7f * plain.values[P::Damping];
    // Full feedback of 1 becomes 0.98, so repeats still fade.
    v.feedback = plain.values[P::Feedback] * 0.98f;
    v.pan = plain.values[P::Pan];
    return v;
}

} // namespace effect_transfer
