// The output section's tick, which moves every strip's meters, with 128
// mono strips against the tick of a section with one channel.

#include "BaselineReporter.h"

#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "memory/SampleMemory.h"
#include "tessaroui/panels/ModuleHost.h"
#include "tessaroui/frontend/OutputSection.h"
#include "tessaroui/frontend/OutputStrip.h"
#include "tessaroui/frontend/RackTypes.h"
#include "tessaroui/frontend/InstHeaderTypes.h"
#include "tessaroui/widgets/WidgetTypes.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/resource/ResourceManager.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Builds an engine with the asked number of outputs, puts the output section on a form without
// showing a window, and times the tick event sent straight to its strip area. The setup runs in a
// fixed order: outputs, render, module host, resources, form, and then the section itself. Any
// step that fails skips the benchmark with a message. Main sets up the memory pools, the toolkit
// and the widget types that this relies on, and both benchmarks differ only in the channel count
// they pass.
void SectionTick(benchmark::State& state, int32_t channels)
{
    auto engine = std::make_unique<BInstrument>(nullptr);
    if (engine->Prepare() != 0) {
        state.SkipWithError("the engine could not be built");
        return;
    }
    BOutputConfiguration& outputs = engine->GetRack()->GetOutputConfiguration();
    outputs.ResetBusSlots();
    for (int32_t o = 0; o < channels; ++o) {
        // A count of 1 makes a single partition two channels wide, while 128 makes 128 partitions
        // of one channel each.
        outputs.partitions[o].numChannels = channels == 1 ? 2 : 1;
        outputs.partitions[o].name = "mo." + std::to_string(o + 1);
    }
    if (engine->PrepareRender() != 0) {
        state.SkipWithError("the render could not be prepared");
        return;
    }
    ModuleHost host(engine.get());
    OV::VUX::ResourceManager resources;
    if (!resources.load(1, 1)) {
        state.SkipWithError("the program's resources could not be loaded");
        return;
    }
    // Declared after the engine, host and resources, so it is destroyed before them and its
    // pointer to the resources stays valid.
    OV::VUX::Form holder;
    holder.setResourceManager(&resources);
    holder.setSize({664, 285});
    holder.initialize();
    auto* control = new OV::VUX::SubFormControl();
    control->setId(2);
    control->setFormTypeName(OutputModule::kTypeName);
    control->setFormId(OutputModule::kFormId);
    control->setRect({0, 0, 664, 285});
    // The control is fully configured before it is added, and adding it happens between the begin
    // and end calls of the host, so modules made on the way fall within that bracket.
    host.BeginModuleCreation();
    holder.addControl(control);
    host.EndModuleCreation();
    auto* section = dynamic_cast<OutputModule*>(control->getSubForm());
    Outputs* area = section != nullptr ? section->GetOutputs() : nullptr;
    // One check covers a missing subform, a subform of another type and missing strips. Asking for
    // the last strip, index 127 of 128, shows that the row was built to its end.
    if (area == nullptr || area->GetStrip(channels - 1) == nullptr) {
        state.SkipWithError("the section has not got its strips");
        return;
    }
    for (auto _ : state) area->onEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0);
    // Removes the section while the host and engine still exist, outside the timed loop.
    holder.deleteAllControls();
}

void OneChannel(benchmark::State& state)
{
    SectionTick(state, 1);
}

void ManyStrips(benchmark::State& state)
{
    SectionTick(state, 128);
}

} // namespace

int main(int argc, char** argv)
{
    if (InitSampleMemory() != 0) {
        std::fprintf(stderr, "the engine's memory pools could not be set up\n");
        return EXIT_FAILURE;
    }
    if (!OV::VUX::isToolkitInitialised() && !OV::VUX::initToolkit()) {
        std::fprintf(stderr, "the toolkit could not be set up\n");
        return EXIT_FAILURE;
    }
    // The section is created by its type name, so the types must be registered before the
    // benchmarks run.
    RegisterWidgetTypes();
    RegisterInstHeaderTypes();
    RegisterRackTypes();
    benchmark::RegisterBenchmark("output section tick, 128 strips against one channel/baseline", OneChannel);
    benchmark::RegisterBenchmark("output section tick, 128 strips against one channel/ours", ManyStrips);
    // The result is kept so that the sample memory can be released before returning.
    const int result = bench::runWithRatios(argc, argv);
    ReleaseSampleMemory();
    return result;
}
