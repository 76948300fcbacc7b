/*
 * Runs a voice's insert effects in slot order, in place on the thread's channel buffers. PartRange
 * cuts the slots at the group's split point, and each call of Render handles one side. Render
 * first learns from OutputChannels where the channel count changes, then for each running slot
 * connects modulation, processes the block and mixes a bypass fade. The channel count and the
 * signal flag pass from effect to effect and back to the caller. A sends module leaves the signal
 * alone and feeds other effects through the send stage.
 */
#include "engine/processing/VoiceInsertChain.h"

#include "engine/effects/BEffectSends.h"
#include "engine/filters/BFilterParameterTransfer.h"
#include "engine/processing/EffectModulationInputs.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/renderdata/BVoice.h"
#include "engine/patch/MonotonicClock.h"
#include "engine/processing/SendLevelsStage.h"
#include "engine/units/BRenderThreadArea.h"
#include "engine/units/BEffectBase.h"
#include "engine/units/BEffectBypassFade.h"
#include "engine/units/BFXDataCollector.h"
#include "engine/units/BFilterBase.h"

#include <algorithm>
#include <cstring>

namespace voice_insert_chain {
namespace {

constexpr int32_t kSlots = BVoice::kInsertSlots;
constexpr int32_t kMaxChannels = BRenderThreadArea::kChannels;

// These compare with KindOf, the second byte of typeCode: 0x0803 is kind 8, a filter, with subtype
// 3.
constexpr int32_t kSurroundPannerKind = 6;
constexpr int32_t kFilterKind = 8;
constexpr int32_t kStereoKind = 10;
constexpr int32_t kSendsKind = 12;

int32_t KindOf(const BEffectBase& effect)
{
    return (effect.typeCode >> 8) & 0xFF;
}

int32_t SubtypeOf(const BEffectBase& effect)
{
    return effect.typeCode & 0xFF;
}

bool Runs(const BEffectBase* effect)
{
    return effect != nullptr && effect->disabled == 0;
}

// The channel count from the first panner or stereo modeller of the range on,
// and that effect's slot (last when there is none).
int32_t OutputChannels(const BVoice& voice, int32_t first, int32_t last, int32_t in, int32_t& from)
{
    // The first match settles both results, and disabled effects do not count. Mono with a running
    // stereo modeller in slot 3 gives 2 channels from slot 3 on; with 6 channels in, the count
    // stays 6.
    from = last;
    for (int32_t i = first; i < last; ++i) {
        const BEffectBase* effect = voice.insertSlots[i];
        if (!Runs(effect))
            continue;
        const int32_t kind = KindOf(*effect);
        if (kind == kSurroundPannerKind) {
            from = i;
            return std::clamp(effect->OutputChannelCount(), 1, kMaxChannels);
        }
        if (kind == kStereoKind) {
            from = i;
            return in == 1 ? 2 : in;
        }
    }
    return in;
}

// A filter's per-tick inputs for this block: only slots written for this
// voice render count; a missing one is null and held.
void ConnectFilterModulation(const Context& context, const BRenderThreadArea& area, BFilterBase& filter, int32_t slot)
{
    const int32_t subtype = SubtypeOf(filter);
    int32_t targets[filter_transfer::ModulationInputs::kMaxInputs] = {};
    filter_transfer::ModulationInputs inputs;
    inputs.count = filter_transfer::ModulationTargetsOf(subtype, targets);
    for (int32_t k = 0; k < inputs.count; ++k) {
        bool constant = false;
        inputs.values[k] =
            context.voiceStamp != 0 ? area.modSlots.Find(targets[k], slot, context.voiceStamp, &constant) : nullptr;
        // Held is set for a row that is constant as well as for a missing one. Stamp 0 looks
        // nothing up, so every input is null and held.
        inputs.held[k] = inputs.values[k] == nullptr || constant ? 1 : 0;
    }
    filter_transfer::BindModulation(filter, subtype, inputs);
}

// The other kinds' per-tick inputs, under the same rule.
void ConnectEffectModulation(const Context& context, const BRenderThreadArea& area, BEffectBase& effect, int32_t kind,
                             int32_t slot)
{
    int32_t targets[effect_modulation_inputs::kMaxInputs] = {};
    const int32_t count = effect_modulation_inputs::TargetsOf(kind, targets);
    if (count == 0)
        return;
    const float* rows[effect_modulation_inputs::kMaxInputs] = {};
    // With stamp 0 the loop is skipped, but Connect still receives the null rows.
    for (int32_t k = 0; k < count && context.voiceStamp != 0; ++k)
        rows[k] = area.modSlots.Find(targets[k], slot, context.voiceStamp);
    effect_modulation_inputs::Connect(effect, kind, rows);
}

void FeedCollectors(const BVoice& voice, BEffectBase& effect, BRenderThreadArea& area, int32_t slot, int32_t kind,
                    int32_t channels, int32_t frames)
{
    if (voice.program == nullptr)
        return;
    const int32_t instrument = voice.instrumentIndex.load(std::memory_order_relaxed);
    float* buffers[kMaxChannels];
    for (int32_t c = 0; c < channels; ++c)
        buffers[c] = area.channels[c];
    // Every matching collector is served, whereas SendMeterOf picks a single one.
    for (BFXDataCollector* c = voice.program->fxCollectorLists[0]; c != nullptr; c = c->link) {
        if (c->useCount < 1 || !c->HasKey(instrument, voice.groupIndex, -1, slot, kind))
            continue;
        if (c->WantsBuffers() != 0)
            c->CollectBuffers(0, channels, frames, 1.0f, buffers);
        // A buffer collector may read the effect as well (the panner's sources).
        c->CollectFromEffect(effect);
    }
}

BFXDataCollector* SendMeterOf(const BVoice& voice, int32_t slot)
{
    if (voice.program == nullptr)
        return nullptr;
    const int32_t instrument = voice.instrumentIndex.load(std::memory_order_relaxed);
    return send_levels::FindMeter(voice.program->fxCollectorLists[0], instrument, voice.groupIndex, -1, slot);
}

void AddLoad(const Context& context, BRenderThreadArea& area, BVoice& voice, int32_t slot, double start)
{
    BGroup* group = voice.group;
    BParFX* block = group != nullptr ? group->insertEffects.Get(slot) : nullptr;
    if (block == nullptr)
        return;
    // The load is a share of the block time: 0.5 ms spent in a 2 ms block is 0.25. Without a
    // positive block time, 1 ms stands in and avoids a division by zero.
    const double budget = context.blockTimeMs > 0.0 ? context.blockTimeMs : 1.0;
    const auto load = static_cast<float>((MonotonicMs() - start) / budget);
    // A load of -1 means nothing measured yet and is replaced; otherwise the voices and parts of
    // the group add up.
    block->processorLoad = block->processorLoad == -1.0f ? load : block->processorLoad + load;
    area.timedGroups.Add(group);
}

} // namespace

bool HasRunningEffect(const BVoice& voice)
{
    for (int32_t i = 0; i < kSlots; ++i)
        if (voice.insertSlots[i] != nullptr && voice.insertFades[i].Pending(*voice.insertSlots[i]))
            return true;
    return false;
}

void PartRange(const BVoice& voice, bool firstPart, int32_t& first, int32_t& last)
{
    // A split of 3 gives slots 0 to 2 to the first part and the rest to the second. Without a
    // group the first part takes every slot and the second is empty.
    const int32_t split = voice.group != nullptr ? std::clamp(voice.group->fxIdxAmpSplitPoint, 0, kSlots) : kSlots;
    first = firstPart ? 0 : split;
    last = firstPart ? split : kSlots;
}

int32_t Render(const Context& context, BRenderThreadArea& area, BVoice& voice, int32_t frames, int32_t channels,
               bool firstPart, bool& signal)
{
    frames = std::clamp(frames, 0, BRenderThreadArea::kFrames);
    int32_t in = std::clamp(channels, 1, kMaxChannels);
    int32_t first = 0;
    int32_t last = 0;
    PartRange(voice, firstPart, first, last);
    int32_t outFrom = last;
    const int32_t out = OutputChannels(voice, first, last, in, outFrom);
    // An empty block still reports the channel count the chain would give, without touching
    // effects or fades.
    if (frames == 0)
        return outFrom < last ? out : in;

    bool firstProcessed = true;
    for (int32_t i = first; i < last; ++i) {
        BEffectBase* effect = voice.insertSlots[i];
        BEffectBypassFade& fade = voice.insertFades[i];
        if (effect == nullptr)
            continue;
        // The sends module passes its signal on as it is: its bypass has nothing to fade.
        if (KindOf(*effect) == kSendsKind ? effect->disabled != 0 : !fade.Runs(*effect))
            continue;
        const double start = context.processTiming ? MonotonicMs() : 0.0;
        // A finished envelope leaves nothing new for the chain: tails ring out.
        if (firstProcessed && voice.envelopeFinished)
            signal = false;
        // Cleared even when the envelope still runs, so later effects take the signal flag from
        // the effect before them.
        firstProcessed = false;
        const int32_t kind = KindOf(*effect);
        if (kind == kFilterKind) {
            if (auto* filter = dynamic_cast<BFilterBase*>(effect))
                ConnectFilterModulation(context, area, *filter, i);
        } else {
            ConnectEffectModulation(context, area, *effect, kind, i);
        }
        // The module feeds the sends and side chains; its own signal passes on.
        if (kind == kSendsKind) {
            effect->SetInputActive(signal);
            if (auto* sends = dynamic_cast<BEffectSends*>(effect))
                send_levels::ProcessVoiceSendLevels(area, context.voiceStamp, voice, frames, in, *sends, i,
                                                    SendMeterOf(voice, i));
            // Leaves before the channel setup, collectors and load, with the channel count and
            // signal flag unchanged for the next slot.
            continue;
        }

        // Slots before outFrom keep the incoming count. For a mono voice with the stereo modeller
        // in slot 3, slot 2 runs 1 to 1; at slot 3 the copy below fills channel 1 and raises the
        // input to 2, so the counts match and its fade can still run.
        const int32_t slotOut = i >= outFrom ? out : in;
        if (kind == kStereoKind && in == 1 && slotOut == 2) {
            std::memcpy(area.channels[1], area.channels[0], sizeof(float) * size_t(frames));
            in = 2;
        }
        effect->SetInputChannelCount(in);
        effect->SetOutputChannelCount(slotOut);
        for (int32_t c = 0; c < std::max(in, slotOut); ++c)
            effect->SetInputBuffer(area.channels[c], c);
        float* rows[kMaxChannels] = {};
        for (int32_t c = 0; c < in; ++c)
            rows[c] = area.channels[c];
        // A panner that changes the channel count has no dry twin to fade
        // against: it switches at once.
        if (slotOut != in)
            fade.Finish();
        const bool fading = fade.Fading();
        const int32_t running = fading ? fade.FramesToRun(frames) : frames;
        effect->SetBlockSize(running);
        effect->PassThrough();
        effect->SetInputActive(signal);
        // The dry signal has to be kept before ProcessBlock, which works on the same channel
        // buffers; Mix needs both versions afterwards.
        if (fading)
            fade.KeepDry(area, rows, in, running);
        effect->ProcessBlock(area, true);
        if (fading)
            fade.Mix(area, rows, in, running);

        // Has to come before the next slot, which overwrites these channels.
        FeedCollectors(voice, *effect, area, i, kind, slotOut, frames);
        if (context.processTiming)
            AddLoad(context, area, voice, i, start);
        // A ringing tail keeps the flag set, so the effects behind it go on treating their input
        // as active after the voice itself has ended.
        signal = effect->ringing != 0 || effect->IsSounding();
        if (!signal)
            effect->OnSilent();
        in = slotOut;
    }
    return in;
}

} // namespace voice_insert_chain
