/*
 * Shifts pitch by writing each input channel into a ring and reading it back through two
 * overlapping, windowed grains whose taps drift against the write position. For each sample,
 * process advances the parameter ramps, writes the rings, updates the transient level, moves
 * counters and taps, lets one of two schedulers restart finished grains, then sums, high-passes
 * and mixes. Setters store plain fields or ramp targets, and the schedulers pick up new pitches
 * and sizes when a grain restarts. Grain sizes depend on the rate, so setSampleRate comes before
 * reset, which lays out the four grains from them.
 */
#include "dsp/PitchShifter.h"

#include "dsp/GrainWindows.h"
#include "dsp/NoiseTable.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace OV::DSP {

namespace {

constexpr float kShifterLowestRate = 1000.0f;
constexpr float kShifterHighestRate = 1.0e6f;
constexpr float kShifterRampSeconds = 0.04f;
// Milliseconds per unit of the two release parameters.
constexpr float kShifterTimeScale = 5000.0f;
// Louder input than +120 dB is taken as silence so no filter state overflows.
constexpr float kShifterInputLimit = 1.0e6f;
// Highest valid table index; windowGain pins both of its read indices here so interpolation never
// reads past the end.
constexpr int32_t kLastWindowIndex = GrainWindows::kLength - 1;

// NaN fails the comparison too, so it also enters the ring and the detector as 0.
float shifterAdmitted(float x) { return std::fabs(x) < kShifterInputLimit ? x : 0.0f; }

// Linear interpolation between two entries. With i equal to j the weight has no effect, which is
// how windowGain reads the table's ends.
float shifterTableRead(const std::vector<float>& table, int32_t i, int32_t j, float weight)
{
    return table[i] + weight * (table[j] - table[i]);
}

// Parameter 18's three sets for parameters 7 to 17, in that index order.
constexpr float kCharacterSets[3][11] = {
    {0.47f, 0.9f, 0.06f, 0.5f, 0.07f, 0.01f, 0.72f, 0.1f, 0.11f, 0.5f, 0.16f},
    {0.47f, 0.9f, 0.06f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {0.25f, 1.0f, 1.0f, 1.0f, 0.02f, 0.0f, 0.66f, 0.5f, 0.06f, 0.03f, 1.0f},
};
// The order in which a character set is written.
constexpr uint32_t kCharacterOrder[11] = {7, 8, 9, 10, 12, 11, 13, 14, 15, 16, 17};

} // namespace

PitchShifter::PitchShifter()
    : bank_(8, OV::FXPLUGIN::RampBank::SettleRule::FineZero), windows_(&GrainWindows::get()),
      noise_(&NoiseTable::values())
{
}

bool PitchShifter::init()
{
    bank_.clear();
    return true;
}

bool PitchShifter::setSampleRate(float rate, int32_t blockSize)
{
    if (!(rate >= kShifterLowestRate && rate <= kShifterHighestRate) || blockSize < 1)
        return false;
    // Half a second of audio, for example 24000 samples at 48 kHz, which is also the upper bound
    // of a whole grain in maxGrain_.
    const auto capacity = static_cast<int32_t>(rate * 0.5f);
    try {
        // Both buffers are built as locals and moved in only once both exist, so a failure on the
        // second leaves the old pair and the old rate in use.
        AlignedFloatBuffer left, right;
        left.allocate(capacity);
        right.allocate(capacity);
        ring_[0] = std::move(left);
        ring_[1] = std::move(right);
    } catch (const std::bad_alloc&) {
        return false;
    }
    writeCount_ = 0;
    sampleRate_ = rate;
    bank_.setRampTime(kShifterRampSeconds, rate, blockSize);
    // These bound a whole grain, fade-in plus fade-out: about 480 and 24000 samples at 48 kHz.
    // grainLength returns a single fade and therefore clamps to half of each.
    minGrain_ = rate * 0.010000001f;
    maxGrain_ = rate * 0.5f;
    designDetector();
    // g is tan(w) by the first three terms of its series, which is close because w is at most
    // about 0.016 at the lowest admitted rate. The divisor 1 + g * (g + 2) equals (1 + g) squared,
    // a critically damped filter.
    const float w = 5.0f * std::numbers::pi_v<float> / rate;
    const float g = w + w * w * w / 3.0f + 2.0f * w * w * w * w * w / 15.0f;
    for (HighPass& filter : highPass_) {
        filter.a1 = 1.0f / (1.0f + g * (g + 2.0f));
        filter.a2 = g * filter.a1;
        filter.a3 = g * filter.a2;
    }
    // Decay factors and grain size hold values in samples, so they are derived again from the
    // stored parameters whenever the rate changes.
    envelopeDecay_ = decayFactor(parameters_[15]);
    transientDecay_ = decayFactor(parameters_[16]);
    const float size = parameters_[7];
    grainBase_ = minGrain_ + size * size * (maxGrain_ - minGrain_);
    pitchTracking_ = parameters_[8];
    return true;
}

// Sets up two shelves in series with opposite gains, which weight the detector towards high
// content. It also clears their states, which is why reset calls it as well.
void PitchShifter::designDetector()
{
    detector_[0].design(677.7f, 1.0f, 20.0f, StateVariableFilter::highShelf, sampleRate_);
    detector_[1].design(1056.94f, 1.0f, -20.0f, StateVariableFilter::lowShelf, sampleRate_);
    detector_[0].clear();
    detector_[1].clear();
}

void PitchShifter::resume()
{
    // Lands unfinished ramps on their targets before fresh_ is dropped; from then on a change
    // glides.
    bank_.snapToPending();
    fresh_ = false;
}

// Per-sample factor that brings a level down to 0.001 of itself in x * 5 seconds. With x = 0.1 at
// 48 kHz, samples is 24,000,000 and the exponent 1/24000, so the level reaches 0.001 after 24000
// samples, or 0.5 s. A zero x or rate gives 0, and the level drops at once.
float PitchShifter::decayFactor(float x) const
{
    const float samples = x * kShifterTimeScale * sampleRate_;
    return samples > 0.0f ? std::pow(0.001f, 1000.0f / samples) : 0.0f;
}

void PitchShifter::setParameter(uint32_t index, float value)
{
    if (!OV::FXPLUGIN::IsAcceptedParameter(index, kParameterCount, value))
        return;
    const float x = std::clamp(value, 0.0f, 1.0f);
    // Stored before the switch because setSampleRate derives its rate-dependent values from this
    // array.
    parameters_[index] = x;
    switch (index) {
    case 0:
    case 1:
    case 2:
        semitones_[index] = 24.0f * x - 12.0f;
        updatePitches();
        break;
    case 3:
    case 4:
    case 5:
        cents_[index - 3] = 200.0f * x - 100.0f;
        updatePitches();
        break;
    case 6:
        bank_.setTarget(kMixLane, x);
        break;
    case 7:
        // Squaring gives small sizes more of the travel: x = 0.5 at 48 kHz yields about 480 + 0.25
        // * 23520 = 6360 samples.
        grainBase_ = minGrain_ + x * x * (maxGrain_ - minGrain_);
        break;
    case 8:
        pitchTracking_ = x;
        break;
    case 9:
        // The lane runs backwards: x = 0 gives 1, a crossfade over the whole fade, and x = 1 gives
        // 0, a crossfade finished halfway through it.
        bank_.setTarget(kOverlapLane, 1.0f - x * x * x * x);
        break;
    case 10:
        bank_.setTarget(kShapeLane, x);
        // The gain of an unshifted voice depends on the window shape, so it must follow each shape
        // change.
        updateWetGains();
        break;
    case 11:
        randomBase_ = 1.0f + 7.0f * x;
        break;
    case 12:
        randomMin_ = x;
        break;
    case 13:
        randomAmount_ = x;
        break;
    case 14:
        lengthSmoothing_ = 0.5f * x;
        break;
    case 15:
        envelopeDecay_ = decayFactor(x);
        break;
    case 16:
        transientDecay_ = decayFactor(x);
        break;
    case 17:
        // The plain copy switches shortening on or off in scheduleFree at once, while the lane
        // supplies the gliding amount.
        shortenAmount_ = x;
        bank_.setTarget(kShortenLane, x);
        break;
    default: {
        const int32_t set = x <= 1.0f / 3.0f ? 0 : (x <= 2.0f / 3.0f ? 1 : 2);
        // Calls itself once per entry, so the stored values of parameters 7 to 17 are overwritten
        // and getParameter reports the new set. Columns start at parameter 7: parameter 12 reads
        // column 5, which is 0.01 in the first set.
        for (int32_t i = 0; i < 11; ++i)
            setParameter(kCharacterOrder[i], kCharacterSets[set][kCharacterOrder[i] - 7]);
        updateWetGains();
        break;
    }
    }
    if (fresh_)
        bank_.snapToPending();
}

float PitchShifter::getParameter(uint32_t index) const
{
    return index < static_cast<uint32_t>(kParameterCount) ? parameters_[index] : 0.0f;
}

// Combines shared and per-voice offsets, in semitones and cents, into both pitches, then refreshes
// what hangs on them: the sync state, the tap speeds and the wet gains.
void PitchShifter::updatePitches()
{
    // Taken before the pitches are overwritten, because only a move from different to equal
    // pitches starts a sync.
    const bool differed = pitchLeft_ != pitchRight_;
    pitchLeft_ = std::clamp(semitones_[0] + semitones_[1] + (cents_[0] + cents_[1]) * 0.01f, -kMaxPitch, kMaxPitch);
    pitchRight_ = std::clamp(semitones_[0] + semitones_[2] + (cents_[0] + cents_[2]) * 0.01f, -kMaxPitch, kMaxPitch);
    if (differed && pitchLeft_ == pitchRight_) {
        // Both right grains still have to be brought into step: r1_ and r2_ track right A, r3_ and
        // r4_ right B. A sync under way is kept if the pitches part again; scheduleSync ends it.
        syncing_ = true;
        r1_ = r3_ = true;
        r2_ = r4_ = false;
        aligned_ = false;
    } else if (!syncing_) {
        aligned_ = r1_ = r2_ = r3_ = r4_ = syncing_ = false;
    }
    // Tap drift relative to the write position, hence the minus 1. At +12 semitones the tap gains
    // one sample per sample (1.0), at -12 it falls back by half a sample (-0.5), and at 0 it stays
    // put.
    rateLeft_ = std::pow(1.0594631433486938, static_cast<double>(pitchLeft_)) - 1.0;
    rateRight_ = std::pow(1.0594631433486938, static_cast<double>(pitchRight_)) - 1.0;
    updateWetGains();
}

void PitchShifter::updateWetGains()
{
    // Uses the shape's target rather than its current value, so the gain heads for the level that
    // fits the final shape. At s = 0.5 the factor is about 0.707, and at s = 0 or 1 it is 1.
    const float s = bank_.pending(kShapeLane);
    // Two unshifted grains read the same samples: their crossfade adds in
    // amplitude, which the half-sine window would lift by up to 3 dB.
    const float unshifted = 1.0f + 0.2928763f * (std::fabs(2.0f * s - 1.0f) - 1.0f);
    bank_.setTarget(kLeftGainLane, pitchLeft_ != 0.0f ? 1.0f : unshifted);
    bank_.setTarget(kRightGainLane, pitchRight_ != 0.0f ? 1.0f : unshifted);
}

// Length of one fade, half a nominal grain. Higher pitch shortens it: at +12 with full tracking
// the divisor is 2. Downward shifts use a fifth of the tracking, so -12 divides by 0.8. The
// divisor cannot reach zero, since even -13 leaves about 0.78.
int32_t PitchShifter::grainLength(float pitch) const
{
    const float tracking = pitch > 0.0f ? pitchTracking_ : 0.2f * pitchTracking_;
    const float length = grainBase_ / (1.0f + pitch * tracking * 0.083333336f);
    return static_cast<int32_t>(std::ceil(std::clamp(length, 0.5f * minGrain_, 0.5f * maxGrain_)));
}

// Scales the fade by the random factor and the transient level, then pulls it towards the previous
// fade. With g = 1000, a previous fade of 2000 and smoothing 0.5 the result is 1500. The last
// clamp holds it in range after both factors.
int32_t PitchShifter::nextFadeOut(int32_t previous, float factor, float pitch) const
{
    const float g = static_cast<float>(grainLength(pitch)) * factor * (1.0f - bank_.current(kShortenLane) * transient_);
    const float h = std::round(g + (static_cast<float>(previous) - g) * lengthSmoothing_);
    return static_cast<int32_t>(std::clamp(h, 0.5f * minGrain_, 0.5f * maxGrain_));
}

// Takes two noise values, one for the size of the exponent and one for its sign, so lengths vary
// by ratio in both directions. With base 8, exponent 1/3 and amount 0.5 the factor is (2 - 1) *
// 0.5 + 1 = 1.5; the negative exponent gives 0.75. Amount 0 always gives 1.
void PitchShifter::drawRandomFactor()
{
    const std::vector<float>& table = *noise_;
    const auto size = static_cast<uint32_t>(table.size());
    randomIndex_ = randomIndex_ + 1 < size ? randomIndex_ + 1 : 0;
    const float r1 = table[randomIndex_];
    randomIndex_ = randomIndex_ + 1 < size ? randomIndex_ + 1 : 0;
    const float r2 = table[randomIndex_];
    float e = (1.0f - randomMin_) * r1 + randomMin_;
    if (r2 > 0.5f)
        e = -e;
    randomFactor_ = (std::pow(randomBase_, e) - 1.0f) * randomAmount_ + 1.0f;
}

// Needs the grain's length already set. An upward tap starts far enough back to arrive at the
// newest sample on the grain's last step: speed 1 and length 1000 start at -999. A downward tap
// starts at the newest sample and falls behind.
void PitchShifter::setTap(int32_t grain, double speed)
{
    GrainTap& tap = taps_[grain];
    tap.increment = static_cast<double>(static_cast<float>(speed));
    tap.position = speed >= 0.0 ? -static_cast<double>(grains_[grain].length - 1) * speed : 0.0;
}

// Starts a finished grain again just as its partner begins to fade out. Its fade-in copies the
// partner's fade-out, so the two halves of the crossfade cover the same samples.
void PitchShifter::restartGrain(int32_t grain, int32_t partner, float pitch, double speed)
{
    Grain& g = grains_[grain];
    const int32_t partnerFadeOut = grains_[partner].fadeOut;
    g.fadeOut = nextFadeOut(partnerFadeOut, randomFactor_, pitch);
    g.fadeIn = partnerFadeOut;
    g.length = g.fadeIn + g.fadeOut;
    g.counter = 0;
    setTap(grain, speed);
}

void PitchShifter::startSyncGrain(int32_t grain, int32_t length, double speed)
{
    Grain& g = grains_[grain];
    // One sample left would give an empty fade-in, whose window is 0/0.
    g.length = std::max(length, 1);
    g.fadeIn = std::max(g.length / 2, 1);
    g.fadeOut = g.length - g.fadeIn;
    g.counter = 0;
    setTap(grain, speed);
}

// Shortens a crossfade already running: `grain` is fading out and `partner` fading in. Taps are
// left alone, so the read positions do not jump.
void PitchShifter::shortenGrain(int32_t grain, int32_t partner, float pitch)
{
    Grain& g = grains_[grain];
    Grain& q = grains_[partner];
    const float d = std::max(static_cast<float>(grainLength(pitch)) * (1.0f - bank_.current(kShortenLane) * transient_),
                             minGrain_);
    if (!(static_cast<float>(g.fadeOut) > d))
        return;
    const auto f = static_cast<int32_t>(d);
    // Keeps the fraction of the fade already done, so the window gain does not step. With both
    // fades 1000, counter 1250 and f = 400, a quarter is done and the counter becomes 1100. This
    // must run before fadeOut is overwritten.
    g.counter = static_cast<int32_t>(static_cast<float>(g.counter - g.fadeIn) / static_cast<float>(g.fadeOut) *
                                         static_cast<float>(f) +
                                     static_cast<float>(g.fadeIn));
    g.fadeOut = f;
    g.length = g.fadeIn + f;
    // The partner's progress is rescaled likewise, 250 of 1000 becoming 100 of 400, and needs its
    // old fade-in, so the fades are set last.
    q.counter = static_cast<int32_t>(static_cast<float>(f) * static_cast<float>(q.counter) /
                                     static_cast<float>(std::max(q.fadeIn, 1)));
    q.length = 2 * f;
    q.fadeIn = q.fadeOut = f;
}

// Regular scheduling of both voices. Shortening comes first, so a grain whose rescaled counter
// reaches its new length is restarted in the same sample.
void PitchShifter::scheduleFree()
{
    if (shortenAmount_ > 0.0f) {
        if (grains_[kLeftA].counter > grains_[kLeftA].fadeIn)
            shortenGrain(kLeftA, kLeftB, pitchLeft_);
        else if (grains_[kLeftB].counter > grains_[kLeftA].fadeOut)
            shortenGrain(kLeftB, kLeftA, pitchLeft_);
        if (grains_[kRightA].counter > grains_[kRightA].fadeIn)
            shortenGrain(kRightA, kRightB, pitchRight_);
        else if (grains_[kRightB].counter > grains_[kRightA].fadeOut)
            shortenGrain(kRightB, kRightA, pitchRight_);
    }
    if (grains_[kLeftA].counter >= grains_[kLeftA].length) {
        // One draw per left A restart; left B then reuses the factor.
        drawRandomFactor();
        restartGrain(kLeftA, kLeftB, pitchLeft_, rateLeft_);
    } else if (grains_[kLeftB].counter >= grains_[kLeftB].length) {
        restartGrain(kLeftB, kLeftA, pitchLeft_, rateLeft_);
    }
    // The right voice takes the factor last drawn for the left.
    if (grains_[kRightA].counter >= grains_[kRightA].length)
        restartGrain(kRightA, kRightB, pitchRight_, rateRight_);
    else if (grains_[kRightB].counter >= grains_[kRightB].length)
        restartGrain(kRightB, kRightA, pitchRight_, rateRight_);
}

// Replaces scheduleFree while the right voice is brought into step. The left voice runs on as
// usual and goes first, so the right one sees its latest lengths. Running crossfades are not
// shortened here.
void PitchShifter::scheduleSync()
{
    const Grain& leftA = grains_[kLeftA];
    const Grain& leftB = grains_[kLeftB];
    if (!aligned_ && (leftA.length == grains_[kRightA].length || leftA.length == grains_[kRightB].length))
        aligned_ = true;
    if (grains_[kLeftA].counter >= grains_[kLeftA].length) {
        drawRandomFactor();
        restartGrain(kLeftA, kLeftB, pitchLeft_, rateLeft_);
    } else if (grains_[kLeftB].counter >= grains_[kLeftB].length) {
        restartGrain(kLeftB, kLeftA, pitchLeft_, rateLeft_);
    }
    // Right A ends first in step with left B, then takes over left A's
    // remaining length; right B follows the same way against left A.
    if (grains_[kRightA].counter >= grains_[kRightA].length) {
        // If right A ends first, it gets a grain lasting what remains of left A and sets r2_.
        // Right B then copies its fade from left A, and at its next end right A restarts against
        // left B and clears r1_ and r2_. Right B goes through the same two stages with r3_ and
        // r4_, after which syncing_ drops and scheduleFree takes over.
        if (aligned_) {
            if (!r1_ || r4_) {
                restartGrain(kRightA, r3_ || r4_ ? kLeftB : kRightB, pitchRight_, rateRight_);
            } else if (r2_) {
                restartGrain(kRightA, kLeftB, pitchRight_, rateRight_);
                r1_ = r2_ = false;
            } else {
                startSyncGrain(kRightA, leftA.length - leftA.counter, rateRight_);
                r2_ = true;
            }
            if (!r1_ && !r3_)
                syncing_ = aligned_ = false;
        } else {
            restartGrain(kRightA, kRightB, pitchRight_, rateRight_);
        }
    } else if (grains_[kRightB].counter >= grains_[kRightB].length) {
        if (aligned_) {
            if (!r3_ || r2_) {
                restartGrain(kRightB, r1_ || r2_ ? kLeftA : kRightA, pitchRight_, rateRight_);
            } else if (r4_) {
                restartGrain(kRightB, kLeftA, pitchRight_, rateRight_);
                r3_ = r4_ = false;
            } else {
                startSyncGrain(kRightB, leftB.length - leftB.counter, rateRight_);
                r4_ = true;
            }
            if (!r1_ && !r3_)
                syncing_ = aligned_ = false;
        } else {
            restartGrain(kRightB, kRightA, pitchRight_, rateRight_);
        }
    }
}

// Maps the grain's counter to a window phase, 0 to 0.5 over the fade-in and 0.5 to 1 over the
// fade-out, and reads the blended window there.
float PitchShifter::windowGain(const Grain& g) const
{
    // c runs from 1 to 2. For a fade of 1000 samples, c = 2 reaches the window's middle at counter
    // 1000, while c = 1 reaches it at 500 and holds there.
    const float c = bank_.current(kOverlapLane) + 1.0f;
    const auto counter = static_cast<float>(g.counter);
    float phase;
    // Fades are at least one sample long: an empty one would give 0/0 here.
    if (g.counter <= g.fadeIn) {
        const auto fade = static_cast<float>(std::max(g.fadeIn, 1));
        phase = std::min(counter / std::min(fade * c, 2.0f * fade), 0.5f);
    } else {
        const auto fade = static_cast<float>(std::max(g.fadeOut, 1));
        const float e = (counter - static_cast<float>(g.fadeIn)) / std::min(fade * c, 2.0f * fade);
        phase = e >= 1.0f ? 1.5f : e + 0.5f;
    }
    const float a = phase * static_cast<float>(kLastWindowIndex);
    auto i = static_cast<int32_t>(a);
    int32_t j = i + 1;
    if (!(phase > 0.0f && i < kLastWindowIndex))
        i = j = phase > 0.0f ? kLastWindowIndex : 0;
    const float weight = a - std::trunc(a);
    const float triangle = shifterTableRead(windows_->triangle, i, j, weight);
    const float sine = shifterTableRead(windows_->halfSine, i, j, weight);
    const float shape = bank_.current(kShapeLane);
    // Shape 0 is the triangle, 0.5 the half sine and 1 the Hann window, with linear blends
    // between; 0.25 is half triangle, half sine.
    if (shape < 0.5f)
        return triangle + 2.0f * shape * (sine - triangle);
    const float hann = shifterTableRead(windows_->hann, i, j, weight);
    return sine + (2.0f * shape - 1.0f) * (hann - sine);
}

float PitchShifter::readRing(int32_t channel, double position) const
{
    const AlignedFloatBuffer& ring = ring_[channel];
    const int32_t capacity = ring.size();
    // A long grain far up starts further back than the ring holds (up to
    // 0.56 s at +13 semitones): it reads from the oldest sample until its
    // tap comes within reach, never round into the newest ones.
    const double reach = std::clamp(position, -static_cast<double>(capacity - 1), 0.0);
    // writeCount_ has already moved on, so the newest sample sits one before it. With capacity
    // 24000, writeCount_ 10 and position -20 the index is -11, which wraps to 23989.
    double at = static_cast<double>(writeCount_ - 1) + reach;
    if (at < 0.0)
        at += capacity;
    // Adding the capacity to a tiny negative index can round to the capacity itself. The fraction
    // then becomes 1 and the read lands on ring[0].
    auto i = static_cast<int32_t>(at);
    if (i >= capacity)
        i = capacity - 1;
    const auto fraction = static_cast<float>(at - static_cast<double>(i));
    const int32_t next = i + 1 < capacity ? i + 1 : 0;
    return ring[i] + fraction * (ring[next] - ring[i]);
}

void PitchShifter::reset()
{
    ring_[0].clear();
    ring_[1].clear();
    writeCount_ = 0;
    for (HighPass& filter : highPass_)
        filter.ic1 = filter.ic2 = 0.0f;
    aligned_ = r1_ = r2_ = r3_ = r4_ = syncing_ = false;
    designDetector();
    envelope_ = transient_ = 0.0f;
    const int32_t d = grainLength(pitchLeft_);
    const int32_t f = grainLength(pitchRight_);
    // Whole grains of two equal fades. The lengths must be in place before setTap, which reads
    // them.
    grains_[kLeftA] = grains_[kLeftB] = {2 * d, d, d, 0};
    grains_[kRightA] = grains_[kRightB] = {2 * f, f, f, 0};
    for (int32_t g : {kLeftA, kLeftB})
        setTap(g, rateLeft_);
    for (int32_t g : {kRightA, kRightB})
        setTap(g, rateRight_);
    // Each voice starts with its two grains half a grain apart.
    grains_[kLeftB].counter = d;
    grains_[kRightB].counter = f;
    // The tap of the second grain moves on by the half grain its counter has skipped, so counter
    // and position agree.
    taps_[kLeftB].position += d * rateLeft_;
    taps_[kRightB].position += f * rateRight_;
}

void PitchShifter::process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void*,
                           int32_t)
{
    const int32_t capacity = ring_[0].size();
    if (capacity < 2) {
        // No rate yet: nothing to shift.
        for (int32_t ch = 0; ch < 2; ++ch)
            std::copy_n(inputs[ch], numFrames, outputs[ch]);
        return;
    }
    const float* inL = inputs[0];
    const float* inR = inputs[1];
    float* outL = outputs[0];
    float* outR = outputs[1];
    for (uint32_t n = 0; n < numFrames; ++n) {
        bank_.advance();
        // Both inputs are read before either output is written, and the dry path keeps the raw
        // samples.
        const float dryL = inL[n];
        const float dryR = inR[n];
        const float left = shifterAdmitted(dryL);
        const float right = shifterAdmitted(dryR);
        ring_[0][writeCount_] = left;
        ring_[1][writeCount_] = right;
        writeCount_ = writeCount_ + 1 < capacity ? writeCount_ + 1 : 0;

        const float filtered = detector_[1].process(detector_[0].process((std::fabs(left) + std::fabs(right)) * 0.5f));
        // Peak follower: it jumps up to a louder value at once and falls by the decay factor.
        const float e = std::max(std::fabs(filtered), envelope_ * envelopeDecay_);
        // Only a rise of the envelope counts. A step of 0.05 or more gives the full transient
        // level 1, while 0.02 gives 0.4 squared, 0.16.
        const float rise = std::max(20.0f * (e - envelope_), 0.0f);
        envelope_ = e;
        transient_ = std::min(std::max(std::min(rise * rise, 1.0f), transient_ * transientDecay_), 1.0f);

        // Counters and taps move before scheduling, so a grain restarted in this sample sounds
        // from counter 0 and its exact starting position.
        for (int32_t g = 0; g < 4; ++g) {
            ++grains_[g].counter;
            taps_[g].position += taps_[g].increment;
        }
        if (syncing_)
            scheduleSync();
        else
            scheduleFree();

        float wet[2];
        for (int32_t voice = 0; voice < 2; ++voice) {
            const int32_t a = 2 * voice;
            const float sum = windowGain(grains_[a]) * readRing(voice, taps_[a].position) +
                              windowGain(grains_[a + 1]) * readRing(voice, taps_[a + 1].position);
            wet[voice] = highPass_[voice].process(sum);
        }
        const float mix = bank_.current(kMixLane);
        outL[n] = dryL * (1.0f - mix) + mix * wet[0] * bank_.current(kLeftGainLane);
        outR[n] = dryR * (1.0f - mix) + mix * wet[1] * bank_.current(kRightGainLane);
    }
}

} // namespace OV::DSP
