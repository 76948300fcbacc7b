// Voices of one instrument on two stages, heard through the host's render
// entry: one group on the instrument's own output, the other on a bus at a
// quarter of the gain, their voices alternating in the list and then in
// runs of one stage. Each voice is heard on its own stage at every buffer
// length on one and on four processing threads, bit for bit the 512-frame
// render on as many, with a note-on and its note-off in one buffer among them.

#include "engine/patch/BInsertBus.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <vector>

namespace voice_stages_heard {

using sample_signals::Signal;

constexpr int32_t kBus = 5;
constexpr float kBusGain = 0.25f;
constexpr int32_t kFrames = 3000;
// Every voice has started; the short note comes later.
constexpr size_t kMeasuredFrame = 400;

class VoiceStagesHeard : public engine_test::HostedGroupTest {
protected:
    // Keys below 64 play group 0 on the instrument's output, keys from 64
    // group 1 on the bus.
    void MakeTwoStages(int32_t threads)
    {
        SetThreads(threads);
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f, Open::kAtHostRate));
        ASSERT_NO_FATAL_FAILURE(AddUnityGroups(2));
        const Signal level = sample_signals::Constant(20000, 0.1f);
        ASSERT_NE(engine_test::AddSampleZone(*program_, NewSample(level), 0, 63, 0), nullptr);
        ASSERT_NE(engine_test::AddSampleZone(*program_, NewSample(level), 64, 127, 1), nullptr);
        program_->RebuildKeyZoneTable();
        program_->GetBus(kBus)->volume = kBusGain;
        program_->GetGroup(1)->output = BVoice::kDestinationBusBase + kBus;
    }
};

TEST_F(VoiceStagesHeard, EachVoiceIsHeardOnItsOwnStageAtEveryBufferLength)
{
    // One voice of group 0 alone: the level a voice on the instrument's output adds.
    ASSERT_NO_FATAL_FAILURE(MakeTwoStages(1));
    const Signal one = Play({{0, 0x90, 40, 100}}, kFrames, 512);
    const float unit = one[0][kMeasuredFrame];
    ASSERT_GT(unit, 0.01f);

    // Alternating stages, then runs of each: four voices on either stage.
    const std::vector<Event> events = {
        {0, 0x90, 40, 100}, {1, 0x90, 70, 100}, {2, 0x90, 41, 100}, {3, 0x90, 71, 100},
        {4, 0x90, 42, 100}, {5, 0x90, 43, 100}, {6, 0x90, 72, 100}, {7, 0x90, 73, 100},
        {600, 0x90, 44, 100}, {601, 0x80, 44, 0},
    };
    for (const int32_t threads : {1, 4}) {
        Signal reference;
        for (const int32_t length : {512, 1, 17, 33, 100, 441}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, " << length << "-frame buffers");
            ASSERT_NO_FATAL_FAILURE(MakeTwoStages(threads));
            const Signal heard = Play(events, kFrames, length);
            for (size_t c = 0; c < 2; ++c)
                EXPECT_NEAR(heard[c][kMeasuredFrame], 4.0f * unit + kBusGain * 4.0f * unit, 1e-5f) << "channel " << c;
            if (reference.empty())
                reference = heard;
            else
                ASSERT_NO_FATAL_FAILURE(sample_signals::ExpectSameBits(heard, reference, kFrames));
        }
    }
}

} // namespace voice_stages_heard
