/*
 * Frames each block of an LFO: a pending restart takes its phase from the input if one is wired,
 * the shape writes raw values, and the fade gain is applied over them. ClearRetrigger arms phase
 * and fade, so a start phase or fade length set earlier counts from the next restart. The
 * pulse-width layer and the random generator that derived shapes build on live here too.
 */
#include "engine/modulation/BLfoBase.h"

#include "engine/modulation/BLfoTables.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>

BLfoBase::BLfoBase()
{
    capabilityFlags |= kLfoInputs | kFrequencyInput | kShareable;
    // The tables are built here, on the editing thread, before any render.
    lfo_tables::Get();
}

void BLfoBase::SetValue(float controlRate)
{
    BContModWithFreq::SetValue(controlRate);
    fadeState = 1.0f;
    fadeMultiplier = 1.0f;
    // Clears the fade settings as well, so SetFadeIn has to come after this call.
    fadeTicks = 0;
    fadeRemaining = 0;
    restartPhase = 0.0;
}

void BLfoBase::CopyState(const BSoundObj& other)
{
    BContMod::CopyState(other);
    const auto* from = dynamic_cast<const BLfoBase*>(&other);
    if (from == nullptr || from == this)
        return;
    increment = from->increment;
    normalizedFrequency = from->normalizedFrequency;
    fadeMultiplier = from->fadeMultiplier;
    fadeTicks = from->fadeTicks;
    startPhase = from->startPhase;
    restartPhase = from->restartPhase;
    tempoRate = from->tempoRate;
}

void BLfoBase::SetFadeIn(float ms)
{
    const float ticks = ms * 0.001f * rate;
    // Also NaN and huge delays: no fade or the longest one.
    fadeTicks = ticks >= 1.0f ? static_cast<int32_t>(std::min(ticks, 2.0e9f)) : 0;
    // The n-th root of the ratio, so n multiplications take the state from 0.3 to 1.3. Two ticks
    // give about 2.08, and gains of 0 and 0.32 before full level.
    fadeMultiplier = fadeTicks > 0 ? static_cast<float>(std::pow(kFadeRatio, 1.0 / fadeTicks)) : 1.0f;
}

void BLfoBase::SetStartPhase(float value)
{
    const double reduced = ReducePhase(value);
    startPhase = static_cast<float>(reduced);
    restartPhase = reduced;
}

void BLfoBase::ClearRetrigger(int32_t offset)
{
    BContMod::ClearRetrigger(offset);
    phase = restartPhase;
    fadeRemaining = fadeTicks;
    fadeState = kFadeStart;
    // Only marks the restart: a wired start phase input is read at the next Render and then
    // replaces the phase set above.
    restartPending = 1;
    OnRestart();
}

void BLfoBase::CopyPhaseState(const BContMod& other)
{
    const auto* from = dynamic_cast<const BLfoBase*>(&other);
    if (from == nullptr)
        return;
    fadeState = from->fadeState;
    fadeRemaining = from->fadeRemaining;
    phase = from->phase;
}

void BLfoBase::SyncToTime(uint32_t ticks)
{
    // Adds to the present phase, so a second call with the same ticks moves it again.
    phase = ReducePhase(std::fmod(double(ticks) * increment + phase, 1.0));
}

void BLfoBase::Render(float* output, int32_t count)
{
    if (count <= 0)
        return;
    if (restartPending != 0) {
        if (startPhaseInput != nullptr)
            phase = ReducePhase(startPhaseInput[0]);
        restartPending = 0;
    }
    // Has to come before the shape: a NaN or infinite increment would carry over into the phase
    // and stay there.
    if (!std::isfinite(increment))
        increment = 0.0;
    RenderShape(output, count);
    // The gain runs from 0 up to 1 on one exponential course and stays at 1
    // once the fade ticks are over.
    const int32_t fading = std::min(count, fadeRemaining);
    for (int32_t i = 0; i < fading; ++i) {
        output[i] *= fadeState - kFadeStart;
        fadeState = std::clamp(fadeState * fadeMultiplier, 0.0f, kFadeEnd);
    }
    fadeRemaining -= std::max(fading, 0);
}

void BLfoBasePW::SetValue(float controlRate)
{
    BLfoBase::SetValue(controlRate);
    pulseWidth = 0.5f;
}

void BLfoBasePW::CopyState(const BSoundObj& other)
{
    BLfoBase::CopyState(other);
    const auto* from = dynamic_cast<const BLfoBasePW*>(&other);
    if (from == nullptr || from == this)
        return;
    pulseWidth = from->pulseWidth;
    normalizedPulseWidth = from->normalizedPulseWidth;
}

void BLfoBasePW::SetPulseWidth(float value)
{
    // NaN keeps the square.
    if (std::isnan(value))
        value = 0.5f;
    pulseWidth = std::clamp(value, 0.05f, 0.95f);
    // 0.05 maps to -1, 0.5 to 0 and 0.95 to 1.
    normalizedPulseWidth = std::clamp((value - 0.05f) * 2.2222223f - 1.0f, -1.0f, 1.0f);
}

void BLfoBasePW::ReadPulseWidthInput(int32_t tick)
{
    if (pulseWidthInput == nullptr)
        return;
    const float v = pulseWidthInput[tick];
    // NaN fails the comparison and reads as -1, the narrowest width of 0.05; an input of 0.2 gives
    // 0.59.
    const float signedWidth = v >= -1.0f ? std::min(v, 1.0f) : -1.0f;
    pulseWidth = std::clamp(signedWidth * 0.45f + 0.5f, 0.05f, 0.95f);
}

uint32_t BLfoRandom::ClockSeed()
{
    static std::atomic<uint32_t> seedings{0};
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    const uint32_t count = seedings.fetch_add(1, std::memory_order_relaxed);
    // Advanced once, as the generator itself would.
    return (static_cast<uint32_t>(ms) + count * 2654435761u) * 196314165u + 907633515u;
}

float BLfoRandom::Next()
{
    state = state * 196314165u + 907633515u;
    // The low 23 bits become the mantissa of a float from 2 up to just below 4, and taking off 3
    // centres it: mantissa 0 gives -1, 0x400000 gives 0.
    const uint32_t bits = 0x40000000u | (state & 0x7FFFFFu);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value - 3.0f;
}
