// Rendering the classic delay, the legacy reverb and the plate reverb
// allocates and locks nothing: transfers of their blocks at changing tempi,
// copies to the sounding instance, a rate change, channel counts, bad
// samples, the tail and the stop.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/effects/delays/BEffectDelay.h"
#include "engine/effects/reverbs/BEffectPlateReverb.h"
#include "engine/effects/reverbs/BEffectReverb.h"
#include "engine/effects/tests/realtime/TransferRounds.h"
#include "engine/parblocks/BParFX.h"

#include <gtest/gtest.h>

namespace delays_reverbs_real_time {

using DelaysAndReverbsRealTime = EngineTest;

TEST_F(DelaysAndReverbsRealTime, RenderingTransfersAndRateChangesNeedNoHeapAndNoLock)
{
    const transfer_rounds::Counts counts =
        transfer_rounds::CountTransferRounds<BEffectDelay, BEffectReverb, BEffectPlateReverb>(
            {BParFX::kDelay, BParFX::kReverb, BParFX::kPlateReverb}, {{0, 33}, {2, 100}},
            [](BParFX* blocks) { blocks[0].delay.timeSync.synced = true; },
            [](BParFX* blocks, int32_t round) {
                blocks[2].plateReverb.values[BParFXPlateReverb::Decay] = 0.25f * float(round);
                blocks[1].reverb.values[BParFXReverb::Size] = 0.25f * float(round);
            },
            [](BEffectBase&, int) {});
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.locks, 0u);
}

} // namespace delays_reverbs_real_time
