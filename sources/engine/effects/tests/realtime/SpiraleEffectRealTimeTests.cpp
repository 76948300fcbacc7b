// The Spirale phaser as the engine runs it: rendering, its block's values
// and tempo-sync setting arriving between blocks (free and synced, a new
// tempo, a mode and a stage change), bypass-like silence and waking again
// allocate nothing and take no lock.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/effects/BEffectSpirale.h"
#include "engine/effects/tests/CoreTestSupport.h"
#include "engine/parblocks/BNoteValue.h"
#include "engine/parblocks/BParFX.h"
#include "AllocationCounter.h"
#include "LockCounter.h"

#include <gtest/gtest.h>

#include <memory>

namespace spirale_effect_realtime {

using SpiraleEffectRealTime = EngineTest;

TEST_F(SpiraleEffectRealTime, RenderingAndTransfersNeedNoHeapAndNoLock)
{
    auto context = core_test::MakeRenderContext();
    auto buffers = std::make_unique<core_test::BlockBuffers>();
    auto effect = std::make_unique<BEffectSpirale>();
    effect->SetValue(44100.0f);
    auto block = std::make_unique<BParFX>();
    block->SetDefaults();
    block->effectType = BParFX::kSpirale;
    // Sent once before the scope, as an effect in service has had them.
    block->ApplyToEffect(nullptr, *effect);

    testing_support::AllocationScope scope;
    testing_support::LockScope locks;
    effect->SetInputActive(true);
    for (int32_t round = 0; round < 24; ++round) {
        BParFXSpirale& s = block->spirale;
        s.values[BParFXSpirale::Center] = 0.1f * static_cast<float>(round % 10);
        s.values[BParFXSpirale::Notches] = round % 2 == 0 ? 0.2f : 0.4f;
        s.option616 = round % 3 == 0;
        s.rateSync.SetUnitCode(round % 4 == 0 ? 0 : 9 + round % 5);
        block->ApplyToEffect(nullptr, *effect);
        effect->FollowHostTempo(100.0f + float(round));
        buffers->WireInPlace(*effect, round % 2 == 0 ? 2 : 1, round % 2 == 0 ? 1024 : 77);
        effect->ProcessBlock(*context, round % 3 != 0);
    }
    effect->SetInputActive(false);
    effect->ProcessBlock(*context, true);
    effect->OnSilent();
    effect->ProcessBlock(*context, true);
    effect->SetInputActive(true);
    effect->ProcessBlock(*context, true);
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(locks.count(), 0u);
}

} // namespace spirale_effect_realtime
