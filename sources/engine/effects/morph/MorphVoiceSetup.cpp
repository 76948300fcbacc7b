/*
 * Connects each morph effect in a voice's insert slots to the layers it blends. The effect's map
 * id finds the map, the voice's key and velocity find the cell, and the position of the voice's
 * zone on the map's axis finds its own layer in the cell's list. Each effect is first cleared to
 * pass-through, so a lookup that fails at any stage leaves it there. The effect keeps plain
 * pointers into the cells, so they must outlive its use of them.
 */
#include "engine/effects/morph/MorphVoiceSetup.h"

#include "engine/effects/morph/BEffectDYXBase.h"
#include "engine/patch/BDyxMorphMap.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/patch/MorphCellTable.h"
#include "engine/renderdata/BVoice.h"

#include <algorithm>
#include <iterator>

namespace {

BEffectDYXBase* MorphEffectOf(BEffectBase* effect)
{
    return dynamic_cast<BEffectDYXBase*>(effect);
}

const BDyxMorphMap* FindMap(BProgram& program, int32_t id)
{
    if (id < 0)
        return nullptr;
    for (const BDyxMorphMap& map : program.GetMorphMaps())
        if (map.id == id)
            return &map;
    return nullptr;
}

// Where the voice's own layer sits on the map's axis.
float SourcePosition(const BDyxMorphMap& map, const BVoice& voice)
{
    const BZone* zone = voice.zone;
    if (map.mapType == BDyxMorphMap::kVelocityMap) {
        if (zone == nullptr)
            return 0.5f;
        // A low bound of 0 or 1 counts as 0, so the full range 1 to 127 sits at 128 / 256 = 0.5,
        // and 64 to 127 at 0.75.
        const int32_t low = zone->lowVelocity >= 2 ? zone->lowVelocity : 0;
        return float(zone->highVelocity + 1 + low) / 256.0f;
    }
    int32_t count = 0;
    int32_t place = -1;
    for (const int32_t id : map.layerIds) {
        if (id < 0)
            break;
        if (zone != nullptr && id == zone->morphGroupIdx && place < 0)
            place = count;
        ++count;
    }
    // The middle of the layer's equal share of the axis: the second of four layers sits at 1.5 / 4
    // = 0.375. A zone not listed takes the centre.
    return count > 0 && place >= 0 ? (float(place) + 0.5f) / float(count) : 0.5f;
}

int32_t CellOf(const BDyxMorphMap& map, const BVoice& voice)
{
    const int32_t key = std::clamp(voice.key, 0, 127);
    if (map.mapType == BDyxMorphMap::kVelocityMap)
        return key;
    // One cell per key and velocity: key 60 at velocity 100 is cell 7780.
    return key * 128 + std::clamp(voice.velocity, 0, 127);
}

} // namespace

void SetupMorphEffects(BVoice& voice, BDYXResponse* display)
{
    for (int32_t s = 0; s < int32_t(std::size(voice.insertSlots)); ++s) {
        BEffectDYXBase* effect = MorphEffectOf(voice.insertSlots[s]);
        if (effect == nullptr)
            continue;
        effect->SetMorphNodes(nullptr, nullptr);
        effect->SetDisplay(display, voice.instrumentIndex.load(std::memory_order_relaxed), voice.groupIndex, s);
        const BDyxMorphMap* map = voice.program != nullptr ? FindMap(*voice.program, effect->morphMapId) : nullptr;
        const MorphCellTable* cells = map != nullptr ? map->cells.get() : nullptr;
        if (cells == nullptr)
            continue;
        const BDyxMorphNode* list = cells->GetLayers(CellOf(*map, voice));
        const float x = SourcePosition(*map, voice);
        // Both ends count, so on a shared boundary the earlier layer in the list wins.
        for (const BDyxMorphNode* node = list; node != nullptr; node = node->next)
            if (node->positions[BDyxMorphNode::kFullStart] <= x && x <= node->positions[BDyxMorphNode::kFullEnd]) {
                effect->SetMorphNodes(list, node);
                break;
            }
    }
}
