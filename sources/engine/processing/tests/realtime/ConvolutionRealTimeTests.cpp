// The convolution on the main bus, at a lower processing rate with its
// latency compensated: voices played through it and its block applied
// between the host's buffers as the audio thread applies it reach neither
// the heap nor a lock.

#include "AllocationCounter.h"
#include "LockCounter.h"
#include "EngineTestSupport.h"
#include "ab/InterfaceBase.h"
#include "engine/effects/EffectTransfer.h"
#include "engine/effects/reverbs/BEffectIRC.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/processing/tests/realtime/HostedOneGroupEngine.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace convolution_real_time_tests {

using ConvolutionRealTime = EngineTest;

TEST_F(ConvolutionRealTime, TheConvolutionRendersAndTakesItsBlockWithoutHeapOrLock)
{
    testing_support::TempFolder folder;
    std::vector<float> response(3000);
    for (size_t n = 0; n < response.size(); ++n)
        response[n] = 0.4f * std::cos(0.37f * float(n)) * std::exp(-0.002f * float(n));
    const auto path = folder.path() / "room.wav";
    ASSERT_NO_FATAL_FAILURE(sample_signals::WriteWav(path, {response, response}, 22050));

    hosted_engine_test::HostedGroupRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Make());
    BProgram* program = rig.program;
    BParFX* block = program->GetMainBus().effects.ResetSlot(0);
    ASSERT_NE(block, nullptr);
    block->effectType = BParFX::kIRC;
    block->outputLevel = 1.0f;
    block->dryLevel = 0.5f;
    block->irc.SetDefaults();
    block->irc.impulseResponse = BPath::FromFileSystemPath(path);
    block->irc.option655 = 256;
    block->irc.option651 = false;
    program->RecreateEffectInChain(false, false, true, -1, false);
    auto* effect = dynamic_cast<BEffectIRC*>(program->GetMainBus().effectInstances[0].object);
    ASSERT_NE(effect, nullptr);
    ASSERT_TRUE(effect->LastMessage().empty()) << effect->LastMessage();
    ASSERT_TRUE(effect->Response()->HasConverters());
    ASSERT_TRUE(rig.host.open());
    ASSERT_TRUE(rig.host.renderBuffer(256));

    uint64_t transferLocks = 0;
    const hosted_engine_test::RealTimeCounts counts = hosted_engine_test::RenderCounted(rig.host, 30, [&](uint32_t b) {
        hosted_engine_test::StrikeAndRelease(rig.host, b);
        testing_support::LockScope locks;
        // A new pre-delay asked for on the audio thread waits for a build
        // off it; the level changes at once.
        block->irc.values[BParFXIRC::PreDelay] = float(b % 3);
        block->outputLevel = float(b % 4) / 4.0f;
        effect_transfer::TransferContext context;
        context.onAudioThread = true;
        effect_transfer::ApplyEffectBlock(*block, context, *effect);
        transferLocks += locks.count();
    });
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.locks + transferLocks, 0u);
    EXPECT_EQ(effect->BuildCount(), 1);
}

} // namespace convolution_real_time_tests
