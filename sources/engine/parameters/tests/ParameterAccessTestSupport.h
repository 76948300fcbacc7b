/*
 * A fixture for tests that read and write engine parameters through the addresses callers use.
 * SetUp hands the engine a services object the test can set up, then builds the program. The Fill
 * helpers write straight into the parameter blocks, while Get and Set go through the engine, so a
 * test prepares a block by one way and checks it by the other. Script control values live in the
 * services object's map, not in the engine.
 */
#pragma once
// An engine with one instrument (program index 0) of three groups and an
// output channel in use, and services that record what the parameter access
// asked for and answer for a few script controls.

#include "../../core/tests/EngineTestSupport.h"

#include "engine/core/BInstrument.h"
#include "engine/control/BEngineServices.h"
#include "engine/core/tests/BEngineTestAccess.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <tuple>

class RecordingServices : public BEngineServices {
public:
    // A write through SetScriptControlValue changes value alone; minimum, maximum and text stay as
    // the test set them.
    struct Control {
        int32_t value = 0;
        int32_t minimum = 0;
        int32_t maximum = 0;
        std::string text;
    };

    bool IsAudioThread() const override { return audioThread; }
    int32_t GetActiveVoiceCount(const BGroup&) const override { return activeVoices; }
    // The count is the highest index in use plus one, so gaps count too: controls 0 and 4 give 5,
    // and a script without controls gives 0.
    int32_t GetScriptControlCount(int32_t, int32_t scriptSlot, int32_t kind) const override
    {
        int32_t count = 0;
        for (const auto& [key, control] : controls) {
            if (std::get<0>(key) == scriptSlot && std::get<1>(key) == kind)
                count = std::max(count, std::get<2>(key) + 1);
        }
        return count;
    }
    // Property 21 reads the minimum and 22 the maximum; other codes read the value. An unknown
    // control reads as 0.
    int32_t GetScriptControlValue(int32_t, int32_t scriptSlot, int32_t kind, int32_t control, int32_t property,
                                  int32_t) const override
    {
        auto it = controls.find({scriptSlot, kind, control});
        if (it == controls.end())
            return 0;
        return property == 21 ? it->second.minimum : property == 22 ? it->second.maximum : it->second.value;
    }
    // The pointer leads into the map entry, so it holds until that entry's text is changed or
    // erased.
    const char* GetScriptControlText(int32_t, int32_t scriptSlot, int32_t kind, int32_t control) const override
    {
        auto it = controls.find({scriptSlot, kind, control});
        return it == controls.end() ? "" : it->second.text.c_str();
    }
    // The base class is called even for a control the map lacks. Such a write adds no entry, so
    // the control count stays the same.
    void SetScriptControlValue(int32_t program, int32_t scriptSlot, int32_t kind, int32_t control,
                               int32_t value) override
    {
        BEngineServices::SetScriptControlValue(program, scriptSlot, kind, control, value);
        auto it = controls.find({scriptSlot, kind, control});
        if (it != controls.end())
            it->second.value = value;
    }

    // Atomic, so that a test may switch it while another thread calls IsAudioThread.
    std::atomic<bool> audioThread{false};
    int32_t activeVoices = 0;
    // Keyed by script slot, kind and control index in that order. The program index is left out,
    // so programs share these controls.
    std::map<std::tuple<int32_t, int32_t, int32_t>, Control> controls;
};

class ParameterAccessTest : public EngineTest {
public:
    static constexpr int32_t kProgram = 0;
    static constexpr int32_t kOutput = 5;

    void SetUp() override
    {
        EngineTest::SetUp();
        SetThreads(1);
        engine_ = std::make_unique<BInstrument>(nullptr);
        BEngineTestAccess::SetServices(*engine_, &services_);
        program_ = engine_->GetRack()->CreateProgram(kProgram);
        // A fatal failure in SetUp makes googletest skip the test body, so tests can use program_
        // without checking it.
        ASSERT_NE(program_, nullptr);
        for (int32_t i = 0; i < 3; ++i)
            ASSERT_EQ(program_->AddGroup(), i);
        engine_->GetRack()->GetOutputConfiguration().partitions[kOutput].numChannels = 2;
    }
    void TearDown() override
    {
        // The engine goes before the base class tears down, in reverse of the order in SetUp.
        engine_.reset();
        EngineTest::TearDown();
    }

    // The result is dereferenced without a check; after SetUp the valid indexes are 0 to 2.
    BGroup& Group(int32_t index) { return *program_->GetGroup(index); }

    // Puts an effect of the type into a slot block (filled from the pool).
    static BParFX& Fill(BParameterArraySer<BParFX, 8>& chain, int32_t slot, int32_t type, int32_t subType = 0)
    {
        BParFX* fx = chain.ResetSlot(slot);
        fx->effectType = type;
        fx->filter.filterType = subType;
        return *fx;
    }
    static BParFX& FillOutput(BParFX& fx, int32_t type)
    {
        // Defaults come first, so that the type written next stands whatever they put there.
        fx.SetDefaults();
        fx.effectType = type;
        return fx;
    }
    // A modulator with one target entry of the given kind.
    static BParInternalMod& FillInternal(BGroup& group, int32_t slot, int32_t kind, int32_t targetKind = 2)
    {
        BParInternalMod* mod = group.internalModulators.ResetSlot(slot);
        mod->modulatorKind = kind;
        mod->assignmentCount = 1;
        mod->assignments[0].targetKind = targetKind;
        return *mod;
    }
    static BParExternalMod& FillExternal(BGroup& group, int32_t slot, int32_t targetKind = 2)
    {
        BParExternalMod* mod = group.externalModulators.ResetSlot(slot);
        mod->sourceClass = BParExternalMod::kSource;
        mod->sourceKind = BParExternalMod::kVelocity;
        mod->assignmentCount = 1;
        mod->assignments[0].targetKind = targetKind;
        return *mod;
    }

    // Hands back just the cell, so a test judges a read by what the cell holds afterwards.
    BParameterCell Get(int32_t id, int32_t kind, int32_t slot = 0, int32_t group = -1, int32_t generic = -1,
                       int32_t program = kProgram)
    {
        BParameterCell cell;
        engine_->GetEngineParameter(&cell, program, id, kind, slot, group, generic);
        return cell;
    }
    // Of the last four flags a test can choose single alone; the others are fixed.
    int32_t Set(int32_t id, int32_t kind, const BParameterCell& value, int32_t slot = 0, int32_t group = -1,
                int32_t generic = -1, bool single = true, int32_t program = kProgram)
    {
        return engine_->SetEngineParameter(program, id, kind, &value, slot, group, generic, single, false, true,
                                           false);
    }

    // Declared before engine_ and therefore destroyed after it, because the engine is given this
    // object's address.
    RecordingServices services_;
    std::unique_ptr<BInstrument> engine_;
    // Not freed by the fixture, and not to be used once TearDown has reset engine_.
    BProgram* program_ = nullptr;
};
