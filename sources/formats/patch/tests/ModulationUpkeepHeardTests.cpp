// An insert effect removed from a playing instrument takes the modulation
// aimed at it along: what the instrument plays afterwards is what a fresh
// load of it as saved plays, so no assignment reached a freed or another slot.

#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/PatchSaver.h"
#include "formats/patch/tests/HostedPatchTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace modulation_upkeep_heard_tests {

constexpr uint32_t kRate = 44100;

class ModulationUpkeepHeardTest : public hosted_patch_test::HostedPatchTest<> {
protected:
    void SetUp() override
    {
        HostedPatchTest::SetUp();
        folder_.write("tone.wav", Pcm16WavBytes(44100, 1, kRate, [](int i, int) {
                          return int(12000.0 * std::sin(2.0 * 3.14159265358979 * 220.0 * i / kRate));
                      }));
        BInstrument scratch(nullptr);
        BProgram* program = AddOneZoneInstrument(scratch, 0, "tone.wav");
        ASSERT_NE(program, nullptr);
        BGroup& group = *program->GetGroup(0);
        for (int32_t slot : {1, 3}) {
            BParFX* lofi = group.insertEffects.ResetSlot(slot);
            ASSERT_NE(lofi, nullptr);
            lofi->effectType = BParFX::kLoFi;
            lofi->lofi.values[BParFXLoFi::SampleRate] = slot == 1 ? 0.4f : 0.25f;
        }
        // A fast LFO on the rate of both, and one that only reaches slot 3.
        auto lfo = [&](int32_t index, std::vector<uint8_t> slots) {
            BParInternalMod* m = group.internalModulators.ResetSlot(index);
            ASSERT_NE(m, nullptr);
            m->modulatorKind = BParInternalMod::kLFO;
            m->assignmentCount = static_cast<int32_t>(slots.size());
            for (size_t a = 0; a < slots.size(); ++a) {
                m->assignments[a].targetKind = 93;
                m->assignments[a].qualifier = slots[a];
                m->assignments[a].intensity = 0.3f;
            }
        };
        lfo(0, {3, 1});
        lfo(1, {3});
        scratch.FinishLoad(-1, false, -1, false);
        Save(scratch, "two lofis.qzi", 0, 0);
        ASSERT_NO_FATAL_FAILURE(OpenWithPatch("two lofis.qzi", float(kRate)));
    }

    // One note on and off within the first block, one held from the next.
    std::vector<float> PlayNotes()
    {
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(3, 0, 0x90, 60, 127));
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(50, 0, 0x80, 60, 0));
        std::vector<float> out = RenderLeft(441, 441);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(17, 0, 0x90, 64, 100));
        const std::vector<float> held = RenderLeft(441, 441 * 10);
        out.insert(out.end(), held.begin(), held.end());
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 64, 0));
        RenderLeft(441, 441 * 60);  // the voices end
        return out;
    }
};

TEST_F(ModulationUpkeepHeardTest, ARemovedEffectPlaysAsAFreshLoadOfTheResult)
{
    // Removed while a note sounds.
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 67, 110));
    RenderLeft(100, 1000);
    ASSERT_EQ(rack_->RemoveGroupEffect(0, 0, 3, true), 1);
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 67, 0));
    RenderLeft(441, 441 * 60);

    const BGroup& group = *rack_->GetProgram(0)->GetGroup(0);
    EXPECT_EQ(group.insertEffects.Get(3), nullptr);
    // The LFO on both keeps the one on slot 1; the one on slot 3 alone is gone.
    ASSERT_NE(group.internalModulators.Get(0), nullptr);
    EXPECT_EQ(group.internalModulators.Get(0)->assignmentCount, 1);
    EXPECT_EQ(group.internalModulators.Get(0)->assignments[0].qualifier, 1);
    EXPECT_EQ(group.internalModulators.Get(1), nullptr);

    const std::vector<float> edited = PlayNotes();
    ASSERT_EQ(SavePatch(*rack_, 0, 0, PathOf("after.qzi"), BPath(), 0, 0, 1, -1, 0, 0, nullptr), 0);
    ASSERT_EQ(LoadPatch(rack_, 0, -1, PathOf("after.qzi"), true, false, false, false, false, nullptr), kLoadOk);
    const std::vector<float> fresh = PlayNotes();
    ASSERT_EQ(edited.size(), fresh.size());
    double energy = 0.0;
    for (float v : fresh)
        energy += double(v) * v;
    EXPECT_GT(energy, 1.0);
    EXPECT_EQ(edited, fresh);
}

} // namespace modulation_upkeep_heard_tests
