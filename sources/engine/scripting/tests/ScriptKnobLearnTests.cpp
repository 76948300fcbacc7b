// A script knob learned to a MIDI controller: the controller reaches the
// knob from inside the event stage, which already holds the slot's control
// lock for the script; the knob moves, its callback runs and what it drives
// is heard through the host's buffer entry.

#include "engine/parameters/ParameterAddress.h"
#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/scripting/tests/ScriptedGroupTest.h"
#include "script/BScriptParser.h"

#include <gtest/gtest.h>

#include <cmath>

namespace script_knob_learn_test {

using sample_signals::Signal;

constexpr double kRate = 44100.0;
constexpr uint8_t kLearnedController = 20;

constexpr const char* kScript = "on init\n"
                                "declare ui_knob $drive(0, 1000, 1)\n"
                                "declare $runs\n"
                                "end on\n"
                                "on ui_control ($drive)\n"
                                "inc($runs)\n"
                                "set_engine_par($ENGINE_PAR_VOLUME, $drive * 1000, 0, -1, -1)\n"
                                "end on\n";

class ScriptKnobLearn : public engine_test::ScriptedGroupTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override
    {
        engine_test::ScriptedGroupTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(float(kRate)));
        ASSERT_NE(AddZone(Signal(2, sample_signals::Sine(int64_t(kRate * 3.0), kRate, 1000.0, 0.3)[0])), nullptr);
        program_->RebuildKeyZoneTable();
        ASSERT_NO_FATAL_FAILURE(CompileScript(kScript));
        ASSERT_TRUE(rack_->AddAutomation(0, -1, 0, -1, ParamIdBlockIndexA, BAutomationObject::kKindMidiController,
                                         kLearnedController, false));
    }

    // The knob's value as the panel reads it.
    int32_t Knob() { return rack_->GetScriptControlProperty(0, 0, 2, 0, 1, -1).integer; }
};

// The controller while a note is held: the knob takes the controller's
// position on its range, its callback runs once and sets the
// group's volume from it, and the level heard falls by that gain.
TEST_P(ScriptKnobLearn, ALearnedControllerMovesTheKnobFromInsideTheEventStage)
{
    const uint32_t length = GetParam();
    NoteOn(0);
    const Signal before = Render(13230, length);
    const double levelBefore = sample_signals::RmsDb(before[0], 4410, 13230);

    // On a control tick the stage hands the value on at once, inside its
    // walk, while it holds the lock for the held note's script.
    bool sent = false;
    const Signal after = Render(13230, length, [&](size_t done) {
        const size_t at = before[0].size() + done;
        const size_t tick = (at + 31) / 32 * 32;
        if (sent || tick >= at + length)
            return;
        host_->postMidiEvent(
            OV::AB::MidiEvent::makeShort(uint32_t(tick - at), 0, 0xB0, kLearnedController, 32));
        sent = true;
    });
    ASSERT_TRUE(sent);
    const int32_t expected = static_cast<int32_t>(std::lround(1000.0 * 32.0 / 127.0));
    EXPECT_NEAR(Knob(), expected, 1) << "the knob follows the controller";
    EXPECT_EQ(Read("$runs"), 1) << "its callback ran once";
    const float gain = ParameterDescriptorTable::Get(411).FromNormalized(float(Knob()) / 1000.0f);
    EXPECT_NEAR(Group().volume, gain, 1e-6f);
    EXPECT_NEAR(sample_signals::RmsDb(after[0], 4410, 13230) - levelBefore, 20.0 * std::log10(gain), 0.3);
}

INSTANTIATE_TEST_SUITE_P(HostBuffers, ScriptKnobLearn, ::testing::Values(17u, 441u));

} // namespace script_knob_learn_test
