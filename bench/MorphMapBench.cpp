// Rebuilding an articulation map of 16 layers over 128 keys (2048 zones,
// every key its own column of layers) against the same walk that shares a
// cell only with the one before it instead of looking up the first equal
// column: the ratio is what finding equal cells costs.

#include "BaselineReporter.h"

#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BDyxMorphMap.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/patch/MorphCellTable.h"
#include "memory/SampleMemory.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Times two ways of turning one set of zones into a table of 128 x 128 key and velocity cells.
// Both benchmarks read the same scene, which is made on first use and holds one program with 2048
// zones. The baseline fills its own grids and table and leaves the program as it was, while the
// other marks a group as changed and has the program rebuild its maps. Both report the same number
// of items per iteration, so their rates compare directly.
constexpr int32_t kKeys = 128;
constexpr int32_t kLayers = 16;

struct MorphScene {
    MorphScene()
    {
        // The sample memory has to be set up before the engine is made; main leaves that to this
        // constructor.
        InitSampleMemory();
        engine = std::make_unique<BInstrument>(nullptr);
        engine->SetSampleRate(44100.0f);
        engine->Prepare();
        program = engine->GetRack()->CreateProgram(0);
        program->AddGroup();
        BDyxMorphMap& map = program->GetMorphMaps().emplace_back();
        map.mapType = BDyxMorphMap::kArticulationMap;
        for (int32_t layer = 0; layer < kLayers; ++layer) {
            // The group's id, the map's layer id and the zone's group index all take the same
            // number, which ties each zone to its layer.
            program->GetMorphGroups().emplace_back().id = layer;
            map.layerIds[size_t(layer)] = layer;
            for (int32_t key = 0; key < kKeys; ++key) {
                BZone& zone = *program->GetZone(program->AddZone(0));
                zone.lowKey = zone.highKey = int16_t(key);
                zone.morphGroupIdx = layer;
            }
        }
    }

    std::unique_ptr<BInstrument> engine;
    BProgram* program = nullptr;
};

MorphScene& scene()
{
    // Never deleted, so no engine is torn down among the static destructors at exit.
    static MorphScene* made = new MorphScene;
    return *made;
}

void NeighbourWalk(benchmark::State& state)
{
    BProgram& program = *scene().program;
    for (auto _ : state) {
        // One grid per layer, with -1 where no zone lies. Allocating and filling them is part of
        // the measured work.
        std::vector<std::vector<int32_t>> grids(kLayers, std::vector<int32_t>(kKeys * 128, -1));
        for (int32_t z = 0; z < program.GetZoneCount(); ++z) {
            const BZone& zone = *program.GetZone(z);
            // A cell's number is key * 128 + velocity, so key 60 at velocity 100 is cell 7780. A
            // low velocity of 1 is widened to 0 to cover the whole row, and where zones of a layer
            // overlap, the later one wins.
            for (int32_t k = zone.lowKey; k <= zone.highKey; ++k)
                for (int32_t v = zone.lowVelocity <= 1 ? 0 : zone.lowVelocity; v <= zone.highVelocity; ++v)
                    grids[size_t(zone.morphGroupIdx)][size_t(k * 128 + v)] = z;
        }
        auto table = std::make_unique<MorphCellTable>();
        std::vector<int32_t> column(kLayers);
        // Starts empty and so differs from the first column of 16 entries, which means that
        // previousCell is set before an alias can use it.
        std::vector<int32_t> previous;
        int32_t previousCell = -1;
        for (int32_t cell = 0; cell < kKeys * 128; ++cell) {
            for (int32_t j = 0; j < kLayers; ++j)
                column[size_t(j)] = grids[size_t(j)][size_t(cell)];
            if (column == previous) {
                // previousCell moves only when a cell gets layers of its own, so a run of equal
                // cells all point at its first cell and never at another alias.
                table->MakeAlias(cell, previousCell);
                continue;
            }
            for (int32_t j = 0; j < kLayers; ++j) {
                BDyxMorphNode& entry = *table->AddLayer(cell);
                entry.zoneIndex = column[size_t(j)];
                entry.layerId = j;
                // The layers split the axis into equal parts: layer 4 runs from 0.25 to 0.3125.
                entry.positions[1] = float(j) / kLayers;
                entry.positions[3] = float(j + 1) / kLayers;
            }
            previous = column;
            previousCell = cell;
        }
        benchmark::DoNotOptimize(table.get());
    }
    state.SetItemsProcessed(state.iterations() * kKeys * 128);
}

void Rebuild(benchmark::State& state)
{
    BProgram& program = *scene().program;
    for (auto _ : state) {
        // Set again in every iteration, so no rebuild depends on a mark left by an earlier one.
        program.GetMorphGroups()[0].changed = 1;
        program.RebuildMorphMaps();
        benchmark::DoNotOptimize(program.GetMorphMaps()[0].cells.get());
    }
    state.SetItemsProcessed(state.iterations() * kKeys * 128);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("morph map 128 keys x 16 layers/baseline", NeighbourWalk);
    benchmark::RegisterBenchmark("morph map 128 keys x 16 layers/ours", Rebuild);
    return bench::runWithRatios(argc, argv);
}
