// The event parameters a script reads and writes on a note it plays: the
// values read back as the script stored them (or clamped), the selectors
// reach every event, an id list leaves room for its end mark, and the volume
// and tune set on the note are what is heard through the host's buffers.

#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/processing/tests/RenderedOutput.h"
#include "script/BScriptParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace script_event_parameter_test {

using sample_signals::Signal;

constexpr double kRate = 44100.0;

// Key 60 plays as it comes; key 62 an octave up and 6 dB down. Key 64 plays
// three more notes and tries the rest on the four.
constexpr const char* kScript =
    "on init\n"
    "declare $volume\n"
    "declare $tune\n"
    "declare $mod\n"
    "declare $allowedFar\n"
    "declare $allowedFirst\n"
    "declare $allowedAfterSet\n"
    "declare $panSet\n"
    "declare %ids[4]\n"
    "declare $i\n"
    "end on\n"
    "on note\n"
    "if ($EVENT_NOTE = 62)\n"
    "  set_event_par($EVENT_ID, $EVENT_PAR_VOLUME, -6000)\n"
    "  set_event_par($EVENT_ID, $EVENT_PAR_TUNE, 1200000)\n"
    "  $volume := get_event_par($EVENT_ID, $EVENT_PAR_VOLUME)\n"
    "  $tune := get_event_par($EVENT_ID, $EVENT_PAR_TUNE)\n"
    "end if\n"
    "if ($EVENT_NOTE = 64)\n"
    "  set_event_par_arr($EVENT_ID, $EVENT_PAR_MOD_VALUE_IDX, 2000000, 0)\n"
    "  $mod := get_event_par_arr($EVENT_ID, $EVENT_PAR_MOD_VALUE_IDX, 0)\n"
    "  set_event_par_arr($EVENT_ID, $EVENT_PAR_ALLOW_GROUP, 0, -1)\n"
    "  $allowedFar := get_event_par_arr($EVENT_ID, $EVENT_PAR_ALLOW_GROUP, 4096)\n"
    "  $allowedFirst := get_event_par_arr($EVENT_ID, $EVENT_PAR_ALLOW_GROUP, 0)\n"
    "  set_event_par_arr($EVENT_ID, $EVENT_PAR_ALLOW_GROUP, 1, 0)\n"
    "  $allowedAfterSet := get_event_par_arr($EVENT_ID, $EVENT_PAR_ALLOW_GROUP, 0)\n"
    "  $i := play_note(70, 100, 0, -1)\n"
    "  $i := play_note(71, 100, 0, -1)\n"
    "  $i := play_note(72, 100, 0, -1)\n"
    "  get_event_ids(%ids)\n"
    "  set_event_par($ALL_EVENTS, $EVENT_PAR_PAN, 300)\n"
    "  $panSet := 0\n"
    "  $i := 0\n"
    "  while ($i < 3)\n"
    "    if (get_event_par(%ids[$i], $EVENT_PAR_PAN) = 300)\n"
    "      inc($panSet)\n"
    "    end if\n"
    "    inc($i)\n"
    "  end while\n"
    "end if\n"
    "end on\n";

class ScriptEventParameters : public engine_test::HostedGroupTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override
    {
        engine_test::HostedGroupTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(float(kRate)));
        ASSERT_NE(AddZone(Signal(2, sample_signals::Sine(int64_t(kRate * 2.0), kRate, 500.0, 0.25)[0])), nullptr);
        program_->RebuildKeyZoneTable();
        program_->GetScriptSlot(0)->text = kScript;
        program_->GetScriptSlot(0)->applyPending = true;
        rack_->RecompileScripts(0, false);
        ASSERT_NE(program_->GetScriptEngine(0), nullptr);
        ASSERT_EQ(program_->GetScriptSlot(0)->compileError, "");
    }

    int32_t Read(const char* name, int32_t element = 0)
    {
        int32_t value = -1;
        EXPECT_TRUE(program_->GetScriptEngine(0)->ReadIntByName(name, element, value)) << name;
        return value;
    }

    // One note of `key` from frame 100, released at 8500 and rendered until
    // long after, in host buffers of `length`.
    Signal PlayKey(uint8_t key, uint32_t length)
    {
        return Play({{100, 0x90, key, 100}, {8500, 0x80, key, 0}}, 20000, int32_t(length));
    }
};

TEST_P(ScriptEventParameters, VolumeAndTuneSetOnTheNoteReadBackAndAreHeard)
{
    const uint32_t length = GetParam();
    const Signal plain = PlayKey(60, length);
    const Signal moved = PlayKey(62, length);
    EXPECT_EQ(Read("$volume"), -6000);
    EXPECT_EQ(Read("$tune"), 1200000);

    // The zone's root is key 60: its own pitch; key 62 two semitones and an
    // octave up.
    EXPECT_NEAR(rendered_output::Frequency(plain[0], kRate, 2000, 8000), 500.0, 1.0);
    EXPECT_NEAR(rendered_output::Frequency(moved[0], kRate, 2000, 8000), 1000.0 * std::pow(2.0, 2.0 / 12.0), 1.0);
    const double drop = sample_signals::RmsDb(moved[0], 2000, 8000) - sample_signals::RmsDb(plain[0], 2000, 8000);
    EXPECT_NEAR(drop, -6.0206, 0.1);
}

TEST_P(ScriptEventParameters, ModulationMaskSelectorsAndIdListsKeepTheirBounds)
{
    PlayKey(64, GetParam());
    struct Case {
        const char* variable;
        int32_t expected;
    };
    const Case cases[] = {
        {"$mod", 1000000},        // 2000000 is clamped to the largest amount
        {"$allowedFar", 1},       // a bit beyond the mask answers allowed
        {"$allowedFirst", 0},     // index -1 with 0 cleared every group
        {"$allowedAfterSet", 1},  // a positive value allows the one group again
        {"$panSet", 3},           // the selector of every event reached the notes listed
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.variable), c.expected) << c.variable;
    // Four notes held, room for three ids and the end mark.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_GT(Read("%ids", i), 0) << i;
    EXPECT_EQ(Read("%ids", 3), 0);
}

INSTANTIATE_TEST_SUITE_P(HostBuffers, ScriptEventParameters, ::testing::Values(1u, 17u, 100u, 441u));

} // namespace script_event_parameter_test
