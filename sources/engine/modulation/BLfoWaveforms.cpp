/*
 * Fills the block tick by tick: wired inputs are read first, the value is taken at the current
 * phase, and the phase steps last, so the first element shows the restart phase itself. Sine,
 * triangle and saw share one loop and differ in their table. The random shape and both mixes step
 * the phase themselves, because new random values are drawn at half a cycle and at the wrap. The
 * mixes hold their weights through a block and scale the finished sum at the end.
 */
#include "engine/modulation/BLfoWaveforms.h"

#include "engine/modulation/BLfoTables.h"

#include <algorithm>
#include <cmath>

namespace lfo_waveforms {

// A table-read shape: per tick the frequency input, the value, the step.
template <class Value>
void RenderTable(BContModWithFreq& lfo, float* output, int32_t count, Value&& value)
{
    for (int32_t i = 0; i < count; ++i) {
        lfo.ReadFrequencyInput(i);
        output[i] = value(lfo.phase);
        lfo.StepPhase();
    }
}

} // namespace lfo_waveforms

void BLfoSine::RenderShape(float* output, int32_t count)
{
    const float* table = lfo_tables::Get().sine;
    lfo_waveforms::RenderTable(*this, output, count, [table](double x) { return lfo_tables::Lookup(table, x); });
}

void BLfoTriangle::RenderShape(float* output, int32_t count)
{
    const float* table = lfo_tables::Get().triangle;
    lfo_waveforms::RenderTable(*this, output, count, [table](double x) { return lfo_tables::Lookup(table, x); });
}

void BLfoSawTooth::RenderShape(float* output, int32_t count)
{
    const float* table = lfo_tables::Get().saw;
    lfo_waveforms::RenderTable(*this, output, count, [table](double x) { return lfo_tables::Lookup(table, x); });
}

void BLfoRectangle::RenderShape(float* output, int32_t count)
{
    const lfo_tables::Tables& tables = lfo_tables::Get();
    for (int32_t i = 0; i < count; ++i) {
        ReadFrequencyInput(i);
        ReadPulseWidthInput(i);
        output[i] = lfo_tables::Rectangle(tables, phase, pulseWidth);
        StepPhase();
    }
}

void BLfoChaotic::SetValue(float controlRate)
{
    BLfoBase::SetValue(controlRate);
    SetSeed(BLfoRandom::ClockSeed());
}

void BLfoChaotic::SetSeed(uint32_t seed)
{
    heldValue = random.Seed(seed);
    nextChange = 0.5;
}

// Unlike the multis, whose restart resets the change point and lets the generator run on.
void BLfoChaotic::OnRestart()
{
    SetSeed(BLfoRandom::ClockSeed());
}

void BLfoChaotic::RenderShape(float* output, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        ReadFrequencyInput(i);
        output[i] = heldValue;
        phase += increment;
        // The change point alternates between 0.5 and 1.0. It has to be tested before the wrap,
        // since a wrapped phase would miss the point at 1.0. Steps of 0.3 from 0 draw at 0.6 and
        // at 1.2, which then wraps to 0.2.
        if (phase >= nextChange) {
            heldValue = random.Next();
            nextChange = 1.5 - nextChange;
        }
        if (phase >= 1.0)
            phase -= 1.0;
    }
}

void BLfoMultiBase::SetValue(float controlRate)
{
    BLfoBasePW::SetValue(controlRate);
    for (float& w : weights)
        w = 0.5f;
    normalize = 0;
    SetSeed(BLfoRandom::ClockSeed());
}

void BLfoMultiBase::CopyState(const BSoundObj& other)
{
    BLfoBasePW::CopyState(other);
    const auto* from = dynamic_cast<const BLfoMultiBase*>(&other);
    if (from == nullptr || from == this)
        return;
    // The random value, its generator and its change point stay with this LFO; the mix settings
    // move over.
    for (int32_t w = 0; w < kWeightCount; ++w)
        weights[w] = from->weights[w];
    normalize = from->normalize;
}

void BLfoMultiBase::SetSeed(uint32_t seed)
{
    randomValue = random.Seed(seed);
    nextChange = 0.5;
}

void BLfoMultiBase::SetWeights(const float (&values)[kWeightCount], bool normalizeMix)
{
    // A NaN or infinite weight would spoil the whole sum, so it mutes its component instead.
    for (int32_t w = 0; w < kWeightCount; ++w)
        weights[w] = std::isfinite(values[w]) ? values[w] : 0.0f;
    normalize = normalizeMix ? 1 : 0;
}

void BLfoMultiBase::StepWithRandom()
{
    phase += increment;
    if (phase >= nextChange) {
        randomValue = random.Next();
        nextChange = 1.5 - nextChange;
    }
    if (phase >= 1.0)
        phase -= 1.0;
}

float BLfoMultiBase::MixScale() const
{
    if (normalize == 0)
        return 1.0f;
    float sum = 0.0f;
    for (const float w : weights)
        sum += std::fabs(w);
    // Weights of 1, 0.5 and 0.5 sum to 2 and give 0.5; a sum below 1 gives 1, so quiet mixes are
    // not raised.
    return 1.0f / std::max(1.0f, sum);
}

void BLfoMulti::RenderShape(float* output, int32_t count)
{
    const lfo_tables::Tables& t = lfo_tables::Get();
    for (int32_t i = 0; i < count; ++i) {
        ReadFrequencyInput(i);
        ReadPulseWidthInput(i);
        const double s = phase;
        // The signs turn the falling saw into a rising one and start the rectangle low; the shift
        // by 0.75 starts the triangle at -1 and puts its peak at phase 0.5.
        output[i] = -lfo_tables::Lookup(t.sine, s) * weights[kSine] - lfo_tables::Lookup(t.saw, 2.0 * s) * weights[kSaw] +
                    lfo_tables::Lookup(t.triangle, s + 0.75) * weights[kTriangle] -
                    lfo_tables::Rectangle(t, s, pulseWidth) * weights[kRectangle] + weights[kRandom] * randomValue;
        StepWithRandom();
    }
    if (const float scale = MixScale(); scale != 1.0f)
        for (int32_t i = 0; i < count; ++i)
            output[i] *= scale;
}

void BLfoMultiDigital::RenderShape(float* output, int32_t count)
{
    const float* sine = lfo_tables::Get().sine;
    for (int32_t i = 0; i < count; ++i) {
        ReadFrequencyInput(i);
        ReadPulseWidthInput(i);
        const double s = phase;
        double doubled = 2.0 * s;
        // Brings the doubled phase back into one cycle: s = 0.75 gives 1.5, then 0.5, and a saw
        // value of 0.
        if (doubled > 1.0)
            doubled -= 1.0;
        const auto saw = static_cast<float>(doubled * 2.0 - 1.0);
        // -1 at phase 0, 0 at 0.25, +1 at 0.5 and 0 again at 0.75, in step with the shifted table
        // read in BLfoMulti.
        const auto triangle = static_cast<float>(s >= 0.5 ? 4.0 * (0.75 - s) : 4.0 * (s - 0.25));
        const float rectangle = s < pulseWidth ? 1.0f : -1.0f;
        output[i] = -lfo_tables::Lookup(sine, s) * weights[kSine] + saw * weights[kSaw] +
                    triangle * weights[kTriangle] - rectangle * weights[kRectangle] + weights[kRandom] * randomValue;
        StepWithRandom();
    }
    if (const float scale = MixScale(); scale != 1.0f)
        for (int32_t i = 0; i < count; ++i)
            output[i] *= scale;
}
