// The header strip's tick with its meters (voices every tick; memory,
// processor and disk every fourth) over an engine holding 64 instruments,
// against the tick of the same strip while it is suspended: the ratio is what
// the read-outs cost a window tick.

#include "BaselineReporter.h"

#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "memory/SampleMemory.h"
#include "tessaroui/frontend/HeaderControls.h"
#include "tessaroui/frontend/MainFrameTypes.h"
#include "tessaroui/panels/ModuleHost.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "tessaroui/widgets/WidgetTypes.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/forms/Form.h"
#include "vux/resource/ResourceManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

// Builds an engine with a program in each slot, a form holding the header strip, and the manager
// that delivers ticks to that form. The members hold plain pointers to one another, so their order
// matters: they are destroyed from the last to the first, and the engine, declared first, outlives
// the module host and the form that use it.
struct HeaderBench {
    HeaderBench()
    {
        // A new HeaderBench is built each time the benchmark function is entered, so the toolkit
        // may already be up from an earlier one.
        if (!OV::VUX::isToolkitInitialised()) OV::VUX::initToolkit();
        RegisterWidgetTypes();
        RegisterMainFrameTypes();
        InitSampleMemory();
        engine = std::make_unique<BInstrument>(nullptr);
        engine->SetSampleRate(44100.0f);
        engine->SetVoiceCapacity(64);
        // A constructor has no state to report an error to, and a tick over an unprepared engine
        // would give a meaningless figure, so the run ends here.
        if (engine->Prepare() != 0) std::abort();
        for (int32_t slot = 0; slot < BBank::kSlotCount; ++slot)
            if (BProgram* program = engine->GetRack()->CreateProgram(slot * BBank::kProgramsPerSlot)) program->AddGroup();
        host.SetEngine(engine.get());
        resources.load(1, 1);
        holder.setResourceManager(&resources);
        holder.setSize({563, 52});
        holder.initialize();
        manager.appendForm(&holder, true);
        // The control is created by its type name, hence the registration of types at the top of
        // the constructor. Its form type, form id and rectangle are set before it joins the
        // holder.
        auto* strip = dynamic_cast<OV::VUX::SubFormControl*>(OV::VUX::createControl(HeaderControls::kHostTypeName));
        strip->setFormTypeName(HeaderControls::kTypeName);
        strip->setFormId(HeaderControls::kFormId);
        strip->setRect({0, 0, 563, 52});
        host.BeginModuleCreation();
        holder.addControl(strip);
        host.EndModuleCreation();
        control = strip;
    }
    // The manager lets go of the form before its controls are deleted, and both happen while the
    // host and engine still exist. The strip goes with the holder's controls, so the control
    // pointer must not be deleted separately.
    ~HeaderBench()
    {
        manager.removeAllForms();
        holder.deleteAllControls();
    }
    std::unique_ptr<BInstrument> engine;
    ModuleHost host;
    TessaroFormManager manager;
    OV::VUX::ResourceManager resources;
    OV::VUX::Form holder;
    OV::VUX::SubFormControl* control = nullptr;
};

// Both variants build the same bench and differ only in the suspended flag, set once before
// timing, so that the construction of 64 slots stays out of the figures and the ratio reflects the
// flag alone.
template <bool suspended> void HeaderTick(benchmark::State& state)
{
    HeaderBench bench;
    HeaderControls::SetSuspended(bench.control, suspended);
    for (auto _ : state) {
        bench.manager.handleEvent(OV::VUX::ToolkitEvent::kTick, nullptr);
        benchmark::ClobberMemory();
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("header tick of 64 slots/baseline", HeaderTick<true>);
    benchmark::RegisterBenchmark("header tick of 64 slots/ours", HeaderTick<false>);
    return bench::runWithRatios(argc, argv);
}
