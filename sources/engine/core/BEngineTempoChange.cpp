// The editing thread's side of a tempo change: modulators and effects whose
// times follow the tempo are rebuilt from their blocks. Playing voices and
// running effects follow the tempo on the audio thread by themselves from
// the next block (BRenderPipeline::FollowTempo, BEffectBase::FollowHostTempo);
// this brings the blocks and the instances not sounding in line.

#include "engine/core/BEngine.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"

#include <cmath>

namespace tempo_change {

// In BPM. From an applied 120, a reading of 120.0005 is ignored and 120.01 is followed.
constexpr float kTempoTolerance = 0.001f;

bool OutputEffectsAreTempoSynced(BOutputConfiguration& outputs)
{
    // Effects on an output that is not configured do not count, even when synced.
    for (BOutputConfiguration::OutputPartition& output : outputs.partitions)
        for (const BParFX& effect : output.effects)
            if (output.IsConfigured() && effect.IsTempoSynced())
                return true;
    return false;
}

bool InstrumentEffectsAreTempoSynced(BProgram& program)
{
    // One synced effect on any bus settles it, since the caller recreates the program's effects in
    // one call and needs no list of them.
    if (AnyEffectTempoSynced(program.GetMainBus().effects) || AnyEffectTempoSynced(program.GetAuxBus().effects) ||
        AnyEffectTempoSynced(program.sendEffects))
        return true;
    for (BInsertBus& bus : program.buses)
        if (AnyEffectTempoSynced(bus.effects))
            return true;
    return false;
}

// Answers from the settings of the block's current kind alone, so a sync flag left set in another
// kind's settings has no effect. A bypassed block never counts as synced.
bool ModulatorIsTempoSynced(const BParInternalMod& block)
{
    if (block.bypassed != 0)
        return false;
    switch (block.modulatorKind) {
    case BParInternalMod::kLFO: return block.lfo.freqSync.synced || block.lfo.fadeInSync.synced;
    case BParInternalMod::kStepModulator: return block.arp.rateSync.synced;
    case BParInternalMod::kGlide: return block.glide.speedSync.synced;
    case BParInternalMod::kEnvelope:
        // Here too only the current envelope type is asked. An AHDSR with nothing but its decay
        // synced already counts; types not listed have no synced times.
        switch (block.env.envelopeType) {
        case BParEnv::kAHDSR: {
            const BParEnv_AHDSR& e = block.env.ahdsr;
            return e.attackSync.synced || e.holdSync.synced || e.decaySync.synced || e.releaseSync.synced;
        }
        case BParEnv::kZQ3: return block.env.zq3.gridSync.synced;
        case BParEnv::kDBD: return block.env.dbd.decay1Sync.synced || block.env.dbd.decay2Sync.synced;
        default: return false;
        }
    default: return false;
    }
}

// Synced modulation, or a source speed counted in note values.
bool GroupFollowsTempo(BGroup& group)
{
    // Enough by itself: the group is then rebuilt even if none of its modulators is synced.
    if (group.sourceMode.speedSync.synced)
        return true;
    // Modulator places may be empty, hence the null test before the block is asked.
    for (int32_t m = 0; m < BGroup::kInternalModulators; ++m)
        if (const BParInternalMod* block = group.internalModulators.Get(m);
            block != nullptr && ModulatorIsTempoSynced(*block))
            return true;
    return false;
}

void ApplyToProgram(BProgram& program)
{
    // Groups are judged one by one, so those without synced times keep their modulation as it is.
    // The effects are judged for the whole program, and recreated at most once, after the groups.
    const bool effects = InstrumentEffectsAreTempoSynced(program);
    for (int32_t g = 0; g < program.GetGroupCount(); ++g)
        if (BGroup* group = program.GetGroup(g); GroupFollowsTempo(*group))
            group->RebuildModulation(true, false, false, true);
    if (effects)
        program.RecreateEffects();
}

} // namespace tempo_change

void BEngine::ApplyTempoChange()
{
    if (rack_ == nullptr)
        return;
    // The guard lives for one pass of the loop, so a single slot is held at a time and the others
    // stay free for loads and edits. It has to be taken before the container is fetched, or the
    // pointer could go stale.
    for (int32_t c = 0; c < BBank::kSlotCount; ++c) {
        // No load or edit replaces the slot's programs meanwhile.
        BProcessingLocks::SlotGuard guard(GetProcessingLocks(), c);
        const BProgramContainer* container = rack_->GetSlot(c);
        if (container == nullptr || container->GetProgramCount() == 0)
            continue;
        // Runs over the full capacity, not the program count, because entries can be empty in
        // between; with programs in entries 0 and 3, stopping at the count of 2 would miss the
        // second.
        for (int32_t entry = 0; entry < BProgramContainer::kProgramCount; ++entry)
            if (BProgram* program = container->GetProgram(entry))
                tempo_change::ApplyToProgram(*program);
    }
    // The outputs belong to the rack and not to a slot, so they are handled once, after the last
    // slot guard is released.
    if (tempo_change::OutputEffectsAreTempoSynced(rack_->GetOutputConfiguration()))
        rack_->UpdateOutputEffects(false, false, true, -1, -1, true);
}

// Returns true if the tempo had moved and was applied. The comparison is with the last applied
// tempo, not the last one read, so a slow drift in tiny steps adds up until it passes the
// tolerance.
bool BEngine::FollowTempoChange()
{
    const float tempo = GetTempoBpm();
    if (std::fabs(tempo - appliedTempoBpm_) <= tempo_change::kTempoTolerance)
        return false;
    appliedTempoBpm_ = tempo;
    ApplyTempoChange();
    return true;
}
