// Voices of one instrument on two stages, heard through the host's render
// entry: one group on the instrument's own output, the other on a bus at a
// quarter of the gain, their voices alternating in the list and then in
// runs of one stage. Each voice is heard on its own stage at every buffer
// length on one and on four processing threads, bit for bit the one-thread
// 512-frame render, with a note-on and its note-off in one buffer among them.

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
constexpr int32_t kShortFrames = 800;

class VoiceStagesHeard : public engine_test::HostedGroupTest {
protected:
    // Keys below 64 play group 0 on the instrument's output, keys from 64
    // group 1 on the bus; keys 48 to 63 and from 112 play a short sample.
    void MakeTwoStages(int32_t threads)
    {
        SetThreads(threads);
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f, Open::kAtHostRate, 32));
        ASSERT_NO_FATAL_FAILURE(AddUnityGroups(2));
        const Signal level = sample_signals::Constant(20000, 0.05f);
        const Signal shortLevel = sample_signals::Constant(kShortFrames, 0.05f);
        // Root keys near the keys played: no voice of the long sample ends
        // within the render, and the short ones end at frames of their own.
        const struct {
            const Signal& signal;
            int16_t low, high, root;
            int32_t group;
        } zones[] = {{level, 0, 47, 60, 0}, {shortLevel, 48, 63, 56, 0}, {level, 64, 111, 80, 1},
                     {shortLevel, 112, 127, 117, 1}};
        for (const auto& z : zones) {
            BZone* zone = engine_test::AddSampleZone(*program_, NewSample(z.signal), z.low, z.high, z.group);
            ASSERT_NE(zone, nullptr);
            zone->rootKey = z.root;
        }
        program_->RebuildKeyZoneTable();
        program_->GetBus(kBus)->volume = kBusGain;
        program_->GetGroup(1)->output = BVoice::kDestinationBusBase + kBus;
    }

    // Voices sounding at a frame: on the instrument's output and on the bus.
    struct Count {
        size_t frame;
        int32_t own, bus;
    };

    struct StagesCase {
        const char* name;
        std::vector<Event> events;
        std::vector<Count> counts;
    };

    static std::vector<StagesCase> Cases()
    {
        StagesCase few{"alternating, then runs of one stage",
                       {
                           {0, 0x90, 40, 100}, {1, 0x90, 70, 100}, {2, 0x90, 41, 100}, {3, 0x90, 71, 100},
                           {4, 0x90, 42, 100}, {5, 0x90, 43, 100}, {6, 0x90, 72, 100}, {7, 0x90, 73, 100},
                           {600, 0x90, 44, 100}, {601, 0x80, 44, 0},
                       },
                       {{400, 4, 4}}};
        // Twenty voices share the lanes; the last four end inside buffers of
        // their own and leave one voice a lane.
        StagesCase many{"more voices than lanes, the last ones ending", {}, {{400, 10, 10}, {2000, 8, 8}}};
        for (int32_t k = 0; k < 16; ++k)
            many.events.push_back({k, 0x90, uint8_t(k % 2 == 0 ? 20 + k : 80 + k), 100});
        for (int32_t k = 16; k < 20; ++k)
            many.events.push_back({k, 0x90, uint8_t(k % 2 == 0 ? 40 + k : 100 + k), 100});
        many.events.push_back({1200, 0x90, 45, 100});
        many.events.push_back({1201, 0x80, 45, 0});
        return {few, many};
    }
};

TEST_F(VoiceStagesHeard, EachVoiceIsHeardOnItsOwnStageAtEveryBufferLength)
{
    // One voice of group 0 alone: the level a voice on the instrument's output adds.
    ASSERT_NO_FATAL_FAILURE(MakeTwoStages(1));
    const Signal one = Play({{0, 0x90, 40, 100}}, kFrames, 512);
    const float unit = one[0][400];
    ASSERT_GT(unit, 0.01f);

    for (const StagesCase& stages : Cases()) {
        SCOPED_TRACE(stages.name);
        Signal reference;
        for (const int32_t threads : {1, 4}) {
            for (const int32_t length : {512, 1, 17, 33, 100, 441}) {
                SCOPED_TRACE(testing::Message() << threads << " threads, " << length << "-frame buffers");
                ASSERT_NO_FATAL_FAILURE(MakeTwoStages(threads));
                const Signal heard = Play(stages.events, kFrames, length);
                for (const Count& count : stages.counts)
                    for (size_t c = 0; c < 2; ++c)
                        EXPECT_NEAR(heard[c][count.frame], float(count.own) * unit + kBusGain * float(count.bus) * unit,
                                    1e-5f)
                            << "channel " << c << " frame " << count.frame;
                if (reference.empty())
                    reference = heard;
                else
                    ASSERT_NO_FATAL_FAILURE(sample_signals::ExpectSameBits(heard, reference, kFrames));
            }
        }
    }
}

} // namespace voice_stages_heard
