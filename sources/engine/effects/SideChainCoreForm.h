#pragma once
// The side-chain form of a core-wrapper effect (Plain: an OV::IDSPCoreWrapper
// over BEffectBase): while the core's side-chain switch (parameter
// kSwitchParameter, on above 0.5) is on, the core takes two key inputs behind
// its main ones, read from process buffer 0, which the chain fills from the
// side-chain sources before the block. There is no dry path.

#include "engine/effects/IDSPCoreWrapper.h"
#include "engine/units/BEffectBase.h"
#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <cstdint>

namespace OV {

template <class Plain, int32_t kSwitchParameter>
class SideChainCoreForm : public Plain {
public:
    // Key channels behind the main inputs while the side chain is on.
    static constexpr int32_t kKeyChannels = 2;

    void SetValue(float sampleRate) override
    {
        Plain::SetValue(sampleRate);
        ForwardCounts();
    }

    void CopyState(const BSoundObj& other) override
    {
        const bool before = IsSideChainEnabled();
        Plain::CopyState(other);
        if (IsSideChainEnabled() != before)
            SwitchKey();
    }

    void SetChannelCount(int32_t count) override
    {
        BEffectBase::SetChannelCount(count);
        ForwardCounts();
    }

    void SetInputChannelCount(int32_t count) override
    {
        BEffectBase::SetInputChannelCount(count);
        ForwardCounts();
    }

    void SetOutputChannelCount(int32_t count) override
    {
        BEffectBase::SetOutputChannelCount(count);
        ForwardCounts();
    }

    void SetParameter(int32_t index, float value) override
    {
        const bool before = IsSideChainEnabled();
        Plain::SetParameter(index, value);
        if (IsSideChainEnabled() != before)
            SwitchKey();
    }

    bool HasSideChainInput() const override { return true; }
    bool IsSideChainEnabled() const override { return this->parameterValues[kSwitchParameter] > 0.5f; }

    // What the core is given: the main inputs, and the key channels while on.
    int32_t CoreInputCount() const
    {
        const int32_t main = this->inputChannelCount;
        return keyChannels_ <= 0 ? main : std::max(main + keyChannels_, 4);
    }
    int32_t KeyChannels() const { return keyChannels_; }

    void ProcessBlock(BRenderThreadArea& context, bool overwrite) override
    {
        const int32_t frames = std::clamp(this->blockLength, 0, BEffectBase::kProcessFrames);
        const int32_t channels = std::clamp(this->inputChannelCount, 0, BEffectBase::kMaxChannels);
        const BMultiChannelProcessBuffer* key = KeyBuffer(frames);
        // A mono input feeds both main inputs; the key follows them.
        const bool doubled = channels == 1 && keyChannels_ > 0;
        const int32_t keyStart = doubled ? 2 : std::max(channels, 2);
        int32_t offset = 0;
        int32_t tick = this->FirstFreshTick();
        while (offset < frames)
        {
            if (this->controlCountdown <= 0)
                this->StartControlPeriod(tick);
            const int32_t n = std::min(this->controlCountdown, frames - offset);
            for (int32_t ch = 0; ch < BEffectBase::kMaxChannels; ++ch)
            {
                const int32_t source = doubled && ch == 1 ? 0 : ch;
                const bool fed = (ch < channels || source != ch) && this->inputs[source] != nullptr;
                this->coreInputs[ch] = fed ? this->inputs[source] + offset : kSilentControlBlock;
                this->coreOutputs[ch] = context.scratch[ch] + offset;
            }
            for (int32_t i = 0; i < keyChannels_ && keyStart + i < BEffectBase::kMaxChannels; ++i)
                this->coreInputs[keyStart + i] = KeyRow(key, i, offset);
            this->core.process(this->coreInputs, this->coreOutputs, static_cast<uint32_t>(n), nullptr, 0);
            this->controlCountdown -= n;
            offset += n;
        }
        // The key belongs to this block alone.
        if (keyChannels_ > 0 && this->processBuffers.GetCount() > 0)
            this->processBuffers[0].validFrames = 0;
        this->OutputStage(context, frames, overwrite, false);
        this->resetFlag = 0;
    }

private:
    // Two key channels while the switch is on and the bus leaves room for them.
    void SwitchKey()
    {
        keyChannels_ = IsSideChainEnabled() && this->inputChannelCount + kKeyChannels <= BEffectBase::kMaxChannels
                           ? kKeyChannels
                           : 0;
        ForwardCounts();
    }

    // Chains set the counts every block: only a change reaches the core.
    void ForwardCounts()
    {
        if (this->core.getNumInputs() != CoreInputCount())
            this->core.setNumInputs(CoreInputCount());
        if (this->core.getNumOutputs() != this->outputChannelCount)
            this->core.setNumOutputs(this->outputChannelCount);
    }

    // Process buffer 0 when the feed filled it for this block; otherwise the
    // key hears silence rather than an earlier block's key.
    const BMultiChannelProcessBuffer* KeyBuffer(int32_t frames) const
    {
        if (keyChannels_ <= 0 || this->processBuffers.GetCount() == 0)
            return nullptr;
        const BMultiChannelProcessBuffer& buffer = this->processBuffers[0];
        if (buffer.validFrames <= 0 || buffer.frames < frames || buffer.channels <= 0)
            return nullptr;
        return &buffer;
    }

    static const float* KeyRow(const BMultiChannelProcessBuffer* key, int32_t i, int32_t offset)
    {
        if (key == nullptr)
            return kSilentControlBlock;
        const float* row = key->GetChannel(i % key->channels);
        return row != nullptr ? row + offset : kSilentControlBlock;
    }

    int32_t keyChannels_ = 0;
};

} // namespace OV
