// Instruments whose files name parameters and modulation targets under older
// or unknown names: loaded, they keep what those names stand for, and saved
// again they carry the registered names (or the unknown text as it was); an
// effect parameter's own name brings its assignment back to that effect.

#include "engine/core/BEngine.h"
#include "engine/core/BInstrument.h"
#include "engine/parameters/ModTargetNameRegistry.h"
#include "engine/parameters/ParameterNameRegistry.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "formats/patch/LoadPatch.h"
#include "formats/serialization/PatchStreamContext.h"

#include "formats/patch/tests/PatchFileTestSupport.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parblocks/BParFXAmpKinds.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<std::string, std::string>> gFileNameReports;

void RecordFileNameReport(const char* what, const std::string& text)
{
    gFileNameReports.emplace_back(what, text);
}

// An instrument of one group and one zone over a real sample, with three
// automation assignments, two on one parameter, a modulator aimed at two
// targets and a zone envelope.
BProgram* BuildNamedInstrument(BEngine& engine, const BPath& sample)
{
    BProgram* program = engine.GetRack()->CreateProgram(0);
    EXPECT_NE(program, nullptr);
    if (program == nullptr)
        return nullptr;
    program->name = "names";
    BGroup* group = program->GetGroup(program->AddGroup());
    const int32_t z = program->AddZone(0);
    EXPECT_GE(z, 0);
    BZone* zone = program->GetZone(z);
    EXPECT_EQ(LoadZoneSample(nullptr, nullptr, *zone, sample, false, true, nullptr, nullptr, true), 0);

    // The effect parameters name the Send Levels in the insert chain's first
    // slot: a load keeps assignments only for an effect they belong to.
    BParFX* levels = program->GetMainBus().effects.ResetSlot(0);
    EXPECT_NE(levels, nullptr);
    if (levels != nullptr)
        levels->effectType = BParFX::kSendLevels;
    const int32_t parameters[] = {21, 433, 287, 16, 16};
    BHeapArray<BAutomationObject>& automation = program->GetAutomation();
    EXPECT_EQ(automation.SetCount(5), 0);
    for (int32_t i = 0; i < 5; ++i) {
        automation[i].kind = BAutomationObject::kKindMidiController;
        automation[i].number = uint16_t(20 + i);
        automation[i].parameterId = parameters[i];
        automation[i].slot = 0;
        automation[i].genericIndex = 1;
    }

    BParInternalMod* lfo = group->internalModulators.ResetSlot(0);
    EXPECT_NE(lfo, nullptr);
    lfo->modulatorKind = BParInternalMod::kLFO;
    const int32_t kinds[] = {107, 21, 210};
    for (int32_t a = 0; a < 3; ++a) {
        lfo->assignments[a].targetKind = kinds[a];
        lfo->assignments[a].intensity = 0.25f * float(a + 1);
        lfo->assignments[a].qualifier = 0; // the intensity target aims at this modulator itself
        lfo->assignmentNames[a] = "aim " + std::to_string(a);
    }
    lfo->assignmentCount = 3;

    BZoneLevelEnv& envelope = zone->levelEnvelopes[0];
    const BZoneEnvPoint points[] = {{0, 0.0f, 0.0f}, {200, 1.0f, 0.0f}};
    EXPECT_TRUE(envelope.SetPoints(points, 2));
    envelope.target = 0;
    envelope.parameterId = 107;
    return program;
}

bool FileTextHolds(const std::string& bytes, const std::string& name)
{
    return bytes.find(name) != std::string::npos;
}

class StoredNameFiles : public PatchFileTest {
protected:
    void SetUp() override
    {
        PatchFileTest::SetUp();
        folder_.write("tone.wav", Pcm16WavBytes(2000, 1, 44100, [](int i, int) { return (i % 100) * 200 - 10000; }));
        gFileNameReports.clear();
        PatchStreamContext::SetUnresolvedNameListener(RecordFileNameReport);
    }
    void TearDown() override
    {
        PatchStreamContext::SetUnresolvedNameListener(nullptr);
        PatchFileTest::TearDown();
    }

    // Saves slot 0 while registries that know the parameters and targets
    // under the names older files carry are the published ones.
    void SaveUnderOlderNames(const std::string& file)
    {
        BParameterNameRegistry parameters;
        parameters.Register("dist_output", 21);
        parameters.Register("atkCurve", 433);
        parameters.Register("dl_send", 287);
        parameters.Register("retired_meter", 16);
        BModTargetNameRegistry targets;
        targets.Register("sendLevelReverb", 107);
        targets.Register("intensity_upper", 21);
        targets.Register("retiredTarget", 210);
        BParameterNameRegistry* const parameterRegistry = std::exchange(gParameterNameRegistry, &parameters);
        BModTargetNameRegistry* const targetRegistry = std::exchange(gModTargetNameRegistry, &targets);
        Save(*engine_, file, 0, 0);
        gParameterNameRegistry = parameterRegistry;
        gModTargetNameRegistry = targetRegistry;
    }
};

TEST_F(StoredNameFiles, OlderNamesAreRewrittenAndUnknownNamesKeptAsTheyWere)
{
    ASSERT_NE(BuildNamedInstrument(*engine_, PathOf("tone.wav")), nullptr);
    SaveUnderOlderNames("older.qzi");
    const std::string older = folder_.read("older.qzi");
    for (const char* name : {"dist_output", "atkCurve", "dl_send", "sendLevelReverb", "intensity_upper",
                             "retired_meter", "retiredTarget"})
        ASSERT_TRUE(FileTextHolds(older, name)) << name;
    EXPECT_TRUE(gFileNameReports.empty());

    BInstrument fresh(nullptr);
    ASSERT_EQ(LoadPatch(&fresh, 0, -1, PathOf("older.qzi"), true, false, false, false, false, nullptr), kLoadOk);
    BProgram* loaded = fresh.GetRack()->GetProgram(0);
    ASSERT_NE(loaded, nullptr);
    BHeapArray<BAutomationObject>& automation = loaded->GetAutomation();
    ASSERT_EQ(automation.GetCount(), 5);
    const int32_t parameters[] = {21, 433, 287, 0, 0};
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(automation[i].parameterId, parameters[i]) << i;
    const BParInternalMod* lfo = loaded->GetGroup(0)->internalModulators.Get(0);
    ASSERT_NE(lfo, nullptr);
    ASSERT_EQ(lfo->assignmentCount, 3);
    EXPECT_EQ(lfo->assignments[0].targetKind, 107);
    EXPECT_EQ(lfo->assignments[1].targetKind, 21);
    EXPECT_EQ(lfo->assignments[2].targetKind, 0);
    EXPECT_EQ(lfo->assignments[2].intensity, 0.75f);
    EXPECT_EQ(loaded->GetZone(0)->levelEnvelopes[0].parameterId, 107);
    // Each unknown name once, however many records carry it.
    const std::vector<std::pair<std::string, std::string>> reported = {{"parameter name", "retired_meter"},
                                                                        {"target name", "retiredTarget"}};
    EXPECT_EQ(gFileNameReports, reported);

    ASSERT_EQ(Save(fresh, "rewritten.qzi", 0, 0), PatchSaver::kSaved);
    const std::string rewritten = folder_.read("rewritten.qzi");
    for (const char* name : {"insert_effect_output_gain", "atk_curve", "sendlevel_0", "sendLevel4", "intensity",
                             "retired_meter", "retiredTarget"})
        EXPECT_TRUE(FileTextHolds(rewritten, name)) << name;
    for (const char* name : {"dist_output", "atkCurve", "dl_send", "sendLevelReverb", "intensity_upper"})
        EXPECT_FALSE(FileTextHolds(rewritten, name)) << name;
    EXPECT_EQ(gFileNameReports, reported);
}

// The pedal model's drive is stored as "gd_drive": saved and loaded again,
// the host parameter moves that drive and no other effect's.
TEST_F(StoredNameFiles, AnAutomatedPedalDriveReloadsOntoThePedal)
{
    constexpr int32_t kHostIndex = 4;
    BInstrument scratch(nullptr);
    BProgram* program = AddOneZoneInstrument(scratch, 0, "tone.wav");
    ASSERT_NE(program, nullptr);
    // The Grindle in the group's first insert slot, the Gnarlix (whose drive
    // has a name of its own) in the second.
    for (const auto& [slot, type] : {std::pair{0, BParFX::kGrindle}, std::pair{1, BParFX::kGnarlix}}) {
        BParFX* block = program->GetGroup(0)->insertEffects.ResetSlot(slot);
        ASSERT_NE(block, nullptr);
        block->SetDefaults();
        block->effectType = type;
    }
    ASSERT_TRUE(scratch.AddAutomation(0, 0, 0, -1, ParameterId::gd_drive, BAutomationObject::kKindHostAutomation,
                                      kHostIndex, false));
    scratch.FinishLoad(-1, false, -1, false);
    ASSERT_EQ(Save(scratch, "pedal.qzi", 0, 0), PatchSaver::kSaved);
    EXPECT_TRUE(FileTextHolds(folder_.read("pedal.qzi"), "gd_drive"));

    ASSERT_EQ(LoadPatch(engine_.get(), 0, -1, PathOf("pedal.qzi"), true, false, false, false, false, nullptr),
              kLoadOk);
    BProgram* loaded = engine_->GetRack()->GetProgram(0);
    ASSERT_NE(loaded, nullptr);
    // A group's effect assignment lies with the group.
    const BHeapArray<BAutomationObject>& records = loaded->GetGroup(0)->automation;
    ASSERT_EQ(records.GetCount(), 1);
    EXPECT_EQ(records[0].parameterId, ParameterId::gd_drive);
    const auto normalised = [&](int32_t id, int32_t slot) {
        BParameterCell cell;
        engine_->GetEngineParameter(&cell, 0, id, kValueNormalized, slot, 0, -1);
        return cell.GetFloat();
    };
    const float otherDrive = normalised(ParameterId::gx_drive, 1);
    static_cast<OV::AB::IInstrument&>(*engine_).setParameter(kHostIndex, 0.125f);
    EXPECT_NEAR(normalised(ParameterId::gd_drive, 0), 0.125f, 1e-4f);
    EXPECT_NEAR(loaded->GetGroup(0)->insertEffects.Get(0)->grindle.values[BParFXGrindle::Drive], 0.125f, 1e-4f);
    EXPECT_EQ(normalised(ParameterId::gx_drive, 1), otherDrive);
}

} // namespace
