#include "engine/editing/MultiStageEnvelopeEdits.h"

#include "engine/core/BEngine.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/parblocks/BParEnv.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace multi_stage_envelope_edits {

BParEnv_ZQ3* FindEnvelope(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t slot, BGroup*& group)
{
    BProgram* program = engine.GetProgram(programIndex);
    group = program != nullptr ? program->GetGroup(groupIndex) : nullptr;
    if (group == nullptr || slot < 0 || slot >= BGroup::kInternalModulators)
        return nullptr;
    BParInternalMod* block = group->internalModulators.Get(slot);
    if (block == nullptr || block->modulatorKind != BParInternalMod::kEnvelope ||
        block->env.envelopeType != BParEnv::kZQ3)
        return nullptr;
    return &block->env.zq3;
}

bool IsValid(const BMultiStageEnvelope& envelope)
{
    if (envelope.stageCount < 1 || envelope.stageCount > BMultiStageEnvelope::kMaxStages ||
        !(envelope.syncUnit > 0.0f) || !std::isfinite(envelope.syncUnit))
        return false;
    for (int32_t i = 0; i < envelope.stageCount; ++i)
        if (!std::isfinite(envelope.times[i]) || envelope.times[i] < 0.0f || !std::isfinite(envelope.levels[i]) ||
            !std::isfinite(envelope.curves[i]))
            return false;
    return true;
}

} // namespace multi_stage_envelope_edits

using namespace multi_stage_envelope_edits;

bool GetMultiStageEnvelope(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t slot,
                           BMultiStageEnvelope& envelope)
{
    BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
    BGroup* group = nullptr;
    const BParEnv_ZQ3* block = FindEnvelope(engine, programIndex, groupIndex, slot, group);
    if (block == nullptr)
        return false;
    envelope = {};
    // A file may name more stages than the table holds.
    envelope.stageCount = std::clamp(block->lastStage + 1, 1, BMultiStageEnvelope::kMaxStages);
    std::copy_n(block->times, envelope.stageCount, envelope.times);
    std::copy_n(block->levels, envelope.stageCount, envelope.levels);
    std::copy_n(block->curves, envelope.stageCount, envelope.curves);
    // The block keeps the loop's end (the held stage) in stageIndex and its start in value.
    envelope.loopStart = block->value;
    envelope.loopEnd = block->stageIndex;
    envelope.tempoSynced = block->gridSync.synced;
    envelope.syncUnit = block->gridSync.unit;
    return true;
}

int32_t SetMultiStageEnvelope(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t slot,
                              const BMultiStageEnvelope& envelope)
{
    if (!IsValid(envelope))
        return -1;
    bool syncChanged = false;
    {
        BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
        BGroup* group = nullptr;
        BParEnv_ZQ3* block = FindEnvelope(engine, programIndex, groupIndex, slot, group);
        if (block == nullptr)
            return -1;
        std::lock_guard<std::recursive_mutex> groupLock(group->GetLock());
        block->lastStage = envelope.stageCount - 1;
        std::copy_n(envelope.times, envelope.stageCount, block->times);
        std::copy_n(envelope.levels, envelope.stageCount, block->levels);
        std::copy_n(envelope.curves, envelope.stageCount, block->curves);
        block->value = envelope.loopStart;
        block->stageIndex = envelope.loopEnd;
        syncChanged = block->gridSync.synced != envelope.tempoSynced || block->gridSync.unit != envelope.syncUnit;
        block->gridSync.synced = envelope.tempoSynced;
        block->gridSync.unit = envelope.syncUnit;
    }
    // The running envelopes of the edited groups take the block.
    const BParameterCell zero = BParameterCell::Int(0);
    engine.SetEngineParameter(programIndex, ParameterId::flex_envelope_copy, kValuePlain, &zero, slot, groupIndex, 0,
                              false, false, false, false);
    if (syncChanged)
        engine.SetEngineParameter(programIndex, ParameterId::tempo_values_refresh, kValuePlain, &zero, slot,
                                  groupIndex, 0, false, false, false, false);
    return 0;
}
