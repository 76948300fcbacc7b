#include "engine/editing/ModulationSourceEdits.h"

#include "engine/core/BEngine.h"
#include "engine/editing/ModulationTargetEdits.h"
#include "engine/parameters/ParameterDescriptorTable.h"

int32_t GetModulationTargetId(int32_t parameterId)
{
    if (parameterId < 1 || parameterId >= ParameterDescriptorTable::kCount) return -1;
    return GetModTargetKind(parameterId);
}

void AddInternalModulationSource(BEngineOperations& engine, int32_t programIndex, int32_t groupIndex,
                                 int32_t sourceGroup, int32_t sourceSubtype, int32_t targetId, int32_t slot)
{
    if (auto* edited = dynamic_cast<BEngine*>(&engine))
        AssignInternalModulator(*edited, programIndex, groupIndex, sourceGroup, sourceSubtype, targetId, slot);
}

void AddExternalModulationSource(BEngineOperations& engine, int32_t programIndex, int32_t groupIndex,
                                 int32_t sourceNumber, int32_t value, int32_t targetId, int32_t slot,
                                 bool /*singleGroup*/)
{
    if (auto* edited = dynamic_cast<BEngine*>(&engine))
        AssignExternalModulation(*edited, programIndex, groupIndex, sourceNumber, value, targetId, slot);
}

int32_t RouteExistingModulator(BEngineOperations& engine, int32_t programIndex, int32_t groupIndex,
                               int32_t modulatorIndex, int32_t targetId, int32_t slot, bool /*flag*/)
{
    auto* edited = dynamic_cast<BEngine*>(&engine);
    return edited != nullptr ? AddModulatorTarget(*edited, programIndex, groupIndex, modulatorIndex, targetId, slot)
                             : -1;
}

void FlagModulationRebuild(BEngineOperations& /*engine*/, int32_t /*programIndex*/, int32_t /*groupIndex*/,
                           int32_t /*slot*/, int32_t /*locationKind*/, int32_t /*targetId*/)
{
}
