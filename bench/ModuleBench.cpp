// The group module slots: a rebuild that renews all 48 modulators, against
// copying their bytes once; and 256 voices re-syncing their copies of a
// group's 48 modulators, against copying the same bytes.

#include "BaselineReporter.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/VoiceModuleCopies.h"
#include "memory/SampleMemory.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kVoices = 256;

// 16 glides and 32 external sources, each aimed at `targets` destinations.
void AimAll(BGroup& group, int32_t targets)
{
    // One index runs over two containers: the internal modulators come first, and the rest are
    // external ones counted from 0 again. With 16 internal slots, slot 20 is external index 4.
    for (int32_t slot = 0; slot < BGroup::kModulatorSlots; ++slot) {
        BParModBase* block = nullptr;
        if (slot < BGroup::kInternalModulators) {
            BParInternalMod* internal = group.internalModulators.Get(slot);
            // A block is made only where the slot is empty. Later calls reuse it, so the repeated
            // calls in the timed loop change just its fields.
            if (internal == nullptr)
                internal = group.internalModulators.ResetSlot(slot);
            internal->modulatorKind = BParInternalMod::kGlide;
            block = internal;
        } else {
            const int32_t index = slot - BGroup::kInternalModulators;
            BParExternalMod* external = group.externalModulators.Get(index);
            if (external == nullptr)
                external = group.externalModulators.ResetSlot(index);
            external->sourceClass = BParExternalMod::kSource;
            external->sourceKind = BParExternalMod::kPitchBend;
            block = external;
        }
        // Aims at kinds 7 and up. Entries past the count are not cleared: going from two targets
        // to one leaves the second entry at 8, and only assignmentCount takes it out of use.
        for (int32_t a = 0; a < targets; ++a)
            block->assignments[a].targetKind = 7 + a;
        block->assignmentCount = targets;
    }
}

// The process-wide pools, made once for both cases.
void EnsurePools()
{
    // The static initialiser runs once per process, so both setups can call this in either order,
    // or only one of them if the other benchmark is filtered out.
    static const int made = InitSampleMemory();
    (void)made;
}

int32_t ModuleBytes(BGroup& group)
{
    // Reads the sizes of the modules now in the slots, so the group must have been rebuilt before
    // the sum means anything.
    int32_t bytes = 0;
    for (const BModuleSlot& slot : group.modulatorInstances)
        bytes += slot.size;
    return bytes;
}

struct RebuildSetup {
    RebuildSetup()
    {
        EnsurePools();
        AimAll(group, 2);
        group.RebuildModulation(false, true, false, false);
        // Sized after the rebuild, when the modules exist. Filling both buffers here also means
        // the first timed copy does not meet untouched memory.
        source.assign(size_t(ModuleBytes(group)), 1);
        target.assign(source.size(), 0);
    }
    BGroup group;
    std::vector<uint8_t> source;
    std::vector<uint8_t> target;
};

RebuildSetup& Rebuilds()
{
    // Made on the first call, which both benchmarks place before their timed loop. They share the
    // one group and its buffers, so a rebuild run leaves its last aim behind.
    static RebuildSetup setup;
    return setup;
}

void copyModuleBytes(benchmark::State& state)
{
    RebuildSetup& s = Rebuilds();
    for (auto _ : state) {
        std::memcpy(s.target.data(), s.source.data(), s.source.size());
        benchmark::DoNotOptimize(s.target.data());
        benchmark::ClobberMemory();
    }
}

void rebuildAllModulators(benchmark::State& state)
{
    RebuildSetup& s = Rebuilds();
    int32_t targets = 2;
    for (auto _ : state) {
        targets = 3 - targets; // 1 <-> 2: every module renewed
        // Changing the number of targets is timed along with the rebuild, because without a change
        // the next call would find the modules as they were.
        AimAll(s.group, targets);
        s.group.RebuildModulation(false, true, false, false);
        benchmark::DoNotOptimize(s.group.modulatorInstances[0].object);
    }
}

struct ResyncSetup {
    ResyncSetup()
    {
        EnsurePools();
        engine = std::make_unique<BInstrument>(nullptr);
        engine->SetVoiceCapacity(kVoices);
        engine->Prepare();
        // The program and its group are reached through the engine and held as plain pointers, so
        // they are usable only while the engine lives.
        program = engine->GetRack()->CreateProgram(0);
        program->AddGroup();
        group = program->GetGroup(0);
        AimAll(*group, 2);
        group->RebuildModulation(true, true, false, false);
        voices = std::make_unique<BVoice[]>(kVoices);
        // Gives each voice its first copies before timing starts, so the timed loop re-syncs
        // voices that already have state to keep.
        for (int32_t v = 0; v < kVoices; ++v) {
            voices[v].group = group;
            SyncVoiceModules(*group, voices[v]);
        }
        // The size of one voice's copies, read after the rebuild. The buffers hold 256 times that,
        // so a single memcpy stands for all the voices.
        const auto bytes = size_t(group->cloneBytes.load());
        source.assign(bytes * kVoices, 1);
        target.assign(source.size(), 0);
    }
    // Members are destroyed in reverse order, so declaring the engine before the voices lets the
    // voices go first, while the group they point to still exists.
    std::unique_ptr<BInstrument> engine;
    BProgram* program = nullptr;
    BGroup* group = nullptr;
    std::unique_ptr<BVoice[]> voices;
    std::vector<uint8_t> source;
    std::vector<uint8_t> target;
};

ResyncSetup& Resyncs()
{
    static ResyncSetup setup;
    return setup;
}

void copyVoiceBytes(benchmark::State& state)
{
    ResyncSetup& s = Resyncs();
    for (auto _ : state) {
        std::memcpy(s.target.data(), s.source.data(), s.source.size());
        benchmark::DoNotOptimize(s.target.data());
        benchmark::ClobberMemory();
    }
}

// Every voice moves all its copies into a fresh block, keeping their state,
// and takes the group modules' settings: the work after a renewal.
void resyncVoices(benchmark::State& state)
{
    ResyncSetup& s = Resyncs();
    for (auto _ : state) {
        for (int32_t v = 0; v < kVoices; ++v) {
            // No block has a size of -1, so the sync cannot take the voice's block for a current
            // one. It is set again before every sync; otherwise only the first pass would do the
            // full work.
            s.voices[v].moduleBlockBytes = -1;
            SyncVoiceModules(*s.group, s.voices[v]);
        }
        benchmark::DoNotOptimize(s.voices[0].moduleBlock);
    }
}

} // namespace

// The pairs are registered before main starts, but the setups are built only when one of their
// benchmarks first runs.
BENCHMARK(copyModuleBytes)->Name("48-modulator rebuild/baseline");
BENCHMARK(rebuildAllModulators)->Name("48-modulator rebuild/ours");
BENCHMARK(copyVoiceBytes)->Name("256-voice re-sync/baseline");
BENCHMARK(resyncVoices)->Name("256-voice re-sync/ours");

int main(int argc, char** argv) { return bench::runWithRatios(argc, argv); }
