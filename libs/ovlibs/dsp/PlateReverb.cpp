/*
 * Turns the averaged input into a plate-like reverb with sixteen delay lines fed back through a
 * mixing matrix. Each frame passes diffusers and tone sections into one ring, whose taps feed both
 * the lines and the outputs; the line outputs are filtered, mixed with the taps and written back.
 * The wet signal then goes through a pre-delay and is added to the dry one. Parameters live in
 * lanes that glide once updateParameters has started them, and a moving lane redesigns its filters
 * every frame. setSampleRate sizes the buffers, and without them process returns early.
 */
#include "dsp/PlateReverb.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace OV::DSP {

namespace {

// In ascending order: setSampleRate sizes the lines by the last entry and LongestLineFrames
// returns it, so the longest line must stay last.
constexpr float kPlateLineSeconds[PlateReverb::kLines] = {0.0211458f, 0.0213958f, 0.0236042f, 0.025f, 0.026375f,
    0.0290625f, 0.0308958f, 0.0328542f, 0.0344792f, 0.0378542f, 0.0400417f, 0.0424375f, 0.0454375f, 0.0483542f,
    0.0509792f, 0.0550625f};
// Signs of the signal injected into the lines; the fed-back signal does not take them.
constexpr float kPlateLineSigns[PlateReverb::kLines] = {1, -1, 1, 1, -1, 1, -1, -1, -1, 1, -1, -1, 1, 1, -1, 1};
constexpr float kPlateTapSeconds[PlateReverb::kTaps] = {0.031166667f, 0.0290625f, 0.029895833f, 0.035541665f,
    0.0466875f, 0.0035f, 0.010291667f, 0.014708334f, 0.0013333333f, 0.010458333f, 0.013020833f, 0.00025f,
    0.0077291667f, 0.000020833333f, 0.0045f, 0.030020833f, 0.028416667f, 0.050458334f, 0.017770832f, 0.025458334f,
    0.030875f, 0.019104166f, 0.011145833f, 0.0133125f, 0.034770835f, 0.035916667f, 0.062354166f, 0.011583333f,
    0.023583334f, 0.043916665f, 0.0012291666f, 0.031875f};
// Weights for the output taps only. Injection into the lines uses the ring's samples unweighted.
constexpr float kPlateTapWeights[PlateReverb::kTaps] = {-1.0283f, 1.0507f, -1.0418f, 0.9833f, -0.8775f, -1.3643f,
    -1.2729f, -1.2166f, 1.3947f, 1.2706f, 1.2378f, -1.4102f, 1.3066f, 1.4135f, -1.3504f, 1.0404f, -1.0575f, -0.8443f,
    -1.1791f, -1.0901f, -1.0313f, -1.1631f, -1.2617f, -1.2342f, 0.9911f, 0.9796f, -0.7477f, -1.256f, -1.111f, 0.9026f,
    -1.3962f, -1.0208f};
constexpr float kPlateTapGainScale = 0.8912509f;
constexpr float kPlateDiffusion = 0.9f;
// Natural logarithm of 0.001, so decay times are the time to fall by 60 dB.
constexpr float kPlateLnThousandth = -6.9077554f;
// The most passes that bring the line filters' middle band to its gain, the
// error at which they stop, and the highest middle plateau a line may take:
// the shelves stop short of it, so the pair's gain stays below 1 where it
// peaks, between the corners.
constexpr int kPlateMiddlePasses = 12;
constexpr double kPlateMiddleError = 1e-5;
constexpr double kPlateHighestPlateau = 1.25;
// Must equal the largest entry of kPlateTapSeconds, because the ring's capacity is worked out from
// it.
constexpr float kPlateLongestTapSeconds = 0.062354166f;
constexpr float kPlateOutputTapSeconds = 0.005f;
constexpr float kPlateLongestPredelayMs = 250.0f;
// Capacities at 48 kHz and below; higher rates scale them.
constexpr int32_t kPlateLineFloor = 21200;
constexpr int32_t kPlateRingFloor = 24000;
constexpr int32_t kPlatePredelayFloor = 96100;
// An input block beyond this, or not finite, enters the network as silence.
constexpr float kLargestPlateInput = 1.0e6f;

// Coefficients of y = b0 * x + b1 * x1 - a1 * y1, where x1 and y1 are the previous input and
// output.
struct PlateShelf {
    float b0, b1, a1;
};

// The first-order shelf with low gain b and high gain c at normalised frequency w.
PlateShelf DesignPlateShelf(double w, double b, double c)
{
    // Solves for the pole of the shelf before it is moved to its corner. Of the two reciprocal
    // roots the one no larger than 1 is taken, which keeps the filter stable. Equal gains make d
    // zero; e then stays 0 and the result is a flat gain b.
    const double d = b * b + c * c - 2.0 * b * c;
    double e = 0.0;
    if (d != 0.0) {
        e = (c * c - b * b) / d;
        e -= (e >= 0.0 ? 1.0 : -1.0) * std::sqrt(std::max(e * e - 1.0, 0.0));
    }
    // w = 1 is Nyquist, so a corner of f Hz is passed as 2 * f / rate. The warp f moves the corner
    // without changing the gains at DC and Nyquist.
    const double theta = std::min(w, 1.0) * std::numbers::pi / 2.0;
    const double f = std::sin(theta - std::numbers::pi / 4.0) / std::sin(theta + std::numbers::pi / 4.0);
    const double g = ((b - c) * e + (b + c)) / 2.0;
    const double h = ((b - c) + (b + c) * e) / 2.0;
    const double n = 1.0 / (f * e + 1.0);
    return {float((f * h + g) * n), float((f * g + h) * n), float((f + e) * n)};
}

// Brings an index into 0..capacity - 1 even when negative, where % alone keeps the sign: -3 with
// capacity 10 gives 7. The capacity must be positive.
int32_t PlateWrapped(int32_t index, int32_t capacity)
{
    return ((index % capacity) + capacity) % capacity;
}

} // namespace

PlateReverb::PlateReverb()
{
    numInputs = 2;
    numOutputs = 2;
    values[kPredelay] = 0.0f;
    values[kSize] = 0.5f;
    values[kMix] = 0.1f;
    values[kTreble] = 0.5f;
    values[kBass] = 0.5f;
    values[kWidth] = 1.0f;
}

// Restores the default parameters and settles the lanes on them at once, without a glide. Size,
// bass, treble and width are applied by hand because their derived filters and gains do not follow
// from the lane values alone.
bool PlateReverb::init()
{
    for (Lane& lane : lanes)
        lane = Lane{};
    rampPending = false;
    fresh = true;
    values[kPredelay] = 0.0f;
    values[kSize] = 0.5f;
    values[kMix] = 0.1f;
    values[kTreble] = 0.5f;
    values[kBass] = 0.5f;
    values[kWidth] = 1.0f;
    lanes[kLanePredelay].target = 0.0f;
    lanes[kLaneSize].target = 0.5f;
    lanes[kLaneMix].target = 0.1f;
    lanes[kLaneBass].target = 0.5f;
    lanes[kLaneTreble].target = 0.5f;
    lanes[kLaneWidth].target = 1.0f;
    for (Lane& lane : lanes)
        lane.current = lane.target;
    ApplySize(0.5f);
    ApplyBass(0.5f);
    ApplyTreble(0.5f);
    ApplyWidth(1.0f);
    setParameter(kMix, 0.1f);
    reset();
    return true;
}

bool PlateReverb::setSampleRate(float rate, int32_t blockSize)
{
    if (!(rate > 0.0f) || !std::isfinite(rate))
        return false;
    sampleRate = rate;
    const int32_t block = std::max(blockSize, 1);
    // About 20 ms rounded to whole blocks, one at least. At 48 kHz with blocks of 512, 960 / 512
    // rounds to 2, so a glide lasts 1024 frames.
    rampFrames = block * std::max(1, int32_t(rate * 0.02f / float(block) + 0.5f));
    // The lines, the ring and the pre-delay grow with the rate, so that the
    // longest line, tap and pre-delay stay inside them at any rate.
    lineCapacity = std::max(kPlateLineFloor, int32_t(kPlateLineSeconds[kLines - 1] * rate) + 2);
    ringCapacity = std::max(kPlateRingFloor, int32_t((kPlateLongestTapSeconds + kPlateOutputTapSeconds) * rate) + 3);
    predelayCapacity = std::max(kPlatePredelayFloor, int32_t(kPlateLongestPredelayMs * 0.001f * rate) + 2);
    lines.assign(size_t(kLines) * size_t(lineCapacity), 0.0f);
    ring.assign(size_t(ringCapacity), 0.0f);
    predelayLines.assign(size_t(kMaxOutputs) * size_t(predelayCapacity), 0.0f);
    // The lengths keep their fractions for the decay gains; PlaceLines truncates them to whole
    // samples.
    for (int32_t l = 0; l < kLines; ++l)
        lineLengths[l] = kPlateLineSeconds[l] * rate;
    for (int32_t t = 0; t < kTaps; ++t)
        tapDelays[t] = int32_t(rate * kPlateTapSeconds[t]);
    predelayWrite = predelayCapacity - 1;
    // A first-order low-pass at 7.5 kHz with unity gain at DC. The angle is held at 1.5, below a
    // quarter turn, because tan would turn negative beyond it at low rates.
    const double k = std::tan(std::min(7500.0 * std::numbers::pi / rate, 1.5));
    sectionDesigns[2][0] = float(k / (1.0 + k));
    sectionDesigns[2][1] = sectionDesigns[2][0];
    sectionDesigns[2][2] = float((k - 1.0) / (1.0 + k));
    // Section 2 is set first because DesignToneFilter, called from the three tone setters, reads
    // all four sections.
    ApplyPredelay(lanes[kLanePredelay].current);
    ApplySize(lanes[kLaneSize].current);
    ApplyBass(lanes[kLaneBass].current);
    ApplyTreble(lanes[kLaneTreble].current);
    reset();
    return true;
}

void PlateReverb::resume()
{
    fresh = false;
    active = true;
    suspended = false;
}

void PlateReverb::suspend()
{
    // While fresh is set, SetLaneTarget applies changes immediately. holdTail stops the countdown
    // in process, so a stale tailFrames cannot clear active.
    fresh = true;
    active = false;
    holdTail = true;
    suspended = true;
}

// Silences the audio state and puts the read and write positions back; lane values and parameters
// stay as they are.
void PlateReverb::reset()
{
    std::fill(lines.begin(), lines.end(), 0.0f);
    std::fill(ring.begin(), ring.end(), 0.0f);
    std::fill(predelayLines.begin(), predelayLines.end(), 0.0f);
    for (auto& state : lineFilterState)
        std::fill(std::begin(state), std::end(state), 0.0f);
    std::fill(std::begin(lineOutputs), std::end(lineOutputs), 0.0f);
    std::fill(std::begin(sectionInputs), std::end(sectionInputs), 0.0f);
    std::fill(std::begin(sectionOutputs), std::end(sectionOutputs), 0.0f);
    std::fill(std::begin(diffuserStates), std::end(diffuserStates), 0.0f);
    PlaceLines();
    PlaceTaps();
    ApplyPredelay(lanes[kLanePredelay].current);
    // The tone sections keep their designs: only their states start again.
    DesignLineFilters();
}

// Puts the write position length - 1 ahead of the read position. process stores a line's output
// for the next frame, which adds the missing sample: a 1200-sample line writes at 1199, reads from
// 0 and has a loop of 1200 frames.
void PlateReverb::PlaceLines()
{
    for (int32_t l = 0; l < kLines; ++l) {
        lineWrite[l] = std::clamp(int32_t(lineLengths[l]) - 1, 0, std::max(lineCapacity - 1, 0));
        lineRead[l] = 0;
    }
}

// Each tap sits its delay plus one frame behind the newest sample, and the output taps a further 5
// ms. All positions advance together in process, so these distances hold until the next call.
void PlateReverb::PlaceTaps()
{
    ringWrite = 0;
    if (ringCapacity <= 0)
        return;
    const auto outputOffset = int32_t(sampleRate * kPlateOutputTapSeconds);
    for (int32_t t = 0; t < kTaps; ++t) {
        injectionTaps[t] = PlateWrapped(ringWrite - 1 - tapDelays[t], ringCapacity);
        outputTaps[t] = PlateWrapped(ringWrite - 1 - tapDelays[t] - outputOffset, ringCapacity);
    }
}

// The extra frame matches the one by which PlaceTaps sets each tap back.
int32_t PlateReverb::LongestTapFrames() const
{
    return *std::max_element(std::begin(tapDelays), std::end(tapDelays)) + int32_t(sampleRate * kPlateOutputTapSeconds) + 1;
}

int32_t PlateReverb::LongestLineFrames() const
{
    return int32_t(lineLengths[kLines - 1]);
}

void PlateReverb::ApplySize(float x)
{
    decayMs[0] = 6400.0f * x + 556.0f;
    decayMs[1] = 1070.0f * x + 173.0f;
    decayMs[2] = 2993.0f * x + 1007.0f;
    crossoverHz = 757.0f * (1.0f - x) + 968.0f;
    sizeShelfGain = std::pow(10.0f, 0.15f * (1.0f - x));
    const PlateShelf s = DesignPlateShelf(1000.0 / sampleRate, 1.6595869, sizeShelfGain);
    sectionDesigns[3][0] = s.b0;
    sectionDesigns[3][1] = s.b1;
    sectionDesigns[3][2] = s.a1;
    DesignToneFilter();
    DesignLineFilters();
}

// v is one minus the parameter, so a higher setting means less bass: v = 1 gives about +5.6 dB
// below the 80 Hz corner and v = 0 about -28.75 dB. The line filters do not depend on it and are
// left alone.
void PlateReverb::ApplyBass(float v)
{
    bassShelfGain = std::pow(10.0f, 1.71875f * v - 1.4375f);
    const PlateShelf s = DesignPlateShelf(160.0 / sampleRate, bassShelfGain, 1.0);
    sectionDesigns[1][0] = s.b0;
    sectionDesigns[1][1] = s.b1;
    sectionDesigns[1][2] = s.a1;
    DesignToneFilter();
}

// v is again one minus the parameter. v = 0 shelves the tone by -4 dB and damps the lines from
// 6000 Hz; v = 1 leaves the shelf flat and moves the damping to 10851 Hz. Because the damping
// corner shapes the feedback, the line filters are redesigned too.
void PlateReverb::ApplyTreble(float v)
{
    dampingCornerHz = 4851.0f * v + 6000.0f;
    trebleShelfGain = std::pow(10.0f, 0.2f * v - 0.2f);
    const PlateShelf s = DesignPlateShelf(5600.0 / sampleRate, 1.0, trebleShelfGain);
    sectionDesigns[0][0] = s.b0;
    sectionDesigns[0][1] = s.b1;
    sectionDesigns[0][2] = s.a1;
    DesignToneFilter();
    DesignLineFilters();
}

// Pulls the leading coefficient out of each section and gathers all four in inputGain, so
// RunInputStage multiplies by them once. A zero coefficient would divide by zero; its numerator
// becomes 0 and the whole gain is 0 anyway.
void PlateReverb::DesignToneFilter()
{
    inputGain = 1.0f;
    for (int32_t k = 0; k < 4; ++k) {
        const float b0 = sectionDesigns[k][0];
        inputGain *= b0;
        sectionNumerators[k] = b0 != 0.0f ? sectionDesigns[k][1] / b0 : 0.0f;
        sectionDenominators[k] = sectionDesigns[k][2];
    }
}

void PlateReverb::DesignLineFilters()
{
    // Two first-order shelves whose corners lie close (small sizes) never
    // reach the middle band's gain between them: the middle plateau is raised
    // until the pair gives it at the crossovers' geometric middle. The ends,
    // the low band at DC and the top band at Nyquist, keep theirs exactly.
    // A design in a glide starts from the last one's lift and takes a pass or two.
    const double rate = double(sampleRate);
    // The point on the unit circle, as a one-sample delay, at which the pair's middle gain is
    // measured.
    const std::complex<double> z =
        std::polar(1.0, -2.0 * std::numbers::pi * std::sqrt(double(crossoverHz) * dampingCornerHz) / rate);
    const auto magnitude = [&z](const PlateShelf& a, const PlateShelf& b) {
        const auto section = [&z](const PlateShelf& s) {
            return (double(s.b0) + double(s.b1) * z) / (1.0 + double(s.a1) * z);
        };
        return std::abs(section(a) * section(b));
    };
    for (int32_t l = 0; l < kLines; ++l) {
        // Gain per pass through the line that makes its signal fall 60 dB in `ms`. A 25 ms line
        // with a decay of 1000 ms gets 0.001 to the power 0.025, about 0.841.
        const auto gainFor = [&](float ms) {
            return std::exp(double(lineLengths[l]) * 1000.0 * kPlateLnThousandth / (rate * ms));
        };
        const double low = gainFor(decayMs[0]);
        const double top = gainFor(decayMs[1]);
        const double middle = gainFor(decayMs[2]);
        double plateau = std::min(middle * (middleLift[l] > 0.0 ? middleLift[l] : 1.0), kPlateHighestPlateau);
        PlateShelf first{}, second{};
        for (int pass = 0; pass < kPlateMiddlePasses; ++pass) {
            // The first shelf goes from low to plateau and the second from 1 to top / plateau, so
            // their product is low at DC and top at Nyquist whatever the plateau is.
            first = DesignPlateShelf(2.0 * crossoverHz / rate, low, plateau);
            second = DesignPlateShelf(2.0 * dampingCornerHz / rate, 1.0, top / plateau);
            const double error = middle / magnitude(first, second);
            if (std::fabs(error - 1.0) < kPlateMiddleError || plateau >= kPlateHighestPlateau)
                break;
            plateau = std::min(plateau * error, kPlateHighestPlateau);
        }
        // Kept as a ratio to the middle gain, so it remains a good start after size or damping
        // have moved a little.
        middleLift[l] = plateau / middle;
        // The two sections multiplied into one second-order filter: three feed-forward terms, then
        // two feedback terms that process subtracts.
        float* f = lineFilter[l];
        f[0] = second.b0 * first.b0;
        f[1] = second.b1 * first.b0 + second.b0 * first.b1;
        f[2] = second.b1 * first.b1;
        f[3] = second.a1 + first.a1;
        f[4] = second.a1 * first.a1;
    }
}

void PlateReverb::ApplyPredelay(float ms)
{
    if (predelayCapacity <= 0)
        return;
    // At least one frame and at most one less than the capacity, so the read position never
    // coincides with the write position. 10 ms at 48 kHz is 480 frames.
    const int32_t frames = std::clamp(int32_t(ms * 0.001f * sampleRate), 1, predelayCapacity - 1);
    predelayRead = PlateWrapped(predelayWrite - frames, predelayCapacity);
}

// Places four buses between left (0) and right (a quarter turn), with cosine and sine gains so
// that each keeps its power. Width 0 puts all of them in the centre, 0.5 at 0, 22.5, 67.5 and 90
// degrees, and 1 two on each side.
void PlateReverb::ApplyWidth(float x)
{
    constexpr double quarter = std::numbers::pi / 4.0;
    const double angles[4] = {std::max(0.0, (1.0 - 2.0 * x) * quarter), (1.0 - x) * quarter, (1.0 + x) * quarter,
                              std::min(std::numbers::pi / 2.0, (1.0 + 2.0 * x) * quarter)};
    for (int32_t q = 0; q < 4; ++q) {
        spreadLeft[q] = float(std::cos(angles[q]));
        spreadRight[q] = float(std::sin(angles[q]));
    }
}

// In the fresh state the value and its derived coefficients change at once and any glide ends.
// Otherwise the new target waits until updateParameters starts a glide.
void PlateReverb::SetLaneTarget(int32_t lane, float target)
{
    lanes[lane].target = target;
    if (fresh) {
        lanes[lane].current = target;
        lanes[lane].framesLeft = 0;
        lanes[lane].increment = 0.0f;
        Recompute(lane);
    } else {
        rampPending = true;
    }
}

void PlateReverb::Recompute(int32_t lane)
{
    const float v = lanes[lane].current;
    switch (lane) {
    case kLanePredelay: ApplyPredelay(v); break;
    case kLaneSize: ApplySize(v); break;
    case kLaneBass: ApplyBass(v); break;
    case kLaneTreble: ApplyTreble(v); break;
    case kLaneWidth: ApplyWidth(v); break;
    // The mix lane has nothing derived from it; process reads its current value directly.
    default: break;
    }
}

void PlateReverb::setParameter(uint32_t index, float value)
{
    if (!FXPLUGIN::IsAcceptedParameter(index, kParameterCount, value))
        return;
    // Lanes hold what the derivations need, such as milliseconds for the pre-delay and inverted
    // bass and treble, while values keeps the number as given for getParameter.
    value = std::clamp(value, 0.0f, 1.0f);
    switch (index) {
    case kPredelay: SetLaneTarget(kLanePredelay, kPlateLongestPredelayMs * value); break;
    case kSize: SetLaneTarget(kLaneSize, value); break;
    case kMix: SetLaneTarget(kLaneMix, value); break;
    // Takes effect at once, without a lane, and is not stored in values.
    case kWetGain: wetGain = value; return;
    case kBass: SetLaneTarget(kLaneBass, 1.0f - value); break;
    case kTreble: SetLaneTarget(kLaneTreble, 1.0f - value); break;
    case kWidth: SetLaneTarget(kLaneWidth, value); break;
    default: return;
    }
    values[index] = value;
}

float PlateReverb::getParameter(uint32_t index) const
{
    switch (index) {
    case kPredelay:
    case kSize:
    case kMix:
    case kBass:
    case kTreble:
    case kWidth: return values[index];
    default: return 0.0f;
    }
}

// Starts a glide for every lane that is off its target. A lane already moving sets out again from
// where it is and takes the full rampFrames.
void PlateReverb::updateParameters()
{
    if (!rampPending)
        return;
    rampPending = false;
    for (int32_t l = 0; l < kLaneCount; ++l) {
        Lane& lane = lanes[l];
        if (lane.target == lane.current) {
            lane.framesLeft = 0;
            continue;
        }
        lane.increment = (lane.target - lane.current) / float(rampFrames);
        lane.framesLeft = rampFrames;
    }
}

void PlateReverb::copyStateFrom(const IDSPCore4Tessaro& other)
{
    // The cast is unchecked, so `other` must be a PlateReverb. Settings are taken over, the
    // sounding tail is not.
    const auto& source = static_cast<const PlateReverb&>(other);
    for (const int32_t lane : {kLanePredelay, kLaneSize, kLaneBass, kLaneTreble, kLaneWidth})
        SetLaneTarget(lane, source.lanes[lane].target);
    // The mix jumps to the source's target, and framesLeft = 0 ends any glide that would pull it
    // away again.
    lanes[kLaneMix].target = lanes[kLaneMix].current = source.lanes[kLaneMix].target;
    lanes[kLaneMix].framesLeft = 0;
    std::copy(std::begin(source.values), std::end(source.values), std::begin(values));
    wetGain = source.wetGain;
}

int32_t PlateReverb::requestStop()
{
    active = true;
    holdTail = false;
    // The low band's decay time, the longest of the three, plus the pre-delay. Size 0.5 with 100
    // ms gives 3.2 + 0.556 + 0.1 = 3.856 s. process counts these frames down and then clears
    // active.
    const double seconds = double(lanes[kLaneSize].current) * 6.4 + 0.556 + lanes[kLanePredelay].current * 0.001;
    tailFrames = int32_t(seconds * sampleRate);
    return tailFrames;
}

bool PlateReverb::setNumInputs(int32_t count)
{
    numInputs = std::clamp(count, 0, kMaxOutputs);
    return true;
}

bool PlateReverb::setNumOutputs(int32_t count)
{
    // The multichannel output stage and the pre-delay lines hold sixteen.
    numOutputs = std::clamp(count, 0, kMaxOutputs);
    return true;
}

float PlateReverb::RunInputStage(const float* const* inputs, uint32_t frame)
{
    float sum = 0.0f;
    for (int32_t c = 0; c < numInputs; ++c)
        sum += inputs[c][frame];
    float s = numInputs > 0 ? sum * (1.0f / float(numInputs)) : 0.0f;
    // Written as a negated comparison so that NaN also becomes silence. It has to happen before
    // the recursive stages, which would keep such a value in their states.
    if (!(std::fabs(s) <= kLargestPlateInput))
        s = 0.0f;
    // Four one-sample all-pass stages in a row: they smear the phase and leave the level at every
    // frequency unchanged.
    for (float& u : diffuserStates) {
        const float w = s + kPlateDiffusion * u;
        s = u - kPlateDiffusion * w;
        u = w;
    }
    // Pipelined sections: each takes the previous section's output of the previous frame.
    const float fed[4] = {sectionOutputs[1], sectionOutputs[2], sectionOutputs[3], s * inputGain};
    // The signal runs from section 3 down to section 0, which is returned. `fed` was captured
    // before this loop, so overwriting sectionOutputs here does not affect it.
    for (int32_t k = 0; k < 4; ++k) {
        const float out = fed[k] + sectionNumerators[k] * sectionInputs[k] - sectionDenominators[k] * sectionOutputs[k];
        sectionInputs[k] = fed[k];
        sectionOutputs[k] = out;
    }
    return sectionOutputs[0];
}

void PlateReverb::process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void*, int32_t)
{
    if (lineCapacity <= 0 || ringCapacity <= 0 || predelayCapacity <= 0)
        return;
    const int32_t outputCount = std::clamp(numOutputs, 0, kMaxOutputs);
    for (uint32_t j = 0; j < numFrames; ++j) {
        for (int32_t l : {kLaneSize, kLaneBass, kLaneTreble, kLanePredelay, kLaneWidth, kLaneMix}) {
            Lane& lane = lanes[l];
            if (lane.framesLeft <= 0)
                continue;
            // The last step takes the target itself, so rounding in the added increments leaves no
            // remainder.
            lane.current = --lane.framesLeft == 0 ? lane.target : lane.current + lane.increment;
            Recompute(l);
        }
        ring[size_t(ringWrite)] = RunInputStage(inputs, j);
        ringWrite = ringWrite + 1 == ringCapacity ? 0 : ringWrite + 1;
        float injected[kLines];
        float early[4] = {};
        float direct[kLines];
        // Line l is fed by taps l and l + 16. For the outputs, the 32 weighted taps fall into four
        // buses by t & 3, eight in each; the first sixteen are also kept singly for the
        // multichannel stage.
        for (int32_t t = 0; t < kTaps; ++t) {
            const float a = ring[size_t(injectionTaps[t])];
            const float b = ring[size_t(outputTaps[t])];
            injectionTaps[t] = injectionTaps[t] + 1 == ringCapacity ? 0 : injectionTaps[t] + 1;
            outputTaps[t] = outputTaps[t] + 1 == ringCapacity ? 0 : outputTaps[t] + 1;
            if (t < kLines) {
                injected[t] = a;
                direct[t] = kPlateTapGainScale * kPlateTapWeights[t] * b;
            } else {
                injected[t - kLines] += a;
            }
            early[t & 3] += kPlateTapGainScale * kPlateTapWeights[t] * b;
        }
        float v[kLines];
        for (int32_t l = 0; l < kLines; ++l) {
            const float* f = lineFilter[l];
            float* st = lineFilterState[l];
            const float x = lineOutputs[l];
            const float y = f[0] * x + f[1] * st[0] + f[2] * st[1] - f[3] * st[2] - f[4] * st[3];
            st[1] = st[0];
            st[0] = x;
            st[3] = st[2];
            st[2] = y;
            // 0.25 is 1 / sqrt(16), which makes the sums and differences below a matrix that
            // preserves energy. The loop's decay then rests on the line filters alone.
            v[l] = 0.25f * (kPlateLineSigns[l] * injected[l] + y);
        }
        // Fast Hadamard transform in four passes with spans 1, 2, 4 and 8. Every line ends up
        // feeding all sixteen with equal weight, using additions only.
        for (int32_t span = 1; span < kLines; span <<= 1)
            for (int32_t i = 0; i < kLines; i += span << 1)
                for (int32_t k = i; k < i + span; ++k) {
                    const float a = v[k], b = v[k + span];
                    v[k] = a + b;
                    v[k + span] = a - b;
                }
        for (int32_t l = 0; l < kLines; ++l) {
            float* line = lines.data() + size_t(l) * size_t(lineCapacity);
            // Written before the read, and the output is kept for the next frame's filters; the
            // spacing set by PlaceLines relies on this order.
            line[lineWrite[l]] = v[l];
            lineOutputs[l] = line[lineRead[l]];
            lineWrite[l] = lineWrite[l] + 1 == lineCapacity ? 0 : lineWrite[l] + 1;
            lineRead[l] = lineRead[l] + 1 == lineCapacity ? 0 : lineRead[l] + 1;
        }
        const float mix = lanes[kLaneMix].current;
        const float wetLevel = mix * wetGain * kWetScale;
        const float dryLevel = (1.0f - mix) * kDryScale;
        const auto dryOf = [&](int32_t c) { return c < numInputs ? inputs[c][j] : 0.0f; };
        float wet[kMaxOutputs];
        float dry[kMaxOutputs];
        if (outputCount < 3) {
            float sums[4];
            for (int32_t q = 0; q < 4; ++q)
                sums[q] = early[q] + lineOutputs[q] + lineOutputs[4 + q] + lineOutputs[8 + q] + lineOutputs[12 + q];
            const float in0 = dryOf(0);
            // A mono output, or a single input, uses input 0 on both sides.
            const float in1 = outputCount == 1 || numInputs < 2 ? in0 : dryOf(1);
            wet[0] = wet[1] = 0.0f;
            for (int32_t q = 0; q < 4; ++q) {
                wet[0] += spreadLeft[q] * sums[q];
                wet[1] += spreadRight[q] * sums[q];
            }
            dry[0] = (spreadLeft[0] + spreadLeft[1]) * in0 + (spreadLeft[2] + spreadLeft[3]) * in1;
            dry[1] = (spreadRight[0] + spreadRight[1]) * in0 + (spreadRight[2] + spreadRight[3]) * in1;
        } else {
            const float width = lanes[kLaneWidth].current;
            float mean = 0.0f;
            for (int32_t c = 0; c < outputCount; ++c) {
                // With three or more outputs, each channel gets its own tap and line instead of
                // the four buses.
                wet[c] = 8.0f * (direct[c] + lineOutputs[c]);
                mean += wet[c];
            }
            mean /= float(outputCount);
            for (int32_t c = 0; c < outputCount; ++c) {
                // Width scales each channel's distance from the mean: with channels 3, 6 and 0 and
                // width 0.5 they become 3, 4.5 and 1.5 before the final gain. Width 0 gives all
                // channels the same signal.
                wet[c] = ((wet[c] - mean) * width + mean) * 0.707106f;
                dry[c] = dryOf(c);
            }
        }
        for (int32_t c = 0; c < outputCount; ++c) {
            float* pre = predelayLines.data() + size_t(c) * size_t(predelayCapacity);
            // Only the wet signal is delayed. dry was collected above for all channels, so writing
            // one output cannot disturb another's dry input.
            pre[predelayWrite] = wet[c];
            outputs[c][j] = wetLevel * pre[predelayRead] + dryLevel * dry[c];
        }
        predelayWrite = predelayWrite + 1 == predelayCapacity ? 0 : predelayWrite + 1;
        predelayRead = predelayRead + 1 == predelayCapacity ? 0 : predelayRead + 1;
        // The countdown runs only after requestStop; audio is still rendered once active is
        // cleared.
        if (!holdTail && --tailFrames < 1)
            active = false;
    }
}

} // namespace OV::DSP
