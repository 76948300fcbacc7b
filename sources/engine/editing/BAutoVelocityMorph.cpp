// The mapping editor's automatic velocity morph: a layer, a velocity map, a
// morph filter per group and velocity on its morph, in one undo step.

#include "engine/core/BEngine.h"
#include "engine/editing/BMorphLayerOperations.h"
#include "engine/editing/ModulationTargetEdits.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BModelServices.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/patch/ProgramQueries.h"

#include <algorithm>
#include <string>
#include <vector>

namespace auto_velocity_morph {

// The morph filter's "morph" as a modulation target.
constexpr int32_t kMorphTarget = 61;

std::string AutoName(size_t count) { return "[auto] velocity " + std::to_string(count + 1); }

// The smallest id from 0 up that no map of the instrument has.
int32_t FreeMapId(const BPoolVector<BDyxMorphMap>& maps)
{
    int32_t id = 0;
    while (std::any_of(maps.begin(), maps.end(), [id](const BDyxMorphMap& m) { return m.id == id; }))
        ++id;
    return id;
}

// The groups of the selected zones in the layer, in the zones' order.
std::vector<int32_t> GroupsOfLayer(const BProgram& program, int32_t layer)
{
    std::vector<int32_t> groups;
    for (int32_t z = 0; z < program.GetZoneCount(); ++z) {
        const BZone* zone = program.GetZone(z);
        if (zone == nullptr || zone->selected == 0 || zone->morphGroupIdx != layer)
            continue;
        if (std::find(groups.begin(), groups.end(), zone->groupIndex) == groups.end())
            groups.push_back(zone->groupIndex);
    }
    return groups;
}

int32_t FirstEmptyInsertSlot(BGroup& group)
{
    for (int32_t s = 0; s < BGroup::kInsertEffectSlots; ++s) {
        const BParFX* block = group.insertEffects.Get(s);
        if (block == nullptr || block->effectType == 0)
            return s;
    }
    return -1;
}

// The morph filter on the map in an empty insert slot, its morph moved by
// velocity when an external modulation slot is free. False for a full chain.
bool AddMorphFilter(BGroup& group, int32_t mapId, int32_t modulationId)
{
    const int32_t slot = FirstEmptyInsertSlot(group);
    BParFX* effect = slot >= 0 ? group.insertEffects.ResetSlot(slot) : nullptr;
    if (effect == nullptr)
        return false;
    effect->effectType = BParFX::kDYX;
    effect->insertLevel = 0.0f;
    effect->dyx.mapId = mapId;
    const int32_t free = FirstFreeExternalSlot(group);
    if (BParExternalMod* velocity = free >= 0 ? group.externalModulators.ResetSlot(free) : nullptr) {
        SetSingleModulationTarget(*velocity, kMorphTarget, slot);
        velocity->sourceClass = BParExternalMod::kSource;
        velocity->sourceKind = BParExternalMod::kVelocity;
        velocity->modulationId = modulationId;
        velocity->labelDirty = true;
    }
    group.RebuildModulation(true, false, false, true);
    return true;
}

bool HasSelectedZoneWithSample(const BProgram& program)
{
    for (int32_t z = 0; z < program.GetZoneCount(); ++z)
        if (const BZone* zone = program.GetZone(z); zone != nullptr && zone->selected != 0 && zone->sample != nullptr)
            return true;
    return false;
}

} // namespace auto_velocity_morph

int32_t BMorphLayerOperations::AddAutoVelocityMorph(int32_t programIndex, std::string& error)
{
    using namespace auto_velocity_morph;
    error.clear();
    BProgram* program = engine_.GetProgram(programIndex);
    if (program == nullptr || !HasSelectedZoneWithSample(*program)) {
        error = "no zones selected";
        return -1;
    }
    // The layer's analysis may show its progress: it runs before the slot is held.
    const int32_t created = CreateMorphLayer(programIndex, true, 0, 0.5f, 0.0f, 0.33f,
                                             AutoName(program->GetMorphGroups().size()), error);
    if (created != 0)
        return created;
    const int32_t layer = program->GetMorphGroups().back().id;
    const int32_t slot = BBank::SlotOfProgram(programIndex);
    BEngine* engine = engine_.GetEngine();
    engine_.RunSlotEdit(slot, [&] {
        BPoolVector<BDyxMorphMap>& maps = program->GetMorphMaps();
        BDyxMorphMap map;
        map.mapType = BDyxMorphMap::kVelocityMap;
        map.id = FreeMapId(maps);
        map.name = AutoName(maps.size());
        map.layerIds.fill(BDyxMorphMap::kNoLayer);
        map.layerIds[0] = layer;
        maps.push_back(map);
        program->ResetStaleMorphMapReferences();
        const int32_t modulationId = ProgramQueries::GetNextModulationId(program);
        for (const int32_t g : GroupsOfLayer(*program, layer))
            if (BGroup* group = program->GetGroup(g); group != nullptr && AddMorphFilter(*group, map.id, modulationId))
                program->UpdateChannelCountEffects(g);
        if (engine != nullptr)
            engine->RebuildAutomationLists(slot);
    });
    program->RebuildMorphMaps();
    if (engine != nullptr)
        engine->RecordUndoStep(programIndex, BEngineTypes::kUndoGroupEffectsAdded, 0, 0);
    return 0;
}
