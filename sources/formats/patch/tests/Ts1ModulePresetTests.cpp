// Module presets of the version-1 text patch, written here from the grammar,
// applied through the engine's preset entry (the one a module panel's preset
// menu calls) to an instrument a host plays, and heard through its render entry.

#include "engine/parblocks/BModTable.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParFXInsertKinds.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/parblocks/BParModKinds.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "formats/files/BAppSettings.h"
#include "formats/patch/Preset.h"
#include "formats/patch/PresetFile.h"
#include "formats/patch/tests/HostedPatchTest.h"
#include "formats/patch/tests/RenderingAside.h"
#include "formats/patch/tests/Ts1PatchTestSupport.h"
#include "testing/SineMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace ts1_module_preset_test {

constexpr uint32_t kRate = 44100;
constexpr int kFrames = 8000;

std::string PresetBytes(const std::string& element)
{
    return V1FileBytes("<?xml version=\"1.0\"?>\n<OvSS_Preset version=\"1.0\">" + element + "</OvSS_Preset>\n");
}

class Ts1ModulePresets : public hosted_patch_test::HostedPatchTest<> {
protected:
    void SetUp() override
    {
        HostedPatchTest::SetUp();
        // A period of no whole number of frames: the plain tone takes thousands of levels.
        folder_.write("odd.wav", Pcm16WavBytes(kFrames, 1, kRate, [](int i, int) {
                          return int16_t(12000.0 * std::sin(2.0 * M_PI * 437.7 * i / kRate));
                      }));
        V1Zone z;
        z.sample = V1("file", "odd.wav");
        z.loops = "<Loop index=\"0\" version=\"1.0\">" + V1("loopStart", "0") + V1("loopLength", "8000") +
                  V1("mode", "until_release") + "</Loop>";
        folder_.write("old.qzi", V1FileBytes(V1ProgramXml("1.0", V1("masterVolume", "0.5"), {z})));
        ASSERT_NO_FATAL_FAILURE(OpenWithPatch("old.qzi", float(kRate)));
        Group().selectedForEdit = 1;
    }

    BProgram& Program() { return *rack_->GetProgram(0); }
    BGroup& Group() { return *Program().GetGroup(0); }

    int32_t Apply(const char* file, const std::string& element, int32_t program, int32_t group, int32_t slot,
                  int32_t kind)
    {
        folder_.write(file, PresetBytes(element));
        return ApplyPreset(*rack_, PathOf(file), program, group, slot, 0, kind);
    }

    // The held note in blocks of `block`; the note goes at the end.
    std::vector<float> Play(uint32_t block, uint32_t frames)
    {
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
        std::vector<float> out = RenderLeft(block, frames);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        RenderLeft(block, 22050);
        return out;
    }

    static size_t DistinctLevels(std::vector<float> x)
    {
        std::sort(x.begin() + 1000, x.end());
        return size_t(std::unique(x.begin() + 1000, x.end()) - (x.begin() + 1000));
    }
};

// A Lo-Fi preset lands in the slot it is applied to, its bits converted, and
// is heard there; the instrument's other slots stay.
TEST_F(Ts1ModulePresets, AGroupInsertPresetIsHeardInItsSlot)
{
    for (const uint32_t block : {17u, 100u}) {
        SCOPED_TRACE(block);
        EXPECT_GT(DistinctLevels(Play(block, 4410)), 1000u);
    }
    const int32_t before = Group().insertEffects.Get(0) != nullptr ? Group().insertEffects.Get(0)->effectType : 0;
    ASSERT_EQ(Apply("lofi.nkp", "<FXLoFi version=\"1.0\">" + V1("bits", "2") + "</FXLoFi>", 0, 0, 6,
                    Preset::kInsertFX),
              0);
    const BParFX* fx = Group().insertEffects.Get(6);
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->effectType, BParFX::kLoFi);
    EXPECT_FLOAT_EQ(fx->lofi.values[BParFXLoFi::Bits], 0.125f);
    EXPECT_FLOAT_EQ(fx->outputLevel, 1.0f);
    EXPECT_EQ(Group().insertEffects.Get(0) != nullptr ? Group().insertEffects.Get(0)->effectType : 0, before);
    for (const uint32_t block : {17u, 100u}) {
        SCOPED_TRACE(block);
        EXPECT_LT(DistinctLevels(Play(block, 4410)), 20u);
    }
}

// An effect applied to an output entry's slot takes its level from the
// element alone: 0.5 is heard 6 dB down, an element without one leaves the
// output silent.
TEST_F(Ts1ModulePresets, AnOutputEntryPresetTakesTheLevelTheElementGives)
{
    const std::vector<float> plain = Play(441, 8820);
    const int32_t output = Preset::kOutputBase;
    ASSERT_EQ(Apply("inverter.nkp", "<FXInverter version=\"1.0\">" + V1("outLevel", "0.5") + "</FXInverter>", output,
                    -1, 0, Preset::kInsertFX),
              0);
    BOutputConfiguration::OutputPartition* entry = rack_->GetRack()->GetOutputConfiguration().GetPartition(0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetEffect(0)->effectType, BParFX::kInverter);
    EXPECT_FLOAT_EQ(entry->GetEffect(0)->outputLevel, 0.5f);
    for (const uint32_t block : {33u, 441u}) {
        SCOPED_TRACE(block);
        const std::vector<float> half = Play(block, 8820);
        EXPECT_NEAR(testing_support::ToneLevelDb(half, kRate, 4410, 8820, 437.7) -
                        testing_support::ToneLevelDb(plain, kRate, 4410, 8820, 437.7),
                    -6.02, 0.1);
    }
    ASSERT_EQ(Apply("compressor.nkp", "<FXCompressor version=\"1.0\">" + V1("ratio", "0.5") + "</FXCompressor>", output,
                    -1, 1, Preset::kInsertFX),
              0);
    EXPECT_EQ(entry->GetEffect(1)->effectType, BParFX::kCompressor);
    EXPECT_FLOAT_EQ(entry->GetEffect(1)->outputLevel, 0.0f);
    const std::vector<float> silent = Play(100, 8820);
    EXPECT_LT(*std::max_element(silent.begin() + 4410, silent.end(),
                                [](float a, float b) { return std::fabs(a) < std::fabs(b); }),
              1e-6f);
}

// A modulator preset takes the slot it is applied to and is heard moving the
// volume; a table preset shapes that modulator's first target.
TEST_F(Ts1ModulePresets, AModulatorPresetIsHeardAndATablePresetShapesItsTarget)
{
    const auto spread = [this](uint32_t block) {
        const std::vector<float> out = Play(block, 44100);
        return testing_support::WindowLevelSpreadDb(out, 4410, out.size(), 441);
    };
    EXPECT_LT(spread(441), 1.0);
    ASSERT_EQ(Apply("lfo.nkp",
                    V1IntMod(0, V1("target", "volume") + V1("intensity", "1.0") + V1("retrigger", "yes"), "LFO",
                             "sine", "1.0", V1("frequency", "4")),
                    0, 0, 3, Preset::kIntMod),
              0);
    const BParInternalMod* mod = Group().internalModulators[3];
    ASSERT_NE(mod, nullptr);
    EXPECT_EQ(mod->modulatorKind, BParInternalMod::kLFO);
    EXPECT_FLOAT_EQ(mod->lfo.values[BParLFO::Freq], 4.0f);
    EXPECT_FALSE(Group().internalModulators.IsPresent(0));
    for (const uint32_t block : {17u, 441u}) {
        SCOPED_TRACE(block);
        EXPECT_GT(spread(block), 6.0);
    }
    ASSERT_EQ(Apply("table.nkp", "<ModTable version=\"1.0\">" + V1("t0", "0.25") + V1("t127", "0.75") + "</ModTable>",
                    0, 0, 3, Preset::kTable),
              0);
    const auto* table = dynamic_cast<const BModTable*>(Group().internalModulators[3]->assignments[0].table.get());
    ASSERT_NE(table, nullptr);
    EXPECT_FLOAT_EQ(table->values[0], 0.25f);
    EXPECT_FLOAT_EQ(table->values[127], 0.75f);
}

// Content that has no place at the target, and targets outside their tables,
// change nothing of the instrument.
TEST_F(Ts1ModulePresets, PresetsWithoutAPlaceChangeNothing)
{
    const int32_t programs = rack_->GetRack()->GetSlot(0)->GetProgramCount();
    const auto present = [this] {
        std::vector<int32_t> types;
        for (int s = 0; s < 8; ++s)
            types.push_back(Group().insertEffects.Get(s) != nullptr ? Group().insertEffects.Get(s)->effectType : 0);
        return types;
    };
    const std::vector<int32_t> before = present();
    // A send effect has no place in a group.
    EXPECT_EQ(Apply("delay.nkp", "<FXDelay version=\"1.0\">" + V1("time", "250") + "</FXDelay>", 0, 0, 6,
                    Preset::kInsertFX),
              6);
    // An instrument file read as a preset loads nothing.
    folder_.write("instrument.nkp", V1FileBytes(V1ProgramXml("1.0", "", {V1Zone{}})));
    EXPECT_EQ(ApplyPreset(*rack_, PathOf("instrument.nkp"), 0, 0, 6, 0, Preset::kInsertFX), 6);
    // A group slot beyond the chain.
    EXPECT_EQ(Apply("far.nkp", "<FXLoFi version=\"1.0\">" + V1("bits", "2") + "</FXLoFi>", 0, 0, 9,
                    Preset::kInsertFX),
              0);
    EXPECT_EQ(present(), before);
    EXPECT_EQ(rack_->GetRack()->GetSlot(0)->GetProgramCount(), programs);
    // An output entry's slot beyond its four.
    EXPECT_EQ(Apply("outfar.nkp", "<FXLoFi version=\"1.0\">" + V1("bits", "2") + "</FXLoFi>", Preset::kOutputBase, -1,
                    7, Preset::kInsertFX),
              0);
    for (int s = 0; s < BOutputConfiguration::kEffectSlots; ++s)
        EXPECT_EQ(rack_->GetRack()->GetOutputConfiguration().GetPartition(0)->GetEffect(s)->effectType, BParFX::kNone);
    const std::vector<float> out = Play(100, 4410);
    EXPECT_GT(testing_support::ToneLevelDb(out, kRate, 2205, 4410, 437.7), -40.0);
}

// Presets applied while another thread renders take the slot's guard (an
// output's: the engine's) like every other edit.
TEST_F(Ts1ModulePresets, PresetsAppliedWhileTheHostRendersTakeTheirSlotsGuard)
{
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
    {
        RenderingAside render(*host_);
        render.WaitForBlocks(20);
        EXPECT_EQ(Apply("lofi.nkp", "<FXLoFi version=\"1.0\">" + V1("bits", "2") + "</FXLoFi>", 0, 0, 6,
                        Preset::kInsertFX),
                  0);
        render.WaitForBlocks(20);
        EXPECT_EQ(Apply("inverter.nkp", "<FXInverter version=\"1.0\">" + V1("outLevel", "0.5") + "</FXInverter>",
                        Preset::kOutputBase, -1, 0, Preset::kInsertFX),
                  0);
        render.WaitForBlocks(20);
        EXPECT_EQ(Apply("lfo.nkp",
                        V1IntMod(0, V1("target", "volume") + V1("intensity", "1.0"), "LFO", "sine", "1.0",
                                 V1("frequency", "4")),
                        0, 0, 3, Preset::kIntMod),
                  0);
        render.WaitForBlocks(20);
    }
    EXPECT_EQ(Group().insertEffects.Get(6)->effectType, BParFX::kLoFi);
    EXPECT_EQ(rack_->GetRack()->GetOutputConfiguration().GetPartition(0)->GetEffect(0)->effectType, BParFX::kInverter);
    ASSERT_NE(Group().internalModulators[3], nullptr);
    for (const float v : RenderLeft(100, 4410))
        ASSERT_TRUE(std::isfinite(v));
}

} // namespace ts1_module_preset_test
