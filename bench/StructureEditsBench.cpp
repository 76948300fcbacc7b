// Structure edits against the same change to a plain copy of the
// instrument's model. Removing 1000 selected zones from an instrument of 4096
// zones in 64 groups through the zone menu's deletion, against a vector of
// the zones' records and a per-key list of zone indexes rebuilt once.
// Pasting 100 copied groups from their clipboard images,
// against appending 100 copies of the groups' and zones' plain records.

#include "BaselineReporter.h"
#include "engine/core/BInstrument.h"
#include "engine/editing/GroupRemoval.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BZone.h"
#include "formats/patch/GroupClipboard.h"
#include "memory/SampleMemory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <string>
#include <memory>
#include <vector>

namespace {

// Two edits are timed, each on a real instrument and on plain vectors. The engine rows rebuild
// their target program in every iteration with the timer paused, because the edit changes it, and
// time just the one editing call. The plain rows copy their model inside the timed loop instead.
// Both deletion rows take their layout from the same modulo rules and IsRemoved, so they drop the
// same zones.
constexpr int32_t kZones = 4096;
constexpr int32_t kGroups = 64;
constexpr int32_t kRemoved = 1000;

// Picks zones 1, 5, 9 and so on up to 3997. 1024 zones have remainder 1, so the second test leaves
// out the last 24.
bool IsRemoved(int32_t zone) { return zone % 4 == 1 && zone / 4 < kRemoved; }

struct PlainZone {
    int32_t group = 0;
    int16_t lowKey = 0;
    int16_t highKey = 0;
    int16_t lowVelocity = 1;
    int16_t highVelocity = 127;
    bool selected = false;
};

std::vector<PlainZone> PlainModel()
{
    std::vector<PlainZone> zones(kZones);
    for (int32_t z = 0; z < kZones; ++z) {
        // Zone 65 lands in group 1 on key 65. Each group gets 64 zones and each key 32. The
        // deletion hits only groups 1, 5 and so on to 61, which lose 62 or 63 zones each, so no
        // group ends up empty.
        zones[size_t(z)].group = z % kGroups;
        zones[size_t(z)].lowKey = int16_t(z % 128);
        zones[size_t(z)].highKey = int16_t(z % 128);
        zones[size_t(z)].selected = IsRemoved(z);
    }
    return zones;
}

void plainCopy(benchmark::State& state)
{
    const std::vector<PlainZone> model = PlainModel();
    // Kept outside the loop: clear leaves the capacity in place, so later iterations refill the
    // lists without growing them again.
    std::array<std::vector<int32_t>, 128> keys;
    for (auto _ : state) {
        std::vector<PlainZone> zones = model;
        zones.erase(std::remove_if(zones.begin(), zones.end(), [](const PlainZone& z) { return z.selected; }),
                    zones.end());
        for (std::vector<int32_t>& list : keys)
            list.clear();
        // Erasing shifts the remaining zones down, for example old zone 2 becomes index 1, so the
        // old lists cannot be reused. The key range includes both ends.
        for (size_t z = 0; z < zones.size(); ++z)
            for (int32_t k = zones[z].lowKey; k <= zones[z].highKey; ++k)
                keys[size_t(k)].push_back(int32_t(z));
        benchmark::DoNotOptimize(keys.data());
    }
}

void zoneMenuDeletion(benchmark::State& state)
{
    InitSampleMemory();
    {
        // The inner scope destroys the engine before ReleaseSampleMemory runs.
        auto engine = std::make_unique<BInstrument>(nullptr);
        for (auto _ : state) {
            state.PauseTiming();
            // Drops the program already edited by the previous iteration, so each deletion starts
            // from all 4096 zones.
            engine->GetRack()->RemoveProgram(0);
            BProgram* program = engine->GetRack()->CreateProgram(0);
            for (int32_t g = 0; g < kGroups; ++g)
                program->AddGroup();
            for (int32_t z = 0; z < kZones; ++z) {
                BZone* zone = program->GetZone(program->AddZone(z % kGroups));
                zone->lowKey = int16_t(z % 128);
                zone->highKey = int16_t(z % 128);
                zone->selected = IsRemoved(z) ? 1 : 0;
            }
            // The key fields were written directly, so the table is brought up to date once, after
            // the last zone and before the timer resumes.
            program->RebuildKeyZoneTable();
            state.ResumeTiming();
            benchmark::DoNotOptimize(DeleteSelectedZones(*engine, 0));
        }
    }
    ReleaseSampleMemory();
}

constexpr int32_t kPasted = 100;

struct PlainGroup {
    std::string name;
    float volume = 1.0f;
    float pan = 0.0f;
    int32_t channels = 2;
    std::vector<PlainZone> zones;
};

void plainGroupCopies(benchmark::State& state)
{
    std::vector<PlainGroup> copied(kPasted);
    for (int32_t g = 0; g < kPasted; ++g) {
        copied[size_t(g)].name = "group " + std::to_string(g);
        // One zone per group, as in groupPaste.
        copied[size_t(g)].zones.resize(1);
    }
    for (auto _ : state) {
        // Starts with one group because the paste target also has one before the paste.
        std::vector<PlainGroup> groups(1);
        groups.insert(groups.end(), copied.begin(), copied.end());
        benchmark::DoNotOptimize(groups.data());
    }
}

void groupPaste(benchmark::State& state)
{
    InitSampleMemory();
    {
        auto engine = std::make_unique<BInstrument>(nullptr);
        // The source sits at 128, away from the target at 0, so replacing the target in the loop
        // leaves it alone.
        BProgram* source = engine->GetRack()->CreateProgram(128);
        for (int32_t g = 0; g < kPasted; ++g) {
            source->AddGroup();
            source->GetGroup(g)->name = "group " + std::to_string(g);
            source->GetGroup(g)->selectedForEdit = 1;
            source->AddZone(g);
        }
        // Taken once before the loop, so copying is not part of the measured time and each paste
        // gets the same images.
        const GroupImages images = CopiedGroupImages(*engine, 128);
        for (auto _ : state) {
            state.PauseTiming();
            // A fresh target with a single group each time; otherwise pasted groups would pile up
            // and later iterations would work on a larger program.
            engine->GetRack()->RemoveProgram(0);
            engine->GetRack()->CreateProgram(0)->AddGroup();
            state.ResumeTiming();
            benchmark::DoNotOptimize(PasteGroupImages(*engine, 0, images, true));
        }
    }
    ReleaseSampleMemory();
}

BENCHMARK(plainGroupCopies)->Name("paste 100 groups/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(groupPaste)->Name("paste 100 groups/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(plainCopy)->Name("remove 1000 of 4096 zones/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(zoneMenuDeletion)->Name("remove 1000 of 4096 zones/ours")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv);
}
