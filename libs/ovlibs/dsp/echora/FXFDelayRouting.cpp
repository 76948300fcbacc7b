// The Echora delay's timing and routing: synced times on the note grid, the
// placing of the nine lines, the loop gains and the simple topologies.
#include "dsp/echora/FXFDelay.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace OV::DSP {

namespace {

// Bounds in milliseconds of the span that positionOf maps onto 0 to 1.
constexpr double kLineMinMs = 0.0;
constexpr double kLineMaxMs = 5500.0;
// Tempi the grid accepts; anything else keeps the tempo in force.
constexpr double kSlowestBpm = 1.0;
constexpr double kFastestBpm = 999.0;

// 550 ms gives 0.1; times below 0 or above 5500 ms stick at 0 or 1.
double positionOf(double ms)
{
    return (std::clamp(ms, kLineMinMs, kLineMaxMs) - kLineMinMs) / (kLineMaxMs - kLineMinMs);
}

// Lanes and glides of one chain: time, offset, spread, then the two
// compensated times.
struct ChainLayout {
    // Indices, not values: lanes point into rampBank_ and glides into timeGlides_, and a chain
    // takes the three lines from firstLine on.
    int32_t timeLane, offsetLane, spreadLane;
    int32_t timeGlide, offsetGlide, spreadGlide, compensatedGlide, secondCompensatedGlide;
    int32_t firstLine, limiter, wow;
};

// Columns follow the struct, so the offset lane stands before the spread lane although its number
// is higher. Glide 3 is absent because retimeChain reads it directly as the stereo amount of chain
// 0.
constexpr ChainLayout kChains[3] = {
    {17, 21, 20, 0, 1, 2, 4, 5, 0, 1, 0},
    {18, 23, 22, 6, 7, 8, 9, 10, 3, 2, 1},
    {19, 25, 24, 11, 12, 13, 14, 15, 6, 3, 2},
};

} // namespace

// Stores the tempo under its source, then lays out the synced times again at the tempo in force.
// Free times are skipped, since their lanes hold plain milliseconds.
void FXFDelay::applyTempo(double bpm, bool fromHost)
{
    // NaN would slip through both range comparisons, so the finite test has to stop it.
    if (!std::isfinite(bpm) || bpm < kSlowestBpm || bpm > kFastestBpm)
        return;
    (fromHost ? hostTempo_ : manualTempo_) = bpm;
    // A tempo from the source that is not selected is kept but does not take effect.
    tempo_ = useHostTempo_ ? hostTempo_ : manualTempo_;
    for (int32_t time = 0; time < 3; ++time) {
        const EchoraTiming::SyncType kind = syncType_[static_cast<std::size_t>(time)];
        if (kind == EchoraTiming::Free)
            continue;
        // Slots 10 to 12 hold the three time settings, lanes 17 to 19 the matching milliseconds.
        float& stored = values_[static_cast<std::size_t>(10 + time)];
        const int32_t note = EchoraTiming::noteIndexForValue(stored, kind, true, tempo_);
        rampBank_.setImmediate(static_cast<std::size_t>(17 + time),
                               static_cast<float>(EchoraTiming::noteDurationMs(note, kind, tempo_)));
        // Comes after the note lookup, which needs the old stored value.
        stored = EchoraTiming::valueForNoteIndex(note, kind, false, stored, tempo_);
        // Also while suspended: no parameter write may follow to place the lines.
        retimeChain(time);
    }
    phaser_.setTempo(tempo_);
    for (ChorusFlangerTCSCF& core : chorus_)
        core.setTempo(tempo_);
    filter_.setTempo(tempo_);
    for (EchoUnit& unit : units_)
        unit.setTempo(tempo_);
}

// A free time becomes a ramp target, while a synced one is set at once to the note's length. In
// free mode x = 1 gives half of kLongestMs, and x = 2 or more gives all of it.
void FXFDelay::setTimeParameter(int32_t time, float x)
{
    const auto lane = static_cast<std::size_t>(17 + time);
    const EchoraTiming::SyncType kind = syncType_[static_cast<std::size_t>(time)];
    if (kind == EchoraTiming::Free) {
        rampBank_.setTarget(lane, static_cast<float>(std::clamp(x * 0.5 * EchoraTiming::kLongestMs, 0.0,
                                                                EchoraTiming::kLongestMs)));
    } else {
        const int32_t note = EchoraTiming::noteIndexForValue(x, kind, true, tempo_);
        rampBank_.setImmediate(lane, static_cast<float>(EchoraTiming::noteDurationMs(note, kind, tempo_)));
        values_[static_cast<std::size_t>(10 + time)] = EchoraTiming::valueForNoteIndex(note, kind, false, x, tempo_);
    }
    // With gliding on, retimeChain reads timeGlides_ and not the lane just written, so a call here
    // would not pick up the new time.
    if (!glidingTimes_)
        retimeAll();
}

// Switches one time between free and note grids by carrying its present setting across: as
// milliseconds when either side is free, as a note index between two grids.
void FXFDelay::setSyncType(int32_t time, float x)
{
    const auto t = static_cast<std::size_t>(time);
    const EchoraTiming::SyncType kind = EchoraTiming::syncTypeForValue(x);
    // Kept because the stored value can only be decoded in the grid it was written for.
    const EchoraTiming::SyncType old = syncType_[t];
    if (kind == old)
        return;
    syncType_[t] = kind;
    const auto lane = static_cast<std::size_t>(17 + time);
    float& stored = values_[10 + t];
    double ms = 0.0;
    if (kind == EchoraTiming::Free) {
        ms = std::clamp(static_cast<double>(rampBank_.pending(lane)), 0.0, EchoraTiming::kLongestMs);
        stored = static_cast<float>(ms / EchoraTiming::kFreeRangeMs);
        // Same scale as the free branch of setTimeParameter: a stored 0.5 puts a quarter of
        // kLongestMs in the lane.
        ms = std::clamp(stored * EchoraTiming::kLongestMs, 0.0, EchoraTiming::kLongestMs) * 0.5;
    } else {
        const int32_t note =
            old == EchoraTiming::Free
                ? EchoraTiming::nearestNoteIndex(rampBank_.pending(lane), kind, tempo_)
                : EchoraTiming::convertNoteIndex(EchoraTiming::noteIndexForValue(stored, old, false, tempo_), kind, old,
                                                 tempo_);
        stored = EchoraTiming::valueForNoteIndex(note, kind, true, stored, tempo_);
        ms = EchoraTiming::noteDurationMs(note, kind, tempo_);
    }
    rampBank_.setImmediate(lane, static_cast<float>(ms));
    retimeChain(time);
}

void FXFDelay::retimeSingle() { retimeChain(0); }

void FXFDelay::retimeDualA() { retimeChain(1); }

void FXFDelay::retimeDualB() { retimeChain(2); }

void FXFDelay::retimeAll()
{
    for (int32_t chain = 0; chain < 3; ++chain)
        retimeChain(chain);
}

// Places the three lines of one chain. With T = 550 ms, spread 0.3 and offset 0.5, k is 0.1 and
// the uncompensated positions are 0.11, 0.09 and 0.11.
void FXFDelay::retimeChain(int32_t chain)
{
    const ChainLayout& c = kChains[chain];
    const auto glide = [this](int32_t i) { return timeGlides_[static_cast<std::size_t>(i)].value; };
    const auto lane = [this](int32_t i) { return static_cast<double>(rampBank_.pending(static_cast<std::size_t>(i))); };
    double T = glidingTimes_ ? glide(c.timeGlide) : lane(c.timeLane);
    const double d = glidingTimes_ ? glide(c.offsetGlide) : lane(c.offsetLane);
    const double s = glidingTimes_ ? glide(c.spreadGlide) : lane(c.spreadLane);
    double stereo = chain == 0 ? (glidingTimes_ ? glide(3) : lane(26)) : 0.0;
    double off = 0.0;
    if (T > 1e-5) {
        T = std::min(T, EchoraTiming::kLongestMs);
        // Offset 0.5 is neutral; 0 gives -125 ms and 1 gives +125 ms.
        off = 125.0 - (1.0 - d) * 250.0;
    } else {
        // With practically no delay time the offset and stereo shift drop out too, so neither can
        // move a line away from 0.
        T = 0.0;
        stereo = 0.0;
    }
    const double k = s / 3.0;
    const double m = 1.0 + k;
    // The offset moves the first line alone; the other two sit k below and k above the plain time.
    double p1 = positionOf(m * T + off);
    const double tn = positionOf(T);
    double p2 = tn - k * tn;
    double p3 = m * tn;
    if ((effectType_ == Pitch || effectType_ == MicroPitch) && pitchCompensation_) {
        // Compensated times come from glides even when glidingTimes_ is off. T itself stays
        // uncompensated for the wow speed below.
        const double compensated = glide(c.compensatedGlide);
        p1 = positionOf(m * compensated + off);
        if (effectInLoop_[5] || effectInLoop_[6]) {
            p2 = (1.0 - k) * positionOf(glide(c.secondCompensatedGlide));
            p3 = m * positionOf(compensated);
        }
    }
    double stereoOffsets[3] = {0.0, 0.0, 0.0};
    // A stereo amount of 0.2 shifts the lines by -0.1, 0.2 and -0.2; other chains and routings get
    // no shift.
    if (chain == 0 && routing_ == Single) {
        stereoOffsets[0] = -stereo * 0.5;
        stereoOffsets[1] = stereo;
        stereoOffsets[2] = -stereo;
    }
    const double positions[3] = {p1, p2, p3};
    for (int32_t i = 0; i < 3; ++i)
        lines_[static_cast<std::size_t>(c.firstLine + i)].setPosition(positions[i], stereoOffsets[i]);
    // The floor of 1/12 equals about 458 ms: 0.11 passes as it is, while 100 ms without spread
    // (0.018) is raised to 0.083.
    limiters_[static_cast<std::size_t>(c.limiter)].setParameter(
        1, static_cast<float>(std::max(1.0 / 12.0, std::max(p2, p3))));
    // The 10 ms floor prevents a division by zero at T = 0 and caps the speed at 5; 500 ms gives
    // 0.1.
    if (delayMode_ == Tape)
        wow_[static_cast<std::size_t>(c.wow)].setSpeed(static_cast<float>(50.0 / std::max(T, 10.0)),
                                                                  internalRate_);
    else if (delayMode_ == Vintage)
        updateVintageOutputFilter();
}

void FXFDelay::setSingleFeedback()
{
    // A feedback of 1 becomes a line gain of 1.2.
    const float g = 1.2f * rampBank_.current(6);
    if (routing_ == PingPongRight || routing_ == PingPongLeft) {
        lines_[1].setGain(1.0f);
        lines_[2].setGain(g);
        for (int32_t i = 0; i < 3; ++i)
            lines_[static_cast<std::size_t>(i)].setRotation(std::numbers::pi_v<float> * 0.5f);
    } else {
        lines_[2].setGain(g);
        lines_[1].setGain(singleSimple_ ? 1.0f : g);
        for (int32_t i = 0; i < 3; ++i)
            lines_[static_cast<std::size_t>(i)].setRotation(0.0f);
    }
}

void FXFDelay::setDualFeedback()
{
    float a = 0.0f;
    float b = 0.0f;
    if (separateDualFeedback_) {
        a = rampBank_.current(50);
        b = rampBank_.current(51);
    } else {
        // The favoured side keeps the full feedback: c = 0.75 gives b = fb and a = fb / 2, c =
        // 0.25 the reverse, and c = 0.5 leaves both at fb.
        const float fb = rampBank_.current(6);
        const float c = values_[33];
        if (c > 0.5f) {
            b = fb;
            a = fb * (1.0f - c) * 2.0f;
        } else {
            a = fb;
            b = c * 2.0f * fb;
        }
    }
    const float dA = 1.2f * a;
    const float dB = 1.2f * b;
    lines_[4].setGain(dualASimple_ ? 1.0f : dA);
    lines_[5].setGain(dA);
    lines_[7].setGain(dualBSimple_ ? 1.0f : dB);
    lines_[8].setGain(dB);
}

// Reduces a chain to its middle line when none of the slots tested for it is in use. The simple
// flags must be updated before the feedback setters run, because those choose the middle line's
// gain from them.
void FXFDelay::updateTopology()
{
    const auto used = [this](int32_t index) { return inUse_[static_cast<std::size_t>(index)]; };
    const auto setChain = [this](bool simple, int32_t firstLine, int32_t firstUnit, int32_t pathLane) {
        lines_[static_cast<std::size_t>(firstLine)].setBypass(simple);
        lines_[static_cast<std::size_t>(firstLine + 2)].setBypass(simple);
        units_[static_cast<std::size_t>(firstUnit)].setBypass(simple);
        // While suspended the path lane takes its end value at once; otherwise it ramps there.
        if (suspended)
            rampBank_.setImmediate(static_cast<std::size_t>(pathLane), simple ? 0.0f : 1.0f);
        else
            rampBank_.setTarget(static_cast<std::size_t>(pathLane), simple ? 0.0f : 1.0f);
    };
    if (values_[9] >= 0.5f) {
        const bool a = !(used(26) || used(27) || used(28));
        const bool b = !(used(29) || used(30) || used(31));
        // Bypasses and path lanes are touched only on a change, but the gains are written again on
        // each call.
        if (a != dualASimple_) {
            dualASimple_ = a;
            setChain(a, 3, 2, 46);
        }
        if (b != dualBSimple_) {
            dualBSimple_ = b;
            setChain(b, 6, 4, 47);
        }
        setDualFeedback();
        return;
    }
    // Either switch, slot 7 or 8, at 0.5 or more also keeps the full topology.
    const bool simple = !(used(16) || used(17) || used(18) || used(21) || values_[7] >= 0.5f || values_[8] >= 0.5f);
    if (simple != singleSimple_) {
        singleSimple_ = simple;
        setChain(simple, 0, 0, 45);
    }
    setSingleFeedback();
}

// One balance value yields the levels of three consecutive lines.
void FXFDelay::setTapBalance(int32_t firstLine, float x)
{
    const std::array<float, 3> levels = tapBalanceLevels(x);
    for (int32_t i = 0; i < 3; ++i)
        lines_[static_cast<std::size_t>(firstLine + i)].setLevel(levels[static_cast<std::size_t>(i)]);
}

} // namespace OV::DSP
