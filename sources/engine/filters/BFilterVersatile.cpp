/*
 * Runs each channel through three state-variable stages in series, each blending its low, band and
 * high outputs and then fading between that blend and its input. Block processing cuts the block
 * into spans, and between spans it smooths cutoff and resonance, reads modulation ticks and
 * rebuilds the stage coefficients that the sample loop copies. One normalising gain depends on
 * every stage's frequency, resonance and amount, so changes to these end in its recalculation. It
 * reaches the output through a per-channel smoother together with the level.
 */
#include "engine/filters/BFilterVersatile.h"

#include "engine/filters/LegacyChannelRecords.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace {

// Closer than this, a smoothed value counts as arrived. On the cutoff it is 111 * 0.0001, about
// 0.011 semitones.
constexpr float kVersatileMoving = 1e-4f;
// Share of the remaining distance covered per control step: a full move from 0 to 1 takes about
// 610 steps to come within kVersatileMoving.
constexpr float kVersatileSmoothing = 0.015f;
constexpr float kVersatileTail = 0x1p-20f;
// Small-signal gain of the band-pass nonlinearity: it lowers the damping.
constexpr double kBandFeedback = 0.06;
// Least damping the display assumes, so a self-oscillating stage shows a tall
// but finite peak.
constexpr double kDisplayMinDamping = 0.012;

// Fades low to band to high as p goes from 0 to 1, with weights that add up to 1: p = 0.25 gives
// 0.5, 0.5, 0 and p = 0.75 gives 0, 0.5, 0.5. Callers clamp p first, since a value outside the
// range would make a weight negative.
void VersatileModeWeights(float p, float* weights)
{
    if (p < 0.5f)
    {
        weights[0] = 2.0f * (0.5f - p);
        weights[1] = 2.0f * p;
        weights[2] = 0.0f;
    }
    else
    {
        weights[0] = 0.0f;
        weights[1] = 2.0f * (1.0f - p);
        weights[2] = 2.0f * (p - 0.5f);
    }
}

} // namespace

void BFilterVersatile::SetRateFields(float sampleRate)
{
    const bool valid = sampleRate > 0.0f;
    // Turns hertz into the integrator step of a stage: at 48000 Hz, 1 kHz becomes about 0.131.
    // Without a valid rate the step is 0 and the integrators stand still.
    radiansPerHz = valid ? static_cast<float>(6.283 / sampleRate) : 0.0f;
    // At 48000 Hz the gain closes 1/2400 of its distance per sample, a time constant of 50 ms. The
    // cap at 1 keeps very low rates from overshooting.
    gainSmoothingRate = valid ? static_cast<float>(std::min(20.0 / sampleRate, 1.0)) : 0.0f;
}

void BFilterVersatile::SetValue(float sampleRate)
{
    SetRateFields(sampleRate);
    BFilterBase_MF::SetValue(sampleRate);
}

void BFilterVersatile::SetValueDirect(float sampleRate)
{
    BFilterBase_MF::SetValueDirect(sampleRate);
    SetRateFields(sampleRate);
    omega = rate > 0.0f ? static_cast<float>(std::numbers::pi * StageHz(0) / rate) : 0.0f;
    // Limits and frequencies are rebuilt from the stored resonances for the new rate; normalising
    // waits until all stages are done, and appliedResonance stays as it was.
    for (int32_t k = 0; k < kStages; ++k)
        SetStageResonance(k, stageResonance[k], false);
    UpdateNormGain();
}

// Offsets add up: the third stage lies offset2 + offset3 semitones above the first. Note 69 is 440
// Hz.
double BFilterVersatile::StageHz(int32_t stage) const
{
    double note = baseNote;
    if (stage >= 1)
        note += offset2;
    if (stage >= 2)
        note += offset3;
    return 440.0 * std::exp2((note - 69.0) / 12.0);
}

float BFilterVersatile::StageW(int32_t stage, double note) const
{
    const double w = 440.0 * std::exp2((note - 69.0) / 12.0) * radiansPerHz;
    return static_cast<float>(std::min(w, static_cast<double>(frequencyLimit[stage])));
}

void BFilterVersatile::UpdateCoefficients(float cutoff, float resonance)
{
    const float a = filter_state::Clamp01(cutoff);
    // Cutoff 0 to 1 spans notes 20 to 131, about 26 Hz to 15.8 kHz; 0.5 is note 75.5, about 640
    // Hz.
    baseNote = 111.0f * a + 20.0f;
    const double f1 = 440.0 * std::exp2(static_cast<double>(111.0f * a * 0.083333336f - 4.0833335f));
    omega = rate > 0.0f ? static_cast<float>(std::numbers::pi * f1 / rate) : 0.0f;
    ApplyOffsets(offset2, offset3);
    // Only the first stage follows the filter's resonance; the others keep their own. This comes
    // after the offsets because it also sets a new frequency limit and recomputes the stage
    // frequency under it.
    SetStageResonance(0, resonance, true);
}

// Takes the offsets as arguments and does not store them, so modulated offsets can be applied
// without losing the set ones.
void BFilterVersatile::ApplyOffsets(float o2, float o3)
{
    const double n1 = baseNote;
    const double n2 = n1 + o2;
    stageFrequency[0] = StageW(0, n1);
    stageFrequency[1] = StageW(1, n2);
    stageFrequency[2] = StageW(2, n2 + o3);
    UpdateNormGain();
}

void BFilterVersatile::SetStageResonance(int32_t stage, float x, bool normalise)
{
    if (stage < 0 || stage >= kStages)
        return;
    x = filter_state::Clamp01(x);
    stageResonance[stage] = x;
    // Two straight pieces meeting at 0.65: x = 0, 0.5 and 1 give q = 0, 0.65 and 0.98, hence
    // damping 2, 0.7 and 0.04. The flatter upper half gives finer control near self-oscillation.
    const float q = x > 0.5f ? 0.66f * (x - 0.5f) + 0.65f : 1.3f * x;
    // Apart from the band nonlinearity, the stage update is stable only while w * w + 2 * w *
    // damping stays below 4. At damping 2 that means w under 0.828, and the limit here is 0.7352,
    // about 5.6 kHz at a 48000 Hz rate; at full resonance it rises to about 1.39.
    frequencyLimit[stage] = 0.293f * q * (q + 1.3075f) + 0.7352f;
    double note = baseNote;
    if (stage >= 1)
        note += offset2;
    if (stage >= 2)
        note += offset3;
    stageFrequency[stage] = StageW(stage, note);
    stageDamping[stage] = 2.0f - 2.0f * q;
    UpdateCompensation(stage);
    // Callers passing false must call UpdateNormGain themselves. The recorded value is what Reset
    // goes back to.
    if (normalise)
    {
        UpdateNormGain();
        appliedResonance[stage] = x;
    }
}

void BFilterVersatile::UpdateCompensation(int32_t stage)
{
    const float a = stageAmount[stage];
    // Estimates how much the stage boosts: at full amount 0.69 for resonance 0 and 20 for
    // resonance 1, at amount 0 exactly 1. The 0.05 keeps the divisor above zero.
    gainCompensation[stage] = a / ((1.0f - stageResonance[stage]) * 1.4f + 0.05f) + (1.0f - a);
}

void BFilterVersatile::UpdateNormGain()
{
    // Stages sit in rising order; a higher one whose limit holds it below a
    // lower one counts as at the same frequency. Below a ratio of 1 the
    // denominator 6 r - 5 reached 0 at 5/6 and changed sign beneath it.
    const auto spread = [](double upper, double lower) {
        const double ratio = lower > 0.0 ? std::max(upper / lower, 1.0) : 1.0;
        return 6.0 * ratio - 5.0;
    };
    const double w1 = stageFrequency[0], w2 = stageFrequency[1], w3 = stageFrequency[2];
    const double c1 = gainCompensation[0], c2 = gainCompensation[1], c3 = gainCompensation[2];
    // Boosts multiply when stages share a frequency and matter less to each other as they part: an
    // octave apart, the product is divided by 7. With all amounts at 0 the sum is 3 and the gain
    // 1; three full-resonance stages at one frequency give 3 / 1143.
    const double sum = (c1 - 1.0) * (c2 - 1.0) / spread(w2, w1) + (c3 - 1.0) * (c2 - 1.0) / spread(w3, w2) +
                       (c3 - 1.0) * (c1 - 1.0) / spread(w3, w1) + (c1 + c2 + c3);
    const double gain = 3.0 / sum;
    normGain = std::isfinite(gain) && gain > 0.0 ? static_cast<float>(gain) : 1.0f;
}

void BFilterVersatile::SetOffset2(float p)
{
    offset2 = kMaxOffset * filter_state::Clamp01(p);
    ApplyOffsets(offset2, offset3);
}

void BFilterVersatile::SetOffset3(float p)
{
    offset3 = kMaxOffset * filter_state::Clamp01(p);
    ApplyOffsets(offset2, offset3);
}

void BFilterVersatile::SetStageMode(int32_t stage, float p)
{
    if (stage < 0 || stage >= kStages)
        return;
    // The base is kept apart from the weights because modulation is added to it at each tick.
    modeBase[stage] = filter_state::Clamp01(p);
    VersatileModeWeights(modeBase[stage], modeWeights[stage]);
}

void BFilterVersatile::SetStageAmount(int32_t stage, float p)
{
    if (stage < 0 || stage >= kStages)
        return;
    stageAmount[stage] = amountBase[stage] = filter_state::Clamp01(p);
    UpdateCompensation(stage);
    UpdateNormGain();
}

void BFilterVersatile::SetLevel(float p)
{
    // 0.5 is unity; the ends are about 0.0316 and 31.6, or 30 dB down and up.
    level = static_cast<float>(std::pow(10.0, 3.0 * (filter_state::Clamp01(p) - 0.5)));
}

// Keeps the pointer, not the values: the array must stay readable while blocks are processed, with
// one entry per control tick. Null removes the modulation.
void BFilterVersatile::BindOffsetModulation(const float* values, uint8_t hold)
{
    offsetModulation = values;
    offsetModulationHold = hold;
}

void BFilterVersatile::BindModeModulation(const float* values, uint8_t hold)
{
    modeModulation = values;
    modeModulationHold = hold;
}

void BFilterVersatile::BindAmountModulation(const float* values, uint8_t hold)
{
    amountModulation = values;
    amountModulationHold = hold;
}

bool BFilterVersatile::AreModulationsHeld() const
{
    return cutoffHold != 0 && resonanceHold != 0 && offsetModulationHold != 0 && modeModulationHold != 0 &&
           amountModulationHold != 0;
}

bool BFilterVersatile::IsModulated() const
{
    return BFilterBase_MF::IsModulated() || offsetModulation != nullptr || modeModulation != nullptr ||
           amountModulation != nullptr;
}

float BFilterVersatile::CutoffFromHz(float hz)
{
    if (!(hz > 0.0f))
        return 0.0f;
    // Inverse of the cutoff curve: 12 / ln 2, 1 / 440 and 1 / 111 appear as constants. 440 Hz is
    // note 69 and returns 49 / 111, about 0.441.
    const double note = 17.31234049066756 * std::log(hz * 0.0022727272) + 69.0;
    return filter_state::Clamp01(static_cast<float>((note - 20.0) * 0.009009009));
}

void BFilterVersatile::ClearState()
{
    for (int32_t k = 0; k < kStages; ++k)
    {
        std::fill(std::begin(band[k]), std::end(band[k]), 0.0f);
        std::fill(std::begin(low[k]), std::end(low[k]), 0.0f);
    }
    // Starts the gain at its target, so there is no fade from an old value. normGain must be up to
    // date before this runs.
    std::fill(std::begin(smoothedGain), std::end(smoothedGain), normGain * level);
}

void BFilterVersatile::Reset()
{
    BEffectBase::Reset();
    SnapParameters();
    lastCutoff = -1.0f;
    lastResonance = -1.0f;
    parametersChanged = 1;
    // Otherwise the old offset would be put back on until the next tick is read.
    offsetModulationValue = 0.0f;
    for (int32_t k = 0; k < kStages; ++k)
        SetStageResonance(k, appliedResonance[k], false);
    UpdateNormGain();
    ClearState();
}

void BFilterVersatile::CopyState(const BSoundObj& other)
{
    const auto& source = static_cast<const BFilterVersatile&>(other);
    const bool sourceFresh = source.parametersChanged != 0;
    BFilterBase_MF::CopyState(other);
    offset2 = source.offset2;
    offset3 = source.offset3;
    // Where this filter has a modulation bound, its live coefficients stay and at most the base
    // values are taken over; where it has none, the source's live values are copied.
    if (cutoffModulation == nullptr)
        std::copy(std::begin(source.stageFrequency), std::end(source.stageFrequency), std::begin(stageFrequency));
    if (resonanceModulation != nullptr)
        std::copy(std::begin(source.appliedResonance), std::end(source.appliedResonance),
                  std::begin(appliedResonance));
    else
    {
        std::copy(std::begin(source.stageResonance), std::end(source.stageResonance), std::begin(stageResonance));
        std::copy(std::begin(source.stageDamping), std::end(source.stageDamping), std::begin(stageDamping));
    }
    std::copy(std::begin(source.modeBase), std::end(source.modeBase), std::begin(modeBase));
    if (modeModulation == nullptr)
        for (int32_t k = 0; k < kStages; ++k)
            std::copy(std::begin(source.modeWeights[k]), std::end(source.modeWeights[k]), std::begin(modeWeights[k]));
    if (amountModulation != nullptr)
        std::copy(std::begin(source.amountBase), std::end(source.amountBase), std::begin(amountBase));
    else
    {
        std::copy(std::begin(source.stageAmount), std::end(source.stageAmount), std::begin(stageAmount));
        std::copy(std::begin(source.gainCompensation), std::end(source.gainCompensation),
                  std::begin(gainCompensation));
    }
    level = source.level;
    normGain = source.normGain;
    // A freshly reset source clears the stages only when no input is active here, so a running
    // signal is not cut.
    if (sourceFresh && inputActive == 0)
        ClearState();
}

bool BFilterVersatile::IsSounding() const
{
    if (BFilterBase_MF::IsSounding())
        return true;
    // The state, not the last output block, tells whether a stage still rings.
    const int32_t channels = legacy_records::SpanChannels(*this);
    for (int32_t k = 0; k < kStages; ++k)
        for (int32_t ch = 0; ch < channels; ++ch)
            if (std::fabs(band[k][ch]) > kVersatileTail || std::fabs(low[k][ch]) > kVersatileTail)
                return true;
    return false;
}

void BFilterVersatile::ProcessBlock(BRenderThreadArea& context, bool overwrite)
{
    // Read before the flag is cleared. Held modulations are normally not read again, but after a
    // reset the first pass must step so that their values return to the coefficients.
    const bool resetModulated = resetFlag != 0 && IsModulated();
    ringing = 0;
    resetFlag = 0;
    int32_t remaining = std::clamp(blockLength, 0, kProcessFrames);
    int32_t position = 0;
    int32_t tick = FirstFreshTick();
    bool first = true;
    while (remaining > 0)
    {
        const bool chunked = (first && resetModulated) || (IsModulated() && !AreModulationsHeld());
        first = false;
        const bool moving = std::fabs(cutoffTarget - cutoffCurrent) > kVersatileMoving ||
                            std::fabs(resonanceTarget - resonanceCurrent) > kVersatileMoving;
        if (moving)
            ringing = 1;
        const bool stepping = chunked || moving;
        // Stepping stops at the next control tick, otherwise the whole rest is one span. The
        // countdown carries over between blocks, and a countdown of 0 gives an empty span that
        // goes straight to the tick.
        const int32_t span = stepping ? std::clamp(controlCountdown, 0, remaining) : remaining;
        if (span > 0)
            ProcessSpan(context, position, span, overwrite);
        position += span;
        remaining -= span;
        if (!stepping)
        {
            PassControlFrames(span);
            continue;
        }
        controlCountdown -= span;
        // A tick falling exactly on the block's end is left to the next block, as this block may
        // have no modulation value for it.
        const bool newTick = controlCountdown <= 0 && remaining > 0;
        if (newTick)
        {
            controlCountdown = kControlBlock;
            if (cutoffModulation != nullptr)
                cutoffCurrent = cutoffTarget = cutoffModulation[tick];
            if (resonanceModulation != nullptr)
                resonanceCurrent = resonanceTarget = resonanceModulation[tick];
        }
        if (std::fabs(cutoffTarget - cutoffCurrent) > kVersatileMoving)
            cutoffCurrent += kVersatileSmoothing * (cutoffTarget - cutoffCurrent);
        if (std::fabs(resonanceTarget - resonanceCurrent) > kVersatileMoving)
            resonanceCurrent += kVersatileSmoothing * (resonanceTarget - resonanceCurrent);
        UpdateCoefficients(cutoffCurrent, resonanceCurrent);
        // The coefficient update works from the stored offsets; the tick's
        // modulation goes back on at once, so the span after every update,
        // including the first one of the next block, keeps it.
        if (offsetModulation != nullptr)
        {
            if (newTick)
                offsetModulationValue = offsetModulation[tick];
            const float v = kMaxOffset * offsetModulationValue;
            // The same shift goes on both offsets, so the third stage moves by twice as much as
            // the second. The floor at 0 keeps the stages in rising order.
            ApplyOffsets(std::max(offset2 + v, 0.0f), std::max(offset3 + v, 0.0f));
        }
        // Mode and amount change only on ticks, and the index moves on after every modulation has
        // read the same entry.
        if (!newTick)
            continue;
        if (modeModulation != nullptr)
            for (int32_t k = 0; k < kStages; ++k)
                VersatileModeWeights(filter_state::Clamp01(modeModulation[tick] + modeBase[k]), modeWeights[k]);
        if (amountModulation != nullptr)
        {
            for (int32_t k = 0; k < kStages; ++k)
            {
                stageAmount[k] = filter_state::Clamp01(amountModulation[tick] + amountBase[k]);
                UpdateCompensation(k);
            }
            UpdateNormGain();
        }
        ++tick;
    }
}

void BFilterVersatile::ProcessSpan(BRenderThreadArea&, int32_t offset, int32_t count, bool overwrite)
{
    float w[kStages], q[kStages], amount[kStages], weights[kStages][3];
    for (int32_t k = 0; k < kStages; ++k)
    {
        w[k] = stageFrequency[k];
        q[k] = stageDamping[k];
        amount[k] = stageAmount[k];
        std::copy(std::begin(modeWeights[k]), std::end(modeWeights[k]), weights[k]);
    }
    const float gainTarget = normGain * level;
    const float smoothing = gainSmoothingRate;
    legacy_records::ForEachChannel(*this, [&](int32_t ch, const float* in, float* out) {
        float state[2 * kStages] = {band[0][ch], low[0][ch], band[1][ch], low[1][ch], band[2][ch], low[2][ch]};
        float gain = smoothedGain[ch];
        for (int32_t i = offset; i < offset + count; ++i)
        {
            float u = in[i];
            for (int32_t k = 0; k < kStages; ++k)
            {
                float& b = state[2 * k];
                float& l = state[2 * k + 1];
                const float s = std::clamp(b, -4.0f, 4.0f);
                // The band term lowers damping by 0.06 for small signals. At full resonance that
                // leaves -0.02, so the stage oscillates, until beyond |b| of about 2.67 the
                // damping is positive again. The term peaks at 0.12 where |b| is 4; without the
                // clamp it would shrink and change sign at 8.
                const float h = u - (b * q[k] + l) + s * (0.06f - 0.0075f * std::fabs(s));
                b = b + w[k] * h;
                // Uses the band value just updated; the stability limit and the display formula
                // both rely on this order.
                l = l + w[k] * b;
                // At amount 0 the input passes unchanged while the stage keeps running, so raising
                // the amount meets a live state.
                u = u + (weights[k][0] * l + weights[k][1] * b + weights[k][2] * h - u) * amount[k];
            }
            gain = gain + (gainTarget - gain) * smoothing;
            out[i] = overwrite ? gain * u : out[i] + gain * u;
        }
        filter_state::Sanitize(state, 2 * kStages, filter_state::kFlushThreshold);
        for (int32_t k = 0; k < kStages; ++k)
        {
            band[k][ch] = state[2 * k];
            low[k][ch] = state[2 * k + 1];
        }
        // A gain that is not finite would feed itself for good, so it restarts at the target.
        smoothedGain[ch] = std::isfinite(gain) ? gain : gainTarget;
    });
}

void BFilterVersatile::GetMagnitudeResponse(double* values, int32_t count)
{
    if (values == nullptr || count <= 0)
        return;
    if (!(rate > 0.0f))
    {
        std::fill(values, values + count, 0.0);
        return;
    }
    // The fixed display grid of every filter (count 1 is 21.5 Hz), evaluated
    // on the filter's own rate with the damping the stages really have.
    for (int32_t i = 0; i < count; ++i)
    {
        // Ten octaves upwards from 21.5 Hz; halfway along is 689 Hz.
        const double hz = std::exp2(4.4285 + 10.0 * i / count);
        const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate);
        std::complex<double> total = 1.0;
        for (int32_t k = 0; k < kStages; ++k)
        {
            const double a = stageAmount[k];
            const double wl = modeWeights[k][0], wb = modeWeights[k][1], wh = modeWeights[k][2];
            const double w = stageFrequency[k];
            std::complex<double> mix = wh;
            if (w > 0.0)
            {
                const double q = std::max(stageDamping[k] - kBandFeedback, kDisplayMinDamping);
                const std::complex<double> d1 = 1.0 - z1;
                // Scaled to a low output of 1: band is then d1 / w, high is its square, and d is
                // the input this takes. The z1 factors stand for the previous sample's band and
                // low values in the loop.
                const std::complex<double> d = z1 + q * z1 * d1 / w + d1 * d1 / (w * w);
                mix = (wl + wb * d1 / w + wh * d1 * d1 / (w * w)) / d;
            }
            total *= 1.0 + a * (mix - 1.0);
        }
        values[i] = std::abs(total) * level * normGain;
    }
}
