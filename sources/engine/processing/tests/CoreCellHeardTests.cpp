// The "Zeze DED" slot on an instrument's main bus, heard through the host's
// render entry with a sampled instrument: the stereo output is silent at
// every host buffer length while the note plays.

#include "engine/parblocks/BParFX.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace core_cell_heard {

using engine_test::HostedGroupTest;
using sample_signals::Signal;

using CoreCellHeard = HostedGroupTest;

TEST_F(CoreCellHeard, TheStereoOutputIsSilentWhileANotePlays)
{
    for (const uint32_t length : {441u, 1u, 17u, 33u}) {
        SCOPED_TRACE(length);
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        ASSERT_NO_FATAL_FAILURE(AddWavFileZone(Signal(2, sample_signals::Harmonics(44100, 44100.0)[0])));
        BParFX* block = program_->GetMainBus().effects.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->effectType = BParFX::kCoreCell;
        block->outputLevel = 1.0f;
        program_->RecreateEffectInChain(false, false, true, -1, false);
        ASSERT_NE(program_->GetMainBus().effectInstances[0].object, nullptr);
        const std::vector<Event> events = {{0, 0x90, 60, 100}, {5000, 0x90, 64, 90}, {5009, 0x80, 64, 0}};
        const Signal out = Play(events, 10000, int32_t(length));
        for (const auto& channel : out)
            EXPECT_EQ(std::count(channel.begin(), channel.end(), 0.0f), std::ptrdiff_t(channel.size()));
    }
}

} // namespace core_cell_heard
