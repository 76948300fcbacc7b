#include "engine/effects/reverbs/BEffectIRC.h"

#include "engine/parblocks/BParFX.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "engine/units/BRenderThreadArea.h"
#include "gp/LogChannel.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Everything that shapes the response (the normalise flag only scales it).
bool sameShape(const BConvolutionSettings& a, const BConvolutionSettings& b)
{
    auto tie = [](const BConvolutionSettings& s) {
        return std::tie(s.channels, s.rateDivisor, s.keepFileRate, s.compensate, s.latency, s.preDelayMs, s.earlySize,
                        s.earlyLowPass, s.earlyHighPass, s.lateSize, s.lateLowPass, s.lateHighPass, s.option105,
                        s.lengthFraction, s.envelopeOn);
    };
    return tie(a) == tie(b) && std::equal(a.envelopePositions, a.envelopePositions + 8, b.envelopePositions) &&
           std::equal(a.envelopeLevels, a.envelopeLevels + 8, b.envelopeLevels);
}

BConvolutionSettings settingsOf(const BParFXIRC& block, float rate, int32_t channels)
{
    using effect_transfer::Finite;
    using V = BParFXIRC;
    const auto value = [&](int32_t i) { return Finite(block.values[i], GetParameterDefault(V::kParameterIds[i])); };
    BConvolutionSettings s;
    s.engineRate = rate;
    s.channels = channels;
    s.rateDivisor = Finite(block.option654, -1.0f);
    s.latency = std::clamp(block.option655, 0, V::kMaxOption655);
    s.preDelayMs = value(V::PreDelay);
    s.earlySize = value(V::EarlySize);
    s.earlyLowPass = value(V::EarlyLowPass);
    s.earlyHighPass = value(V::EarlyHighPass);
    s.lateSize = value(V::LateSize);
    s.lateLowPass = value(V::LateLowPass);
    s.lateHighPass = value(V::LateHighPass);
    s.option105 = block.option649;
    s.normalise = block.option652;
    s.keepFileRate = block.option656;
    s.compensate = !block.option651;
    s.lengthFraction = Finite(block.option650, -1.0f);
    s.envelopeOn = block.option653;
    for (int32_t i = 0; i < V::kEnvelopePoints; ++i) {
        s.envelopePositions[i] = Finite(block.envelopePositions[i], 0.0f);
        s.envelopeLevels[i] = Finite(block.envelopeLevels[i], 0.0f);
    }
    return s;
}

} // namespace

BEffectIRC::~BEffectIRC()
{
    Drop(set_);
    for (BConvolutionSet* set : retired_)
        Drop(set);
}

void BEffectIRC::Drop(BConvolutionSet* set)
{
    if (set != nullptr && set->Release() == 0)
        delete set;
}

bool BEffectIRC::OnAudioThread() const { return tasks_ != nullptr && tasks_->IsAudioThread(); }

void BEffectIRC::ApplyTransfer(const effect_transfer::ConvolutionValues& values)
{
    if (values.block == nullptr)
        return;
    if (values.tasks != nullptr)
        tasks_ = values.tasks;
    const BConvolutionSettings next = settingsOf(*values.block, rate > 0.0f ? rate : values.sampleRate,
                                                 std::clamp(inputChannelCount, 1, kMaxChannels));
    normalise_ = next.normalise ? 1 : 0;
    const bool changed = !hasSettings_ || !sameShape(next, settings_) ||
                         !path_.IsEqual(values.block->impulseResponse, false) ||
                         std::fabs(next.engineRate - lastBuildRate_) > 1.1920929e-7f;
    if (!path_.IsEqual(values.block->impulseResponse, false))
        path_ = values.block->impulseResponse;
    settings_ = next;
    hasSettings_ = true;
    if (!changed && !rebuildWaiting_)
        return;
    if (values.onAudioThread || OnAudioThread())
        rebuildWaiting_ = true;
    else
        Rebuild();
}

void BEffectIRC::SetValue(float sampleRate)
{
    BEffectBase::SetValue(sampleRate);
    settings_.engineRate = sampleRate;
    if (hasSettings_ && !OnAudioThread() &&
        (rebuildWaiting_ || std::fabs(sampleRate - lastBuildRate_) > 1.1920929e-7f))
        Rebuild();
    SetChannelCount(inputChannelCount);
}

void BEffectIRC::SetChannelCount(int32_t count)
{
    BEffectBase::SetChannelCount(count);
    const int32_t channels = std::clamp(count, 1, kMaxChannels);
    if (!hasSettings_ || channels == settings_.channels)
        return;
    settings_.channels = channels;
    // The chains set the count every block: the audio thread leaves the
    // build to the next call from another thread.
    if (OnAudioThread())
        rebuildWaiting_ = true;
    else
        Rebuild();
}

void BEffectIRC::Rebuild()
{
    rebuildWaiting_ = false;
    settings_.engineRate = rate > 0.0f ? rate : settings_.engineRate;
    lastBuildRate_ = settings_.engineRate;
    std::string problem;
    BConvolutionSet* next = BConvolutionSet::Build(path_, settings_, problem);
    if (next == nullptr) {
        // Silence with the reason: the path is dropped as unusable.
        message_ = problem;
        OV::GP::debugPrint("+Convolution", problem);
        path_.Clear();
        next = BConvolutionSet::Build(BPath(), settings_, problem);
    } else {
        message_.clear();
    }
    ++buildCount_;
    SwapIn(next);
}

void BEffectIRC::SwapIn(BConvolutionSet* next)
{
    next->Acquire();
    const float nextRate = next->ProcessingRateValue();
    BConvolutionSet* old = next;
    auto swap = [this, &old, nextRate] {
        processingRate_ = nextRate;
        std::swap(set_, old);
        reevaluate_ = 1;
    };
    if (tasks_ != nullptr) {
        BAudioTaskQueue::Task task(swap);
        try {
            tasks_->RunSync(task);
        } catch (const std::exception&) {
            // The audio thread hangs: the new set never reached it.
            Drop(old);
            return;
        }
    } else {
        swap();
    }
    if (old != nullptr)
        retired_.push_back(old);
    DeleteRetired();
}

void BEffectIRC::DeleteRetired()
{
    // A set with this instance as its only user is out of every render.
    std::erase_if(retired_, [](BConvolutionSet* set) {
        if (set->Users() != 1)
            return false;
        Drop(set);
        return true;
    });
}

void BEffectIRC::CopyState(const BSoundObj& other)
{
    BEffectBase::CopyState(other);
    const auto* source = dynamic_cast<const BEffectIRC*>(&other);
    if (source == nullptr)
        return;
    normalise_ = source->normalise_;
    directMode_ = source->directMode_;
    processingRate_ = source->processingRate_;
    if (source->set_ == set_ || source->set_ == nullptr)
        return;
    // The source keeps the set it let go of among its retired ones: this
    // release never ends the set here, on what may be the audio thread.
    if (set_ != nullptr)
        set_->Release();
    set_ = source->set_;
    set_->Acquire();
}

void BEffectIRC::Reset()
{
    BEffectBase::Reset();
    if (set_ != nullptr)
        set_->Reset();
    tailCounter_ = 0;
    inputActive = 0;
}

void BEffectIRC::SetInputActive(bool active)
{
    if (active && inputActive == 0)
        reevaluate_ = 1;
    BEffectBase::SetInputActive(active);
    if (active)
        tailCounter_ = set_ != nullptr ? set_->PreparedLength() : 0;
}

bool BEffectIRC::IsSounding() const { return BEffectBase::IsSounding() || tailCounter_ > 0; }

int32_t BEffectIRC::GetLatency() const
{
    if (set_ == nullptr || set_->LatencyLine() == nullptr || disabled != 0)
        return 0;
    return set_->LatencyLineLength();
}

void BEffectIRC::ProcessBlock(BRenderThreadArea& context, bool overwrite)
{
    const int32_t frames = std::clamp(blockLength, 0, kProcessFrames);
    const int32_t channels = std::clamp(inputChannelCount, 0, kMaxChannels);
    meanBlock_ = meanBlock_ == 0.0 ? frames : meanBlock_ + 0.1 * (frames - meanBlock_);
    if (reevaluate_ != 0 && set_ != nullptr) {
        reevaluate_ = 0;
        directMode_ = static_cast<double>(set_->PreparedLength()) < meanBlock_ * kDirectModeRatio ? 1 : 0;
    }
    float* wet[kMaxChannels] = {};
    for (int32_t c = 0; c < kMaxChannels; ++c)
        wet[c] = context.scratch[c];
    BMultiChannelDelayBuffer* line = set_ != nullptr ? set_->LatencyLine() : nullptr;
    const float* const* source = inputs;
    if (line != nullptr) {
        // Input and dry path both come late by the latency, beside the wet.
        line->Write(inputs, set_->LatencyLineLength(), frames, true);
        line->ReadOut(wet, frames);
        DryStage(context, frames, overwrite, true);
        source = wet;
    } else {
        DryStage(context, frames, overwrite, false);
    }
    int32_t processed = frames;
    if (set_ != nullptr && channels > 0)
        processed = set_->Process(source, wet, channels, frames, directMode_ != 0, normalise_ != 0);
    else
        for (int32_t c = 0; c < channels; ++c)
            std::fill(wet[c], wet[c] + frames, 0.0f);
    if (tailCounter_ > 0)
        tailCounter_ -= processed;
    for (int32_t c = channels; c < std::clamp(outputChannelCount, 0, kMaxChannels); ++c)
        std::fill(wet[c], wet[c] + frames, 0.0f);
    OutputStage(context, frames, overwrite, false);
}
