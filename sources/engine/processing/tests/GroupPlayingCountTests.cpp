// A group's count of playing voices, kept by the audio thread: up while a
// note of the group sounds, back to 0 once its voice is retired, and
// untouched in a group the note does not reach; counted at every host
// buffer of the render entry.

#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace group_playing_count_tests {

constexpr float kRate = 44100.0f;
constexpr int32_t kNoteOn = 1000;
constexpr int32_t kNoteOff = 6000;
constexpr int32_t kFrames = 40000;

class GroupPlayingCount : public engine_test::HostedGroupTest {};

TEST_F(GroupPlayingCount, CountsTheVoicesOfTheGroupThatSounds)
{
    for (uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        SCOPED_TRACE(length);
        MakeHostedGroup(kRate, Open::kAtHostRate);
        ASSERT_NO_FATAL_FAILURE(AddUnityGroups(2));
        ASSERT_NE(AddZone(sample_signals::Sine(kFrames, kRate, 441.0, 0.5), 0, 59), nullptr);
        BZone* high = AddZone(sample_signals::Sine(kFrames, kRate, 441.0, 0.5), 60, 127);
        ASSERT_NE(high, nullptr);
        high->groupIndex = 1;
        program_->RebuildKeyZoneTable();
        BGroup& low = *program_->GetGroup(0);
        BGroup& played = *program_->GetGroup(1);
        int32_t lowest = 0, highestBefore = 0, heldLowest = 1;
        int32_t lowGroupHighest = 0;
        Play({{kNoteOn, 0x90, 60, 100}, {kNoteOff, 0x80, 60, 0}}, kFrames, int32_t(length), [&](int32_t done) {
            const int32_t count = played.GetPlayingVoiceCount();
            lowGroupHighest = std::max(lowGroupHighest, low.GetPlayingVoiceCount());
            if (done <= kNoteOn) highestBefore = std::max(highestBefore, count);
            // Held: from the buffer after the one that started it to the release.
            if (done >= kNoteOn + int32_t(length) && done < kNoteOff) heldLowest = std::min(heldLowest, count);
            lowest = std::min(lowest, count);
        });
        EXPECT_EQ(highestBefore, 0);
        EXPECT_EQ(heldLowest, 1) << "lit while it sounds";
        EXPECT_EQ(lowGroupHighest, 0) << "the other group stays dark";
        EXPECT_EQ(lowest, 0);
        EXPECT_EQ(played.GetPlayingVoiceCount(), 0) << "dark once the release ended";
        engine_test::ReleaseZoneSamples(program_);
    }
}

} // namespace group_playing_count_tests
