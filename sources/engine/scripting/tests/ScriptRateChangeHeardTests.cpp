// A device rate change under a running instrument script, heard through the
// host's buffer entry: the script keeps running with its notes held, a wait
// it is in keeps its time in microseconds, so the note it then plays starts
// where the time falls at the new rate, and a note it played for a duration
// ends when that duration is over.

#include "engine/processing/tests/HostedGroupTest.h"
#include "script/BScriptParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace script_rate_change_test {

using sample_signals::Signal;

constexpr float kFrom = 44100.0f;
constexpr float kTo = 48000.0f;
// The script's wait and its timed note's duration, and the frames heard at
// the old rate before the change.
constexpr double kWaitSeconds = 0.2;
constexpr double kDurationSeconds = 0.1;
constexpr size_t kBefore = 2205;

// Key 60 sounds as played; key 62 is held back by the script's wait and then
// played by it; key 64 the script plays for 100 ms. A constant level makes
// each note a step of 0.5.
constexpr const char* kScript = "on note\n"
                                "if ($EVENT_NOTE = 62)\n"
                                "ignore_event($EVENT_ID)\n"
                                "wait(200000)\n"
                                "play_note(62, 100, 0, 0)\n"
                                "end if\n"
                                "if ($EVENT_NOTE = 64)\n"
                                "ignore_event($EVENT_ID)\n"
                                "play_note(64, 100, 0, 100000)\n"
                                "end if\n"
                                "end on\n";

class ScriptRateChangeHeard : public engine_test::HostedGroupTest, public testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override
    {
        engine_test::HostedGroupTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kFrom, Open::kAtHostRate));
        ASSERT_NE(AddZone(Signal(2, std::vector<float>(size_t(kFrom * 3.0), 0.5f))), nullptr);
        Group().keyTracking = 0;
        program_->RebuildKeyZoneTable();
        ASSERT_NO_FATAL_FAILURE(CompileScript(kScript));
    }
};

// The first frame from `first` on whose level differs from `level` by more than 0.01.
size_t FirstAway(const std::vector<float>& x, size_t first, float level)
{
    for (size_t n = first; n < x.size(); ++n)
        if (std::fabs(x[n] - level) > 0.01f)
            return n;
    return x.size();
}

// The frame at the new rate, counted from the change, in which `seconds`
// after the note-ons fall, once the frames heard at the old rate are taken off.
size_t DueAfterChange(double seconds, size_t heard)
{
    return size_t(std::floor((seconds - double(heard) / kFrom) * kTo + 1e-6));
}

TEST_P(ScriptRateChangeHeard, HeldNotesPlayOnAndTheScriptsTimesHold)
{
    const uint32_t length = GetParam();
    BScriptParser* const script = program_->GetScriptEngine(0);
    NoteOn(0, 60);
    NoteOn(0, 62);
    NoteOn(0, 64);
    const Signal before = Render(kBefore, length);
    const size_t heard = before[0].size();
    // The held note and the timed one sound from the first frame on to the change.
    EXPECT_EQ(FirstAway(before[0], 0, 1.0f), heard);

    ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(kTo));
    EXPECT_EQ(program_->GetScriptEngine(0), script) << "the script runs on, not rebuilt";
    const Signal after = Render(size_t(kTo * 0.3), length);
    // The timed note's release starts on its frame; its first 16 frames lose
    // less than a hundredth, its whole 10 ms fade leaves the held note.
    const size_t ended = DueAfterChange(kDurationSeconds, heard);
    const size_t drop = FirstAway(after[0], 0, 1.0f);
    EXPECT_GE(drop, ended);
    EXPECT_LE(drop, ended + 16);
    const size_t faded = ended + size_t(kTo / 100) + 16;
    EXPECT_EQ(FirstAway(after[0], faded, 0.5f), DueAfterChange(kWaitSeconds, heard))
        << "the held note plays on at its level until the waited note starts on its frame";
    EXPECT_NEAR(after[0][DueAfterChange(kWaitSeconds, heard) + 200], 1.0f, 0.01f) << "both notes";
}

INSTANTIATE_TEST_SUITE_P(HostBuffers, ScriptRateChangeHeard, testing::Values(1u, 17u, 33u, 100u, 441u));

} // namespace script_rate_change_test
