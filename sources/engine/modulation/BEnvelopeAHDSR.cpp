/*
 * Renders an envelope as stages that each multiply a running value by a constant factor per tick,
 * then map it to the output as (value - kFloor) * scale + offset. Settings and modulation inputs
 * both end in SetLengths, which turns stage lengths into factors. EnterStage loads a stage's start
 * value and length and picks the mapping that joins it to its neighbours. Render applies pending
 * modulation, then runs to the next stage end or release, whichever comes first. The control rate
 * must be set before the parameters, because times in ms become ticks through it.
 */
#include "engine/modulation/BEnvelopeAHDSR.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr double kLnFiveHundredThousand = 13.122363377404328;
constexpr double kLnTwentyThousand = 9.903487552536127;
// 1.075 / 0.075: a decay or release divides x by this over its length.
constexpr double kFallRatio = 14.333333333333334;

// Normalized modulation values to milliseconds: 2 x 7501^v - 2 (0..15 s) for
// attack and hold, 2 x 12501^v - 2 (0..25 s) for decay and release.
float ShortTimeFromInput(float v)
{
    return std::exp(std::clamp(v, 0.0f, 1.0f) * 8.922792f + 0.6931472f) - 2.0f;
}

float LongTimeFromInput(float v)
{
    return std::exp(std::clamp(v, 0.0f, 1.0f) * 9.433565f + 0.6931472f) - 2.0f;
}

float PerTickFactor(double ratio, int32_t ticks)
{
    return ticks > 0 ? static_cast<float>(std::pow(ratio, 1.0 / ticks)) : 1.0f;
}

} // namespace

BEnvelopeAHDSR::BEnvelopeAHDSR()
{
    kind = kAHDSR;
    refreshMask = 3;
    answerKind = kAhdsrAnswers;
}

// Back to empty stages: sustain and end hold forever, the others have no length until parameters
// arrive. Clearing modulatedStages lets CopyState take every stage again, and clearing
// curveComputed forces the attack curve to be worked out before its next use.
void BEnvelopeAHDSR::SetValue(float controlRate)
{
    BContMod::SetValue(controlRate);
    for (int32_t s = 0; s < kStageCount; ++s) {
        const bool held = s == kSustain || s == kEnd;
        length[s] = held ? kForever : 0;
        multiplier[s] = held || s == kHold ? 1.0f : 0.0f;
        start[s] = s == kAttack || s == kEnd ? kFloor : kTop;
    }
    attackCurve = 0.0f;
    curveComputed = 0;
    modulatedStages = 0;
}

void BEnvelopeAHDSR::CopyState(const BSoundObj& other)
{
    BContMod::CopyState(other);
    const auto* from = dynamic_cast<const BEnvelopeAHDSR*>(&other);
    if (from == nullptr || from == this)
        return;
    // A stage whose length or level came from this object's own inputs keeps it, otherwise a
    // settings copy would undo the modulation in mid-note. The attack's curve fields move together
    // with its length and factor, since the factor was derived from them.
    const auto takes = [this](int32_t s) { return (modulatedStages & (1u << s)) == 0; };
    if (takes(kAttack)) {
        length[kAttack] = from->length[kAttack];
        multiplier[kAttack] = from->multiplier[kAttack];
        start[kAttack] = from->start[kAttack];
        attackRatio = from->attackRatio;
        attackCurve = from->attackCurve;
        curveComputed = from->curveComputed;
    }
    if (takes(kHold))
        length[kHold] = from->length[kHold];
    if (takes(kSustain))
        start[kSustain] = from->start[kSustain];
    for (const int32_t s : {kDecay, kRelease}) {
        if (takes(s)) {
            length[s] = from->length[s];
            multiplier[s] = from->multiplier[s];
        }
    }
}

int32_t BEnvelopeAHDSR::TicksFromMs(float ms) const
{
    return TruncateTicks(ms * 0.001f * rate);
}

// Places the attack on an exponential that covers exactly 1 between its ends, with o setting how
// bent it is. Curve 0 gives o = 25, so x grows from 25 to 26, nearly a straight line; curve -1
// gives o = 0.00005, a slow start with a steep end. Positive curves let x fall from o + 1 to o,
// and EnterStage flips the sign.
void BEnvelopeAHDSR::ComputeAttackCurve()
{
    const double c = attackCurve;
    if (c > 0.0) {
        const double o = std::exp((1.0 - c) * kLnFiveHundredThousand - kLnTwentyThousand);
        start[kAttack] = static_cast<float>(o + 1.0);
        attackRatio = static_cast<float>(o / (o + 1.0));
    } else {
        const double o = std::exp((c + 1.0) * kLnFiveHundredThousand - kLnTwentyThousand);
        start[kAttack] = static_cast<float>(o);
        attackRatio = static_cast<float>((o + 1.0) / o);
    }
    curveComputed = 1;
}

void BEnvelopeAHDSR::SetLengths(const int32_t (&ticks)[kEnd], bool attackAnyway)
{
    // The power is costly, so an unchanged length keeps its factor. attackAnyway covers a new
    // curve at the same length, where the ratio has changed. The sustain entry of `ticks` is not
    // read, so sustain stays endless.
    if (ticks[kAttack] != length[kAttack] || attackAnyway) {
        length[kAttack] = ticks[kAttack];
        multiplier[kAttack] = PerTickFactor(attackRatio, ticks[kAttack]);
    }
    length[kHold] = ticks[kHold];
    for (const int32_t s : {kDecay, kRelease}) {
        if (ticks[s] != length[s]) {
            length[s] = ticks[s];
            multiplier[s] = PerTickFactor(1.0 / kFallRatio, ticks[s]);
        }
    }
}

void BEnvelopeAHDSR::SetParameters(float curve, float attackMs, float holdMs, float decayMs, float sustain,
                                   float releaseMs)
{
    // kFloor is added because the output mapping subtracts it again.
    start[kSustain] = sustain + kFloor;
    // A NaN counts as no change.
    if (std::isnan(curve))
        curve = attackCurve;
    curve = std::clamp(curve, -1.0f, 1.0f);
    const bool curveChanged = curve != attackCurve;
    attackCurve = curve;
    if (curveChanged || curveComputed == 0)
        ComputeAttackCurve();
    const int32_t ticks[kEnd] = {TicksFromMs(attackMs), TicksFromMs(holdMs), TicksFromMs(decayMs), 0,
                                 TicksFromMs(releaseMs)};
    SetLengths(ticks, curveChanged);
}

// Reads the first value of each wired input from firstStage on: all stages at a start, the release
// alone at note off. Returns false when nothing is wired, so the caller can skip the restart.
bool BEnvelopeAHDSR::ApplyModulation(int32_t firstStage)
{
    if (std::all_of(std::begin(inputs), std::end(inputs), [](const float* p) { return p == nullptr; }))
        return false;
    // Stages without an input keep their lengths as they are: a round trip
    // through milliseconds would lose a tick to truncation.
    int32_t ticks[kEnd] = {length[kAttack], length[kHold], length[kDecay], 0, length[kRelease]};
    float level = start[kSustain] - kFloor;
    for (int32_t s = std::max(firstStage, 0); s < kEnd; ++s) {
        if (inputs[s] == nullptr)
            continue;
        const float v = *inputs[s];
        // The sustain input is cubed: 0.5 gives a level of 0.125.
        if (s == kSustain)
            level = v * v * v;
        else
            ticks[s] = TicksFromMs(s == kAttack || s == kHold ? ShortTimeFromInput(v) : LongTimeFromInput(v));
        modulatedStages = static_cast<uint8_t>(modulatedStages | (1u << s));
    }
    start[kSustain] = level + kFloor;
    // SetLengths needs attackRatio, so a curve not yet worked out comes first and forces a new
    // attack factor.
    const bool freshCurve = curveComputed == 0;
    if (freshCurve)
        ComputeAttackCurve();
    SetLengths(ticks, freshCurve);
    return true;
}

void BEnvelopeAHDSR::EnterStage()
{
    // The output level at this moment, taken before value, scale and offset are overwritten; the
    // release starts from it.
    const float previous = (value - kFloor) * scale + offset;
    value = start[stage];
    remaining = length[stage];
    scale = 1.0f;
    offset = 0.0f;
    switch (stage) {
    case kAttack:
        if (attackCurve <= 0.0f) {
            // Makes the output x - start, which rises from 0 to 1. The positive curve below gives
            // start - x, with the same ends.
            offset = kFloor - start[kAttack];
        } else {
            scale = -1.0f;
            offset = start[kAttack] - kFloor;
        }
        break;
    case kDecay:
        // Squeezes the fall between full level and sustain: a sustain of 0.25 gives scale 0.75 and
        // offset 0.25. A one-shot keeps scale 1 and offset 0, so its decay heads for silence.
        if (oneShot == 0) {
            const float s = start[kSustain] - kFloor;
            scale = 1.0f - s;
            offset = s;
        }
        break;
    case kRelease: scale = previous; break;
    case kEnd: scale = 0.0f; break;
    default: break;
    }
}

void BEnvelopeAHDSR::Restart()
{
    released = 0;
    stage = kAttack;
    // Stages of no length are passed over. The loop stops at sustain at the latest.
    while (stage < kSustain && length[stage] == 0)
        ++stage;
    EnterStage();
    releaseCountdown = kForever;
}

void BEnvelopeAHDSR::ClearRetrigger(int32_t offset)
{
    BEnvelopeBase::ClearRetrigger(offset);
    Restart();
}

void BEnvelopeAHDSR::NoteOff(int32_t tickOffset)
{
    released = 1;
    pending = kReleaseRequested;
    // A one-shot ignores the release and plays to its end. Otherwise the release begins tickOffset
    // ticks into the coming render, and a negative offset means at once.
    if (oneShot == 0)
        releaseCountdown = std::max(tickOffset, 0);
}

void BEnvelopeAHDSR::AdvanceStage()
{
    // Moves to the next stage that has a length. A one-shot ends after its decay, skipSustain goes
    // straight to the release, and the end stage always stops the search.
    for (;;) {
        ++stage;
        if (oneShot != 0 && stage > kDecay) {
            stage = kEnd;
            break;
        }
        if (skipSustain != 0 && stage == kSustain)
            stage = kRelease;
        if (stage == kEnd || length[stage] != 0)
            break;
    }
    EnterStage();
}

void BEnvelopeAHDSR::Render(float* output, int32_t count)
{
    if (pending == kStarted) {
        // Restart with the modulated times; the voice start's flags stay.
        if (ApplyModulation(kAttack))
            Restart();
        pending = kNothingPending;
    }
    int32_t done = 0;
    while (done < count) {
        // The longest stretch in which neither the stage nor the release changes. With 32 ticks
        // asked and 10 left in the attack, 10 are written, the stage advances and the loop goes on
        // with the other 22.
        const int32_t run = std::min({count - done, remaining, releaseCountdown});
        // The sustain follows a level edit at once, as its constant output does.
        if (stage == kSustain)
            value = start[kSustain];
        if (run > 0) {
            float x = value;
            const float factor = multiplier[stage];
            for (int32_t i = 0; i < run; ++i) {
                output[done + i] = (x - kFloor) * scale + offset;
                x *= factor;
            }
            value = x;
            done += run;
            // Held stages and the idle countdown do not run out.
            if (remaining != kForever)
                remaining -= run;
            if (releaseCountdown != kForever)
                releaseCountdown -= run;
        }
        // The release is tested before the stage end, so it wins when both fall on the same tick.
        // Its modulated length must be in place before EnterStage copies it into `remaining`.
        if (releaseCountdown <= 0) {
            // The release time is taken at the moment of release.
            if (pending == kReleaseRequested)
                ApplyModulation(kRelease);
            pending = kNothingPending;
            releaseCountdown = kForever;
            if (stage < kRelease) {
                stage = kRelease;
                EnterStage();
            }
        } else if (remaining <= 0 && stage < kEnd) {
            AdvanceStage();
        } else if (run <= 0) {
            // Only an end stage placed at its end gets here: it holds.
            remaining = kForever;
        }
    }
    // A stage that runs out on the last tick has already advanced, so the end is reported in the
    // same block.
    finished = stage == kEnd ? 1 : 0;
}

// Takes the running position but not lengths or factors. scale and offset must come along, as
// value means nothing without the mapping of its stage.
void BEnvelopeAHDSR::CopyPhaseState(const BContMod& other)
{
    const auto* from = dynamic_cast<const BEnvelopeAHDSR*>(&other);
    if (from == nullptr)
        return;
    stage = from->stage;
    value = from->value;
    remaining = from->remaining;
    releaseCountdown = from->releaseCountdown;
    scale = from->scale;
    offset = from->offset;
    released = from->released;
}

// The position is a fraction of the stage, so it still fits if the length differs when it is
// restored. Held and empty stages give 0.
void BEnvelopeAHDSR::GetPhase(BModPhase& phase)
{
    const int32_t total = length[stage];
    phase.value = total > 0 ? static_cast<double>(total - remaining) / total : 0.0;
    phase.words[0] = static_cast<uint32_t>(stage);
    phase.words[1] = phase.words[2] = 0;
}

void BEnvelopeAHDSR::SetPhase(const BModPhase& phase)
{
    // The unsigned minimum sends out-of-range stage numbers, negative ones included, to the end
    // stage.
    stage = static_cast<int32_t>(std::min<uint32_t>(phase.words[0], kEnd));
    const double fraction = phase.value >= 0.0 ? std::min(phase.value, 1.0) : 0.0;
    const int32_t total = length[stage];
    if (total == kForever) {
        remaining = kForever;
        value = start[stage];
        return;
    }
    // Rebuilds the value from the elapsed ticks: 100 ticks at fraction 0.25 leave 75, and the
    // start is multiplied by the factor to the power 25.
    remaining = static_cast<int32_t>(std::trunc(total - total * fraction));
    const int32_t elapsed = total - remaining;
    const double factor = multiplier[stage];
    value = static_cast<float>(start[stage] * (elapsed == 2 ? factor * factor : std::pow(factor, elapsed)));
}
