#include "engine/modulation/BEnvFollowA.h"

#include "engine/parameters/ModulationTargetIds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

BEnvFollowA::BEnvFollowA()
{
    capabilityFlags |= kNeedsVoiceAudio;
}

void BEnvFollowA::CopyState(const BSoundObj& other)
{
    BContMod::CopyState(other);
    if (auto* source = dynamic_cast<const BEnvFollowA*>(&other)) {
        attackCoefficient = source->attackCoefficient;
        decayCoefficient = source->decayCoefficient;
        inputGain = source->inputGain;
    }
}

void BEnvFollowA::Render(float* values, int32_t count)
{
    // Past 32 values (never asked for by the voice render) the oldest tick
    // repeats.
    for (int32_t i = 0; i < count; ++i)
        values[i] = outputTicks[std::max(0, kTicks - count + i)];
}

void BEnvFollowA::ClearRetrigger(int32_t)
{
    stateCopied = 0;
    peak = 0.0f;
    output = 0.0f;
    std::fill(std::begin(outputTicks), std::end(outputTicks), 0.0f);
}

void BEnvFollowA::CopyPhaseState(const BContMod& other)
{
    if (auto* source = dynamic_cast<const BEnvFollowA*>(&other)) {
        peak = source->peak;
        output = source->output;
    }
}

void BEnvFollowA::Analyze(const float* audio, int32_t frames)
{
    if (audio == nullptr || frames <= 0)
        return;
    // Frames of this block's ticks: the period the voice is inside at the
    // start (carried from the last block) plus those starting here, the last
    // one reaching blockPadding frames past the block.
    const int32_t padding = std::clamp(blockPadding, 0, 31);
    const int64_t span = int64_t(frames) + padding;
    const int32_t phase = static_cast<int32_t>((32 - (span & 31)) & 31);
    const int64_t fresh = (span + phase) / 32 - (phase != 0 ? 1 : 0);
    // History: the ticks started here push the older ones toward the front.
    const int32_t shift = static_cast<int32_t>(std::min<int64_t>(fresh, kTicks));
    if (shift > 0 && shift < kTicks)
        std::memmove(outputTicks, outputTicks + shift, sizeof(float) * size_t(kTicks - shift));
    // A frame lands at offset >= 0 only within the last 1024 frames of ticks,
    // so a block of any length indexes inside the 32 entries.
    const int64_t first = int64_t(kHistoryFrames) - span;
    // Gain or coefficients that are not finite must not reach the output.
    const float gain = std::isfinite(inputGain) ? inputGain : 0.0f;
    const float decay = std::isfinite(decayCoefficient) ? std::clamp(decayCoefficient, 0.0f, 1.0f) : 0.0f;
    const float attack = std::isfinite(attackCoefficient) ? std::clamp(attackCoefficient, 0.0f, 1.0f) : 0.0f;
    float p = std::isfinite(peak) ? peak : 0.0f;
    float o = std::isfinite(output) ? output : 0.0f;
    float r = lastInput;
    for (int32_t j = 0; j < frames; ++j) {
        const float x = gain * audio[j];
        // NaN input counts as silence; +-inf clips like any loud sample.
        r = x == x ? std::fabs(std::clamp(x, -1.0f, 1.0f)) : 0.0f;
        if (r >= p)
            p = r;
        else
            p = std::max(r, p * decay);
        if (o >= p)
            o = p;
        else
            o = std::min(1.0f - (1.0f - o) * attack, p);
        const int64_t offset = first + j;
        if (offset >= 0)
            outputTicks[offset / 32] = o;
    }
    comparison = o >= p ? 1.0f : 0.0f;
    lastInput = r;
    peak = p;
    output = o;
}

bool ReadsTargetsAfterSource(BContMod& module)
{
    BContModTargetSpan span;
    module.GetTargets(span);
    for (int32_t i = 0; i < span.count; ++i) {
        const int32_t id = span.entries[i].targetId;
        // Volume, pan and the insert effects' parameters.
        const bool after = id == 0 || IsAmpTargetId(id) || IsEffectTargetId(id);
        if (!after)
            return false;
    }
    return true;
}
