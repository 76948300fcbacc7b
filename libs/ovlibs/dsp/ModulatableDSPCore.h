#pragma once
// The modulation cores' template over the frame: N parameters, each stored
// as given (what getParameter answers), smoothed over 20 ms of internal
// samples by one RampBank lane, and a callback per parameter that the
// concrete core installs to recompute what the parameter drives from its
// smoothed value. While the core is suspended (after construction and
// suspend) a value applies at once; after resume it ramps.
//
// The concrete core calls advanceRamps once per internal sample before it
// reads smoothedValues. Parameters arrive on the audio thread (the engine's
// command queue); nothing here is shared with another thread.

#include "dsp/ModulatableDSPCoreBase.h"
#include "dsp/RampBank.h"

#include <algorithm>
#include <cstdint>

namespace ov::fxweave::dsp {

template <int32_t Inputs, int32_t Outputs, int32_t N>
class ModulatableDSPCore : public ModulatableDSPCoreBase {
public:
    static constexpr int32_t kParameterCount = N;
    // Recomputes what one parameter drives; installed by the concrete core.
    using Callback = void (*)(ModulatableDSPCore& core);

    explicit ModulatableDSPCore(int32_t modulationInputs = 0, int32_t oversampling = 0)
        : ModulatableDSPCoreBase(Inputs, Outputs, modulationInputs, oversampling)
        , ramp(static_cast<std::size_t>(N), OV::FXPLUGIN::RampBank::SettleRule::CoarseZero)
    {
    }

    bool init() override
    {
        setDefaults();
        ramp.clear();
        // Keeps the length of a rate set before init.
        ramp.setRampTime(0.001f * kRampMilliseconds, internalRate(), internalBlockSize());
        if constexpr (N > 0) {
            for (int32_t i = 0; i < N; ++i)
                setParameter(static_cast<uint32_t>(i), values[i]);
        }
        return true;
    }

    bool setSampleRate(float sampleRate, int32_t blockSize) override
    {
        const bool prepared = ModulatableDSPCoreBase::setSampleRate(sampleRate, blockSize);
        ramp.setRampTime(0.001f * kRampMilliseconds, internalRate(), internalBlockSize());
        return prepared;
    }

    // Fresh again: every lane takes its newest value at once.
    void suspend() override
    {
        IDSPCore4Tessaro::suspend();
        ramp.snapToPending();
        for (int32_t i = 0; i < N; ++i)
            takeSmoothed(i);
    }

    void updateParameters() override
    {
        ramp.tick();
        // Lanes that snapped or finished their ramp in this step.
        for (int32_t i = 0; i < N; ++i) {
            if (smoothedValues[i] != ramp.current(static_cast<std::size_t>(i)))
                takeSmoothed(i);
        }
    }

    void setParameter(uint32_t index, float value) override
    {
        if (!OV::FXPLUGIN::IsAcceptedParameter(index, N, value))
            return;
        const float x = std::clamp(value, 0.0f, 1.0f);
        values[index] = x;
        if (!suspended) {
            ramp.setTarget(index, x);
            return;
        }
        ramp.setImmediate(index, x);
        takeSmoothed(static_cast<int32_t>(index));
    }

    float getParameter(uint32_t index) const override { return index < static_cast<uint32_t>(N) ? values[index] : 0.0f; }

    // The stored values of a core of the same class, ramped as any change.
    void copyStateFrom(const OV::FXPLUGIN::IDSPCore4Tessaro& other) override
    {
        const auto* source = dynamic_cast<const ModulatableDSPCore*>(&other);
        if (source == nullptr || source == this)
            return;
        for (int32_t i = 0; i < N; ++i)
            setParameter(static_cast<uint32_t>(i), source->values[i]);
    }

    bool isParameterRamping(int32_t index) const
    {
        return index >= 0 && index < N && ramp.delta(static_cast<std::size_t>(index)) != 0.0f;
    }

    float values[N > 0 ? N : 1] = {};
    float smoothedValues[N > 0 ? N : 1] = {};

protected:
    void installCallback(int32_t index, Callback callback)
    {
        if (index >= 0 && index < N)
            callbacks[index] = callback;
    }

    // Once per internal sample: moves the ramping lanes and tells their callbacks.
    void advanceRamps()
    {
        if (!ramp.isRamping())
            return;
        ramp.advance();
        for (int32_t i = 0; i < N; ++i) {
            if (ramp.delta(static_cast<std::size_t>(i)) != 0.0f)
                takeSmoothed(i);
        }
    }

    OV::FXPLUGIN::RampBank ramp;

private:
    void takeSmoothed(int32_t i)
    {
        smoothedValues[i] = ramp.current(static_cast<std::size_t>(i));
        if (callbacks[i] != nullptr)
            callbacks[i](*this);
    }

    Callback callbacks[N > 0 ? N : 1] = {};
};

} // namespace ov::fxweave::dsp
