/*
 * Mixes the input with four tuned, LFO-swept feedback delay lines, all running at an internal rate
 * derived from the host's. setParameter only stores a normalised value and sets a ramp target or
 * flag. The ramps move per block in updateParameters and per sample in processInternal, and
 * applyLane turns lane positions into gains, rotations and delays. Those derived values depend on
 * each other: delays feed the feedback gains, which feed the input shelf, so the update methods
 * call one another in that order. While `suspended` is set, changes skip the ramps and take effect
 * at once.
 */
#include "dsp/Zephlan.h"

#include "dsp/ModulationTexts.h"
#include "dsp/RandomStartPhase.h"
#include "dsp/ZephlanChords.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace ov::fxweave::dsp {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int32_t kFastLanes = 16;
// Lanes 11 and 12 hold 0 or 1 according to Mode, so a mode change is a crossfade; Standard leaves
// both at 0.
constexpr int32_t kThruZeroLane = 11;
constexpr int32_t kScanLane = 12;
// Lanes 0..10 carry parameters 0..10.
constexpr int32_t kParameterLanes = 11;
constexpr double kLoopSamples = 2.0;
// Per-line detune directions of the Detune amount.
constexpr double kDetune[Zephlan::kLines] = {0.02337389199678, -0.0228400315657541, -0.0340636710751544,
                                             0.03526492384138};

// clamp((int)((b - a + 1) x + a), a, b)
int32_t quantise(float x, int32_t a, int32_t b)
{
    // Truncation gives each step an equal share of 0 .. 1, and the clamp catches x = 1. For 0 ..
    // 2, x = 0.5 gives 1.5, so 1, while x = 1 gives 3, so 2.
    return std::clamp(static_cast<int32_t>(static_cast<float>(b - a + 1) * x + static_cast<float>(a)), a, b);
}

StereoFrame rotate(StereoFrame x, double c, double s)
{
    return {c * x.left - s * x.right, s * x.left + c * x.right};
}

StereoFrame scaled(StereoFrame x, double g)
{
    return {g * x.left, g * x.right};
}

StereoFrame sum(StereoFrame a, StereoFrame b)
{
    return {a.left + b.left, a.right + b.right};
}

// The loop's soft limit: unity for small values, bounded by 2.
double saturate(double state)
{
    // A state of 2 gives f = 1 and returns about 1.41, so a high feedback gain cannot make the
    // loop grow without bound.
    const double f = 0.5 * state;
    return 2.0 * f / std::sqrt(1.0 + f * f);
}

double admitted(float x)
{
    // A NaN or infinity entering a line would circulate in its feedback for good, so such a sample
    // becomes silence.
    return std::isfinite(x) ? static_cast<double>(x) : 0.0;
}

} // namespace

Zephlan::Zephlan()
    : ModulatableDSPCore(0, 0)
    , fast_(kFastLanes, OV::FXPLUGIN::RampBank::SettleRule::CoarseZero)
    , slow_(kLines, OV::FXPLUGIN::RampBank::SettleRule::CoarseZero)
{
    const ZephlanChord& major = zephlanChord(0);
    // The ratios must be in place before setSampleRate below, which derives delays and feedback
    // gains from them.
    for (int32_t k = 0; k < kLines; ++k)
        slow_.setImmediate(static_cast<std::size_t>(k), major.ratios[k]);
    lfo_.phase = randomStartPhase();
    // Triangle of the phase: 1 at 0, 0 at a quarter cycle, -1 at half. Starting the smoother on it
    // avoids an initial glide.
    smoothedLfo_ = std::fabs(2.0 - 4.0 * lfo_.phase) - 1.0;
    setSampleRate(44100.0f, 128);
}

bool Zephlan::init()
{
    fast_.clear();
    const ZephlanChord& major = zephlanChord(0);
    for (int32_t k = 0; k < kLines; ++k)
        slow_.setImmediate(static_cast<std::size_t>(k), major.ratios[k]);
    // Has to match the ratios just loaded: setParameter returns early on an unchanged chord, so a
    // stale index here would leave the major ratios under another chord.
    chord_ = 0;
    fast_.setRampTime(0.015f, static_cast<float>(rate_), internalBlockSize());
    for (int32_t i = 0; i < kParameterCount; ++i)
        setParameter(static_cast<uint32_t>(i), values_[static_cast<std::size_t>(i)]);
    return true;
}

bool Zephlan::setSampleRate(float sampleRate, int32_t blockSize)
{
    inputConverter.reset();
    outputConverter.reset();
    if (!(sampleRate > 0.0f && std::isfinite(sampleRate)) || blockSize < 1)
        return false;
    // Indexed by the rate in whole multiples of 88200: 44100 gives index 0 and runs doubled at
    // 88200, 96000 stays as it is, 192000 gives index 2 and runs at 96000.
    static constexpr float kFactors[5] = {2.0f, 1.0f, 0.5f, 0.25f, 0.125f};
    const float factor = kFactors[std::clamp(static_cast<int32_t>(sampleRate / 88200.0f), 0, 4)];
    const float internal = std::round(sampleRate * factor);
    const int32_t block = std::max(1, static_cast<int32_t>(std::round(static_cast<float>(blockSize) * factor)));
    if (!configureRates(sampleRate, blockSize, internal, block))
        return false;
    rate_ = internal;
    fast_.setRampTime(0.015f, internal, block);
    slow_.setRampTime(0.01f, internal, block);
    // One-pole coefficients of the form exp(-2 pi f / rate): 4 Hz rounds the corners of the LFO
    // triangle, 80 Hz smooths the scan gains.
    lfoSmoothing_ = std::exp(-8.0 * kPi / rate_);
    scanSmoothing_ = std::exp(-160.0 * kPi / rate_);
    // The LFO's step per sample depends on the rate, so it is recomputed even though no parameter
    // moved.
    rateDirty_ = true;
    updateLfoRate();
    lfo_.completeGlide();
    // Delay lengths and the shelf are computed from rate_, so everything derived is redone before
    // the lines, whose content belongs to the old rate, are cleared.
    applyAllLanes();
    for (Line& line : lines_) {
        line.samples.clear(kClearedFrames);
        line.ring.fill(StereoFrame{});
    }
    return true;
}

void Zephlan::suspend()
{
    IDSPCore4Tessaro::suspend();
    fast_.snapToPending();
    for (int32_t i = 0; i < kParameterCount; ++i)
        setParameter(static_cast<uint32_t>(i), values_[static_cast<std::size_t>(i)]);
    // The loop above cannot finish a chord glide, because an unchanged chord returns early; the
    // ratios are snapped here, and the delays follow in applyAllLanes.
    slow_.snapToPending();
    applyAllLanes();
}

void Zephlan::reset()
{
    ModulatableDSPCore::reset();
    // A synced LFO keeps its phase, which setSongPosition steers; a free one starts over.
    if (!synced_)
        lfo_.restart();
    smoothedLfo_ = std::fabs(2.0 - 4.0 * lfo_.phase) - 1.0;
    updateScanTargets(lfo_.phase);
    for (Line& line : lines_) {
        line.feedbackState = StereoFrame{};
        // Needs the targets computed just above; taking them directly keeps the scan gains from
        // fading in after a reset.
        line.scanGain = line.scanTarget;
        line.samples.clear(kClearedFrames);
        line.ring.fill(StereoFrame{});
    }
    shelf_.filter.clear();
}

void Zephlan::updateParameters()
{
    // Read before the ticks, since a tick can end a ramp. processInternal applies only lanes that
    // are still moving, so the exact end values would otherwise never reach the derived state.
    const bool fastWasRamping = fast_.isRamping();
    const bool slowWasRamping = slow_.isRamping();
    fast_.tick();
    slow_.tick();
    // A finished ramp sets its lanes exactly: the values follow once.
    if (fastWasRamping || slowWasRamping)
        applyAllLanes();
    updateLfoRate();
}

void Zephlan::setParameter(uint32_t index, float value)
{
    if (!OV::FXPLUGIN::IsAcceptedParameter(index, kParameterCount, value))
        return;
    const float x = std::clamp(value, 0.0f, 1.0f);
    values_[index] = x;
    const bool fresh = suspended;
    const auto i = static_cast<int32_t>(index);
    if (i < kParameterLanes) {
        if (fresh) {
            fast_.setImmediate(index, x);
            applyLane(i);
            // The scan targets read both lanes, but applyLane does not refresh them.
            if (i == Voices || i == Depth)
                updateScanTargets(lfo_.phase);
        } else
            fast_.setTarget(index, x);
        return;
    }
    switch (i) {
    case Chord: {
        const int32_t chord = quantise(x, 0, kZephlanChordCount - 1);
        if (chord == chord_)
            return;
        chord_ = chord;
        const ZephlanChord& c = zephlanChord(chord);
        for (int32_t k = 0; k < kLines; ++k)
            slow_.setTarget(static_cast<std::size_t>(k), c.ratios[k]);
        if (fresh) {
            // setTarget alone would leave the delays on the old chord until the ramp ran.
            slow_.snapToPending();
            updateDelays();
        }
        return;
    }
    case Mode: {
        const int32_t mode = quantise(x, 0, 2);
        if (mode == mode_)
            return;
        mode_ = mode;
        const float thruZero = mode == ThruZero ? 1.0f : 0.0f;
        const float scan = mode == Scan ? 1.0f : 0.0f;
        if (fresh) {
            fast_.setImmediate(kThruZeroLane, thruZero);
            fast_.setImmediate(kScanLane, scan);
            // The scan lane scales the sweep depth, and applyLane does not cover that lane.
            updateDepth();
        } else {
            fast_.setTarget(kThruZeroLane, thruZero);
            fast_.setTarget(kScanLane, scan);
        }
        return;
    }
    case Shape:
        shape_ = quantise(x, 0, 2);
        if (fresh)
            updateScanTargets(lfo_.phase);
        return;
    // The sync settings break out of the switch to mark the LFO rate stale; the cases above return
    // first because they do not affect it.
    case SyncType: ratioIndex_ = quantise(x, 0, 4); break;
    case Sync: synced_ = x >= 0.5f; break;
    case SyncNumerator: numerator_ = quantise(x, 1, 64); break;
    case SyncDenominator: denominator_ = syncDenominator(quantise(x, 0, 6)); break;
    default: return;
    }
    rateDirty_ = true;
}

float Zephlan::getParameter(uint32_t index) const
{
    return index < static_cast<uint32_t>(kParameterCount) ? values_[index] : 0.0f;
}

void Zephlan::setTempo(double beatsPerMinute)
{
    if (!std::isfinite(beatsPerMinute) || beatsPerMinute == tempo_)
        return;
    tempo_ = beatsPerMinute;
    // A free-running LFO ignores tempo. The value is stored all the same, and switching Sync on
    // marks the rate stale, so it is picked up then.
    if (synced_)
        rateDirty_ = true;
}

void Zephlan::setSongPosition(double quarterNotes, bool playing)
{
    if (!synced_ || !playing || !(tempo_ > 0.0))
        return;
    // Quarter notes become seconds, then LFO cycles, whose fraction is the phase. Quarter note 6
    // at 120 BPM is 3 s; at 0.5 Hz that is 1.5 cycles, so phase 0.5.
    const double cycles = quarterNotes * 60.0 / tempo_ * lfoRate_;
    lfo_.glideTo(cycles - std::floor(cycles));
}

void Zephlan::copyStateFrom(const IDSPCore4Tessaro& other)
{
    // The cast is unchecked: the caller must pass another Zephlan. Parameters and tempo are taken
    // over, but not the line contents or the LFO phase.
    const auto& source = static_cast<const Zephlan&>(other);
    for (int32_t i = 0; i < kParameterCount; ++i)
        setParameter(static_cast<uint32_t>(i), source.values_[static_cast<std::size_t>(i)]);
    setTempo(source.tempo_);
}

int32_t Zephlan::getLatencyFrames() const
{
    return isResampling() ? 2 * inputConverter.getLatency() : 0;
}

double Zephlan::lineDelaySamples(int32_t line) const
{
    return lines_[static_cast<std::size_t>(std::clamp(line, 0, kLines - 1))].delaySamples;
}

double Zephlan::wetScale() const
{
    const double thruZero = lane(kThruZeroLane);
    // Thru Zero adds further signal to the wet sum, so the scale drops from 0.5 to 0.25. At full
    // Invert the added direct part cancels in processInternal, and the scale stays at 0.5.
    return 0.5 - std::min(polarity_ + 1.0, 1.0) * thruZero * 0.25;
}

double Zephlan::voiceGain(int32_t line) const
{
    const double scan = lane(kScanLane);
    const auto k = static_cast<std::size_t>(line);
    return scan * lines_[k].scanGain + (1.0 - scan) * voiceGains_[k];
}

void Zephlan::applyAllLanes()
{
    for (int32_t i = 0; i < kParameterLanes; ++i)
        applyLane(i);
    updateDepth();
    updateDelays();
}

void Zephlan::applyLane(int32_t index)
{
    const double x = lane(index);
    switch (index) {
    case Depth: updateDepth(); break;
    case Rate:
        if (!synced_)
            rateDirty_ = true;
        break;
    case Pitch:
        // Spans 96 semitones from about 16.35 Hz to 4186 Hz; x = 57/96 gives 440 Hz.
        tuning_ = 440.0 * std::exp2((96.0 * x - 57.0) / 12.0);
        updateDelays();
        break;
    case Voices:
        voiceGains_[0] = 1.0;
        for (int32_t k = 1; k < kLines; ++k)
            voiceGains_[static_cast<std::size_t>(k)] = std::sqrt(std::clamp(3.0 * x - (k - 1), 0.0, 1.0));
        break;
    case Width:
        // Full Width turns the output taps by 45 degrees and the feedback by 2.25 degrees per
        // pass. The second tap is fully blended in from x = 0.1 on and silent at 0.
        wideCos_ = std::cos(-kPi * x / 4.0);
        wideSin_ = std::sin(-kPi * x / 4.0);
        narrowCos_ = std::cos(-kPi * x / 80.0);
        narrowSin_ = std::sin(-kPi * x / 80.0);
        blend_ = 0.5 * std::min(10.0 * x, 1.0);
        break;
    case Damping: {
        // The kernel {c, 1 - 2c, c} applied twice. Its weights sum to 1, so damping never raises
        // the loop gain, and their symmetry keeps the delay, and so the tuning, unchanged. At x =
        // 1 they are 1, 4, 6, 4 and 1 sixteenths.
        const double c = x * x * x / 4.0;
        damping_ = {c * c, 2.0 * c - 4.0 * c * c, 1.0 - 4.0 * c + 6.0 * c * c, 2.0 * c - 4.0 * c * c, c * c};
        break;
    }
    case Feedback: updateFeedback(); break;
    // Runs from 1 through 0 to -1; at the middle setting the feedback vanishes, as the polarity
    // multiplies it.
    case Invert: polarity_ = 1.0 - 2.0 * x; break;
    case Detune: updateDelays(); break;
    case TapOffset:
        for (Line& line : lines_)
            line.tapOffset = 0.2 * x * line.delaySamples;
        break;
    default: break;
    }
}

void Zephlan::updateDepth()
{
    // The sweep fades out as Scan fades in, where Depth moves the scan position instead.
    const double depth = (1.0 - lane(kScanLane)) * lane(Depth);
    depth_ = depth * depth;
    updateShelf();
}

void Zephlan::updateDelays()
{
    const double detune = lane(Detune);
    const double tapOffset = lane(TapOffset);
    for (int32_t k = 0; k < kLines; ++k) {
        Line& line = lines_[static_cast<std::size_t>(k)];
        const double ratio = static_cast<double>(slow_.current(static_cast<std::size_t>(k)));
        // With ratio 1 and no detune, 440 Hz at 96000 Hz is 218.18 samples, less the two of the
        // loop: 216.18.
        const double seconds = 1.0 / (ratio * tuning_ * (1.0 + kDetune[k] * detune));
        // A ratio or tuning of 0 (before the first parameters) gives the shortest line.
        // The loop adds two samples to the read position (the damping filter's
        // centre tap and the feedback's sample), so the comb rings at the tuning.
        const double samples = std::isfinite(seconds) ? seconds * rate_ - kLoopSamples : 0.0;
        // The upper bound only guards a damaged tuning: 61 ms at 96 kHz is 5900.
        line.delaySamples = std::clamp(samples, kMinDelaySamples, 0.25 * kLineFrames);
        // At full depth one tap sweeps down to kMinDelaySamples while the other rises by the same
        // span, to at most half of kLineFrames less that minimum.
        line.sweepSpan = line.delaySamples - kMinDelaySamples;
        line.tapOffset = 0.2 * tapOffset * line.delaySamples;
    }
    updateFeedback();
}

void Zephlan::updateFeedback()
{
    const double amount = 0.999 * std::sin(kPi * lane(Feedback) / 2.0);
    // Higher pitches pass the loop more often per second, so the gain per pass moves towards 1 to
    // keep the decay time equal. An octave above the middle pitch turns 0.81 into 0.9; a chord
    // ratio of 2 takes the square root likewise.
    feedbackBase_ = std::pow(amount, 1.0 / std::exp2(8.0 * lane(Pitch) - 4.0));
    for (int32_t k = 0; k < kLines; ++k) {
        const double ratio = static_cast<double>(slow_.current(static_cast<std::size_t>(k)));
        lines_[static_cast<std::size_t>(k)].feedbackGain = ratio > 0.0 ? std::pow(feedbackBase_, 1.0 / ratio) : 0.0;
    }
    // Lowers the input as resonance builds up: 1 without feedback, 0.1 at a base of 0.9999.
    inputNorm_ = std::pow(1.0 - feedbackBase_, 0.25);
    updateShelf();
}

void Zephlan::updateShelf()
{
    // The factor 0.99 keeps the divisor at 0.01 or more at full depth, and the corner never
    // exceeds 60 Hz.
    const double corner = std::min(tuning_ * 0.25 / (1.0 - 0.99 * depth_), 60.0);
    const double gain = std::max(1.0 - lines_[0].feedbackGain, 0.1);
    shelf_.design(corner, gain, rate_);
}

void Zephlan::updateScanTargets(double phase)
{
    double shaped = 0.0;
    switch (shape_) {
    case SawUp: shaped = 4.0 * phase / 3.0; break;
    case SawDown: shaped = 4.0 * (1.0 - phase) / 3.0; break;
    default: shaped = 1.0 - std::fabs(1.0 - 2.0 * phase); break;
    }
    double d = lane(Depth) * shaped + lane(Voices);
    if (d >= 4.0 / 3.0)
        d -= 4.0 / 3.0;
    const auto window = [d](double centre) { return std::sqrt(std::clamp(1.0 - 2.9 * std::fabs(centre - d), 0.0, 1.0)); };
    lines_[0].scanTarget = std::max(window(0.0), d >= 0.9 ? window(4.0 / 3.0) : 0.0);
    lines_[1].scanTarget = std::max(window(1.0 / 3.0), d >= 1.2333333333333332 ? window(5.0 / 3.0) : 0.0);
    lines_[2].scanTarget = window(2.0 / 3.0);
    lines_[3].scanTarget = std::max(window(1.0), d < 0.1 ? window(-1.0 / 3.0) : 0.0);
}

void Zephlan::updateLfoRate()
{
    if (!rateDirty_)
        return;
    rateDirty_ = false;
    const double hz =
        synced_ ? syncedRateHz(tempo_, numerator_, denominator_, syncRatio(ratioIndex_))
                : 440.0 * std::exp2((138.0 * lane(Rate) - 138.0 - 57.0) / 12.0);
    // Written as a negation so that NaN fails too; the LFO then keeps its last valid rate.
    if (!(hz >= 0.0 && hz <= rate_))
        return;
    lfoRate_ = hz;
    lfo_.setRate(hz, rate_);
}

void Zephlan::processInternal(const float* const* inputs, float* const* outputs, int32_t frames)
{
    updateLfoRate();
    for (int32_t n = 0; n < frames; ++n) {
        const StereoFrame x{admitted(inputs[0][n]), admitted(inputs[1][n])};
        const StereoFrame shelved = shelf_.process(x);
        if (fast_.isRamping()) {
            fast_.advance();
            for (int32_t i = 0; i < kParameterLanes; ++i)
                if (fast_.delta(static_cast<std::size_t>(i)) != 0.0f)
                    applyLane(i);
            // The loop above stops before this lane. Thru Zero needs no such step, as its lane is
            // read directly for each sample.
            if (fast_.delta(kScanLane) != 0.0f)
                updateDepth();
            updateLfoRate();
        }
        if (slow_.isRamping()) {
            slow_.advance();
            updateDelays();
        }
        lfo_.advance();
        const double triangle = std::fabs(2.0 - 4.0 * lfo_.phase) - 1.0;
        smoothedLfo_ = triangle + (smoothedLfo_ - triangle) * lfoSmoothing_;
        // Followed in every mode, so that the scan fades in from where its windows are.
        updateScanTargets(lfo_.phase);
        const double sweep = depth_ * smoothedLfo_;
        const double thruZero = lane(kThruZeroLane);
        const double mix = lane(Mix);

        StereoFrame wet;
        double gains = 0.0;
        for (int32_t k = 0; k < kLines; ++k) {
            Line& line = lines_[static_cast<std::size_t>(k)];
            // Uses the feedback computed in the previous frame, so this must run before
            // feedbackState is overwritten below.
            const StereoFrame input = sum({saturate(line.feedbackState.left), saturate(line.feedbackState.right)},
                                          scaled(shelved, inputNorm_));
            line.ringIndex = (line.ringIndex + 1u) & 7u;
            line.ring[line.ringIndex] = input;
            StereoFrame damped;
            for (uint32_t j = 0; j < 5; ++j)
                damped = sum(damped, scaled(line.ring[(line.ringIndex - j) & 7u], damping_[j]));
            line.samples.write(damped);
            const StereoFrame tap1 = line.samples.read(line.delaySamples + sweep * line.sweepSpan);
            const StereoFrame tap2 = line.samples.read(line.delaySamples - sweep * line.sweepSpan);
            const StereoFrame tap3 = line.samples.read(line.delaySamples + line.tapOffset);
            // Lines 0 and 2 turn one way, 1 and 3 the other.
            const double turn = (k & 1) == 0 ? narrowSin_ : -narrowSin_;
            line.feedbackState = scaled(rotate(tap1, narrowCos_, turn), polarity_ * line.feedbackGain);
            const StereoFrame g = sum(line.feedbackState, scaled(shelved, inputNorm_));
            const StereoFrame i = sum(tap3, scaled(g, polarity_));
            // At polarity -1 and full Thru Zero, g cancels and only tap3 is left. The first output
            // is then tap3 minus tap1, which passes through cancellation when the sweep equals the
            // tap offset.
            const StereoFrame kk = sum(scaled(i, thruZero), g);
            const StereoFrame first = rotate(sum(scaled(tap1, polarity_), kk), wideCos_, wideSin_);
            const StereoFrame second = rotate(sum(scaled(tap2, polarity_), kk), wideCos_, -wideSin_);
            line.scanGain = line.scanTarget + (line.scanGain - line.scanTarget) * scanSmoothing_;
            const double gain = voiceGain(k);
            gains += gain;
            wet = sum(wet, scaled(sum(scaled(first, 1.0 - blend_), scaled(second, blend_)), gain));
        }
        // Dividing by the root of the summed gains evens out loudness as lines come and go; a sum
        // of 0 mutes the wet part instead of dividing by zero.
        const double scale = gains > 0.0 ? mix * wetScale() / std::sqrt(gains) : 0.0;
        // The dry part is the input before the shelf, so Mix at 0 passes it unfiltered.
        outputs[0][n] = static_cast<float>((1.0 - mix) * x.left + scale * wet.left);
        outputs[1][n] = static_cast<float>((1.0 - mix) * x.right + scale * wet.right);
    }
}

std::string Zephlan::parameterText(int32_t index, float value) const
{
    static constexpr const char* kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    static constexpr const char* kModeNames[3] = {"Standard", "Thru Zero", "Scan"};
    static constexpr const char* kShapeNames[3] = {"Triangle", "Saw Up", "Saw Down"};
    const float x = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
    const double v = x;
    switch (index) {
    case Rate: return fmt::format("{:1.3f} Hz", 440.0 * std::exp2((138.0 * v - 138.0 - 57.0) / 12.0));
    case Pitch: {
        // Pitch is continuous, so the text names the nearest semitone: 0 reads C-1, and note 57,
        // tuned to 440 Hz, reads A3.
        const auto note = static_cast<int32_t>(std::lround(96.0 * v));
        return fmt::format("{}{}", kNoteNames[note % 12], note / 12 - 1);
    }
    case Voices: return fmt::format("{:1.2f}", 3.0 * v + 1.0);
    case Invert:
    case Sync: return formatOnOff(x);
    case Chord: return zephlanChord(quantise(x, 0, kZephlanChordCount - 1)).name;
    case Mode: return kModeNames[quantise(x, 0, 2)];
    case Shape: return kShapeNames[quantise(x, 0, 2)];
    case SyncType: return syncTypeText(x);
    case SyncNumerator: return fmt::format("{}", quantise(x, 1, 64));
    case SyncDenominator: return fmt::format("{}", syncDenominator(quantise(x, 0, 6)));
    default: return formatPercent(x);
    }
}

} // namespace ov::fxweave::dsp
