#pragma once
// The adapter that runs a DSP core as an engine effect or filter (Base is the
// effect base or the filter base of core filters): the core is embedded (no
// allocation), parameters reach it normalised and clamped, and the engine's
// blocks of up to 1024 frames and 16 channels become core calls of at most
// 32 frames that never cross a control tick.
//
// Core: an OV::FXPLUGIN::IDSPCore4Tessaro with kParameterCount.

#include "engine/units/BRenderThreadArea.h"
#include "engine/units/BEffectBase.h"

#include "dsp/IDSPCore.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>

namespace OV {

// What a core reads for a channel that has no buffer: one control block of silence.
inline constexpr float kSilentControlBlock[BEffectBase::kControlBlock] = {};

template <class Core, class Base>
class IDSPCoreWrapper : public Base {
public:
    static constexpr int32_t kParameterCount = Core::kParameterCount;

    template <class... BaseArguments>
    explicit IDSPCoreWrapper(BaseArguments&&... arguments) : Base(std::forward<BaseArguments>(arguments)...)
    {
    }

    // A prepared core stops and drops its audio state before it is destroyed;
    // what it holds it frees itself.
    ~IDSPCoreWrapper() override
    {
        if (this->rate > 0.0f)
        {
            core.suspend();
            core.reset();
        }
    }

    void SetValue(float sampleRate) override
    {
        if (this->rate > 0.0f)
        {
            core.suspend();
            core.release();
        }
        // The base resets through Reset, which must not reach a core that is
        // released or not yet initialised.
        preparing_ = true;
        Base::SetValue(sampleRate);
        preparing_ = false;
        // A released core gets its counts anew, changed or not.
        Base::SetChannelCount(this->inputChannelCount);
        core.setNumInputs(this->inputChannelCount);
        core.setNumOutputs(this->outputChannelCount);
        core.init();
        core.setSampleRate(sampleRate, BEffectBase::kControlBlock);
        // init gave the core its defaults again; the reset after the values
        // puts its smoothed settings on them instead of gliding from there.
        for (int32_t i = 0; i < kParameterCount; ++i)
            if (parameterGiven[i] != 0)
                core.setParameter(static_cast<uint32_t>(i), parameterValues[i]);
        core.reset();
    }

    void SetValueDirect(float sampleRate) override
    {
        Base::SetValueDirect(sampleRate);
        core.suspend();
        core.setSampleRate(sampleRate, BEffectBase::kControlBlock);
        core.reset();
        core.resume();
    }

    void CopyState(const BSoundObj& other) override
    {
        Base::CopyState(other);
        const auto& source = static_cast<const IDSPCoreWrapper&>(other);
        core.copyStateFrom(source.core);
        std::copy(std::begin(source.parameterValues), std::end(source.parameterValues), std::begin(parameterValues));
        std::copy(std::begin(source.parameterGiven), std::end(source.parameterGiven), std::begin(parameterGiven));
    }

    void Reset() override
    {
        Base::Reset();
        if (!preparing_)
        {
            core.suspend();
            core.reset();
        }
        this->parametersChanged = 1;
    }

    // Chains set the count every block, and a core may reallocate and clear
    // its state on a count: only a change reaches it.
    void SetChannelCount(int32_t count) override
    {
        Base::SetChannelCount(count);
        ForwardInputCount();
        ForwardOutputCount();
    }

    void SetInputChannelCount(int32_t count) override
    {
        Base::SetInputChannelCount(count);
        ForwardInputCount();
    }

    void SetOutputChannelCount(int32_t count) override
    {
        Base::SetOutputChannelCount(count);
        ForwardOutputCount();
    }

    int32_t GetLatency() const override { return core.getLatency(); }

    void SetInputActive(bool active) override
    {
        if (active != (this->inputActive != 0))
        {
            if (!active)
                core.requestStop();
            else if (!IsSounding())
                core.resume();
        }
        Base::SetInputActive(active);
    }

    bool IsSounding() const override { return Base::IsSounding() || core.isRunning(); }

    void OnSilent() override { core.suspend(); }

    void ProcessBlock(BRenderThreadArea& context, bool overwrite) override
    {
        // Blocks and channel counts beyond the scratch area never reach the core.
        const int32_t frames = std::clamp(this->blockLength, 0, BEffectBase::kProcessFrames);
        const int32_t inputChannels = std::clamp(this->inputChannelCount, 0, BEffectBase::kMaxChannels);
        this->DryStage(context, frames, overwrite, false);
        int32_t remaining = frames;
        int32_t offset = 0;
        int32_t tick = this->FirstFreshTick();
        while (remaining > 0)
        {
            if (this->controlCountdown <= 0)
                StartControlPeriod(tick);
            const int32_t n = std::min(this->controlCountdown, remaining);
            // Every row is a valid buffer, whatever count the core kept: one it
            // refused or one set beyond the effect's channels never reads null.
            for (int32_t ch = 0; ch < BEffectBase::kMaxChannels; ++ch)
            {
                const bool fed = ch < inputChannels && this->inputs[ch] != nullptr;
                coreInputs[ch] = fed ? this->inputs[ch] + offset : kSilentControlBlock;
                coreOutputs[ch] = context.scratch[ch] + offset;
            }
            core.process(coreInputs, coreOutputs, static_cast<uint32_t>(n), nullptr, 0);
            this->controlCountdown -= n;
            remaining -= n;
            offset += n;
        }
        this->OutputStage(context, frames, overwrite, false);
        this->resetFlag = 0;
    }

    // The core's setParameter with the value clamped to 0..1, remembered; an
    // index outside the table and a NaN value are ignored.
    virtual void SetParameter(int32_t index, float value)
    {
        if (!IsParameter(index) || std::isnan(value))
            return;
        value = std::clamp(value, 0.0f, 1.0f);
        core.setParameter(static_cast<uint32_t>(index), value);
        parameterValues[index] = value;
        parameterGiven[index] = 1;
    }

    // The value last given, not the core's: display reads stay off the core.
    virtual float GetParameter(int32_t index) const { return IsParameter(index) ? parameterValues[index] : 0.0f; }

    float GetCoreParameter(int32_t index) const override
    {
        return IsParameter(index) ? core.getParameter(static_cast<uint32_t>(index)) : 0.0f;
    }

    // Control-rate values for the parameter, one per 32-frame tick of the
    // block; null unbinds it.
    void BindParameter(int32_t index, const float* values)
    {
        if (!IsParameter(index))
            return;
        modulationFlags[index] = values != nullptr ? 1 : 0;
        modulationSources[index] = values;
    }

    Core core;
    uint8_t modulationFlags[kParameterCount] = {};
    const float* modulationSources[kParameterCount] = {};
    float parameterValues[kParameterCount] = {};
    // A value was given; preparing the core again re-sends it.
    uint8_t parameterGiven[kParameterCount] = {};
    const float* coreInputs[BEffectBase::kMaxChannels] = {};
    float* coreOutputs[BEffectBase::kMaxChannels] = {};

protected:
    void SendCoreParameter(int32_t index, float value) override { SetParameter(index, value); }

    // A new control period: the tick's modulation values reach the core,
    // then its updateParameters.
    void StartControlPeriod(int32_t& tick)
    {
        this->controlCountdown = BEffectBase::kControlBlock;
        for (int32_t i = 0; i < kParameterCount; ++i)
        {
            // A NaN value leaves the parameter where it was.
            if (modulationFlags[i] != 0 && modulationSources[i] != nullptr && !std::isnan(modulationSources[i][tick]))
                core.setParameter(static_cast<uint32_t>(i), std::clamp(modulationSources[i][tick], 0.0f, 1.0f));
        }
        core.updateParameters();
        ++tick;
    }

private:
    void ForwardInputCount()
    {
        if (core.getNumInputs() != this->inputChannelCount)
            core.setNumInputs(this->inputChannelCount);
    }

    void ForwardOutputCount()
    {
        if (core.getNumOutputs() != this->outputChannelCount)
            core.setNumOutputs(this->outputChannelCount);
    }

    static bool IsParameter(int32_t index) { return index >= 0 && index < kParameterCount; }

    bool preparing_ = false;
};

} // namespace OV
