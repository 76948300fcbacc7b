// A transfer may run on the audio thread between blocks (values of effects
// in service): converting and sending a block's values allocates and locks
// nothing, for a core kind, a setter kind and the legacy kinds.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/effects/BEffectQuorinReverb.h"
#include "engine/effects/EffectTransfer.h"
#include "engine/parblocks/BParFX.h"
#include "AllocationCounter.h"
#include "LockCounter.h"

#include <gtest/gtest.h>

#include <memory>

namespace effect_transfer_realtime {

using EffectTransferRealTime = EngineTest;

TEST_F(EffectTransferRealTime, ATransferNeedsNoHeapAndNoLock)
{
    auto reverb = std::make_unique<BEffectQuorinReverb>();
    reverb->SetValue(48000.0f);
    auto blocks = std::make_unique<BParFX[]>(6);
    const int32_t types[] = {BParFX::kQuorinReverb, BParFX::kEchoraDelay, BParFX::kTorquon,
                             BParFX::kLoFi,         BParFX::kFlanger,     BParFX::kIRC};
    for (int32_t i = 0; i < 6; ++i) {
        blocks[i].SetDefaults();
        blocks[i].effectType = types[i];
    }

    testing_support::AllocationScope scope;
    testing_support::LockScope locks;
    for (int32_t round = 0; round < 3; ++round) {
        blocks[0].quorinReverb.values[BParFXQuorinReverb::Time] = 0.1f * float(round);
        for (int32_t i = 0; i < 6; ++i)
            blocks[i].ApplyToEffect(nullptr, *reverb);
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(locks.count(), 0u);
}

} // namespace effect_transfer_realtime
