// The editor's process timing switched on and off from another thread while
// a note plays through the host's render: the blocks read the switch as it
// changes and what is heard stays bit for bit what is heard without it.

#include "engine/core/tests/BEngineTestAccess.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace process_timing_test {

using sample_signals::Signal;

class ProcessTiming : public engine_test::HostedGroupTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override
    {
        engine_test::HostedGroupTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        ASSERT_NE(AddZone(sample_signals::Sine(44100, 44100.0, 441.0, 0.5)), nullptr);
        program_->RebuildKeyZoneTable();
        // The timing covers only the group the editor shows, metered as its routing panel meters it.
        rack_->GetVoiceRenderer().SetCurrentGroup(0, 0);
        rack_->GetVoiceRenderer().GetGroupChannelLevels().Subscribe();
    }

    Signal PlayNote()
    {
        // On and off in one buffer first, then a longer note.
        return Play({{5, 0x90, 60, 100}, {9, 0x80, 60, 0}, {400, 0x90, 64, 100}, {2100, 0x80, 64, 0}}, 3000,
                    int32_t(GetParam()));
    }
};

TEST_P(ProcessTiming, SwitchedFromAnotherThreadLeavesTheSoundAsItIs)
{
    BVoiceRenderer& renderer = BEngineTestAccess::VoiceRenderer(*rack_);
    const Signal quiet = PlayNote();
    std::atomic<bool> done{false};
    std::atomic<int32_t> switches{0};
    std::thread editor([&] {
        while (!done.load(std::memory_order_acquire)) {
            renderer.SetProcessTiming(switches.load(std::memory_order_relaxed) % 2 == 0);
            switches.fetch_add(1, std::memory_order_relaxed);
        }
    });
    while (switches.load(std::memory_order_relaxed) == 0)
        std::this_thread::yield();
    const Signal timed = PlayNote();
    done.store(true, std::memory_order_release);
    editor.join();
    renderer.SetProcessTiming(false);

    ASSERT_EQ(timed.size(), quiet.size());
    for (size_t c = 0; c < quiet.size(); ++c) {
        ASSERT_EQ(timed[c].size(), quiet[c].size());
        size_t differing = 0;
        for (size_t f = 0; f < quiet[c].size(); ++f)
            differing += timed[c][f] != quiet[c][f] ? 1 : 0;
        EXPECT_EQ(differing, 0u) << "channel " << c;
    }
    // The note was heard at all.
    float peak = 0.0f;
    for (size_t f = 400; f < 2100; ++f)
        peak = std::max(peak, std::fabs(quiet[0][f]));
    EXPECT_GT(peak, 0.3f);
}

INSTANTIATE_TEST_SUITE_P(HostBuffers, ProcessTiming, ::testing::Values(1u, 17u, 33u, 100u, 441u));

} // namespace process_timing_test
