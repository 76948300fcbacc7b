// The zone order by group and the cells of the morph maps, built from zones
// as an instrument holds them.

#include "engine/patch/BDyxMorphGroup.h"
#include "engine/patch/BDyxMorphMap.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/patch/MorphCellTable.h"
#include "PatchTestPools.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using MorphMaps = EngineTest;
using patch_test::PooledProgram;

// One zone in short form: {60, 62, 1, 64, 7} covers keys 60 to 62 and velocities 1 to 64 in layer
// 7 of group 0. In a new program, a spec's place in the list is the zone index the tests expect.
struct ZoneSpec {
    int16_t lowKey, highKey, lowVelocity, highVelocity;
    int32_t layer;
    int32_t group = 0;
};

// Returns void because ASSERT_NE leaves the function with a bare return.
void AddZones(BProgram& program, const std::vector<ZoneSpec>& specs)
{
    for (const ZoneSpec& s : specs) {
        // Groups are added until the wanted index exists, so a spec for group 1 also creates group
        // 0.
        while (program.GetGroupCount() <= s.group)
            program.AddGroup();
        BZone* zone = program.GetZone(program.AddZone(s.group));
        ASSERT_NE(zone, nullptr);
        zone->lowKey = s.lowKey;
        zone->highKey = s.highKey;
        zone->lowVelocity = s.lowVelocity;
        zone->highVelocity = s.highVelocity;
        // Holds the layer's id, such as 7, and not its position in GetMorphGroups.
        zone->morphGroupIdx = s.layer;
    }
}

void AddLayer(BProgram& program, int32_t id)
{
    program.GetMorphGroups().emplace_back().id = id;
}

// Fills the first places of layerIds and leaves the rest at their defaults. The list may hold at
// most 64 ids, the number of places in a map.
BDyxMorphMap& AddMap(BProgram& program, int32_t kind, std::vector<int32_t> layers)
{
    BDyxMorphMap& map = program.GetMorphMaps().emplace_back();
    map.mapType = kind;
    for (size_t i = 0; i < layers.size(); ++i)
        map.layerIds[i] = layers[i];
    return map;
}

struct Layer {
    int32_t zone;
    int32_t layerId;
    std::array<float, 5> positions;
};

// Copies a cell's linked chain into a vector so that it can be compared with a literal list. An
// empty cell gives an empty vector, and an alias gives the layers of its target.
std::vector<Layer> LayersOf(const MorphCellTable& table, int32_t cell)
{
    std::vector<Layer> layers;
    for (const BDyxMorphNode* e = table.GetLayers(cell); e != nullptr; e = e->next) {
        EXPECT_EQ(e->weight, 1.0f);
        layers.push_back({e->zoneIndex, e->layerId, {e->positions[0], e->positions[1], e->positions[2],
                                                     e->positions[3], e->positions[4]}});
    }
    return layers;
}

void ExpectLayers(const std::vector<Layer>& got, const std::vector<Layer>& expected)
{
    // The sizes must match before the loop, which indexes both vectors by the length of got.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].zone, expected[i].zone);
        EXPECT_EQ(got[i].layerId, expected[i].layerId);
        // Compared with float tolerance, since values such as 1/3 may be rounded differently along
        // the way.
        for (int32_t p = 0; p < 5; ++p)
            EXPECT_FLOAT_EQ(got[i].positions[size_t(p)], expected[i].positions[size_t(p)]) << "position " << p;
    }
}

constexpr float kPast = BDyxMorphNode::kPastEnd;

// Positions are fade-in start, full start, peak, full end, fade-out end.
TEST_F(MorphMaps, VelocityMapCellsFollowTheLayersOfEachKey)
{
    struct Case {
        const char* what;
        std::vector<ZoneSpec> zones;
        int32_t cell;
        std::vector<Layer> expected;
    };
    // In the first case the zones meet at velocities 41 and 91, giving the borders 41/128 and
    // 91/128. The middle layer peaks halfway, at (41 + 91) / 2 = 66, so 66/128. The first layer
    // has faded out there and the third begins to fade in, written as 132/256. A lone zone has the
    // peak -1.
    const Case cases[] = {
        {"three velocity layers on key 60",
         {{60, 60, 1, 40, 7}, {60, 60, 41, 90, 7}, {60, 60, 91, 127, 7}},
         60,
         {{0, -1, {0.0f, 0.0f, 0.0f, 41 / 128.0f, 132 / 256.0f}},
          {1, -1, {0.0f, 41 / 128.0f, 66 / 128.0f, 91 / 128.0f, kPast}},
          {2, -1, {132 / 256.0f, 91 / 128.0f, kPast, kPast, kPast}}}},
        {"one zone is not blended", {{40, 50, 1, 127, 7}}, 45, {{0, -1, {0.0f, 0.0f, -1.0f, kPast, kPast}}}},
        {"two layers", {{60, 60, 1, 63, 7}, {60, 60, 64, 127, 7}}, 60,
         {{0, -1, {0.0f, 0.0f, 0.0f, 0.5f, kPast}}, {1, -1, {0.0f, 0.5f, kPast, kPast, kPast}}}},
        {"zones of another layer are left out", {{60, 60, 1, 127, 7}, {60, 60, 1, 127, 8}}, 60,
         {{0, -1, {0.0f, 0.0f, -1.0f, kPast, kPast}}}},
        {"a later zone overwrites an earlier one", {{60, 60, 1, 127, 7}, {60, 60, 1, 127, 7}}, 60,
         {{1, -1, {0.0f, 0.0f, -1.0f, kPast, kPast}}}},
        {"a key without zones is empty", {{60, 60, 1, 127, 7}}, 61, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own program, so zone indices start at 0 again.
        PooledProgram held;
        AddZones(*held.program, c.zones);
        AddLayer(*held.program, 7);
        AddLayer(*held.program, 8);
        // The map names layer 7 only. Layer 8 exists in the program, so its zones are left out
        // because of the map and not because the layer is missing.
        AddMap(*held.program, BDyxMorphMap::kVelocityMap, {7});
        held->RebuildMorphMaps();
        const MorphCellTable* table = held->GetMorphMaps()[0].cells.get();
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->built, 1);
        ExpectLayers(LayersOf(*table, c.cell), c.expected);
    }
}

// Keys 60..62 share one layering: 61 and 62 are aliases of 60; key 63 has
// its own, and so has 64, which repeats 60's zones under another layering.
TEST_F(MorphMaps, KeysWithEqualLayeringShareOneCell)
{
    PooledProgram held;
    // Keys 60 to 62 use zones 0 and 1, key 63 uses zones 2 and 1, and key 64 uses zone 3 alone.
    AddZones(*held.program, {{60, 62, 1, 64, 7}, {60, 63, 65, 127, 7}, {63, 63, 1, 64, 7}, {64, 64, 1, 127, 7}});
    AddLayer(*held.program, 7);
    AddMap(*held.program, BDyxMorphMap::kVelocityMap, {7});
    held->RebuildMorphMaps();
    const MorphCellTable& table = *held->GetMorphMaps()[0].cells;
    EXPECT_FALSE(table.IsAlias(60));
    EXPECT_EQ(table.AliasTarget(61), 60);
    EXPECT_EQ(table.AliasTarget(62), 60);
    // An alias returns the very same chain, so the pointers are equal.
    EXPECT_EQ(table.GetLayers(62), table.GetLayers(60));
    EXPECT_FALSE(table.IsAlias(63));
    EXPECT_EQ(table.CountLayers(63), 2);
    // Zone 2 covers velocities 1 to 64 and precedes zone 1, which starts at 65: the chain follows
    // velocity, not zone index.
    EXPECT_EQ(LayersOf(table, 63)[0].zone, 2);
    EXPECT_FALSE(table.IsAlias(64));
    EXPECT_EQ(table.CountLayers(64), 1);
    EXPECT_EQ(table.GetLayers(65), nullptr);
}

// A cell that shares another's chain takes no layers of its own, and
// clearing it frees nothing of the chain it shares; cells outside the map
// and empty cells hold nothing.
TEST_F(MorphMaps, ASharedCellTakesNoLayersAndClearingItKeepsItsTarget)
{
    MorphCellTable table;
    ASSERT_NE(table.AddLayer(60), nullptr);
    ASSERT_NE(table.AddLayer(60), nullptr);
    // The first argument is the cell that borrows, the second the cell that owns the chain.
    table.MakeAlias(61, 60);
    EXPECT_EQ(table.AddLayer(61), nullptr);
    EXPECT_EQ(table.CountLayers(60), 2);
    EXPECT_EQ(table.CountLayers(61), 2);
    // An alias of an alias is refused: the chain stays one step away.
    table.MakeAlias(62, 61);
    EXPECT_FALSE(table.IsAlias(62));
    table.ClearCell(61);
    EXPECT_FALSE(table.IsAlias(61));
    EXPECT_EQ(table.GetLayers(61), nullptr);
    EXPECT_EQ(table.CountLayers(60), 2);
    // These are the nearest indices outside the table on either side; both must give null.
    for (const int32_t cell : {-1, MorphCellTable::kCells}) {
        EXPECT_EQ(table.AddLayer(cell), nullptr) << cell;
        EXPECT_EQ(table.GetLayers(cell), nullptr) << cell;
    }
    EXPECT_EQ(table.GetLayers(63), nullptr);
    // -1 means the cell is not an alias. The call does not tell an empty cell from one with its
    // own chain.
    EXPECT_EQ(table.AliasTarget(63), -1);
}

TEST_F(MorphMaps, ArticulationMapBlendsOneZonePerLayer)
{
    PooledProgram held;
    AddZones(*held.program, {{60, 60, 1, 127, 10}, {60, 60, 1, 127, 11}, {60, 61, 1, 127, 12}});
    for (const int32_t id : {10, 11, 12})
        AddLayer(*held.program, id);
    AddMap(*held.program, BDyxMorphMap::kArticulationMap, {10, 11, 12});
    held->RebuildMorphMaps();
    const MorphCellTable& table = *held->GetMorphMaps()[0].cells;
    // Articulation cells are indexed by key * 128 + velocity, so key 60 starts at 7680 and key 61
    // at velocity 5 is cell 7813.
    const int32_t first = 60 * 128;
    // Three layers divide the axis into thirds, with borders at 1/3 and 2/3. The middle one peaks
    // at 0.5, where the first has faded out and the third starts to fade in.
    ExpectLayers(LayersOf(table, first + 64), {{0, 10, {0.0f, 0.0f, 0.0f, 1 / 3.0f, 0.5f}},
                                               {1, 11, {0.0f, 1 / 3.0f, 0.5f, 2 / 3.0f, kPast}},
                                               {2, 12, {1.5f / 3.0f, 2 / 3.0f, kPast, kPast, kPast}}});
    // Every velocity of key 60 holds the same column: one cell, the rest aliases.
    EXPECT_FALSE(table.IsAlias(first));
    // Starts at 1 because the cell of velocity 0 owns the chain that the other 127 share.
    for (int32_t v = 1; v < 128; ++v)
        EXPECT_EQ(table.AliasTarget(first + v), first) << v;
    // Key 61 has the third layer only: its place on the axis stays.
    ExpectLayers(LayersOf(table, 61 * 128 + 5), {{2, 12, {1.5f / 3.0f, 2 / 3.0f, kPast, kPast, kPast}}});
    EXPECT_EQ(table.GetLayers(62 * 128), nullptr);
}

// Cells are built when missing and again only when a layer they name has
// changed or no longer covers what its records say.
TEST_F(MorphMaps, RebuildsOnlyMapsOfChangedLayers)
{
    PooledProgram held;
    AddZones(*held.program, {{60, 60, 1, 127, 7}, {30, 30, 1, 127, 8}});
    AddLayer(*held.program, 7);
    AddLayer(*held.program, 8);
    // Gives each layer a record that agrees with its zone: index, velocity range, key range, so
    // {0, 1, 127, 60, 60} for layer 7. If they disagreed, the second rebuild would treat the
    // layers as out of date and replace the tables.
    for (BDyxMorphGroup& layer : held->GetMorphGroups())
        layer.zones.push_back({layer.id == 7 ? 0 : 1, 1, 127, layer.id == 7 ? int16_t(60) : int16_t(30),
                               layer.id == 7 ? int16_t(60) : int16_t(30)});
    AddMap(*held.program, BDyxMorphMap::kVelocityMap, {7});
    AddMap(*held.program, BDyxMorphMap::kVelocityMap, {8});
    held->RebuildMorphMaps();
    // The addresses serve as identities: an unchanged pointer means the table was kept. They are
    // only compared later, never followed, since a rebuild may free the table.
    const MorphCellTable* seven = held->GetMorphMaps()[0].cells.get();
    const MorphCellTable* eight = held->GetMorphMaps()[1].cells.get();
    held->RebuildMorphMaps();
    EXPECT_EQ(held->GetMorphMaps()[0].cells.get(), seven);
    EXPECT_EQ(held->GetMorphMaps()[1].cells.get(), eight);

    // Marks layer 8, so only the second map is rebuilt. The rebuild also clears the mark, or the
    // map would be built again each time.
    held->GetMorphGroups()[1].changed = 1;
    held->RebuildMorphMaps();
    EXPECT_EQ(held->GetMorphMaps()[0].cells.get(), seven);
    EXPECT_NE(held->GetMorphMaps()[1].cells.get(), eight);
    EXPECT_EQ(held->GetMorphGroups()[1].changed, 0);

    // A zone moved to key 61: layer 7 is no longer current and its cells follow.
    held->GetZone(0)->lowKey = held->GetZone(0)->highKey = 61;
    // No changed mark is set for this move; the rebuild has to notice that the record for key 60
    // no longer fits the zone.
    held->RebuildMorphMaps();
    const MorphCellTable& moved = *held->GetMorphMaps()[0].cells;
    EXPECT_EQ(moved.GetLayers(60), nullptr);
    EXPECT_EQ(moved.CountLayers(61), 1);

    // A copied map takes no cells with it.
    const BDyxMorphMap copy = held->GetMorphMaps()[0];
    // The ids are copied but the cells stay null, so a copy has no layers to read until it is
    // rebuilt.
    EXPECT_EQ(copy.cells, nullptr);
    EXPECT_EQ(copy.layerIds, held->GetMorphMaps()[0].layerIds);
}

TEST_F(MorphMaps, ZoneOrderListsEachGroupsZonesByLowKey)
{
    PooledProgram held;
    AddZones(*held.program, {{60, 70, 1, 127, -1, 0}, {10, 20, 1, 127, -1, 1}, {36, 40, 1, 127, -1, 0},
                             {48, 50, 1, 127, -1, 0}, {5, 6, 1, 127, -1, 1}});
    // Adds a third group without zones, to show that an empty group still gets its entry.
    held->AddGroup();
    held->RebuildZoneOrder();
    // Each group opens with 100000 plus its index, followed by its zone indices by rising low key.
    // Group 0 has low keys 36, 48 and 60, hence zones 2, 3, 0; group 1 has 5 and 10, hence 4, 1;
    // group 2 is only its marker.
    EXPECT_EQ(held->GetZoneOrder(), (std::vector<int32_t>{100000, 2, 3, 0, 100001, 4, 1, 100002}));
}

} // namespace
