// The edit view's costs on the program's own forms over a real engine:
// - a scripted panel of 500 buttons rebuilt from the declarations and
//   refreshed, against creating and removing 500 plain switches on a form;
// - a window tick with the instrument open in the edit view (header,
//   source, chains, section bars), against the tick of the same rack in
//   its list view;
// - a window tick of the edit view with sixteen modulators of every kind and
//   their panels shown, against the same view with the modulation closed;
// - a tick of the edit view showing 16 modulators' modulation rows and
//   four effect panels, against the tick of the same view idle.

#include "BaselineReporter.h"

#include "engine/core/BInstrument.h"
#include "engine/editing/EffectSlotEdits.h"
#include "engine/editing/ModulationTargetEdits.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/parblocks/BParScript.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "formats/files/BAppSettings.h"
#include "formats/patch/SamplePoolLoader.h"
#include "formats/patch/SlotFileIO.h"
#include "gp/FileType.h"
#include "memory/SampleMemory.h"
#include "tessaroui/frontend/FrontEndFormTypes.h"
#include "tessaroui/editor/InstEdit.h"
#include "tessaroui/frontend/Multi.h"
#include "tessaroui/frontend/RackContainerForm.h"
#include "tessaroui/editor/ScriptUIModule.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/forms/Form.h"
#include "vux/resource/ResourceManager.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Times user interface work in pairs, with a real engine and main frame behind every case. A
// fixture builds the engine, the form manager and an instrument in slot 0, then can open the edit
// view and fill it with modulators and effects. Each benchmark makes its own fixture before its
// timed loop, so setup costs stay out of the figures. The engine's state is changed first, a
// notification tells the views, and a timer tick lets them catch up. That same tick is what most
// of the loops then measure.
constexpr int32_t kControls = 500;

// Declares $b0 to $b499, one per line, inside a single init block.
std::string buttonsScript()
{
    std::string script = "on init\n";
    for (int32_t i = 0; i < kControls; ++i) script += "declare ui_button $b" + std::to_string(i) + "\n";
    return script + "end on\n";
}

// Any setup step found to have failed aborts the process, so no figure comes from a half-built
// window.
struct EditViewBench {
    explicit EditViewBench(bool withScript)
    {
        // The library may call a benchmark function several times while it settles the iteration
        // count, so the toolkit can already be up when a later fixture is built.
        if (!OV::VUX::isToolkitInitialised() && !OV::VUX::initToolkit()) std::abort();
        RegisterFrontEndFormTypes();
        OV::GP::initFileTypeTable();
        InstallSlotFileIO();
        InstallSamplePoolLoader();
        InitSampleMemory();
        engine = std::make_unique<BInstrument>(nullptr);
        // The rate, voice capacity and output channels are set before Prepare, and the || chain
        // runs PrepareRender only once Prepare has returned 0.
        engine->SetSampleRate(44100.0f);
        engine->SetVoiceCapacity(64);
        engine->GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
        if (engine->Prepare() != 0 || engine->PrepareRender() != 0 || !resources.load(1, 1)) std::abort();
        BAppSettings::Get().ts2PMiniView = false;
        manager = std::make_unique<TessaroFormManager>();
        // The manager gets the engine and the resources before BuildMainFrame, and the rack and
        // multi pointers are fetched only after it has succeeded.
        manager->SetEngine(engine.get());
        manager->SetFrameResources(&resources);
        if (!manager->BuildMainFrame()) std::abort();
        rack = manager->GetRackContainer();
        rack->setSize({664, 900});
        multi = rack->GetMulti();
        engine->NewDefaultInstrument(0);
        if (withScript) {
            BProgram* program = engine->GetProgram(0);
            program->GetScriptSlot(0)->text = buttonsScript().c_str();
            // The slot is marked pending before the recompile. A compile error would leave no
            // panel worth timing, so its text is printed and the run stops.
            program->GetScriptSlot(0)->applyPending = true;
            engine->RecompileScripts(0, false);
            if (!program->GetScriptSlot(0)->compileError.empty()) {
                std::fprintf(stderr, "%s\n", program->GetScriptSlot(0)->compileError.c_str());
                std::abort();
            }
        }
        multi->UpdateInstLists();
        // Runs the first tick after setup here, outside any timed loop.
        manager->OnTimer(nullptr);
    }
    ~EditViewBench()
    {
        // The forms go while the manager and engine still exist, then the manager, which was given
        // a raw pointer to the engine, and the engine last. The resources are a member and outlive
        // this body.
        manager->removeAllForms();
        manager.reset();
        engine.reset();
    }
    void OpenEditView()
    {
        // The program to edit is chosen before the notification, and the tick follows both. The
        // view is usable only after that, hence the test for edit mode at the end.
        engine->SetEditedProgram(0);
        const ModuleNotification all{-1, 0};
        multi->NotifyFormManager(&all, true);
        manager->OnTimer(nullptr);
        if (!multi->IsEditMode()) std::abort();
    }

    // Sixteen LFOs on the volume, each row shown under the amplifier and each
    // modulator's add row in the modulation section; a compressor in the
    // group, bus, insert and main chains, each editor open.
    void FillEditView()
    {
        constexpr int32_t kVolumeTarget = 2;
        constexpr int32_t kCompressor = 2;
        // Success is 0 for this call but a positive result for InsertGroupEffect below, so the two
        // tests differ.
        for (int32_t m = 0; m < BGroup::kInternalModulators; ++m)
            if (AssignInternalModulator(*engine, 0, 0, BParInternalMod::kLFO, 0, kVolumeTarget, -1) != 0) std::abort();
        if (InsertGroupEffect(*engine, 0, 0, kCompressor, 0, 0) <= 0) std::abort();
        InsertInstrumentEffect(*engine, 0, 0, kCompressor, 0);
        InsertSecondChainEffect(*engine, 0, 0, kCompressor, 0);
        InsertBusEffect(*engine, 0, 0, kCompressor, 0, 0);
        BProgram* program = engine->GetProgram(0);
        // These fields say which editors are open. They are written before the notification and
        // the tick, so that the view is brought up to date with all of them at once.
        program->GetGroup(0)->fxBeingEdited = 1;
        program->ifxBeingEdited = 1;
        program->busSectionFlag = 1;
        program->busChainEdited = 1;
        program->masterChainEdited = 1;
        program->routersOpenAmp = 1;
        program->modVisible = 1;
        const ModuleNotification entry{0, 0};
        multi->NotifyFormManager(&entry, true);
        manager->OnTimer(nullptr);
        InstEdit* edit = multi->GetEditView();
        // Also covers the three inserts whose results are not tested above: a missing effect panel
        // aborts the run instead of timing a view with less in it.
        if (edit->GetRoutingPanels(2).size() != 17 || edit->GetGroupEffectPanel() == nullptr ||
            edit->GetBusEffectPanel() == nullptr || edit->GetInsertEffectPanel() == nullptr ||
            edit->GetMainEffectPanel() == nullptr)
            std::abort();
    }

    std::unique_ptr<BInstrument> engine;
    OV::VUX::ResourceManager resources;
    std::unique_ptr<TessaroFormManager> manager;
    // Both pointers are borrowed from the manager's window and must not be used once the manager
    // is reset.
    RackContainerForm* rack = nullptr;
    Multi* multi = nullptr;
};

// The fixture is needed here for the toolkit it starts; the switches go on a separate bare form,
// which is destroyed before the fixture.
void PlainWidgets(benchmark::State& state)
{
    EditViewBench bench(false);
    OV::VUX::Form form;
    form.setSize({633, 900});
    form.initialize();
    for (auto _ : state) {
        for (int32_t i = 0; i < kControls; ++i) {
            OV::VUX::Control* control = OV::VUX::createControl("Switch");
            control->setId(i + 1);
            // Seven columns 90 apart and rows 20 apart: i = 8 lands in column 1, row 1, as {90,
            // 20, 175, 36}.
            control->setRect({(i % 7) * 90, (i / 7) * 20, (i % 7) * 90 + 85, (i / 7) * 20 + 16});
            form.addControl(control);
        }
        // Removal is part of the timed work, and it leaves the form empty for the next pass;
        // without it each pass would add 500 more controls with the same ids.
        form.deleteAllControls();
        benchmark::ClobberMemory();
    }
}

void ScriptPanelRebuild(benchmark::State& state)
{
    EditViewBench bench(true);
    bench.OpenEditView();
    ScriptUIModule* panel = bench.multi->GetEditView()->GetScriptPanel();
    // Buttons count from 0, so the last one is 499; finding it shows that the panel reached the
    // end of the script's declarations. SkipWithError does not leave the function, hence the
    // return.
    if (panel == nullptr || panel->GetWidget(ScriptUIModule::kButton, kControls - 1) == nullptr) {
        state.SkipWithError("the panel shows fewer buttons than the script declares");
        return;
    }
    for (auto _ : state) {
        panel->RebuildScriptUI(true);
        panel->RefreshFromEngine();
        benchmark::ClobberMemory();
    }
}

// Both variants run the same loop on the same instrument; only the view that is open differs.
template <bool edited> void RackTick(benchmark::State& state)
{
    EditViewBench bench(false);
    if (edited) bench.OpenEditView();
    for (auto _ : state) {
        bench.manager->OnTimer(nullptr);
        benchmark::ClobberMemory();
    }
}

// Sixteen modulators on the volume, every kind and LFO shape in turn.
template <bool panelsShown> void ModulatorPanelsTick(benchmark::State& state)
{
    EditViewBench bench(false);
    // Eight pairs of kind and shape, taken by m % 8, so each is assigned twice: modulators 0 and 8
    // share the first pair, 7 and 15 the last.
    constexpr int32_t kinds[][2] = {{BParInternalMod::kLFO, 0}, {BParInternalMod::kEnvelope, 0},
                                    {BParInternalMod::kEnvelope, 2}, {BParInternalMod::kStepModulator, 0},
                                    {BParInternalMod::kEnvelopeFollower, 0}, {BParInternalMod::kLFO, 5},
                                    {BParInternalMod::kEnvelope, 1}, {BParInternalMod::kGlide, 0}};
    for (int32_t m = 0; m < 16; ++m)
        if (AssignInternalModulator(*bench.engine, 0, 0, kinds[m % 8][0], kinds[m % 8][1], 2, -1) != 0) std::abort();
    // Set before the edit view opens, so that opening it already takes the flag into account.
    bench.engine->GetProgram(0)->modVisible = panelsShown ? 1 : 0;
    bench.OpenEditView();
    // Tests both variants through the last of the sixteen panels: it must exist when panels are
    // asked for and be absent when they are not.
    if (panelsShown != (bench.multi->GetEditView()->GetModulatorPanel(15) != nullptr)) {
        state.SkipWithError("the edit view does not show the modulator panels asked for");
        return;
    }
    for (auto _ : state) {
        bench.manager->OnTimer(nullptr);
        benchmark::ClobberMemory();
    }
}

// Filling comes after opening because FillEditView checks its result in the edit view. The
// baseline is that view without modulators or effects.
template <bool filled> void EditViewTick(benchmark::State& state)
{
    EditViewBench bench(false);
    bench.OpenEditView();
    if (filled) bench.FillEditView();
    for (auto _ : state) {
        bench.manager->OnTimer(nullptr);
        benchmark::ClobberMemory();
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The two names of a pair are identical up to the slash, so a label has to be changed in both.
    benchmark::RegisterBenchmark("500 script controls/baseline", PlainWidgets);
    benchmark::RegisterBenchmark("500 script controls/ours", ScriptPanelRebuild);
    benchmark::RegisterBenchmark("rack tick, edit view open/baseline", RackTick<false>);
    benchmark::RegisterBenchmark("rack tick, edit view open/ours", RackTick<true>);
    benchmark::RegisterBenchmark("edit view tick, 16 modulator panels/baseline", ModulatorPanelsTick<false>);
    benchmark::RegisterBenchmark("edit view tick, 16 modulator panels/ours", ModulatorPanelsTick<true>);
    benchmark::RegisterBenchmark("edit view tick, 16 modulators' rows and four effect panels/baseline",
                                 EditViewTick<false>);
    benchmark::RegisterBenchmark("edit view tick, 16 modulators' rows and four effect panels/ours", EditViewTick<true>);
    return bench::runWithRatios(argc, argv);
}
