// A block's worth of learned controllers: 1000 control changes over 128
// controllers reaching 256 assignments of one instrument, through the rack
// slot's lookup lists against a plain walk of the assignment array for
// each change (what the lists replace).

#include "BaselineReporter.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "memory/SampleMemory.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int32_t kEvents = 1000;
// Two for each of the 128 controllers; LearnedRack loops over half this number.
constexpr int32_t kAssignments = 256;

// One engine with one program and one group, learned the same way for both benchmarks. Each
// benchmark builds its own, outside its timed loop, so no values carry over.
struct LearnedRack {
    LearnedRack()
    {
        InitSampleMemory();
        engine = std::make_unique<BInstrument>(nullptr);
        program = engine->GetRack()->CreateProgram(0);
        program->AddGroup();
        // Two assignments per controller: the instrument's and the group's volume.
        for (int32_t n = 0; n < kAssignments / 2; ++n) {
            engine->AddAutomation(0, -1, 0, -1, 411, BAutomationObject::kKindMidiController, n, false);
            engine->AddAutomation(0, 0, 0, -1, 411, BAutomationObject::kKindMidiController, n, false);
        }
        slot = engine->GetRack()->GetSlot(0);
    }
    ~LearnedRack()
    {
        // Reset by hand, since members are destroyed only after this body, and the engine has to
        // be gone before the sample memory is released.
        engine.reset();
        ReleaseSampleMemory();
    }

    std::unique_ptr<BInstrument> engine;
    // This and the slot point into the engine and are valid only as long as it lives.
    BProgram* program = nullptr;
    BProgramContainer* slot = nullptr;
};

float ValueOf(int32_t event)
{
    // Runs from 0 to 1 and starts again: event 127 gives 1.0, event 128 gives 0.
    return static_cast<float>(event % 128) / 127.0f;
}

void arrayWalk(benchmark::State& state)
{
    LearnedRack rack;
    BHeapArray<BAutomationObject>* arrays[] = {&rack.program->GetAutomation(),
                                               &rack.program->GetGroup(0)->automation};
    for (auto _ : state) {
        for (int32_t e = 0; e < kEvents; ++e) {
            // 37 shares no factor with 128, so any 128 events in a row reach each controller once,
            // in scattered order: 0, 37, 74, 111, 20. In 1000 events each one comes 7 or 8 times.
            const int32_t controller = (e * 37) % 128;
            for (BHeapArray<BAutomationObject>* records : arrays)
                for (int32_t i = 0; i < records->GetCount(); ++i) {
                    // Each event looks at all 256 records and finds two, so one pass makes 256,000
                    // checks for 2,000 applied values.
                    BAutomationObject& record = (*records)[i];
                    if (record.kind == BAutomationObject::kKindMidiController && record.number == controller)
                        record.ApplyIncomingValue(ValueOf(e));
                }
        }
    }
    benchmark::DoNotOptimize(rack.program->volume);
}

void lookupLists(benchmark::State& state)
{
    LearnedRack rack;
    for (auto _ : state)
        for (int32_t e = 0; e < kEvents; ++e)
            rack.slot->DispatchController(0, 0, (e * 37) % 128, ValueOf(e));
    benchmark::DoNotOptimize(rack.program->volume);
}

BENCHMARK(arrayWalk)->Name("1000 controller values/baseline");
BENCHMARK(lookupLists)->Name("1000 controller values/ours");

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv);
}
