// The zone order by group and the cells of the morph maps, both derived from
// the zones. The cells are built aside; the audio thread sees a table only
// once it is whole and stops seeing it before it is freed.

#include "engine/patch/BDyxMorphGroup.h"
#include "engine/patch/BDyxMorphMap.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BModelServices.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/patch/MorphCellTable.h"
#include "engine/sync/BAudioTaskQueue.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace morph_maps {

constexpr int32_t kKeys = 128;
constexpr int32_t kVelocities = 128;
constexpr int32_t kNone = -1;

using Grid = std::vector<int32_t>;

// Velocities 0 and 1 both mean the bottom of the range, so the lowest zone also covers the cells
// of velocity 0. A zone from 1 to 64 fills 0 to 64 and its full range starts at 0.
int32_t LowVelocityOf(const BZone& zone)
{
    return zone.lowVelocity <= 1 ? 0 : zone.lowVelocity;
}

// Zone index per key x 128 + velocity for the zones of one layer; later
// zones overwrite earlier ones.
Grid FillGrid(BProgram& program, int32_t layerId)
{
    Grid grid(size_t(kKeys) * kVelocities, kNone);
    for (int32_t z = 0; z < program.GetZoneCount(); ++z) {
        const BZone* zone = program.GetZone(z);
        if (zone == nullptr || zone->morphGroupIdx != layerId)
            continue;
        // The bounds are cut to the grid so that no write leaves it. A range whose low end lies
        // above its high end simply fills nothing. Key 60 at velocity 100 lands in cell 60 * 128 +
        // 100 = 7780.
        const int32_t lowKey = std::max<int32_t>(zone->lowKey, 0);
        const int32_t highKey = std::min<int32_t>(zone->highKey, kKeys - 1);
        const int32_t lowVelocity = LowVelocityOf(*zone);
        const int32_t highVelocity = std::min<int32_t>(zone->highVelocity, kVelocities - 1);
        for (int32_t k = lowKey; k <= highKey; ++k)
            for (int32_t v = lowVelocity; v <= highVelocity; ++v)
                grid[size_t(k) * kVelocities + size_t(v)] = z;
    }
    return grid;
}

// The top of the range is replaced by a marker value. A zone up to velocity 127 ends at 128 / 128
// = 1.0 and is marked, while an end of 127 / 128, about 0.992, stays a plain position.
float Clamped(float position)
{
    return position >= 0.999f ? BDyxMorphNode::kPastEnd : position;
}

// Missing fades become the full range's ends; with neither fade (a single
// zone or layer) the zone is not blended.
void SetPositions(BDyxMorphNode& entry, float fadeIn, float fullStart, float peak, float fullEnd, float fadeOut,
                  bool hasFadeIn, bool hasFadeOut)
{
    if (!hasFadeIn && !hasFadeOut)
        peak = BDyxMorphNode::kNotBlended;
    const float values[5] = {hasFadeIn ? fadeIn : fullStart, fullStart, peak, fullEnd, hasFadeOut ? fadeOut : fullEnd};
    for (int32_t i = 0; i < 5; ++i)
        entry.positions[i] = Clamped(values[i]);
}

void AttachTracks(BDyxMorphNode& entry, const BZone& zone)
{
    if (zone.sample != nullptr)
        entry.tracks = zone.sample->morphTracks;
}

// One cell per key, its layers being the zones met from the lowest velocity to the highest. Each
// zone is at full level over its own range and fades out to the peak of the neighbour on either
// side.
std::unique_ptr<MorphCellTable> BuildVelocityMap(BProgram& program, int32_t layerId)
{
    auto table = std::make_unique<MorphCellTable>();
    // The table is empty but not null, so the map counts as built and is not made again on the
    // next rebuild.
    if (layerId < 0)
        return table;
    const Grid grid = FillGrid(program, layerId);
    // The first cell of each layering, so that an equal one is found at once.
    std::map<std::vector<int32_t>, int32_t> firstCellOf;
    std::vector<int32_t> listed;
    for (int32_t k = 0; k < kKeys; ++k) {
        listed.clear();
        for (int32_t v = 0; v < kVelocities; ++v) {
            const int32_t z = grid[size_t(k) * kVelocities + size_t(v)];
            // An entry is added only where the zone differs from the last one listed, which turns
            // a run of equal cells into one layer. Velocities without a zone are skipped and do
            // not split a run.
            if (z != kNone && (listed.empty() || listed.back() != z))
                listed.push_back(z);
        }
        if (listed.empty())
            continue;
        // The positions below depend on the zones' velocity ranges and not on the key, so keys
        // with the same list can share one cell.
        const auto [found, inserted] = firstCellOf.try_emplace(listed, k);
        if (!inserted) {
            table->MakeAlias(k, found->second);
            continue;
        }
        const auto n = int32_t(listed.size());
        const auto fullStartOf = [&](int32_t i) { return float(LowVelocityOf(*program.GetZone(listed[size_t(i)]))) / 128.0f; };
        // The added 1 makes neighbours meet: a zone up to 64 ends at 65 / 128, exactly where one
        // from 65 starts.
        const auto fullEndOf = [&](int32_t i) { return float(program.GetZone(listed[size_t(i)])->highVelocity + 1) / 128.0f; };
        const auto middleOf = [&](int32_t i) {
            const BZone& zone = *program.GetZone(listed[size_t(i)]);
            // Dividing the sum by 256 halves it and scales it by 128 in one step.
            return float(zone.highVelocity + 1 + LowVelocityOf(zone)) / 256.0f;
        };
        for (int32_t i = 0; i < n; ++i) {
            const BZone& zone = *program.GetZone(listed[size_t(i)]);
            BDyxMorphNode& entry = *table->AddLayer(k);
            entry.zoneIndex = listed[size_t(i)];
            const float fullStart = fullStartOf(i);
            const float fullEnd = fullEndOf(i);
            // The outer zones peak at the outer ends of the range and the inner ones at their
            // middle. A lone zone also gets a peak here, which SetPositions then replaces.
            const float peak = i == 0 ? fullStart : (i == n - 1 ? fullEnd : (fullStart + fullEnd) / 2.0f);
            // Each fade ends at the neighbour's peak, so the outermost neighbours need their own
            // cases. For zones 1-42, 43-84 and 85-127 the middle one is full from 43/128 to 85/128
            // and peaks at 0.5; it fades in from 0 and out to 1. The first fades out at 0.5, and
            // the last fades in from there.
            const float fadeIn = i == 1 ? fullStartOf(0) : (i >= 2 ? middleOf(i - 1) : 0.0f);
            const float fadeOut = i == n - 2 ? fullEndOf(n - 1) : (i < n - 2 ? middleOf(i + 1) : 0.0f);
            SetPositions(entry, fadeIn, fullStart, peak, fullEnd, fadeOut, i > 0, i < n - 1);
            AttachTracks(entry, zone);
        }
    }
    return table;
}

// One cell per key and velocity. Here the layers do not split the velocity range: each of the m
// layers owns an equal share of a range from 0 to 1, in the order of the map's ids.
std::unique_ptr<MorphCellTable> BuildArticulationMap(BProgram& program, const BDyxMorphMap& map)
{
    auto table = std::make_unique<MorphCellTable>();
    std::vector<Grid> grids;
    for (const int32_t layerId : map.layerIds) {
        // The first negative id ends the list. If it comes first there are no grids, no cell finds
        // a zone, and the table stays empty.
        if (layerId < 0)
            break;
        grids.push_back(FillGrid(program, layerId));
    }
    const auto m = int32_t(grids.size());
    std::map<std::vector<int32_t>, int32_t> firstCellOf;
    std::vector<int32_t> column(grids.size());
    for (int32_t cell = 0; cell < kKeys * kVelocities; ++cell) {
        bool any = false;
        for (int32_t j = 0; j < m; ++j) {
            // A layer without a zone here keeps its place as kNone. The shares of the other layers
            // therefore do not shift from cell to cell, and two columns are equal only if their
            // gaps are too.
            column[size_t(j)] = grids[size_t(j)][size_t(cell)];
            any = any || column[size_t(j)] != kNone;
        }
        if (!any)
            continue;
        const auto [found, inserted] = firstCellOf.try_emplace(column, cell);
        if (!inserted) {
            table->MakeAlias(cell, found->second);
            continue;
        }
        const float layers = float(m);
        for (int32_t j = 0; j < m; ++j) {
            const int32_t z = column[size_t(j)];
            if (z == kNone)
                continue;
            const BZone& zone = *program.GetZone(z);
            BDyxMorphNode& entry = *table->AddLayer(cell);
            entry.zoneIndex = z;
            entry.layerId = zone.morphGroupIdx;
            // With four layers, layer 1 is full from 0.25 to 0.5 and peaks at 0.375. It fades in
            // from 0, the peak of layer 0, and out to 2.5 / 4 = 0.625, the peak of layer 2.
            const float fullStart = float(j) / layers;
            const float fullEnd = float(j + 1) / layers;
            const float peak = j == 0 ? fullStart : (j == m - 1 ? fullEnd : (float(j) + 0.5f) / layers);
            const float fadeIn = j == 1 ? 0.0f : (float(j) - 0.5f) / layers;
            const float fadeOut = j == m - 2 ? 1.0f : (float(j) + 1.5f) / layers;
            SetPositions(entry, fadeIn, fullStart, peak, fullEnd, fadeOut, j > 0, j < m - 1);
            AttachTracks(entry, zone);
        }
    }
    return table;
}

// A zone edit changes what a layer covers before its next analysis: its
// cells follow at once.
bool NamesChangedLayer(const BProgram& program, const BDyxMorphMap& map, BPoolVector<BDyxMorphGroup>& groups)
{
    for (const int32_t layerId : map.layerIds) {
        if (layerId < 0)
            break;
        // The flag reports an analysis that has changed, the comparison a zone edited since then.
        // An id without a morph group triggers nothing.
        for (const BDyxMorphGroup& group : groups)
            if (group.id == layerId && (group.changed != 0 || !program.IsMorphLayerCurrent(group)))
                return true;
    }
    return false;
}

} // namespace morph_maps

// The result is one flat list: for each group a marker value plus the group index, followed by its
// zones by rising low key. An empty group still gets its marker, and zones without a valid group
// are left out.
void BProgram::RebuildZoneOrder()
{
    std::vector<std::vector<int32_t>> byGroup(size_t(std::max(GetGroupCount(), 0)));
    for (int32_t z = 0; z < GetZoneCount(); ++z) {
        const BZone* zone = GetZone(z);
        if (zone != nullptr && zone->groupIndex >= 0 && zone->groupIndex < GetGroupCount())
            byGroup[size_t(zone->groupIndex)].push_back(z);
    }
    zoneOrder_.clear();
    for (size_t g = 0; g < byGroup.size(); ++g) {
        zoneOrder_.push_back(kZoneOrderMarker + int32_t(g));
        // The stable sort keeps zones with the same low key in index order, so the list is the
        // same on each rebuild.
        std::stable_sort(byGroup[g].begin(), byGroup[g].end(),
                         [this](int32_t a, int32_t b) { return GetZone(a)->lowKey < GetZone(b)->lowKey; });
        zoneOrder_.insert(zoneOrder_.end(), byGroup[g].begin(), byGroup[g].end());
    }
}

bool BProgram::IsMorphLayerCurrent(const BDyxMorphGroup& layer) const
{
    int32_t members = 0;
    for (const BZone* zone : zones_)
        members += zone->morphGroupIdx == layer.id ? 1 : 0;
    // A zone that has joined the layer has no record, so the count is what reveals it: four
    // members against three records. The loop below finds zones that left or changed their range.
    if (size_t(members) != layer.zones.size())
        return false;
    for (const BDyxMorphGroup::ZoneRecord& record : layer.zones) {
        const BZone* zone = GetZone(record.zoneIndex);
        if (zone == nullptr || zone->morphGroupIdx != layer.id || zone->lowVelocity != record.lowVelocity ||
            zone->highVelocity != record.highVelocity || zone->lowKey != record.lowKey ||
            zone->highKey != record.highKey)
            return false;
    }
    return true;
}

void BProgram::RebuildMorphMaps()
{
    using namespace morph_maps;
    std::vector<std::pair<BDyxMorphMap*, std::unique_ptr<MorphCellTable>>> fresh;
    for (BDyxMorphMap& map : morphMaps_) {
        // A map keeps its table as long as its layers are unchanged, so a rebuild after a small
        // edit costs only the maps it touches.
        if (map.cells != nullptr && !NamesChangedLayer(*this, map, morphGroups_))
            continue;
        if (map.mapType == BDyxMorphMap::kVelocityMap)
            fresh.emplace_back(&map, BuildVelocityMap(*this, map.layerIds[0]));
        else if (map.mapType == BDyxMorphMap::kArticulationMap)
            fresh.emplace_back(&map, BuildArticulationMap(*this, map));
        else
            fresh.emplace_back(&map, std::make_unique<MorphCellTable>());
    }
    // After the exchange `fresh` holds the old tables, freed here.
    BModelServices* engine = GetServices();
    // The program's sounding morph effects take their nodes from the new
    // cells before the old ones are freed.
    const auto exchange = [this, engine, &fresh] {
        // The lambda works on locals by reference, so it has to finish before this method goes on
        // to free the old tables.
        for (auto& [map, table] : fresh)
            map->cells.swap(table);
        if (engine != nullptr)
            engine->RebindMorphNodes(*this);
    };
    // Without services there is no task queue to hand the exchange to, so it runs directly.
    if (!fresh.empty() && engine == nullptr) {
        exchange();
    } else if (!fresh.empty()) {
        BAudioTaskQueue::Task task(exchange);
        engine->GetAudioTaskQueue().RunSync(task);
    }
    // Cleared only after all maps are checked, because several maps may name the same layer.
    for (BDyxMorphGroup& group : morphGroups_)
        group.changed = 0;
}

// An effect that refers to a map id no longer present is set to -1. The return value is the number
// of effects reset.
int32_t BProgram::ResetStaleMorphMapReferences()
{
    int32_t reset = 0;
    for (int32_t g = 0; g < GetGroupCount(); ++g) {
        BGroup* group = GetGroup(g);
        bool changed = false;
        for (int32_t slot = 0; group != nullptr && slot < BGroup::kInsertEffectSlots; ++slot) {
            BParFX* fx = group->insertEffects.Get(slot);
            if (fx == nullptr || fx->effectType != BParFX::kDYX || fx->dyx.mapId < 0)
                continue;
            const int32_t id = fx->dyx.mapId;
            const auto& maps = GetMorphMaps();
            if (std::any_of(maps.begin(), maps.end(), [id](const BDyxMorphMap& map) { return map.id == id; }))
                continue;
            fx->dyx.mapId = -1;
            changed = true;
            ++reset;
        }
        // Rebuilt once per group after all its slots are done, however many references were reset.
        if (changed)
            group->RebuildModulation(true, false, false, true);
    }
    return reset;
}
