#pragma once
// The adapter that runs a DSP core as an engine effect or filter (Base is the
// effect base or the filter base of core filters): the core is embedded (no
// allocation), parameters reach it normalised and clamped, and the engine's
// blocks of up to 1024 frames and 16 channels become core calls of at most
// 32 frames that never cross a control tick.
//
// Core: an OV::FXPLUGIN::IDSPCore4Tessaro with kParameterCount.

#include "engine/effects/BEffectBase.h"
#include "engine/processing/BRenderThreadArea.h"

#include "dsp/IDSPCore.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace OV {

template <class Core, class Base>
class IDSPCoreWrapper : public Base {
public:
    static constexpr int32_t kParameterCount = Core::kParameterCount;

    // One core parameter as the adapter keeps it: its control-rate
    // modulation and the value last given from outside rendering.
    struct RoutedParameter {
        uint8_t modulated;
        uint8_t hold;
        // A value was given; preparing the core again re-sends it.
        uint8_t remembered;
        const float* values;
        float value;
    };

    template <class... BaseArguments>
    explicit IDSPCoreWrapper(BaseArguments&&... arguments) : Base(std::forward<BaseArguments>(arguments)...)
    {
    }

    ~IDSPCoreWrapper() override
    {
        core.suspend();
        core.release();
    }

    void SetValue(float sampleRate) override
    {
        if (this->rate > 0.0f)
        {
            core.suspend();
            core.release();
        }
        Base::SetValue(sampleRate);
        // A released core gets its counts anew, changed or not.
        Base::SetChannelCount(this->inputChannelCount);
        core.setNumInputs(this->inputChannelCount);
        core.setNumOutputs(this->outputChannelCount);
        core.init();
        core.setSampleRate(sampleRate, BEffectBase::kControlBlock);
        core.reset();
        // init gave the core its defaults again.
        for (int32_t i = 0; i < kParameterCount; ++i)
            if (parameters[i].remembered != 0)
                core.setParameter(static_cast<uint32_t>(i), parameters[i].value);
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
        for (int32_t i = 0; i < kParameterCount; ++i)
        {
            parameters[i].value = source.parameters[i].value;
            parameters[i].remembered = source.parameters[i].remembered;
        }
    }

    void Reset() override
    {
        Base::Reset();
        core.suspend();
        core.reset();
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
        const int32_t channels = std::clamp(this->inputChannelCount, 0, BEffectBase::kMaxChannels);
        int32_t remaining = frames;
        int32_t offset = 0;
        int32_t tick = 0;
        while (remaining > 0)
        {
            if (this->controlCountdown <= 0)
            {
                this->controlCountdown = BEffectBase::kControlBlock;
                for (int32_t i = 0; i < kParameterCount; ++i)
                    if (parameters[i].modulated != 0 && parameters[i].values != nullptr)
                        core.setParameter(static_cast<uint32_t>(i), std::clamp(parameters[i].values[tick], 0.0f, 1.0f));
                core.updateParameters();
                ++tick;
            }
            const int32_t n = std::min(this->controlCountdown, remaining);
            for (int32_t ch = 0; ch < channels; ++ch)
            {
                coreInputs[ch] = this->inputs[ch] + offset;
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
    // index outside the table is ignored.
    void ApplyParameter(int32_t index, float value)
    {
        if (!IsParameter(index))
            return;
        value = std::clamp(value, 0.0f, 1.0f);
        core.setParameter(static_cast<uint32_t>(index), value);
        parameters[index].value = value;
        parameters[index].remembered = 1;
    }

    float ParameterValue(int32_t index) const { return IsParameter(index) ? parameters[index].value : 0.0f; }

    // Control-rate values for the parameter, one per 32-frame tick of the
    // block; null unbinds it.
    void BindParameter(int32_t index, const float* values, uint8_t hold)
    {
        if (!IsParameter(index))
            return;
        parameters[index].modulated = values != nullptr ? 1 : 0;
        parameters[index].values = values;
        parameters[index].hold = hold;
    }

    Core core;
    RoutedParameter parameters[kParameterCount] = {};
    const float* coreInputs[BEffectBase::kMaxChannels] = {};
    float* coreOutputs[BEffectBase::kMaxChannels] = {};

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
};

} // namespace OV
