#pragma once
// The adapter of the stereo modulation-effect cores (chorus, flanger, phaser,
// limiter, compressor). Unlike OV::IDSPCoreWrapper it has no dry path and no
// parameter modulation, and it detects its own tail: after the input stops,
// the effect sounds until a peak follower of the core's output has fallen
// 100 dB below the loudest output of the tail (at least 1.0); then the chain
// silences it and it renders zeros without calling the core until the input
// returns.
//
// Traits:
//   using Core: an OV::FXPLUGIN::IDSPCore4Tessaro with two inputs and outputs
//     (four inputs with a side chain).
//   kSideChain (optional, false): the side-chain forms; when the side chain is
//     enabled, core inputs 2, 3, ... are the channels of process buffer 0.
//   kInternalRate (optional, false): the core may run at an internal rate. It
//     then has a `resampling` flag, an `inputResampler` and `outputResampler`
//     (OV::AB::SampleRateConverter, host to internal rate and back, set up by
//     the core's setSampleRate), `internalInputs` and `internalOutputs` (two
//     rows each, `internalFrames` long), `rateFactor` (internal / host rate)
//     and renders through `render` (inputs, outputs, frames) in place of process.
//   Restart (Core&) (optional): how the core starts again after its state was
//     cleared on waking; without it the core resumes.
//   Latency (const Core&) (optional): the latency; without it the core's.

#include "engine/effects/IDSPCoreWrapper.h"
#include "engine/parblocks/BNoteValue.h"
#include "engine/units/BRenderThreadArea.h"
#include "engine/units/BEffectBase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

template <class Traits>
class ModulatableDSPCoreWrapper : public BEffectBase {
public:
    using Core = typename Traits::Core;
    // Two core inputs beyond the bus's channels for the side chain.
    static constexpr int32_t kCorePointers = kMaxChannels + 2;
    // The follower falls this far below the reference before the tail ends.
    static constexpr float kTailFloor = 1e-5f;
    static constexpr double kDefaultTempo = 120.0;

    enum TailState : int32_t { kTailIdle = 0, kTailDecaying = 1, kTailFinished = 2 };

    ModulatableDSPCoreWrapper() = default;

    // A prepared core stops and drops its audio state before it is destroyed;
    // what it holds it frees itself.
    ~ModulatableDSPCoreWrapper() override
    {
        if (rate > 0.0f)
        {
            core.suspend();
            core.reset();
        }
    }

    // The core is prepared for the rate with the settings it had and left
    // silent: the first input wakes it.
    void SetValue(float sampleRate) override
    {
        if (rate > 0.0f)
        {
            core.suspend();
            core.release();
        }
        BEffectBase::SetValue(sampleRate);
        core.init();
        core.setSampleRate(sampleRate, kControlBlock);
        core.reset();
        core.setTempo(kDefaultTempo);
        tempo = kDefaultTempo;
        // The settings outlive the rate: init gave the core its defaults.
        ResendCoreParameters();
        silent = 1;
        SetDecayFactor();
    }

    void SetValueDirect(float sampleRate) override
    {
        BEffectBase::SetValueDirect(sampleRate);
        bool silenced = false;
        if (silent == 0)
        {
            silent = 1;
            core.suspend();
            silenced = true;
        }
        core.setSampleRate(sampleRate, kControlBlock);
        if (silenced && silent != 0)
            Wake();
        tailState = kTailIdle;
        SetDecayFactor();
    }

    void CopyState(const BSoundObj& other) override
    {
        BEffectBase::CopyState(other);
        const auto& source = static_cast<const ModulatableDSPCoreWrapper&>(other);
        core.copyStateFrom(source.core);
        if (source.tempo != tempo)
        {
            core.setTempo(source.tempo);
            tempo = source.tempo;
        }
    }

    void FollowHostTempo(float bpm) override { FollowTempo(BNoteValue::EffectiveTempo(bpm)); }

    // The engine's tempo for a synced rate: the core hears only a change.
    void FollowTempo(double beatsPerMinute)
    {
        if (beatsPerMinute != tempo)
        {
            core.setTempo(beatsPerMinute);
            tempo = beatsPerMinute;
        }
    }

    void Reset() override
    {
        BEffectBase::Reset();
        parametersChanged = 1;
        envelope = 0.0;
        tailState = kTailIdle;
    }

    // The core stops as well: the next input restarts it from a cleared state.
    void DropHeldSignal() override
    {
        Reset();
        OnSilent();
    }

    int32_t GetLatency() const override
    {
        if constexpr (kInternalRate)
        {
            if (core.resampling)
            {
                const double factor = core.rateFactor;
                return static_cast<int32_t>(core.getLatency() / factor + core.outputResampler.getLatency() / factor +
                                            core.inputResampler.getLatency());
            }
        }
        if constexpr (requires { Traits::Latency(core); })
            return Traits::Latency(core);
        else
            return core.getLatency();
    }

    void SetInputActive(bool active) override
    {
        BEffectBase::SetInputActive(active);
        if (active)
        {
            if (silent != 0)
                Wake();
            tailState = kTailIdle;
        }
        else if (tailState == kTailIdle)
        {
            tailState = kTailDecaying;
            peakReference = std::max(static_cast<float>(envelope), 1.0f);
        }
    }

    bool IsSounding() const override { return BEffectBase::IsSounding() || tailState == kTailDecaying; }

    void OnSilent() override
    {
        if (silent == 0)
        {
            silent = 1;
            core.suspend();
        }
    }

    bool HasSideChainInput() const override { return sideChainInput != 0; }
    bool IsSideChainEnabled() const override { return sideChainEnabled != 0; }

    void ProcessBlock(BRenderThreadArea& context, bool overwrite) override
    {
        const int32_t frames = std::clamp(blockLength, 0, kProcessFrames);
        const int32_t channels = std::clamp(inputChannelCount, 0, kMaxChannels);
        const int32_t outputChannels = std::clamp(outputChannelCount, 0, kMaxChannels);
        const BMultiChannelProcessBuffer* sideChain = SideChainBuffer(frames);
        // A mono bus feeds its channel to both core inputs; the second output is dropped.
        float discarded[2][kControlBlock] = {};
        int32_t offset = 0;
        while (offset < frames)
        {
            if (controlCountdown <= 0)
            {
                controlCountdown = kControlBlock;
                core.updateParameters();
            }
            const int32_t n = std::min(controlCountdown, frames - offset);
            for (int32_t ch = 0; ch < std::max(channels, 2); ++ch)
                coreOutputs[ch] = ch < channels ? context.scratch[ch] + offset : discarded[ch];
            // Inputs a four-input core has beyond the bus (its key, when unused) hear silence.
            for (int32_t ch = 0; ch < kCorePointers; ++ch)
                coreInputs[ch] = ch < std::max(channels, 2) ? PassedRow(ch < channels ? ch : 0, offset)
                                                             : OV::kSilentControlBlock;
            if (silent != 0)
            {
                for (int32_t ch = 0; ch < channels; ++ch)
                    std::fill_n(context.scratch[ch] + offset, n, 0.0f);
            }
            else
            {
                if (UsesSideChain())
                    RouteSideChain(sideChain, offset);
                Render(n);
                // The side chain only keys the core: the bus's own channels pass.
                for (int32_t ch = 2; ch < channels; ++ch)
                    std::copy_n(PassedRow(ch, offset), n, context.scratch[ch] + offset);
                Follow(n);
            }
            // Outputs beyond the inputs carry nothing rather than another effect's scratch.
            for (int32_t ch = channels; ch < outputChannels; ++ch)
                std::fill_n(context.scratch[ch] + offset, n, 0.0f);
            controlCountdown -= n;
            offset += n;
        }
        if (UsesSideChain() && processBuffers.GetCount() > 0)
            processBuffers[0].validFrames = 0;
        OutputStage(context, frames, overwrite, false);
        resetFlag = 0;
        if (tailState == kTailDecaying && !(envelope > static_cast<double>(peakReference) * kTailFloor))
            tailState = kTailFinished;
    }

    float GetCoreParameter(int32_t index) const override
    {
        return index >= 0 ? core.getParameter(static_cast<uint32_t>(index)) : 0.0f;
    }

    Core core;
    // The core is stopped: the effect renders zeros without calling it.
    uint8_t silent = 0;
    uint8_t sideChainInput = 0;
    uint8_t sideChainEnabled = 0;
    // Decaying peak of the core's two outputs.
    double envelope = 0.0;
    // Per-sample factor: 100 dB in half a second.
    double decayFactor = 0.0;
    float peakReference = 0.0f;
    int32_t tailState = kTailIdle;
    double tempo = 0.0;
    const float* coreInputs[kCorePointers] = {};
    float* coreOutputs[kCorePointers] = {};

protected:
    void SendCoreParameter(int32_t index, float value) override
    {
        core.setParameter(static_cast<uint32_t>(index), value);
    }

private:
    static constexpr bool kSideChain = [] {
        if constexpr (requires { Traits::kSideChain; })
            return Traits::kSideChain;
        else
            return false;
    }();
    static constexpr bool kInternalRate = [] {
        if constexpr (requires { Traits::kInternalRate; })
            return Traits::kInternalRate;
        else
            return false;
    }();

    bool UsesSideChain() const { return kSideChain && sideChainEnabled != 0; }

    // Restarts a stopped core from a clear state.
    void Wake()
    {
        silent = 0;
        core.reset();
        if constexpr (requires { Traits::Restart(core); })
            Traits::Restart(core);
        else
            core.resume();
    }

    void SetDecayFactor()
    {
        // The float 1e-5 widened, as the follower has always used it.
        const double factor = std::pow(static_cast<double>(kTailFloor), 1.0 / (0.5 * static_cast<double>(rate)));
        decayFactor = factor >= 0.0 && factor < 1.0 ? factor : 0.0;
    }

    // Process buffer 0 when it can feed this block, else null (silence).
    const BMultiChannelProcessBuffer* SideChainBuffer(int32_t frames) const
    {
        if (!UsesSideChain() || processBuffers.GetCount() == 0)
            return nullptr;
        const BMultiChannelProcessBuffer& buffer = processBuffers[0];
        if (buffer.validFrames <= 0 || buffer.frames < frames || buffer.GetChannel(0) == nullptr)
            return nullptr;
        return &buffer;
    }

    void RouteSideChain(const BMultiChannelProcessBuffer* buffer, int32_t offset)
    {
        if (buffer == nullptr)
        {
            coreInputs[2] = OV::kSilentControlBlock;
            coreInputs[3] = OV::kSilentControlBlock;
            return;
        }
        const int32_t channels = std::clamp(buffer->channels, 1, kMaxChannels);
        for (int32_t ch = 0; ch < std::max(channels, 2); ++ch)
        {
            const float* row = buffer->GetChannel(ch < channels ? ch : 0);
            coreInputs[2 + ch] = row != nullptr ? row + offset : OV::kSilentControlBlock;
        }
    }

    // The bus's channel from the offset on; silence for a channel without a buffer.
    const float* PassedRow(int32_t ch, int32_t offset) const
    {
        return ch < inputChannelCount && inputs[ch] != nullptr ? inputs[ch] + offset : OV::kSilentControlBlock;
    }

    void Render(int32_t n)
    {
        if constexpr (kInternalRate)
        {
            if (core.resampling)
            {
                const int32_t internal = std::min(core.inputResampler.outputFramesFor(n), core.internalFrames);
                core.inputResampler.process(coreInputs, n, core.internalInputs, internal, 2);
                core.render(core.internalInputs, core.internalOutputs, internal);
                core.outputResampler.process(core.internalOutputs, internal, coreOutputs, n, 2);
            }
            else
                core.render(coreInputs, coreOutputs, n);
        }
        else
            core.process(coreInputs, coreOutputs, static_cast<uint32_t>(n), nullptr, 0);
    }

    void Follow(int32_t n)
    {
        const float* a = coreOutputs[0];
        const float* b = coreOutputs[1];
        double level = envelope;
        float peak = 0.0f;
        for (int32_t i = 0; i < n; ++i)
        {
            const float left = std::fabs(a[i]);
            const float right = std::fabs(b[i]);
            // Written so that a NaN sample leaves the follower as it was.
            level = std::max(level, static_cast<double>(left));
            level = std::max(level, static_cast<double>(right)) * decayFactor;
            peak = std::max(peak, std::max(left, right));
        }
        envelope = level;
        peakReference = std::max(peakReference, peak);
    }
};
