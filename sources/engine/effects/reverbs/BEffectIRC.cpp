/*
 * Convolves the inputs with a prebuilt response set and feeds the result to the base class's dry
 * and output stages. Transfers, rate changes, channel counts and state copies end in Rebuild,
 * which builds a set from settings_ and path_ and passes it to SwapIn. SwapIn exchanges it with
 * set_ inside one task, and ProcessBlock then runs both sets until the crossfade ends. On the
 * audio thread, transfers and count changes just raise rebuildWaiting_. The render clears fading_
 * to give a set up, and the building thread reads that pointer before it deletes anything.
 */
#include "engine/effects/reverbs/BEffectIRC.h"

#include "engine/parblocks/BParFX.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "engine/units/BRenderThreadArea.h"
#include "gp/LogChannel.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace {

// Everything that shapes the response (the normalise flag only scales it).
bool sameShape(const BConvolutionSettings& a, const BConvolutionSettings& b)
{
    // The engine rate is left out because ApplyTransfer compares it with the rate of the last
    // build, and the path is compared there too.
    auto tie = [](const BConvolutionSettings& s) {
        return std::tie(s.channels, s.rateDivisor, s.keepFileRate, s.compensate, s.latency, s.preDelayMs, s.earlySize,
                        s.earlyLowPass, s.earlyHighPass, s.lateSize, s.lateLowPass, s.lateHighPass, s.option105,
                        s.lengthFraction, s.envelopeOn);
    };
    // The envelopes are C arrays, which a tie would compare by address, so their eight points are
    // compared by value here.
    return tie(a) == tie(b) && std::equal(a.envelopePositions, a.envelopePositions + 8, b.envelopePositions) &&
           std::equal(a.envelopeLevels, a.envelopeLevels + 8, b.envelopeLevels);
}

// Turns the raw parameter block into build settings. Each float passes through Finite with a
// fallback: the parameter's own default for the listed values, -1 for the divisor and the length
// fraction, 0 for envelope points.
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
    // The sense is inverted: option651 set means no compensation.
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

// fading_ needs no delete of its own, since SwapIn also puts every set it fades out into retired_.
BEffectIRC::~BEffectIRC()
{
    delete set_;
    for (BConvolutionSet* set : retired_)
        delete set;
}

// Without a task queue this is false, so a build asked for before the first transfer brings a
// queue runs on the calling thread.
bool BEffectIRC::OnAudioThread() const { return tasks_ != nullptr && tasks_->IsAudioThread(); }

void BEffectIRC::ApplyTransfer(const effect_transfer::ConvolutionValues& values)
{
    if (values.block == nullptr)
        return;
    if (values.tasks != nullptr)
        tasks_ = values.tasks;
    // The effect's own rate wins; the transfer's rate serves until one has been set.
    const BConvolutionSettings next = settingsOf(*values.block, rate > 0.0f ? rate : values.sampleRate,
                                                 requestedChannels_.load());
    // Stored apart from the build settings: ProcessBlock reads it every block, so a change takes
    // effect without a rebuild.
    normalise_.store(next.normalise);
    const bool pathChanged = !path_.IsEqual(values.block->impulseResponse, false);
    // The tolerance lets any real rate change through: near 48000 Hz neighbouring floats lie about
    // 0.004 apart.
    const bool changed = !hasSettings_ || pathChanged || !sameShape(next, settings_) ||
                         std::fabs(next.engineRate - lastBuildRate_) > 1.1920929e-7f;
    // Stored even on the audio thread, so the next transfer with the same values compares as
    // unchanged. rebuildWaiting_ is then what still triggers the build.
    settings_ = next;
    hasSettings_ = true;
    // The audio thread neither copies the path nor builds: the next call
    // from another thread finds the change and does both.
    if (values.onAudioThread || OnAudioThread()) {
        if (changed)
            rebuildWaiting_.store(true);
        return;
    }
    if (pathChanged)
        path_ = values.block->impulseResponse;
    if (changed || rebuildWaiting_)
        Rebuild();
}

void BEffectIRC::SetValue(float sampleRate)
{
    BEffectBase::SetValue(sampleRate);
    settings_.engineRate = sampleRate;
    // Without settings there is nothing to build from, and the first transfer will build.
    if (hasSettings_ && !OnAudioThread() &&
        (rebuildWaiting_ || std::fabs(sampleRate - lastBuildRate_) > 1.1920929e-7f))
        Rebuild();
    // Passes the kept count to the base again. It equals requestedChannels_, so the exchange finds
    // no change and no second build starts.
    SetChannelCount(requestedChannels_.load());
}

void BEffectIRC::SetValueDirect(float sampleRate)
{
    BEffectBase::SetValueDirect(sampleRate);
    settings_.engineRate = sampleRate;
    if (hasSettings_ && !OnAudioThread() && std::fabs(sampleRate - lastBuildRate_) > 1.1920929e-7f)
        Rebuild();
}

void BEffectIRC::SetChannelCount(int32_t count)
{
    BEffectBase::SetChannelCount(count);
    // The base gets the raw count, the build a usable one: 0 becomes 1, and 20 becomes 16.
    const int32_t channels = std::clamp(count, 1, kMaxChannels);
    // The exchange stores the count even when no settings exist yet, so the first build already
    // uses it.
    if (requestedChannels_.exchange(channels) == channels || !hasSettings_)
        return;
    // The chains set the count every block: the audio thread leaves the
    // build to the next call from another thread.
    if (OnAudioThread())
        rebuildWaiting_.store(true);
    else
        Rebuild();
}

void BEffectIRC::Rebuild()
{
    // Cleared before the build reads its inputs, so that a request raised by the audio thread
    // during the build survives for the next call.
    rebuildWaiting_.store(false);
    settings_.channels = requestedChannels_.load();
    settings_.engineRate = rate > 0.0f ? rate : settings_.engineRate;
    lastBuildRate_ = settings_.engineRate;
    std::string problem;
    BConvolutionSet* next = BConvolutionSet::Build(path_, settings_, problem);
    if (next == nullptr) {
        // Silence with the reason: the path is dropped as unusable.
        message_ = problem;
        OV::GP::debugPrint("+Convolution", problem);
        // With the path emptied, a later transfer naming the same file counts as a path change and
        // tries the file again.
        path_.Clear();
        next = BConvolutionSet::Build(BPath(), settings_, problem);
    } else {
        message_.clear();
    }
    {
        // The lock covers the shape and the flag, not the build, so a panel reading them does not
        // wait for a file. The shape is taken before SwapIn, while the render cannot yet reach the
        // set.
        const std::lock_guard<std::mutex> hold(shapeLock_);
        shape_ = next->TakeShape();
        buildFailed_ = !message_.empty();
    }
    ++buildCount_;
    SwapIn(next);
}

bool BEffectIRC::BuildFailed() const
{
    const std::lock_guard<std::mutex> hold(shapeLock_);
    return buildFailed_;
}

int64_t BEffectIRC::ReadShape(float* minMax, int32_t columns) const
{
    const bool filled = minMax != nullptr && columns > 0;
    if (filled)
        std::fill(minMax, minMax + 2 * static_cast<int64_t>(columns), 0.0f);
    const std::lock_guard<std::mutex> hold(shapeLock_);
    const auto length = static_cast<int64_t>(shape_.size());
    if (length == 0)
        return -1;
    if (!filled)
        return length;
    // With 10 frames in 4 columns, column 1 covers frames 2 to 4. With 3 frames in 8 columns,
    // column 1 would be empty (0 to 0) and is widened to frame 0.
    for (int64_t c = 0; c < columns; ++c) {
        // A column covers at least the frame it starts on.
        const int64_t first = c * length / columns;
        const int64_t end = std::max((c + 1) * length / columns, first + 1);
        const auto [low, high] = std::minmax_element(shape_.begin() + first, shape_.begin() + end);
        minMax[2 * c] = *low;
        minMax[2 * c + 1] = *high;
    }
    return length;
}

void BEffectIRC::SwapIn(BConvolutionSet* next)
{
    const float nextRate = next->ProcessingRateValue();
    BConvolutionSet* old = next;
    // old enters as the new set and leaves as the replaced one. The lambda holds it by reference,
    // so the task must have run before this function goes on, which is why it is run
    // synchronously.
    auto swap = [this, &old, nextRate] {
        processingRate_ = nextRate;
        std::swap(set_, old);
        // A set still fading from an earlier swap gives way to this one.
        fading_.store(old, std::memory_order_release);
        fadePosition_ = 0;
        // Makes the next block choose the direct mode again, as the new response may have another
        // length.
        reevaluate_ = 1;
    };
    if (tasks_ != nullptr) {
        BAudioTaskQueue::Task task(swap);
        try {
            tasks_->RunSync(task);
        } catch (const std::exception&) {
            // The audio thread hangs: the new set never reached it.
            delete old;
            return;
        }
    } else {
        swap();
    }
    // There is no old set after the first build. Otherwise it is listed while still fading, and
    // DeleteRetired spares it until the render lets go.
    if (old != nullptr)
        retired_.push_back(old);
    DeleteRetired();
}

void BEffectIRC::DeleteRetired()
{
    // The acquire pairs with the render's release store: once the pointer reads as null, the
    // render's last use of that set has finished.
    const BConvolutionSet* fading = fading_.load(std::memory_order_acquire);
    std::erase_if(retired_, [fading](BConvolutionSet* set) {
        if (set == fading)
            return false;
        delete set;
        return true;
    });
}

void BEffectIRC::CopyState(const BSoundObj& other)
{
    BEffectBase::CopyState(other);
    const auto* source = dynamic_cast<const BEffectIRC*>(&other);
    if (source == nullptr || source == this || OnAudioThread() || source->OnAudioThread())
        return;
    normalise_.store(source->normalise_.load());
    // Taken before the settings check and before Rebuild, so that the swap below already goes
    // through the queue.
    tasks_ = source->tasks_;
    if (!source->hasSettings_)
        return;
    settings_ = source->settings_;
    path_ = source->path_;
    hasSettings_ = true;
    // The copy gets a set of its own, because each effect deletes its sets. Rebuild puts this
    // effect's channel count, and its rate if it has one, over the copied ones.
    Rebuild();
}

void BEffectIRC::RunFadingSet(BConvolutionSet& old, const float* const* source, int32_t channels, int32_t frames)
{
    float* rows[kMaxChannels] = {};
    for (int32_t c = 0; c < kMaxChannels; ++c)
        rows[c] = fadeWet_[c];
    old.Process(source, rows, channels, frames, directMode_ != 0, normalise_.load(std::memory_order_relaxed));
}

void BEffectIRC::Reset()
{
    BEffectBase::Reset();
    // The chains reset a running instance from the editing thread too.
    resetWaiting_.store(true, std::memory_order_release);
    tailCounter_ = 0;
    inputActive = 0;
}

void BEffectIRC::SetInputActive(bool active)
{
    // Tested before the base call, so the state before this call decides whether the input is
    // starting afresh.
    if (active && inputActive == 0)
        reevaluate_ = 1;
    BEffectBase::SetInputActive(active);
    // Every active call refills the counter to the full response length, so the effect still
    // counts as sounding while the response to the last input rings out.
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
    // A reset also abandons a running fade, which would otherwise bring the old response's tail
    // back.
    if (resetWaiting_.exchange(false, std::memory_order_acquire)) {
        if (set_ != nullptr)
            set_->Reset();
        fading_.store(nullptr, std::memory_order_release);
    }
    // A running mean with weight 0.1, started by the first block: from 512, a block of 256 moves
    // it to 486.4.
    meanBlock_ = meanBlock_ == 0.0 ? frames : meanBlock_ + 0.1 * (frames - meanBlock_);
    if (reevaluate_ != 0 && set_ != nullptr) {
        reevaluate_ = 0;
        // At a mean block of 64 frames the limit is 64 * 1378.125 = 88200 frames of response. The
        // choice is made after a swap or when input restarts, not per block.
        directMode_ = static_cast<double>(set_->PreparedLength()) < meanBlock_ * kDirectModeRatio ? 1 : 0;
    }
    float* wet[kMaxChannels] = {};
    for (int32_t c = 0; c < kMaxChannels; ++c)
        wet[c] = context.scratch[c];
    BMultiChannelDelayBuffer* line = set_ != nullptr ? set_->LatencyLine() : nullptr;
    const float* const* source = inputs;
    if (line != nullptr) {
        // The dry path comes as late as the convolvers' output: through the
        // latency line, by way of the wet rows before the wet is written.
        line->Write(inputs, set_->LatencyLineLength(), frames, true);
        line->ReadOut(wet, frames);
        DryStage(context, frames, overwrite, true);
    } else {
        DryStage(context, frames, overwrite, false);
    }
    int32_t processed = frames;
    BConvolutionSet* old = fading_.load(std::memory_order_relaxed);
    // Both sets get the same input, and the old one writes to fadeWet_ so that the two outputs can
    // be mixed below. With no channels there is nothing to fade, so the set is let go at once.
    if (old != nullptr && channels > 0)
        RunFadingSet(*old, source, channels, frames);
    else if (old != nullptr)
        fading_.store(nullptr, std::memory_order_release);
    if (set_ != nullptr && channels > 0)
        processed = set_->Process(source, wet, channels, frames, directMode_ != 0, normalise_.load(std::memory_order_relaxed));
    else
        for (int32_t c = 0; c < channels; ++c)
            std::fill(wet[c], wet[c] + frames, 0.0f);
    if (old != nullptr && channels > 0) {
        for (int32_t n = 0; n < frames; ++n) {
            // A linear crossfade: frame 0 is all old set, frame 1024 half of each. Blocks of 128
            // frames finish it after 16 rounds.
            const float g = std::min(1.0f, float(fadePosition_ + n) / float(kSwapFadeFrames));
            for (int32_t c = 0; c < channels; ++c)
                wet[c][n] = fadeWet_[c][n] + g * (wet[c][n] - fadeWet_[c][n]);
        }
        fadePosition_ += frames;
        // The render just lets go of the pointer; freeing the memory is left to the building
        // thread.
        if (fadePosition_ >= kSwapFadeFrames)
            fading_.store(nullptr, std::memory_order_release);
    }
    // The last step may take the counter below zero, which IsSounding treats like zero.
    if (tailCounter_ > 0)
        tailCounter_ -= processed;
    // Outputs without a matching input would otherwise carry whatever the scratch rows held
    // before.
    for (int32_t c = channels; c < std::clamp(outputChannelCount, 0, kMaxChannels); ++c)
        std::fill(wet[c], wet[c] + frames, 0.0f);
    OutputStage(context, frames, overwrite, false);
}
