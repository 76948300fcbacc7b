// Rendering the chorus, flanger and phaser allocates and locks nothing:
// transfers of their blocks at changing tempi with the speed synced, the
// host tempo moving under it, copies to the sounding instance, rate
// changes, channel counts, bad samples and the tail.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/effects/BEffectChorus.h"
#include "engine/effects/BEffectFlanger.h"
#include "engine/effects/BEffectPhaser.h"
#include "engine/effects/tests/realtime/TransferRounds.h"
#include "engine/parblocks/BParFX.h"

#include <gtest/gtest.h>

namespace legacy_modulation_real_time {

using LegacyModulationRealTime = EngineTest;

TEST_F(LegacyModulationRealTime, RenderingTransfersAndRateChangesNeedNoHeapAndNoLock)
{
    const transfer_rounds::Counts counts =
        transfer_rounds::CountTransferRounds<BEffectChorus, BEffectFlanger, BEffectPhaser>(
            {BParFX::kChorus, BParFX::kFlanger, BParFX::kPhaser}, {{0, 33}},
            [](BParFX* blocks) {
                blocks[0].chorus.speedSync.synced = true;
                blocks[2].phaser.speedSync.synced = true;
            },
            [](BParFX* blocks, int32_t round) { blocks[1].flanger.values[BParFXFlanger::Depth] = 0.25f * float(round); },
            // The host tempo moving under a synced speed.
            [](BEffectBase& effect, int block) { effect.FollowHostTempo(60.0f + 10.0f * float(block)); });
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.locks, 0u);
}

} // namespace legacy_modulation_real_time
