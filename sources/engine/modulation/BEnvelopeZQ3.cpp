#include "engine/modulation/BEnvelopeZQ3.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace zq3_envelope {

// A release is shortened by how far the value still is from its target,
// measured against a full excursion from this level.
constexpr float kExcursion = 1.05f;
constexpr float kLinearLow = 0.99999f;
constexpr float kLinearHigh = 1.00001f;
// |curve x value| stays below this, so pow and the increment stay finite.
constexpr float kCurveValueLimit = 1000.0f;
// A first stage longer than this is preceded by a short hold at the start
// level, so the voice does not start with a click.
constexpr float kRestartHoldAbove = 0.1f;
constexpr float kRestartHoldSeconds = 0.005f;
// Longer times from files gain nothing: a segment is capped at 2^26 ticks.
constexpr float kMaxMs = 1e10f;
// ln(h) below this is lost in a float h (beyond a tenth of its size).
constexpr float kMinLogPerTick = 1e-6f;

constexpr uint32_t kRemainingMask = (1u << 26) - 1;
constexpr int32_t kNextShift = 26;
constexpr uint32_t kPastTableBit = 1u << 31;

bool IsLinear(float curve)
{
    return curve > kLinearLow && curve < kLinearHigh;
}

// The ratio of ln(1 + p (curve - 1)) to ln(curve): how much of a curved
// segment is still to go at share p of the excursion.
float CurvedShare(double argument, float curve)
{
    return 1.0f - static_cast<float>(std::log(argument)) / std::log(curve);
}

// The release time for value v still to go to `target`.
float ShortenedRelease(float time, float v, float target, float curve)
{
    if (v > target) {
        if (!(v < kExcursion && target < kExcursion))
            return time;
        if (curve >= 1.0f)
            return time * (v - target) / (kExcursion - target);
        const double argument = 1.0 + double(v - kExcursion) * double(curve - 1.0f) / double(target - kExcursion);
        return time * CurvedShare(argument, curve);
    }
    if (v == target)
        return 0.0f;
    if (!(v > -kExcursion && target > -kExcursion))
        return time;
    const float k = 1.0f / (target + kExcursion);
    if (curve >= 1.0f)
        return time * (target - v) * k;
    const double argument = 1.0 + double(v + kExcursion) * double(curve - 1.0f) * double(k);
    return time * CurvedShare(argument, curve);
}

float FiniteOr(float x, float fallback)
{
    return std::isfinite(x) ? x : fallback;
}

} // namespace zq3_envelope


BEnvelopeZQ3::BEnvelopeZQ3()
{
    capabilityFlags |= kMultiStage;
    kind = kZQ3;
    refreshMask = 1;
}

void BEnvelopeZQ3::SetValue(float controlRate)
{
    BContMod::SetValue(controlRate);
    noHold = 0;
}

float BEnvelopeZQ3::LevelFrom(float level)
{
    if (std::isnan(level))
        return kMinLevel;
    level = std::clamp(level, -kMaxLevel, kMaxLevel);
    return level > -kMinLevel ? std::max(level, kMinLevel) : level;
}

float BEnvelopeZQ3::CurveBaseFrom(float parameter)
{
    double c = parameter == 0.0f || std::isnan(parameter) ? 0.5 : static_cast<double>(parameter);
    c = std::clamp(c, 0.001, 0.999);
    const double d = c > 0.5 ? (4.0 - 2.0 * c) * c - 1.0 : 2.0 * c * c;
    const double root = 1.0 / d - 1.0;
    return static_cast<float>(root * root);
}

float BEnvelopeZQ3::SecondsFromMs(float ms)
{
    // NaN and anything below 1 ms play as 1 ms.
    return (ms >= 1.0f ? std::min(ms, zq3_envelope::kMaxMs) : 1.0f) * 0.001f;
}

float BEnvelopeZQ3::LevelTargetBase(const BContMod* master, int32_t targetId)
{
    const auto* envelope = dynamic_cast<const BEnvelopeZQ3*>(master);
    const int32_t stage = targetId - kFirstLevelTarget;
    if (envelope == nullptr || stage < 0 || stage >= kInputStages)
        return 0.0f;
    return envelope->stages[stage].level;
}

void BEnvelopeZQ3::SetStage(int32_t index, float level, float timeMs, float curve, int32_t parts)
{
    if (index < 0 || index >= kStageCount)
        return;
    Stage& stage = stages[index];
    if ((parts & kLevelPart) != 0)
        stage.level = LevelFrom(level);
    if ((parts & kCurvePart) != 0)
        stage.curve = CurveBaseFrom(curve);
    if ((parts & kTimePart) != 0)
        stage.time = SecondsFromMs(timeMs);
}

void BEnvelopeZQ3::SetIndices(int32_t loopStart, int32_t sustain, int32_t last)
{
    lastIndex = std::clamp(last, 0, kStageCount - 1);
    // -1 .. 32: next (at most index + 1) stays within what the position
    // record holds and never overflows.
    sustainIndex = std::clamp(sustain, -1, kStageCount);
    loopStartIndex = std::clamp(loopStart, -1, kStageCount);
}

void BEnvelopeZQ3::CopyState(const BSoundObj& other)
{
    BContMod::CopyState(other);
    const auto* from = dynamic_cast<const BEnvelopeZQ3*>(&other);
    if (from == nullptr || from == this)
        return;
    SetIndices(from->loopStartIndex, from->sustainIndex, from->lastIndex);
    for (int32_t s = 0; s <= lastIndex; ++s) {
        const uint32_t bit = s < kInputStages ? 1u << s : 0u;
        if ((modulatedLevels & bit) == 0)
            stages[s].level = from->stages[s].level;
        if ((modulatedTimes & bit) == 0)
            stages[s].time = from->stages[s].time;
        stages[s].curve = from->stages[s].curve;
    }
}

bool BEnvelopeZQ3::ApplyModulation(int32_t sampleIndex)
{
    const auto* group = dynamic_cast<const BEnvelopeZQ3*>(prototype);
    if (group == nullptr)
        group = this;
    const int32_t at = std::max(sampleIndex, 0);
    bool read = false;
    for (int32_t s = 0; s < kInputStages; ++s) {
        const uint8_t bit = static_cast<uint8_t>(1u << s);
        if (timeInputs[s] != nullptr) {
            stages[s].time = SecondsFromMs(group->stages[s].time * timeInputs[s][at] * 1000.0f);
            modulatedTimes |= bit;
            read = true;
        }
        if (levelInputs[s] != nullptr) {
            stages[s].level = LevelFrom(levelInputs[s][at]);
            modulatedLevels |= bit;
            read = true;
        }
    }
    return read;
}

void BEnvelopeZQ3::BeginSegment()
{
    if (next > lastIndex) {
        multiplier = 1.0f;
        increment = 0.0f;
        done = 1;
        remaining = kDoneHoldTicks;
        return;
    }
    const int32_t i = std::max(next, 0);
    float target = stages[i].level;
    float curve = stages[i].curve;
    float time = stages[i].time;
    int32_t following = i + 1;
    if (next < 0 && time > zq3_envelope::kRestartHoldAbove) {
        time = zq3_envelope::kRestartHoldSeconds;
        target = i > 0 ? stages[i - 1].level : stages[lastIndex].level;
        curve = 1.0f;
        following = 0;
    } else {
        if (i == sustainIndex + 1)
            time = zq3_envelope::ShortenedRelease(time, value, target, curve);
        if (i == sustainIndex && noHold == 0)
            following = loopStartIndex + 1;
    }

    // Rounded to whole ticks; the rounding error goes into the next
    // segment, so a chain of short segments keeps its total length.
    float s = time * rate - carry;
    if (!(s > 0.0f))
        s = 0.0f;
    int32_t count = kMaxSegmentTicks;
    if (s < static_cast<float>(kMaxSegmentTicks) - 0.5f) {
        count = static_cast<int32_t>(s + 0.5f);
        carry = static_cast<float>(count) - s;
    } else {
        carry = 0.0f;
    }
    remaining = count > 0 ? count : 1;

    const float v = value;
    if (!zq3_envelope::IsLinear(curve) && std::fabs(curve * v) > zq3_envelope::kCurveValueLimit)
        curve = zq3_envelope::kCurveValueLimit / std::fabs(v);
    // Over very long segments the per-tick factor of a curve is 1 in single
    // precision and the value would move the wrong way: such a segment runs
    // straight.
    const float logPerTick = std::fabs(std::log(curve)) / static_cast<float>(remaining);
    if (zq3_envelope::IsLinear(curve) || logPerTick < zq3_envelope::kMinLogPerTick) {
        multiplier = 1.0f;
        increment = (target - v) / static_cast<float>(remaining);
    } else {
        // x' = h x + increment reaches the target after `remaining` ticks.
        const double h = std::pow(static_cast<double>(curve), 1.0 / remaining);
        increment = static_cast<float>((double(target) - double(curve) * v) / (1.0 - double(curve)) * (1.0 - h));
        multiplier = static_cast<float>(h);
    }
    if (std::fabs(increment) <= 1e-30f)
        increment = 0.0f;
    next = following;
}

void BEnvelopeZQ3::Render(float* output, int32_t count)
{
    for (int32_t t = 0; t < count; ++t) {
        if (hasInputs != 0 && pending == kStarted) {
            if (ApplyModulation(0))
                ClearRetrigger(0);
            pending = kNothingPending;
        }
        if (releaseCountdown >= 0 && releaseCountdown-- == 0)
            Release();
        value = value * multiplier + increment;
        if (--remaining <= 0)
            BeginSegment();
        output[t] = value;
    }
    if (done != 0)
        finished = 1;
}

void BEnvelopeZQ3::ClearRetrigger(int32_t offset)
{
    BEnvelopeBase::ClearRetrigger(offset);
    value = stages[lastIndex].level;
    carry = 0.0f;
    next = -1;
    releaseCountdown = -1;
    BeginSegment();
    done = 0;
}

void BEnvelopeZQ3::NoteOff(int32_t tickOffset)
{
    pending = kReleaseRequested;
    releaseCountdown = std::max(tickOffset, 0);
    if (releaseCountdown == 0)
        Release();
}

void BEnvelopeZQ3::Release()
{
    releaseCountdown = -1;
    next = sustainIndex + 1;
    remaining = 1;
}

void BEnvelopeZQ3::CopyPhaseState(const BContMod& other)
{
    const auto* from = dynamic_cast<const BEnvelopeZQ3*>(&other);
    if (from == nullptr || from == this)
        return;
    value = from->value;
    remaining = from->remaining;
    multiplier = from->multiplier;
    increment = from->increment;
    next = from->next;
    // Voices that take a shared envelope's values end with it.
    carry = from->carry;
    releaseCountdown = from->releaseCountdown;
    done = from->done;
    finished = from->finished;
}

void BEnvelopeZQ3::GetPhase(BModPhase& phase)
{
    phase.value = value;
    using namespace zq3_envelope;
    const uint32_t nextBits =
        next >= kStageCount ? kPastTableBit : static_cast<uint32_t>(std::max(next, 0)) << kNextShift;
    phase.words[0] = nextBits | (static_cast<uint32_t>(std::clamp(remaining, 0, kMaxSegmentTicks)) & kRemainingMask);
    phase.words[1] = std::bit_cast<uint32_t>(multiplier);
    phase.words[2] = std::bit_cast<uint32_t>(increment);
}

void BEnvelopeZQ3::SetPhase(const BModPhase& phase)
{
    const auto v = static_cast<float>(phase.value);
    value = std::isfinite(v) ? std::clamp(v, -kMaxLevel, kMaxLevel) : stages[lastIndex].level;
    using namespace zq3_envelope;
    const uint32_t word = phase.words[0];
    next = (word & kPastTableBit) != 0 ? kStageCount : static_cast<int32_t>((word >> kNextShift) & 31u);
    remaining = std::max(static_cast<int32_t>(word & kRemainingMask), 1);
    multiplier = FiniteOr(std::bit_cast<float>(phase.words[1]), 1.0f);
    increment = FiniteOr(std::bit_cast<float>(phase.words[2]), 0.0f);
    done = next > lastIndex ? 1 : 0;
}
