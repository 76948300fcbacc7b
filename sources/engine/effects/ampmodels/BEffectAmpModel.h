#pragma once
// What the amp and pedal models share: preparation at a sample rate, the
// knob ramp ticked every 32 samples, the walk of a block in control periods,
// mono mode, and a tail of 2048 samples after the input goes quiet. A model
// adds its tables, its coefficients and the render of one channel.
//
// Preparation, rate changes and knob pushes run on the thread that owns the
// instance while it is not rendered; ProcessBlock on the audio thread, which
// allocates and locks nothing.

#include "dsp/CoefficientRamp.h"
#include "engine/effects/ampmodels/AmpOversampling.h"
#include "engine/units/BEffectBase.h"
#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

template <std::size_t Lanes>
class BEffectAmpModel : public BEffectBase {
public:
    using Quad = std::array<float, 4>;
    using LaneValues = std::array<float, Lanes>;

    static constexpr int32_t kTailFrames = 2048;
    // The coefficient designs assume rates from here up; a rate outside is refused.
    static constexpr float kLowestRate = 320.0f;
    static constexpr float kHighestRate = 768000.0f;

    static bool IsUsableRate(float sampleRate) { return sampleRate >= kLowestRate && sampleRate <= kHighestRate; }

    // Full preparation: tables, weights, coefficients from the stored knobs,
    // the ramp settled on them, then Reset. A rate outside the usable range
    // leaves a prepared model as it was (an unprepared one takes 44.1 kHz).
    void SetValue(float sampleRate) override
    {
        if (!IsUsableRate(sampleRate)) {
            if (prepared)
                return;
            sampleRate = 44100.0f;
        }
        ramp = CoefficientRamp<Lanes>{};
        tablesReady = PrepareTables();
        oversampling = OV::DSP::AmpOversampling::Design(1.0f);
        ApplyRate(sampleRate);
        ramp.current = ramp.target;
        ramp.request();
        prepared = true;
        BEffectBase::SetValue(sampleRate);
    }

    // The coefficients for the new rate, gliding there; the signal state and
    // knobs are kept. A rate outside the usable range is refused.
    void SetValueDirect(float sampleRate) override
    {
        if (!IsUsableRate(sampleRate))
            return;
        BEffectBase::SetValueDirect(sampleRate);
        ApplyRate(sampleRate);
    }

    void Reset() override
    {
        BEffectBase::Reset();
        controlCountdown = -kControlBlock;
        ramp.snapToTarget();
        ClearChannels();
        tailFrames = 0;
    }

    void SetInputActive(bool active) override
    {
        BEffectBase::SetInputActive(active);
        if (active)
            tailFrames = kTailFrames;
    }

    bool IsSounding() const override { return BEffectBase::IsSounding() || tailFrames > 0; }

    void ProcessBlock(BRenderThreadArea& context, bool overwrite) override
    {
        const int32_t frames = std::clamp(blockLength, 0, kProcessFrames);
        DryStage(context, frames, overwrite, false);
        int32_t remaining = frames;
        int32_t offset = 0;
        while (remaining > 0) {
            // Ticks come at the start of each 32-sample period counted from
            // Reset, whatever the block lengths, so the output is the same at
            // any of them; right after Reset two ticks come first.
            while (controlCountdown <= 0) {
                ControlTick(offset);
                controlCountdown += kControlBlock;
            }
            const int32_t chunk = std::min(remaining, controlCountdown);
            Render(context, offset, chunk);
            controlCountdown -= chunk;
            offset += chunk;
            remaining -= chunk;
        }
        OutputStage(context, frames, overwrite, false);
        resetFlag = 0;
    }

    const CoefficientRamp<Lanes>& Ramp() const { return ramp; }

protected:
    // The model's tables prepared and bound; false when one failed.
    virtual bool PrepareTables() = 0;
    // Ramp timing and every rate-dependent coefficient, from the stored knobs.
    virtual void ApplyRate(float sampleRate) = 0;
    virtual void ClearChannels() = 0;
    // Every channel state below hearing set to zero (see FlushTiny).
    virtual void FlushChannels() = 0;
    // A control period starts `offset` frames into the block, before the
    // ramp's tick: where a model reads its modulation inputs and runs the
    // work it defers to the control grid.
    virtual void OnControlPeriod(int32_t /*offset*/) {}
    // `count` <= 32 samples of channel record `channel` from `in` to `out`,
    // advancing `lanes` by the ramp's increments laneStepsPerSample times per sample.
    virtual void RenderChannel(int32_t channel, const float* in, float* out, int32_t count, LaneValues& lanes) = 0;

    // The sounding instance takes the parameter holder's ramp targets and mono
    // flag (the model copies its own settings beside), then the base part.
    // Copies come every block: only new targets start a ramp, and an idle
    // instance takes them at once.
    void CopyAmpModelState(const BEffectAmpModel& source)
    {
        const bool atOnce = TakesCopyAtOnce(source);
        BEffectBase::CopyState(source);
        mono = source.mono;
        if (ramp.target == source.ramp.target)
            return;
        ramp.target = source.ramp.target;
        if (atOnce)
            ramp.snapToTarget();
        else
            ramp.request();
    }

    // The sample loop of a model whose whole chain runs at four times the
    // rate: per input sample the lanes advance and `subStep(v)` renders the
    // sub-samples 3, 2, 1, 0 (in time order) into the newest group, which the
    // decimator weighs with the three before it. `history` keeps the last
    // four input samples, newest first.
    template <class SubStep>
    void RenderFourTimes(const float* in, float* out, int32_t count, LaneValues& lanes, Quad& history,
                         Quad (&groups)[4], SubStep&& subStep)
    {
        const auto& down = oversampling.down;
        for (int32_t n = 0; n < count; ++n) {
            history[0] = CleanInput(in[n]);
            for (int32_t v = 3; v >= 0; --v) {
                AdvanceLanes(lanes);
                groups[0][std::size_t(v)] = subStep(v);
            }
            float sum = 0.0f;
            for (std::size_t i = 0; i < 4; ++i)
                sum += down[0][i] * groups[0][i] + down[1][i] * groups[1][i] + down[2][i] * groups[2][i] +
                       down[3][i] * groups[3][i];
            out[n] = sum;
            groups[3] = groups[2];
            groups[2] = groups[1];
            groups[1] = groups[0];
            history[3] = history[2];
            history[2] = history[1];
            history[1] = history[0];
        }
    }

    void AdvanceLanes(LaneValues& lanes) const
    {
        for (std::size_t i = 0; i < Lanes; ++i)
            lanes[i] += ramp.increment[i];
    }

    // A clean, non-finite input sample is taken as silence, so one bad block
    // never leaves the filters stuck.
    static float CleanInput(float x) { return std::fabs(x) <= 1.0e30f ? x : 0.0f; }

    // States that decayed below hearing are set to zero, so a quiet tail
    // never runs into denormals, flush-to-zero or not.
    static void FlushTiny(Quad& values)
    {
        for (float& v : values)
            if (!(std::fabs(v) >= 1.0e-20f))
                v = 0.0f;
    }

    static float OnePole(float omega, float hertz, float cap = 1.0f) { return std::min(cap, omega * hertz); }

    CoefficientRamp<Lanes> ramp;
    OV::DSP::AmpOversampling oversampling;
    bool mono = false;
    // Ramp advances per input sample: 1 for the models that shape only at
    // four times the rate, 4 for those whose whole chain runs there.
    int32_t laneStepsPerSample = 1;

private:
    void ControlTick(int32_t offset)
    {
        FlushChannels();
        OnControlPeriod(offset);
        ramp.tick();
    }

    void Render(BRenderThreadArea& context, int32_t offset, int32_t count)
    {
        const int32_t inputCount = std::clamp(inputChannelCount, 0, kMaxChannels);
        const int32_t outputCount = std::clamp(outputChannelCount, 0, kMaxChannels);
        LaneValues lanes = ramp.current;
        int32_t rendered = 0;
        if (mono && inputCount > 0) {
            std::fill(monoInput, monoInput + count, 0.0f);
            const float share = 1.0f / static_cast<float>(inputCount);
            for (int32_t ch = 0; ch < inputCount; ++ch)
                if (const float* in = inputs[ch])
                    for (int32_t i = 0; i < count; ++i)
                        monoInput[i] += in[offset + i] * share;
            RenderOrSilence(0, monoInput, context.scratch[0] + offset, count, lanes);
            for (int32_t ch = 1; ch < outputCount; ++ch)
                std::copy(context.scratch[0] + offset, context.scratch[0] + offset + count, context.scratch[ch] + offset);
            rendered = std::max(outputCount, 1);
        } else {
            // Every channel starts from the same ramp values; the last one's
            // advance is the ramp's.
            for (int32_t ch = 0; ch < inputCount; ++ch) {
                lanes = ramp.current;
                if (const float* in = inputs[ch]) {
                    RenderOrSilence(ch, in + offset, context.scratch[ch] + offset, count, lanes);
                } else {
                    std::fill(monoInput, monoInput + count, 0.0f);
                    RenderOrSilence(ch, monoInput, context.scratch[ch] + offset, count, lanes);
                }
            }
            rendered = inputCount;
        }
        if (inputCount == 0)
            for (int32_t i = 0; i < count * laneStepsPerSample; ++i)
                AdvanceLanes(lanes);
        ramp.current = lanes;
        for (int32_t ch = rendered; ch < outputCount; ++ch)
            std::fill(context.scratch[ch] + offset, context.scratch[ch] + offset + count, 0.0f);
        if (!BEffectBase::IsSounding() && tailFrames > 0)
            tailFrames = std::max(0, tailFrames - count);
    }

    void RenderOrSilence(int32_t channel, const float* in, float* out, int32_t count, LaneValues& lanes)
    {
        if (tablesReady) {
            RenderChannel(channel, in, out, count, lanes);
            return;
        }
        std::fill(out, out + count, 0.0f);
        for (int32_t i = 0; i < count * laneStepsPerSample; ++i)
            AdvanceLanes(lanes);
    }

    // Mono mode's summed input; at most one control period.
    float monoInput[kControlBlock] = {};
    int32_t tailFrames = 0;
    bool prepared = false;
    // False when a table found no resting point: the model then stays silent.
    bool tablesReady = false;
};
