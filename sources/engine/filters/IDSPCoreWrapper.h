#pragma once
// The adapter that turns a DSP core into an engine filter: the core is
// embedded (no allocation), parameters reach it normalised and clamped, and
// the engine's blocks of up to 1024 frames and 16 channels become core calls
// of at most 32 frames that never cross a control tick.
//
// Core: an OV::FXPLUGIN::IDSPCore4Tessaro with kParameterCount, the static
// converters normalizedValue and displayValue (index, value) and
// getMagnitudeResponse (values, count).

#include "engine/filters/BFilterBase_IDSPCore.h"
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
    using RoutedParameter = typename Base::RoutedParameter;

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
        SetChannelCount(this->inputChannelCount);
        core.init();
        core.setSampleRate(sampleRate, BEffectBase::kControlBlock);
        core.reset();
        ResendSettings();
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

    void SetChannelCount(int32_t count) override
    {
        Base::SetChannelCount(count);
        core.setNumInputs(this->inputChannelCount);
        core.setNumOutputs(this->outputChannelCount);
    }

    void SetInputChannelCount(int32_t count) override
    {
        Base::SetInputChannelCount(count);
        core.setNumInputs(this->inputChannelCount);
    }

    void SetOutputChannelCount(int32_t count) override
    {
        Base::SetOutputChannelCount(count);
        core.setNumOutputs(this->outputChannelCount);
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

    void GetMagnitudeResponse(double* values, int32_t count) override { core.getMagnitudeResponse(values, count); }

    float CutoffFromHz(float hz) override
    {
        return Core::normalizedValue(static_cast<uint32_t>(this->firstRoutedIndex), hz);
    }

    float GetCutoff() const override { return GetCoreParameter(this->firstRoutedIndex); }
    float GetResonance() const override { return GetCoreParameter(this->secondRoutedIndex); }

    // The core's own display of the cutoff: core filters never write omega.
    float GetCutoffHz() const override
    {
        return Core::displayValue(static_cast<uint32_t>(this->firstRoutedIndex), GetCutoff());
    }

    void BindCutoffModulation(const float* values, uint8_t hold) override
    {
        Bind(this->firstRoutedIndex, values, hold);
    }

    void BindResonanceModulation(const float* values, uint8_t hold) override
    {
        Bind(this->secondRoutedIndex, values, hold);
    }

    void SetCoreParameter(int32_t index, float value) override
    {
        if (!IsParameter(index))
            return;
        value = std::clamp(value, 0.0f, 1.0f);
        core.setParameter(static_cast<uint32_t>(index), value);
        parameters[index].value = value;
        parameters[index].remembered = 1;
    }

    float GetCoreParameter(int32_t index) const override
    {
        return IsParameter(index) ? parameters[index].value : 0.0f;
    }

    Core core;
    RoutedParameter parameters[kParameterCount] = {};
    const float* coreInputs[BEffectBase::kMaxChannels] = {};
    float* coreOutputs[BEffectBase::kMaxChannels] = {};

private:
    static bool IsParameter(int32_t index) { return index >= 0 && index < kParameterCount; }

    void Bind(int32_t index, const float* values, uint8_t hold)
    {
        if (!IsParameter(index))
            return;
        parameters[index].modulated = values != nullptr ? 1 : 0;
        parameters[index].values = values;
        parameters[index].hold = hold;
    }

    // init gave the core its defaults again: the remembered parameters and
    // the mode must reach it once more.
    void ResendSettings()
    {
        for (int32_t i = 0; i < kParameterCount; ++i)
            if (parameters[i].remembered != 0)
                core.setParameter(static_cast<uint32_t>(i), parameters[i].value);
        if (this->filterType >= 0)
            this->ApplyFilterType(this->filterType);
    }
};

} // namespace OV
