/*
 * Mixes a signal, at smoothed or modulated levels, into the inputs of send effects and side-chain
 * effects. A voice enters through ProcessVoiceSendLevels, a bus through RunSendLevels and
 * ProcessSendLevels; both wrap their rows in a Source for FeedSideChains and then FeedSends. For
 * an effect to be fed, Open chooses and clears the destination rows, Feed mixes into them,
 * AddToInputBus passes ring input on and Meter reports the result. Ring effects share the thread's
 * send scratch, so each ring write has to come before the next Open. The level reached stays in
 * the module's current for the next block.
 */
#include "engine/processing/SendLevelsStage.h"

#include "dsp/BufferKernels.h"
#include "engine/effects/BEffectSends.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BEffectChain.h"
#include "engine/renderdata/BVoice.h"
#include "engine/renderdata/VoiceBufferOps.h"
#include "engine/units/BRenderThreadArea.h"
#include "engine/units/BEffectBase.h"
#include "engine/units/BFXDataCollector.h"

#include <algorithm>
#include <cmath>

namespace send_levels {

namespace stage {

constexpr int32_t kMaxChannels = BEffectBase::kMaxChannels;
// Modulation targets of a Send Levels slot: sends, bus side chains, then the
// insert chain's side chain.
constexpr int32_t kFirstLevelTarget = 103;

// Where one effect takes this thread's input: a ring effect through the
// thread's send scratch and a ring write, any other straight into its
// process buffer, whose first writer of the block clears it.
struct Destination {
    float* rows[kMaxChannels] = {};
    int32_t channels = 0;
    bool ring = false;
    // The rows hold nothing of this block before `offset`: mixing overwrites.
    bool fresh = false;
};

bool RingOpen(const BEffectBase& effect, int32_t thread)
{
    return effect.suspended == 0 && effect.delayBuffers.GetCount() > thread && effect.delayBuffers[0].IsUsable();
}

// Opens the destination for `total` frames of which the sender writes from
// `offset` on; everything before the offset that this block had not written
// is zero afterwards.
bool Open(BEffectBase& effect, BRenderThreadArea& area, int32_t channels, int32_t offset, int32_t total,
          Destination& to)
{
    const int32_t thread = area.threadIndex;
    if (thread < 0)
        return false;
    if (RingOpen(effect, thread)) {
        to.ring = true;
        // The scratch is refilled for each effect, so the mix overwrites it; only the frames
        // before the offset need zeros.
        to.fresh = true;
        to.channels = std::min(effect.delayBuffers[thread].channels, kMaxChannels);
        for (int32_t k = 0; k < to.channels; ++k) {
            to.rows[k] = area.sendChannels[k];
            std::fill(to.rows[k], to.rows[k] + offset, 0.0f);
        }
        return to.channels > 0;
    }
    if (thread >= effect.processBuffers.GetCount())
        return false;
    BMultiChannelProcessBuffer& buffer = effect.processBuffers[thread];
    if (!buffer.HasStorage() || buffer.frames < total)
        return false;
    to.channels = std::min({buffer.channels, channels, kMaxChannels});
    // validFrames tells how far earlier senders of this block have filled the buffer. With total
    // 128 and offset 32, a count of 0 clears frames 0 to 31 and the mix overwrites 32 to 127; a
    // count of 64 clears 64 to 127 and the mix adds onto 32 to 127.
    const int32_t valid = std::clamp(buffer.validFrames, 0, total);
    to.fresh = valid <= offset;
    for (int32_t k = 0; k < to.channels; ++k) {
        to.rows[k] = buffer.GetChannel(k);
        std::fill(to.rows[k] + valid, to.rows[k] + (to.fresh ? offset : total), 0.0f);
    }
    // The frames up to total now count as filled, although a fresh buffer still holds old samples
    // from the offset on. After a successful Open the caller must therefore mix or clear them.
    buffer.validFrames = std::max(buffer.validFrames, total);
    return to.channels > 0;
}

// Sample 0 of each row is the sender's first frame; the offset shifts the destination alone. With
// offset 40, source sample 0 lands on block frame 40.
struct Source {
    const float* const* rows;
    int32_t channels;
    // Frames of the block before the sender's first one.
    int32_t offset;
    int32_t frames;
};

// Mixes the source into the destination (channel k from source channel k
// modulo its count) with the send kernel; every channel starts from
// `current`. The level reached. A target that is no number glides to
// silence; a current level that is none starts at the target.
float Feed(const Destination& to, const Source& from, float current, float target, const float* levels)
{
    // The target is cleaned first because the current level may take its value next. A NaN let
    // through here would stay in the module's current from block to block.
    if (!std::isfinite(target))
        target = 0.0f;
    if (!std::isfinite(current))
        current = target;
    float reached = current;
    for (int32_t k = 0; k < to.channels; ++k) {
        // Each channel restarts the glide, so all of them get the same gain at the same frame. The
        // modulo lets a mono source fill both rows of a stereo destination from its row 0.
        reached = current;
        MixSendSmoothed(to.rows[k] + from.offset, from.rows[k % from.channels], reached, target, levels, from.frames,
                        to.fresh);
    }
    return reached;
}

void Meter(BFXDataCollector* meter, int32_t index, const Destination& to, const Source& from, float gain)
{
    if (meter == nullptr)
        return;
    float* rows[kMaxChannels] = {};
    for (int32_t k = 0; k < to.channels; ++k)
        rows[k] = to.rows[k] + from.offset;
    meter->CollectBuffers(index, to.channels, from.frames, gain, rows);
}

// The per-frame level buffer of a modulated level, or null without
// modulation in this render; control values below 0 count as 0.
const float* ModulatedLevels(BRenderThreadArea& area, uint32_t voiceStamp, const BVoice& voice, BEffectSends& module,
                             int32_t moduleSlot, int32_t level, int32_t frames, float* buffer)
{
    if (voiceStamp == 0)
        return nullptr;
    bool constant = false;
    const float* control = area.modSlots.Find(kFirstLevelTarget + level, moduleSlot, voiceStamp, &constant);
    if (control == nullptr)
        return nullptr;
    // controlPhase already stands at the block's end, so the frames are taken back. A phase of 5
    // after 20 frames gives (5 - 20) & 31 = 17 at the start, and two control values: one for the
    // 15 frames left of the running period, one for the 5 after it.
    const int32_t phase = (voice.controlPhase - frames) & 31;
    const int32_t count = std::min(ControlValueCount(phase, frames), BRenderThreadArea::kControlValues);
    float values[BRenderThreadArea::kControlValues];
    for (int32_t k = 0; k < count; ++k)
        values[k] = std::isfinite(control[k]) ? std::max(control[k], 0.0f) : 0.0f;
    BVoiceModSmoother& smoother = module.modulation[level];
    // The flat fill is right only once the smoother has settled on this very value. A first use,
    // an unfinished glide or a new value goes through the upsampler, which carries on from the
    // smoother's memory.
    if (!constant || !smoother.initialised || smoother.current != smoother.previous || smoother.current != values[0]) {
        UpsampleControlBuffer(buffer, values, frames, true, smoother, phase);
    } else {
        std::fill(buffer, buffer + frames, values[0]);
        smoother.current = smoother.previous = values[0];
    }
    return buffer;
}

BEffectBase* SendEffectOf(BProgram& program, int32_t s)
{
    const BModuleSlot& replacement = program.pendingSendEffectInstances[s];
    const BModuleSlot& inUse = program.sendEffectInstances[s];
    const BModuleSlot& sounding = replacement.IsLive() ? replacement : inUse;
    return sounding.IsLive() ? static_cast<BEffectBase*>(sounding.object) : nullptr;
}

// One level of the module into the side-chain inputs of a chain, the ring
// position advancing by each fed effect's latency. The level reached.
float FeedSideChains(BRenderThreadArea& area, BEffectChain& chain, int32_t channels, const Source& from,
                     int32_t position, float current, float target, const float* levels, BFXDataCollector* meter,
                     int32_t meterIndex)
{
    // Stays at current when no effect could be fed, so the module's level does not move then.
    // Every effect starts from current, not from the level its predecessor reached.
    float reached = current;
    for (int32_t s = 0; s < BEffectChain::kSlotCount; ++s) {
        BEffectBase* effect = chain.GetEffect(s);
        if (effect == nullptr || !effect->HasSideChainInput())
            continue;
        Destination to;
        if (Open(*effect, area, channels, from.offset, from.offset + from.frames, to)) {
            reached = Feed(to, from, current, target, levels);
            if (to.ring)
                effect->AddToInputBus(area, std::max(position, 0), from.offset + from.frames);
            Meter(meter, meterIndex, to, from, reached * (levels != nullptr ? levels[from.frames - 1] : 1.0f));
        }
        // A later effect's side chain is written later by the latency of those before it. From
        // position 64, latencies of 32 and 16 put the writes at 64 and 96. An effect that Open
        // refused still counts.
        position += std::max(effect->GetLatency(), 0);
    }
    return reached;
}

// The module's eight sends; `position` is where ring effects without
// latency take the signal, each ring effect's own latency earlier.
void FeedSends(BRenderThreadArea& area, BProgram& program, const Source& from, int32_t position, BEffectSends& module,
               const BVoice* voice, uint32_t voiceStamp, int32_t moduleSlot, BFXDataCollector* meter)
{
    const auto channels = static_cast<int32_t>(std::min<uint32_t>(program.sendChannelCount, kMaxChannels));
    for (int32_t s = 0; s < BEffectSends::kSendCount; ++s) {
        BEffectBase* effect = SendEffectOf(program, s);
        if (effect == nullptr)
            continue;
        const int32_t level = BEffectSends::SendLevel(s);
        const float* levels = voice != nullptr ? ModulatedLevels(area, voiceStamp, *voice, module, moduleSlot, level,
                                                                 from.frames, area.scratch[0])
                                               : nullptr;
        // Leaving before Open keeps validFrames as it was, so a silent send does not mark the
        // effect's buffer as filled.
        if (levels == nullptr && IsSilent(module.current[level], module.target[level]))
            continue;
        Destination to;
        if (!Open(*effect, area, channels, from.offset, from.offset + from.frames, to))
            continue;
        // A send effect fading into bypass is fed to the fade's end. An edit
        // reaches the sounding instance of a pair only in the send stage, after
        // the senders: the edited one tells what that stage will find.
        const BModuleSlot& edited = program.sendEffectInstances[s];
        const bool switchedOn = edited.IsLive() && static_cast<const BEffectBase*>(edited.object)->disabled == 0;
        if (!switchedOn && !program.sendBypassFades[s].Pending(*effect)) {
            // Open has already counted these frames as valid, so a fresh process buffer needs
            // zeros in place of the mix. A buffer with earlier senders was cleared past their
            // frames by Open, and a ring has not been written yet.
            if (!to.ring && to.fresh)
                for (int32_t k = 0; k < to.channels; ++k)
                    std::fill(to.rows[k] + from.offset, to.rows[k] + from.offset + from.frames, 0.0f);
            continue;
        }
        module.current[level] = Feed(to, from, module.current[level], module.target[level], levels);
        // An effect with latency takes the signal earlier by that amount: position 256 and latency
        // 100 give 156. A latency beyond the position ends at 0.
        if (to.ring)
            effect->AddToInputBus(area, std::max(position - effect->GetLatency(), 0), from.offset + from.frames);
        Meter(meter, s, to, from, module.current[level]);
    }
}

int32_t BusLatencyOf(const BProgram& program)
{
    int32_t largest = 0;
    for (const BInsertBus& bus : program.buses)
        largest = std::max(largest, bus.latency);
    return largest;
}

} // namespace stage

using namespace stage;

// The negated comparisons make NaN count as silent, which a plain less-than would not. A level
// gliding from 0.5 to 0 is not silent until current has fallen below the limit too.
bool IsSilent(float current, float target)
{
    return !(std::fabs(current) >= kSilentLevel) && !(std::fabs(target) >= kSilentLevel);
}

bool TakesSideChainInput(const BEffectChain& chain)
{
    for (int32_t s = 0; s < BEffectChain::kSlotCount; ++s) {
        const BEffectBase* effect = chain.GetEffect(s);
        if (effect == nullptr)
            continue;
        switch (BEffectChain::KindOf(*effect)) {
        case BParFX::kFBComp:
        case BParFX::kSSLGBusComp:
        case BParFX::kHilbertLimiter:
        case BParFX::kTorquon:
            return effect->IsSideChainEnabled();
        default:
            break;
        }
    }
    return false;
}

// Stops at the first match, so one collector is metered even where several would fit.
BFXDataCollector* FindMeter(BFXDataCollector* list, int32_t instrument, int32_t group, int32_t chain, int32_t position)
{
    for (BFXDataCollector* c = list; c != nullptr; c = c->link)
        if (c->useCount > 0 && c->WantsBuffers() != 0 &&
            c->HasKey(instrument, group, chain, position, BParFX::kSendLevels))
            return c;
    return nullptr;
}

} // namespace send_levels

namespace send_stage = send_levels::stage;

int32_t BProgram::GetBusLatency() const
{
    return send_stage::BusLatencyOf(*this);
}

int32_t send_levels::ProcessVoiceSendLevels(BRenderThreadArea& area, uint32_t voiceStamp, BVoice& voice,
                                            int32_t frames, int32_t sourceChannels, BEffectSends& module,
                                            int32_t moduleSlot, BFXDataCollector* meter)
{
    BProgram* program = voice.program;
    if (program == nullptr || frames <= 0)
        return -1;
    const float* rows[BEffectBase::kMaxChannels] = {};
    const int32_t channels = std::clamp(sourceChannels, 1, BEffectBase::kMaxChannels);
    for (int32_t c = 0; c < channels; ++c)
        rows[c] = area.channels[c];
    // The voice's samples begin at the start of its rows; its start delay becomes the destination
    // offset, limited so that offset plus frames stays within kFrames. The bounds hold only for
    // frames up to kFrames, which the insert chain's Render ensures.
    const int32_t offset = std::clamp(voice.startDelay, 0, BRenderThreadArea::kFrames - frames);
    const send_stage::Source from{rows, channels, offset, frames};
    const int32_t busLatency = program->GetBusLatency();
    int32_t last = -1;

    for (int32_t d = 0; d < BEffectSends::kSideChainCount; ++d) {
        const bool insert = d == BEffectSends::kInsertChainDestination;
        BInsertBus& bus = insert ? program->GetMainBus() : program->buses[d];
        if (!send_levels::TakesSideChainInput(bus.chain))
            continue;
        const int32_t level = BEffectSends::SideChainLevel(d);
        const float* levels =
            send_stage::ModulatedLevels(area, voiceStamp, voice, module, moduleSlot, level, frames, area.scratch[0]);
        if (levels == nullptr && send_levels::IsSilent(module.current[level], module.target[level]))
            continue;
        // Buses are aligned to the slowest one: with a largest latency of 96, a bus of latency 32
        // takes its side-chain input at 64 and the insert chain at the full 96.
        const int32_t position = busLatency - (insert ? 0 : bus.latency);
        module.current[level] = send_stage::FeedSideChains(area, bus.chain, static_cast<int32_t>(bus.channelCount),
                                                           from, position, module.current[level], module.target[level],
                                                           levels, meter, d + BEffectSends::kSendCount);
        last = d;
    }

    send_stage::FeedSends(area, *program, from, program->GetMainBus().latency + busLatency, module, &voice, voiceStamp,
                          moduleSlot, meter);
    return last;
}

// Unlike the voice path, this one starts at offset 0 and has no modulation. Of the side chains it
// feeds the insert chain's alone, and that only from a numbered bus.
void BInsertBus::ProcessSendLevels(BRenderThreadArea& area, BEffectSends& module, const float* const* source,
                                   int32_t sourceChannels, int32_t frames, int32_t latencyOffset,
                                   BFXDataCollector* meter)
{
    if (owner == nullptr || frames <= 0 || sourceChannels < 1)
        return;
    BProgram& program = *owner;
    const send_stage::Source from{source, std::min(sourceChannels, BEffectBase::kMaxChannels), 0, frames};
    const bool numbered = index >= 0 && index < kNumberedBusCount;
    const int32_t busLatency = program.GetBusLatency();
    BInsertBus& insert = program.GetMainBus();
    const int32_t level = BEffectSends::SideChainLevel(BEffectSends::kInsertChainDestination);
    if (numbered && send_levels::TakesSideChainInput(insert.chain) &&
        !send_levels::IsSilent(module.current[level], module.target[level]))
        module.current[level] =
            send_stage::FeedSideChains(area, insert.chain, static_cast<int32_t>(insert.channelCount), from, busLatency,
                                       module.current[level], module.target[level], nullptr, meter, level);
    // With insert latency 128, an offset of 48 and a bus latency of 64, a numbered bus sends at
    // 144 and an unnumbered one at 80.
    const int32_t position = std::max(insert.latency - latencyOffset + (numbered ? busLatency : 0), 0);
    send_stage::FeedSends(area, program, from, position, module, nullptr, 0, -1, meter);
}

// Does nothing when the chain has no bus or the effect is not a BEffectSends, so a caller need not
// check the type.
void BEffectChain::RunSendLevels(BRenderThreadArea& area, BEffectBase& effect, const float* const* rows,
                                 int32_t channels, int32_t frames, int32_t latencySum, BFXDataCollector* meter)
{
    auto* module = dynamic_cast<BEffectSends*>(&effect);
    if (bus_ != nullptr && module != nullptr)
        bus_->ProcessSendLevels(area, *module, rows, channels, frames, latencySum, meter);
}
