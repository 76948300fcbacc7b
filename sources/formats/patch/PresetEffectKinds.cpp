// The effect kinds: one insert or send effect, an insert chain, the sends.

#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "formats/patch/PresetKinds.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/SerializeChunks.h"

namespace preset_effects {

using Chain = BParameterArraySer<BParFX, 8>;

// The instrument chain a selector names: 1 the insert chain, 3..18 the
// buses, 20 the master chain.
BInsertBus* InstrumentChainBus(BProgram& program, int32_t selector)
{
    if (selector == Preset::kInsertChain)
        return &program.mainBus;
    if (selector == Preset::kMasterChain)
        return &program.auxBus;
    // The offset turns selector 3 into buses[0] and selector 18 into buses[15]; the range test
    // keeps the index within 0 to 15.
    if (selector >= Preset::kFirstBusChain && selector <= Preset::kLastBusChain)
        return &program.buses[selector - Preset::kFirstBusChain];
    // Selectors in the gaps, such as 0, 2 or 19, name no bus. DescribedChain passes this null on,
    // while the FinishApply methods dereference the result and so need a selector that CheckTarget
    // has already accepted.
    return nullptr;
}

bool IsEffectSlot(int32_t slot)
{
    // 8 matches the size in Chain, so a change to that template argument has to be made here too.
    return slot >= 0 && slot < 8;
}

// Whether a slot of the chain other than `except` holds a surround panner.
bool OtherSurroundPanner(const Chain& chain, int32_t except)
{
    for (int32_t i = 0; i < Chain::kCount; ++i) {
        const BParFX* fx = chain.Get(i);
        // The skipped place is the one about to be overwritten, so its own panner does not count
        // against the new effect. Places without a block give null and are passed over before the
        // type is read.
        if (i != except && fx != nullptr && fx->effectType == BParFX::kSurroundPanner)
            return true;
    }
    return false;
}

bool AnySurroundPanner(const Chain& chain)
{
    return OtherSurroundPanner(chain, -1);
}

// The AND of the masks of the occupied slots; 15 for an empty chain.
uint8_t ChainPlacementMask(const Chain& chain)
{
    // All four low bits start set because the AND can only clear them: occupied slots with masks
    // 15 and 6 leave 6, and one slot with mask 0 leaves 0.
    uint8_t mask = 15;
    for (int32_t i = 0; i < Chain::kCount; ++i)
        if (chain.IsPresent(i))
            mask &= GetEffectPlacementMask(chain.Get(i)->effectType);
    return mask;
}

std::vector<BParFX*> ChainEffects(const Chain& chain)
{
    // One entry for each place, in slot order, null where the chain has no block. The pointers are
    // borrowed from the chain, so the list must not outlive it.
    std::vector<BParFX*> effects;
    for (int32_t i = 0; i < Chain::kCount; ++i)
        effects.push_back(chain.Get(i));
    return effects;
}

// Every place of `target` takes the staged block of its place; an empty
// staged place empties the target's.
void TakeOverChain(Chain& target, const Chain& staged)
{
    for (int32_t i = 0; i < Chain::kCount; ++i) {
        const BParFX* from = staged.Get(i);
        if (from == nullptr || !staged.IsPresent(i)) {
            target.Free(i);
            continue;
        }
        // The copy needs a block of the target's own, since the staged chain keeps its blocks. A
        // null from ResetSlot is treated as a failed allocation.
        BParFX* to = target.ResetSlot(i);
        if (to == nullptr)
            throw std::bad_alloc();
        *to = *from;
    }
}

// The output channel and slot of the rack's register; false when unset or out of range.
bool DecodeOutputTarget(const BBank* rack, int32_t& channel, int32_t& slot)
{
    if (rack == nullptr || rack->outputEffectTarget < 0)
        return false;
    // The register holds channel times 256 plus slot: 1282 gives channel 5 and slot 2. Negative
    // values are gone by now, so neither part can be below zero.
    channel = rack->outputEffectTarget >> 8;
    slot = rack->outputEffectTarget & 0xFF;
    // 1284 decodes to channel 5 and slot 4 and fails. Both outputs have been written by then, so
    // callers may use them only when the result is true.
    return channel <= 127 && slot <= 3;
}

BOutputConfiguration::OutputPartition* OutputPartitionOf(BBank* rack, int32_t channel)
{
    return rack != nullptr ? rack->GetOutputConfiguration().GetPartition(channel) : nullptr;
}

std::unique_ptr<BParFX> NewDefaultEffect()
{
    auto fx = std::make_unique<BParFX>();
    fx->SetDefaults();
    return fx;
}

// The insert chain of a group, or of an instrument's chain `subIndex`.
BParameterArraySer<BParFX, 8>* DescribedChain(BGroup* group, BProgram* program, int32_t subIndex)
{
    // A group takes precedence, and subIndex is ignored for it.
    if (group != nullptr)
        return &group->insertEffects;
    BInsertBus* bus = program != nullptr ? InstrumentChainBus(*program, subIndex) : nullptr;
    return bus != nullptr ? &bus->effects : nullptr;
}

} // namespace preset_effects

using namespace preset_effects;

// --- InsertFXPreset -------------------------------------------------------------

InsertFXPreset::InsertFXPreset() : staged_(NewDefaultEffect()) {}
InsertFXPreset::~InsertFXPreset() = default;

BParameterArraySer<BParFX, 8>* InsertFXPreset::TargetChain() const
{
    // Each pointer is passed only at its own level, so a group that exists while the preset aims
    // at the instrument does not divert the lookup. With neither level the result is null.
    return DescribedChain(IsGroupLevel() ? Group() : nullptr, IsInstrumentLevel() ? Program() : nullptr, subIndex);
}

// Looked up anew on each call, so a call after PrepareTarget sees the block that ResetSlot left
// there. Output effects are addressed by the rack's register, the others by subIndex and
// slotIndex. Null stands alike for a missing chain, a bad slot and a place without a block.
BParFX* InsertFXPreset::TargetEffect() const
{
    if (IsOutputLevel()) {
        int32_t channel = 0;
        int32_t slot = 0;
        if (!DecodeOutputTarget(Rack(), channel, slot))
            return nullptr;
        BOutputConfiguration::OutputPartition* output = OutputPartitionOf(Rack(), channel);
        return output != nullptr && output->IsConfigured() ? output->GetEffect(slot) : nullptr;
    }
    Chain* chain = TargetChain();
    return chain != nullptr && IsEffectSlot(slotIndex) ? chain->Get(slotIndex) : nullptr;
}

uint8_t InsertFXPreset::ContainsSurroundPanner()
{
    // Reads the live target. The Staged methods ask the same question of staged_, the effect held
    // back until TakeOverBody copies it.
    const BParFX* fx = TargetEffect();
    return fx != nullptr && fx->effectType == BParFX::kSurroundPanner ? 1 : 0;
}

uint8_t InsertFXPreset::GetPlacementMask()
{
    const BParFX* fx = TargetEffect();
    return fx != nullptr ? GetEffectPlacementMask(fx->effectType) : 0;
}

bool InsertFXPreset::CanSave()
{
    const BParFX* fx = TargetEffect();
    // A place can hold a block of type kNone, so the pointer test alone would let an empty effect
    // be saved.
    return fx != nullptr && fx->effectType != BParFX::kNone;
}

uint8_t InsertFXPreset::StagedSurroundPanner() const
{
    return staged_->effectType == BParFX::kSurroundPanner ? 1 : 0;
}

uint8_t InsertFXPreset::StagedPlacementMask() const
{
    return GetEffectPlacementMask(staged_->effectType);
}

// Refuse is relied on not to return: the panner test dereferences chain right after the test that
// refuses a null one. Nothing in the target is changed here.
void InsertFXPreset::CheckTarget(uint8_t containsSurround, uint8_t placementMask)
{
    if (IsOutputLevel()) {
        int32_t channel = 0;
        int32_t slot = 0;
        if ((placementMask & kPlaceOutput) == 0 || !DecodeOutputTarget(Rack(), channel, slot))
            Refuse();
        const BOutputConfiguration::OutputPartition* output = OutputPartitionOf(Rack(), channel);
        if (output == nullptr || !output->IsConfigured())
            Refuse();
        return;
    }
    const uint8_t needed = IsGroupLevel() ? kPlaceGroup : kPlaceInstrumentChain;
    Chain* chain = TargetChain();
    if ((placementMask & needed) == 0 || chain == nullptr || !IsEffectSlot(slotIndex))
        Refuse();
    // With the preset aimed at slot 2, a panner already in slot 2 is fine because it is replaced,
    // but one in slot 5 refuses the preset.
    if (containsSurround != 0 && OtherSurroundPanner(*chain, slotIndex))
        Refuse();
}

void InsertFXPreset::PrepareTarget(uint8_t, uint8_t)
{
    // Output slots are not reset; TakeOverBody assigns over the block that GetEffect returns.
    if (IsOutputLevel())
        return;
    // The chain is used without a test, which holds only after CheckTarget has refused null chains
    // and bad slots.
    if (TargetChain()->ResetSlot(slotIndex) == nullptr)
        throw std::bad_alloc();
}

void InsertFXPreset::TakeOverBody()
{
    // At output level CheckTarget tests the partition but not the effect in it, so a missing
    // effect is refused here.
    BParFX* fx = TargetEffect();
    if (fx == nullptr)
        Refuse();
    *fx = *staged_;
}

void InsertFXPreset::FinishApply(PatchStreamContext*)
{
    if (IsOutputLevel()) {
        int32_t channel = 0;
        int32_t slot = 0;
        if (DecodeOutputTarget(Rack(), channel, slot))
            Rack()->UpdateOutputEffects(false, false, true, channel, slot, false);
        return;
    }
    BProgram& program = RequireProgram();
    // Group effects are rebuilt through the group, the others through the chain that subIndex
    // names. The instrument calls pass slotIndex where InsertFXChainPreset passes -1.
    if (IsGroupLevel())
        RequireGroup().RebuildModulation(true, false, false, true);
    else if (subIndex == kInsertChain)
        program.RecreateEffectInChain(false, false, true, slotIndex, false);
    else if (subIndex == kMasterChain)
        program.RecreateEffectInSecondChain(false, false, true, slotIndex);
    else
        InstrumentChainBus(program, subIndex)->RecreateEffects(false, false, true, slotIndex, false);
    if (StagedSurroundPanner() != 0)
        program.UpdateChannelCountEffects(groupIndex);
}

void InsertFXPreset::PrepareWrite(PatchStreamContext* context)
{
    SaveIRSamples({TargetEffect()}, context);
}

// --- SendFXPreset ---------------------------------------------------------------

SendFXPreset::SendFXPreset() : staged_(NewDefaultEffect()) {}
SendFXPreset::~SendFXPreset() = default;

BParFX* SendFXPreset::TargetEffect() const
{
    BProgram* program = IsInstrumentLevel() ? Program() : nullptr;
    // Sends belong to the program itself, so subIndex plays no part, and a preset that is not at
    // instrument level finds no target.
    return program != nullptr && IsEffectSlot(slotIndex) ? program->sendEffects.Get(slotIndex) : nullptr;
}

uint8_t SendFXPreset::GetPlacementMask()
{
    const BParFX* fx = TargetEffect();
    return fx != nullptr ? GetEffectPlacementMask(fx->effectType) : 0;
}

bool SendFXPreset::CanSave()
{
    const BParFX* fx = TargetEffect();
    return fx != nullptr && fx->effectType != BParFX::kNone;
}

uint8_t SendFXPreset::StagedPlacementMask() const
{
    return GetEffectPlacementMask(staged_->effectType);
}

void SendFXPreset::CheckTarget(uint8_t, uint8_t placementMask)
{
    if ((placementMask & kPlaceSend) == 0 || !IsInstrumentLevel() || !IsEffectSlot(slotIndex))
        Refuse();
    RequireProgram();
}

void SendFXPreset::PrepareTarget(uint8_t, uint8_t)
{
    if (RequireProgram().sendEffects.ResetSlot(slotIndex) == nullptr)
        throw std::bad_alloc();
}

// The target is dereferenced untested: CheckTarget must have accepted the slot and PrepareTarget
// must have put a block in it.
void SendFXPreset::TakeOverBody()
{
    *TargetEffect() = *staged_;
}

void SendFXPreset::FinishApply(PatchStreamContext*)
{
    // Passes -1 and not slotIndex, the same call as for a whole send chain.
    RecreateSendEffects(RequireProgram(), false, false, true, -1);
}

void SendFXPreset::PrepareWrite(PatchStreamContext* context)
{
    SaveIRSamples({TargetEffect()}, context);
}

// --- InsertFXChainPreset ----------------------------------------------------------

InsertFXChainPreset::InsertFXChainPreset() : staged_(std::make_unique<Chain>()) {}
InsertFXChainPreset::~InsertFXChainPreset() = default;

BParameterArraySer<BParFX, 8>* InsertFXChainPreset::GetChain() const
{
    return DescribedChain(IsGroupLevel() ? Group() : nullptr, IsInstrumentLevel() ? Program() : nullptr, subIndex);
}

uint8_t InsertFXChainPreset::ContainsSurroundPanner()
{
    const Chain* chain = GetChain();
    return chain != nullptr && AnySurroundPanner(*chain) ? 1 : 0;
}

uint8_t InsertFXChainPreset::GetPlacementMask()
{
    const Chain* chain = GetChain();
    // 15 for a missing chain equals the value of an empty one, whereas a missing single effect
    // gives 0.
    return chain != nullptr ? ChainPlacementMask(*chain) : 15;
}

uint8_t InsertFXChainPreset::StagedSurroundPanner() const
{
    return AnySurroundPanner(*staged_) ? 1 : 0;
}

uint8_t InsertFXChainPreset::StagedPlacementMask() const
{
    return ChainPlacementMask(*staged_);
}

// The surround flag is ignored because the whole chain is replaced: no old panner can remain
// beside a new one.
void InsertFXChainPreset::CheckTarget(uint8_t, uint8_t placementMask)
{
    if (IsOutputLevel() || GetChain() == nullptr)
        Refuse();
    const uint8_t needed = IsGroupLevel() ? kPlaceGroup : kPlaceInstrumentChain;
    if ((placementMask & needed) == 0)
        Refuse();
}

void InsertFXChainPreset::ReadBody(OV::GP::Stream& stream, PatchStreamContext* context)
{
    // Reads into staged_, so a stream that fails midway leaves the engine's chain as it was.
    SER::ReadSerializable(stream, *staged_, context);
}

void InsertFXChainPreset::TakeOverBody()
{
    // GetChain is dereferenced here on the strength of CheckTarget, which refuses a target without
    // a chain.
    TakeOverChain(*GetChain(), *staged_);
}

void InsertFXChainPreset::FinishApply(PatchStreamContext*)
{
    BProgram& program = RequireProgram();
    if (StagedSurroundPanner() != 0)
        program.UpdateChannelCountEffects(groupIndex);
    if (IsGroupLevel())
        RequireGroup().RebuildModulation(true, false, false, true);
    else if (subIndex == kInsertChain)
        program.RecreateEffectInChain(false, false, true, -1, true);
    else if (subIndex == kMasterChain)
        program.RecreateEffectInSecondChain(false, false, true, -1);
    else
        InstrumentChainBus(program, subIndex)->RecreateEffects(false, false, true, -1, true);
}

void InsertFXChainPreset::PrepareWrite(PatchStreamContext* context)
{
    if (const Chain* chain = GetChain())
        SaveIRSamples(ChainEffects(*chain), context);
}

void InsertFXChainPreset::WriteBody(OV::GP::Stream& stream, PatchStreamContext* context)
{
    Chain* chain = GetChain();
    if (chain == nullptr)
        throw SER::BStreamBadWrite();
    SER::WriteSerializable(stream, *chain, context);
}

// --- SendFXChainPreset -------------------------------------------------------------

SendFXChainPreset::SendFXChainPreset() : staged_(std::make_unique<Chain>()) {}
SendFXChainPreset::~SendFXChainPreset() = default;

uint8_t SendFXChainPreset::GetPlacementMask()
{
    const BProgram* program = Program();
    return program != nullptr ? ChainPlacementMask(program->sendEffects) : 15;
}

void SendFXChainPreset::CheckTarget(uint8_t, uint8_t)
{
    // Both arguments are unused; the level and the presence of a program are the whole condition.
    if (!IsInstrumentLevel())
        Refuse();
    RequireProgram();
}

void SendFXChainPreset::ReadBody(OV::GP::Stream& stream, PatchStreamContext* context)
{
    SER::ReadSerializable(stream, *staged_, context);
}

void SendFXChainPreset::TakeOverBody()
{
    TakeOverChain(RequireProgram().sendEffects, *staged_);
}

void SendFXChainPreset::FinishApply(PatchStreamContext*)
{
    RecreateSendEffects(RequireProgram(), false, false, true, -1);
}

void SendFXChainPreset::PrepareWrite(PatchStreamContext* context)
{
    if (const BProgram* program = Program())
        SaveIRSamples(ChainEffects(program->sendEffects), context);
}

void SendFXChainPreset::WriteBody(OV::GP::Stream& stream, PatchStreamContext* context)
{
    BProgram* program = Program();
    // A missing program has to fail the write; returning quietly would leave a preset without its
    // chain.
    if (program == nullptr)
        throw SER::BStreamBadWrite();
    SER::WriteSerializable(stream, program->sendEffects, context);
}
