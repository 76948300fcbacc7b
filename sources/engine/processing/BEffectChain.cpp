/*
 * Runs the effects of insert buses, of a program's send section and of the engine outputs on one
 * block of audio, and applies gliding volume and pan afterwards. An insert chain passes the same
 * rows from slot to slot, together with the summed latency, the channel count and whether the
 * input is active. Send effects take their input from process buffers and rings, and their returns
 * are mixed in or marked for later routing. In each section a replacement instance that is live
 * sounds instead of the main one. Activity flags are cleared at the start of a run and raised
 * again by effects that still sound, which lets silent chains be skipped in the next block.
 */
#include "engine/patch/BEffectChain.h"

#include "dsp/BufferKernels.h"
#include "engine/units/BEffectBase.h"
#include "engine/units/BFXDataCollector.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BInsertBus.h"
#include "dsp/BLevelMeter.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/processing/BChannelBuffer.h"
#include "engine/patch/MonotonicClock.h"
#include "engine/processing/SendLevelsStage.h"
#include "engine/renderdata/VoiceBufferOps.h"
#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <cmath>

// Makes the first `frames` samples of every row readable by clearing those not yet written. The
// rows must have storage for that many; it is not checked here.
void ZeroExtend(BChannelBuffer& buffer, int32_t frames)
{
    if (buffer.usedFrames >= frames)
        return;
    for (int32_t c = 0; c < buffer.channels; ++c) {
        float* row = buffer.data + static_cast<int64_t>(c) * buffer.stride;
        std::fill(row + std::max(buffer.usedFrames, 0), row + frames, 0.0f);
    }
    buffer.usedFrames = frames;
}

// The same smoothing as Record with a load of -1, so an idle meter sinks towards -1: from 0 it
// goes to -0.05, then -0.0975.
void BEffectLoadMeter::RecordIdle()
{
    current = -1.0f;
    display = state = 0.95f * state - 0.05f;
}

// Each block counts for 5 % of the smoothed value: from 0, a load of 0.4 shows 0.02 after one
// block.
void BEffectLoadMeter::Record(float load)
{
    current = load;
    display = state = 0.05f * load + 0.95f * state;
}

// Scales the rows in place by a gain that glides to its target, then pans a stereo pair. The
// caller keeps `gain`, `pan` and `started` between blocks, since each block continues where the
// last one stopped.
void ApplyGainPanGlide(const BChannelBuffer& buffer, int32_t channels, int32_t frames, float gainTarget,
                       float panTarget, float glide, float panStep, float& gain, float& pan, uint8_t& started,
                       float* panRamp)
{
    // The first block starts at the targets, with no glide up from whatever the state held.
    if (started == 0) {
        gain = gainTarget;
        pan = panTarget;
        started = 1;
    }
    channels = std::min(channels, buffer.channels);
    if (GainNeedsRamp(gainTarget, gain)) {
        float reached = gain;
        for (int32_t c = 0; c < channels; ++c) {
            float* row = buffer.data + static_cast<int64_t>(c) * buffer.stride;
            // Every channel starts from the same gain. The result is stored only after the loop;
            // otherwise the second channel would begin where the first ended.
            float g = gain;
            for (int32_t i = 0; i < frames; ++i) {
                row[i] *= g;
                // The gap shrinks by the same factor every frame. From 1 to 0 with a glide of 0.01
                // the gains are 1, 0.99, 0.9801 and so on, so the target is approached but not
                // hit; the other branch takes the last small step.
                g += (gainTarget - g) * glide;
            }
            reached = g;
        }
        gain = reached;
    } else {
        // Within 0.1 %: the target at once, and the next glide starts there.
        gain = gainTarget;
        if (channels == 2)
            ScaleBufferPair(buffer.data, buffer.data + buffer.stride, gainTarget, frames);
        else
            for (int32_t c = 0; c < channels; ++c)
                ScaleBuffer(buffer.data + static_cast<int64_t>(c) * buffer.stride, gainTarget, nullptr, frames);
    }
    // With any other channel count `pan` keeps its old value.
    if (channels != 2)
        return;
    float* left = buffer.data;
    float* right = buffer.data + buffer.stride;
    // Without a ramp buffer the pan jumps to its target in one block.
    if (std::fabs(pan - panTarget) > panStep && panRamp != nullptr) {
        // Steps counted from the block's start: no drift over a long glide.
        const float start = pan;
        const float step = panTarget > start ? panStep : -panStep;
        // Runs one step past the block, because the value at index `frames` is where the next
        // block begins. From 0 towards 0.5 with a step of 0.001 and 256 frames, panRamp ends at
        // 0.255 and `pan` becomes 0.256.
        for (int32_t i = 0; i <= frames; ++i) {
            const float p = start + step * static_cast<float>(i);
            // Holds the ramp at the target once it gets there, so the last step cannot overshoot.
            const float held = step > 0.0f ? std::min(p, panTarget) : std::max(p, panTarget);
            if (i < frames)
                panRamp[i] = held;
            else
                pan = held;
        }
        ApplyBalanceGain(left, panRamp, 0.0f, 0, frames);
        ApplyBalanceGain(right, panRamp, 0.0f, 1, frames);
    } else if (panTarget != 0.0f) {
        pan = panTarget;
        ApplyBalanceGain(left, nullptr, panTarget, 0, frames);
        ApplyBalanceGain(right, nullptr, panTarget, 1, frames);
    } else {
        // Centred: both sides' balance gains are 1.
        pan = panTarget;
    }
}

namespace effect_chain {

// The side-chain input of this block in process buffer 0: the rings'
// share, then what the threads wrote straight; silence past the frames
// written.
void TakeSideChain(BEffectBase& effect, int32_t frames)
{
    effect.FeedSideChain(frames);
    effect.MergeProcessBuffers();
    if (effect.processBuffers.GetCount() == 0)
        return;
    BMultiChannelProcessBuffer& side = effect.processBuffers[0];
    // The count is limited to what the buffer can hold. With 200 valid frames in a block of 256,
    // frames 200 to 255 are cleared. A buffer shorter than the block is left as it is.
    const int32_t valid = std::clamp(side.validFrames, 0, std::min(frames, side.frames));
    for (int32_t c = 0; c < side.channels && side.frames >= frames; ++c)
        std::fill(side.GetChannel(c) + valid, side.GetChannel(c) + frames, 0.0f);
}

// Whether any frame of the rows is not silence.
bool HoldsSignal(const float* const* rows, int32_t channels, int32_t frames)
{
    // The comparison is exact: the faintest tail counts as signal, while negative zero counts as
    // silence. Null rows are skipped.
    for (int32_t c = 0; c < channels; ++c)
        if (rows[c] != nullptr && std::any_of(rows[c], rows[c] + frames, [](float x) { return x != 0.0f; }))
            return true;
    return false;
}

} // namespace effect_chain

using effect_chain::TakeSideChain;

int32_t BEffectChain::KindOf(const BEffectBase& effect)
{
    // The kind is the second lowest byte of the type code: 0x0312 gives 3.
    return (effect.typeCode >> 8) & 0xFF;
}

BEffectBase* BEffectChain::GetEffect(int32_t slot) const
{
    if (bus_ == nullptr || slot < 0 || slot >= kSlotCount)
        return nullptr;
    // A live pending instance goes before the one in effectInstances. The cast below is unchecked,
    // so these slots must hold nothing but effects.
    const BModuleSlot& replacement = bus_->pendingEffectInstances[slot];
    const BModuleSlot& inUse = bus_->effectInstances[slot];
    const BModuleSlot& sounding = replacement.IsLive() ? replacement : inUse;
    return sounding.IsLive() ? static_cast<BEffectBase*>(sounding.object) : nullptr;
}

// The first enabled surround panner sets the width at which the chain starts, since the slots
// before it must deliver what it takes in. Without one the bus's own channel count applies.
int32_t BEffectChain::GetInputChannelCount() const
{
    for (int32_t s = 0; s < kSlotCount; ++s) {
        const BEffectBase* effect = GetEffect(s);
        if (effect != nullptr && effect->disabled == 0 && KindOf(*effect) == kSurroundPannerKind)
            return effect->InputChannelCount();
    }
    return bus_ != nullptr ? static_cast<int32_t>(bus_->channelCount) : 0;
}

bool BEffectChain::HoldsEnabledEffect() const
{
    if (bus_ == nullptr)
        return false;
    // Most chains hold no effect at all: one look at every slot's keep flag.
    // Not at the objects: an editing thread releases one once the audio
    // thread has taken it out of service, and only the flags are this
    // thread's while the chain plays.
    uint32_t held = 0;
    // Both instances' flags are gathered, as either may be the one that sounds.
    for (int32_t s = 0; s < kSlotCount; ++s)
        held |= uint32_t(bus_->pendingEffectInstances[s].keep) | uint32_t(bus_->effectInstances[s].keep);
    if (held == 0)
        return false;
    for (int32_t s = 0; s < kSlotCount; ++s) {
        const BEffectBase* effect = GetEffect(s);
        if (effect != nullptr && bypassFades[s].Pending(*effect))
            return true;
    }
    return false;
}

// Returns false when the chain was skipped. True does not mean that an effect ran or that the
// buffer holds sound: RunSlots raises usedFrames only when there is something to hear.
bool BEffectChain::Process(const BChainRun& run, BChannelBuffer& buffer, BRenderThreadArea& context, int32_t frames,
                           BFXDataCollector* collectors, int32_t instrument, int32_t chain)
{
    if (bus_ == nullptr || buffer.data == nullptr)
        return false;
    // All three must be quiet before the block is skipped: no effect still sounding from the last
    // block, no activity marked on the bus, and no voices playing.
    if (chainActive == 0 && bus_->active == 0 && bus_->activeVoices <= 0) {
        for (BEffectLoadMeter& meter : loadMeters)
            if (meter.enabled != 0)
                meter.RecordIdle();
        return false;
    }
    // Effects read whole blocks, so leftovers past the written frames are cleared. usedFrames
    // stays as it is here; RunSlots decides whether it grows.
    if (buffer.usedFrames < frames) {
        for (int32_t c = 0; c < buffer.channels; ++c) {
            float* row = buffer.data + static_cast<int64_t>(c) * buffer.stride;
            std::fill(row + std::max(buffer.usedFrames, 0), row + frames, 0.0f);
        }
    }

    chainActive = 0;
    // Read before the bus flag is cleared on the next line, or a block without voices would lose
    // its activity.
    const bool inputActive = bus_->activeVoices > 0 || bus_->active != 0;
    bus_->active = 0;
    // The walk over the slots would only meter the ones switched off.
    if (HoldsEnabledEffect() || run.metering)
        RunSlots(run, buffer, context, frames, collectors, instrument, chain, inputActive);
    return true;
}

// Passes one set of rows through the slots in order. `latency`, `inputActive` and `channels` carry
// each slot's outcome to the next, so the order of the slots matters.
void BEffectChain::RunSlots(const BChainRun& run, BChannelBuffer& buffer, BRenderThreadArea& context, int32_t frames,
                            BFXDataCollector* collectors, int32_t instrument, int32_t chain, bool inputActive)
{
    const bool metering = run.metering;
    const int32_t chainChannels = std::min<int32_t>(static_cast<int32_t>(bus_->channelCount), buffer.channels);
    // Take a bus of six channels whose panner has two inputs: the slots up to the panner get 2
    // channels, the panner turns 2 into 6, and later slots get 6. `used` is then 6, so that all
    // the rows are set up from the start.
    int32_t channels = std::min(GetInputChannelCount(), buffer.channels);
    const int32_t used = std::max(channels, chainChannels);
    // The block's length in real time, against which load is measured. 480 frames at 48000 Hz last
    // 10 ms, so an effect that takes 1 ms has a load of 0.1.
    const double blockMs = frames * 1000.0 / std::max(run.sampleRate, 1.0f);
    float* rows[BEffectBase::kMaxChannels] = {};
    for (int32_t c = 0; c < used && c < BEffectBase::kMaxChannels; ++c)
        rows[c] = buffer.data + static_cast<int64_t>(c) * buffer.stride;
    int32_t latency = 0;
    bool ran = false;

    for (int32_t s = 0; s < kSlotCount; ++s) {
        BEffectBase* effect = GetEffect(s);
        if (effect == nullptr)
            continue;
        BEffectLoadMeter& meter = loadMeters[s];
        BEffectBypassFade& fade = bypassFades[s];
        // A slot that does not run adds no latency and leaves `inputActive` and `channels` as they
        // were.
        if (!fade.Runs(*effect)) {
            if (metering && meter.enabled != 0)
                meter.RecordIdle();
            continue;
        }
        const double start = metering ? MonotonicMs() : 0.0;
        effect->SetInputActive(inputActive);
        const int32_t kind = KindOf(*effect);
        const int32_t outputs = kind == kSurroundPannerKind ? chainChannels : channels;
        // This kind does not go through ProcessBlock. It gets the rows as they stand at this point
        // of the chain, with the latency of the effects that ran before it.
        if (kind == kSendLevelsKind) {
            RunSendLevels(context, *effect, rows, channels, frames, latency,
                          send_levels::FindMeter(collectors, instrument, -1, chain, s));
        } else {
            // A negative latency counts as zero, so the sum never falls along the chain.
            latency += std::max(effect->GetLatency(), 0);
            if (outputs == channels) {
                effect->SetChannelCount(channels);
            } else {
                effect->SetInputChannelCount(channels);
                effect->SetOutputChannelCount(outputs);
            }
            for (int32_t c = 0; c < std::max(channels, outputs); ++c)
                effect->SetInputBuffer(rows[c], c);
            // A panner that changes the channel count has no dry twin to fade against.
            const bool fading = fade.Fading() && outputs == channels;
            const int32_t running = fading ? fade.FramesToRun(frames) : frames;
            effect->SetBlockSize(running);
            effect->PassThrough();
            const bool sideChain = effect->IsSideChainEnabled();
            if (sideChain)
                TakeSideChain(*effect, running);
            // The dry signal must be kept before ProcessBlock, because Mix is given the same rows
            // afterwards.
            if (fading)
                fade.KeepDry(context, rows, channels, running);
            effect->FollowHostTempo(run.tempo);
            effect->ProcessBlock(context, true);
            ran = true;
            if (fading)
                fade.Mix(context, rows, channels, running);
            // What the senders wrote belongs to this block alone.
            if (sideChain && effect->processBuffers.GetCount() > 0)
                effect->processBuffers[0].validFrames = 0;
            CollectFromChainSlot(collectors, instrument, chain, s, *effect, outputs, frames, rows);
        }
        // chainActive is only ever raised inside this loop, so one sounding slot keeps the chain
        // alive for the next block, even if later slots are silent.
        if (effect->ringing != 0 || effect->IsSounding())
            chainActive = 1;
        else
            effect->OnSilent();
        if (metering && meter.enabled != 0)
            meter.Record(chainActive != 0 ? static_cast<float>((MonotonicMs() - start) / blockMs) : -1.0f);
        // As the flag stays up, a slot counts its input as active once any earlier slot has
        // sounded: if slot 0 rings and slot 1 is silent, slot 2 is still told that input may come.
        inputActive = chainActive != 0;
        // After a panner the following slots work on the wider set of rows.
        channels = outputs;
    }
    // The block the chain falls silent after may still hold the last of a
    // tail (a look-ahead line draining): it is written when it holds any.
    if (chainActive != 0 || (ran && effect_chain::HoldsSignal(rows, std::min(used, BEffectBase::kMaxChannels), frames)))
        buffer.usedFrames = frames;
}

// Applies the bus's volume, pan and solo state to its finished block, then feeds the meters, which
// therefore show the level after the gain.
void BEffectChain::ApplyOutputGainPan(const BChannelBuffer& buffer, float* panRamp, int32_t frames, float sampleRate)
{
    if (bus_ == nullptr)
        return;
    // Every row the bus carries; the pan only on a stereo one. A bus another
    // one is soloed over glides to silence like a volume change.
    const int32_t channels = buffer.channels;
    const BProgram* owner = bus_->owner;
    // Loaded once, so the tests below all see the same bus number. A negative value means that no
    // bus is soloed.
    const int32_t soloed = owner != nullptr ? owner->soloedBus.load(std::memory_order_relaxed) : -1;
    // Solo concerns numbered buses only. With bus 2 soloed, bus 1 glides to 0 and bus 2 keeps its
    // volume, as does a bus whose index is outside the numbered range.
    const bool numbered = bus_->index >= 0 && bus_->index < BInsertBus::kNumberedBusCount;
    const float volume = numbered && soloed >= 0 && soloed != bus_->index ? 0.0f : bus_->volume;
    // The pan moves by at most 20 units a second: from -1 to 1 takes 0.1 s, which is 4800 frames
    // at 48000 Hz.
    ApplyGainPanGlide(buffer, channels, frames, volume, std::clamp(bus_->pan, -1.0f, 1.0f), kBusGlide,
                      20.0f / std::max(sampleRate, 1.0f), bus_->currentVolume, bus_->currentPan, outputStarted,
                      panRamp);
    if (meterIndex < 0 || peakMeters == nullptr)
        return;
    // The count only grows and stops at 16, so a narrower bus does not hide the channels of a
    // wider one.
    if (bus_->owner != nullptr)
        bus_->owner->meteredChannels = std::max(bus_->owner->meteredChannels, std::min(channels, 16));
    for (int32_t c = 0; c < std::min(channels, 16); ++c)
        peakMeters[c].Feed(buffer.data + static_cast<int64_t>(c) * buffer.stride, frames, 0, 1.0f);
}

// Renders each live send effect from its own process buffer and mixes the return into `into`, or
// marks it for routing. Returns whether at least one effect rendered.
bool BProgram::ProcessSendEffects(const BChainRun& run, BRenderThreadArea& area, int32_t frames, BChannelBuffer& into)
{
    // Most instruments have no send effects: nothing to set up then.
    bool held = false;
    for (int32_t s = 0; s < kSendEffectSlots && !held; ++s)
        held = pendingSendEffectInstances[s].IsLive() || sendEffectInstances[s].IsLive();
    if (!held)
        return false;
    const bool metering = run.metering;
    const double blockMs = frames * 1000.0 / std::max(run.sampleRate, 1.0f);
    bool ran = false;
    for (int32_t s = 0; s < kSendEffectSlots; ++s) {
        const BModuleSlot& replacement = pendingSendEffectInstances[s];
        const BModuleSlot& inUse = sendEffectInstances[s];
        const BModuleSlot& sounding = replacement.IsLive() ? replacement : inUse;
        if (!sounding.IsLive())
            continue;
        auto* effect = static_cast<BEffectBase*>(sounding.object);
        BEffectLoadMeter& meter = sendLoadMeters[s];
        BEffectBypassFade& fade = sendBypassFades[s];
        // Bus input sent without delay waits in the process buffers of the
        // threads that sent it; delayed input waits in the rings.
        effect->MergeProcessBuffers();
        BMultiChannelProcessBuffer* back = effect->processBuffers.GetCount() > 0 ? &effect->processBuffers[0] : nullptr;
        // Read after the merge, which gathers the frames the threads wrote.
        const int32_t filled = back != nullptr ? std::clamp(back->validFrames, 0, frames) : 0;
        // Cleared even when the slot is skipped below, so that input from this block cannot turn
        // up in a later one.
        if (back != nullptr)
            back->validFrames = 0;
        if (!fade.Runs(*effect) || back == nullptr || !back->HasStorage()) {
            if (metering && meter.enabled != 0)
                meter.RecordIdle();
            continue;
        }
        // Has to come before the IsSounding test. Input still waiting in the rings counts as well,
        // even if nothing was written directly in this block.
        effect->SetInputActive(filled > 0 || effect->HasPendingBusInput());
        if (!effect->IsSounding()) {
            if (meter.enabled != 0)
                meter.RecordIdle();
            effect->OnSilent();
            // A silent return has nothing left to fade.
            fade.Finish();
            continue;
        }
        const double start = metering ? MonotonicMs() : 0.0;
        const int32_t channels = std::min(back->channels, BEffectBase::kMaxChannels);
        float* rows[BEffectBase::kMaxChannels] = {};
        for (int32_t c = 0; c < channels; ++c) {
            rows[c] = back->GetChannel(c);
            // Only the first `filled` frames were written in this block. With 100 of 256 filled,
            // frames 100 to 255 are cleared before ReadSendInput and the effect work on the row.
            std::fill(rows[c] + filled, rows[c] + frames, 0.0f);
            effect->SetInputBuffer(rows[c], c);
        }
        effect->ReadSendInput(frames);
        const bool fading = fade.Fading();
        const int32_t running = fading ? fade.FramesToRun(frames) : frames;
        // Unlike an insert slot, a send has no dry signal to fade against: its input is faded here
        // and its output is mixed with silence after the block.
        if (fading)
            fade.FadeInput(rows, channels, running);
        effect->SetBlockSize(running);
        effect->PassThrough();
        effect->OnSendBlock();
        effect->FollowHostTempo(run.tempo);
        effect->ProcessBlock(area, true);
        if (fading) {
            fade.MixWithSilence(rows, channels, running);
            // Past the fade into bypass the return is silent.
            for (int32_t c = 0; c < channels; ++c)
                std::fill(rows[c] + running, rows[c] + frames, 0.0f);
        }
        CollectFromChainSlot(fxCollectorLists[4], GetProgramIndex(), -2, s, *effect, channels, frames, rows);
        if (meter.enabled != 0)
            meter.Record(static_cast<float>((MonotonicMs() - start) / blockMs));
        // Returns go into the instrument's signal, or wait for their engine
        // output until every slot has rendered.
        if (effect->routingIndex >= 0) {
            // One bit per slot, so slot 3 sets the value 8. The return itself stays in the
            // effect's process buffer.
            routedSends = static_cast<uint8_t>(routedSends | (1u << s));
        } else if (into.data != nullptr) {
            // `into` may hold fewer frames than the block; its leftovers must be cleared before
            // the return is added to them.
            ZeroExtend(into, frames);
            float* to[BEffectBase::kMaxChannels] = {};
            for (int32_t c = 0; c < into.channels && c < BEffectBase::kMaxChannels; ++c)
                to[c] = into.data + static_cast<int64_t>(c) * into.stride;
            MixChannelSet(to, rows, std::min(into.channels, BEffectBase::kMaxChannels), channels, frames, 1.0f, false);
        }
        ran = true;
    }
    return ran;
}

void BProgram::MarkBusesIdle()
{
    for (BInsertBus& bus : buses)
        bus.chain.idle = 1;
}

// A bank slot uses the container's own volume and pan, any other slot those of the program. The
// glide state belongs to the container, so a change between the two sources glides as well.
void BProgramContainer::ApplyOutputGainPan(const BChannelBuffer& buffer, const BProgram& program, float* panRamp,
                                           int32_t frames, float sampleRate)
{
    const bool bank = slotKind == kKindBank;
    const float gainTarget = bank ? volume : program.volume;
    const float panTarget = bank ? pan : program.pan;
    ApplyGainPanGlide(buffer, buffer.channels, frames, gainTarget, std::clamp(panTarget, -1.0f, 1.0f),
                      BEffectChain::kSlotGlide, 20.0f / std::max(sampleRate, 1.0f), currentVolume, currentPan,
                      outputStarted, panRamp);
}

// Runs the effects of one engine output in place on its channels. `received` tells whether the
// channels hold input for this block; without it the effects run on silence to play out their
// tails.
void BBank::ProcessOutputEffects(BRenderThreadArea& area, int32_t output, int32_t frames, float* const* channels,
                                 int32_t channelCount, bool received, BFXDataCollector* collectors, float tempo)
{
    if (output < 0 || output >= BOutputConfiguration::kOutputCount)
        return;
    // Outputs are numbered after the program indices, so a collector's `instrument` value cannot
    // mean both a program and an output.
    const int32_t place = output + BBank::kProgramIndexCount;
    // Done before the early return below, so these collectors swap even in a block where the
    // output is idle.
    for (BFXDataCollector* c = collectors; c != nullptr; c = c->link)
        if (c->instrument == place && c->group == -1 && c->chain == -1)
            c->Swap();
    BOutputConfiguration::OutputPartition& partition = GetOutputConfiguration().partitions[output];
    // An inactive partition leaves the channels untouched. Otherwise the flag is cleared and
    // raised again by each effect that still sounds, which keeps the output running for another
    // block.
    if (partition.chainActive == 0)
        return;
    partition.chainActive = 0;
    channelCount = std::min(channelCount, BEffectBase::kMaxChannels);
    // Without input the rows may hold old samples, which the effects would otherwise process as
    // sound.
    if (!received)
        for (int32_t c = 0; c < channelCount; ++c)
            std::fill(channels[c], channels[c] + frames, 0.0f);
    for (int32_t s = 0; s < BOutputConfiguration::kEffectSlots; ++s) {
        const BModuleSlot& sounding = partition.secondSlots[s].IsLive() ? partition.secondSlots[s] : partition.mainSlots[s];
        if (!sounding.IsLive())
            continue;
        auto* effect = static_cast<BEffectBase*>(sounding.object);
        BEffectBypassFade& fade = partition.bypassFades[s];
        if (!fade.Runs(*effect))
            continue;
        effect->SetChannelCount(channelCount);
        for (int32_t c = 0; c < channelCount; ++c)
            effect->SetInputBuffer(channels[c], c);
        const bool fading = fade.Fading();
        const int32_t running = fading ? fade.FramesToRun(frames) : frames;
        effect->SetBlockSize(running);
        effect->PassThrough();
        // Every slot gets the same answer here, whereas in an insert chain the activity of earlier
        // slots is passed on.
        effect->SetInputActive(received);
        if (fading)
            fade.KeepDry(area, channels, channelCount, running);
        effect->FollowHostTempo(tempo);
        effect->ProcessBlock(area, true);
        if (fading)
            fade.Mix(area, channels, channelCount, running);
        const int32_t kind = BEffectChain::KindOf(*effect);
        // Only collectors in use that want no buffers are served here, and only if their key
        // matches this output, slot and effect kind.
        for (BFXDataCollector* c = collectors; c != nullptr; c = c->link)
            if (c->useCount > 0 && c->WantsBuffers() == 0 && c->HasKey(place, -1, -1, s, kind))
                c->CollectFromEffect(*effect);
        if (effect->ringing != 0 || effect->IsSounding())
            partition.chainActive = 1;
        else
            effect->OnSilent();
    }
}
