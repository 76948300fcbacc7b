// The Zephlan flanger and the Cantilo chorus as the engine runs them:
// rendering, their blocks' values arriving between blocks (the flanger's
// tempo-sync setting free and synced, a new tempo, mode, chord and voicing
// changes), silence and waking again allocate nothing and take no lock.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/effects/BEffectCantilo.h"
#include "engine/effects/BEffectZephlan.h"
#include "engine/effects/tests/CoreTestSupport.h"
#include "engine/parblocks/BNoteValue.h"
#include "engine/parblocks/BParFX.h"
#include "AllocationCounter.h"
#include "LockCounter.h"

#include <gtest/gtest.h>

#include <memory>

namespace modulated_delay_effect_realtime {

using ModulatedDelayEffectRealTime = EngineTest;

template <class Effect>
void RenderAndTransfer(int32_t type)
{
    SCOPED_TRACE(type);
    auto context = core_test::MakeRenderContext();
    auto buffers = std::make_unique<core_test::BlockBuffers>();
    auto effect = std::make_unique<Effect>();
    effect->SetValue(44100.0f);
    auto block = std::make_unique<BParFX>();
    block->SetDefaults();
    block->effectType = type;
    // Sent once before the scope, as an effect in service has had them.
    block->ApplyToEffect(nullptr, *effect);

    testing_support::AllocationScope scope;
    testing_support::LockScope locks;
    effect->SetInputActive(true);
    for (int32_t round = 0; round < 24; ++round) {
        BParFXZephlan& z = block->zephlan;
        z.values[BParFXZephlan::Pitch] = 0.1f * static_cast<float>(round % 10);
        z.UpdatePitchStep();
        z.mode = round % 3;
        z.chord = round % 24;
        z.rateSync.SetUnitCode(round % 4 == 0 ? 0 : 9 + round % 5);
        BParFXCantilo& c = block->cantilo;
        c.mode = round % 4;
        c.values[BParFXCantilo::Voices] = round % 2 == 0 ? 0.2f : 0.9f;
        block->ApplyToEffect(nullptr, *effect);
        effect->core.setTempo(100.0 + round);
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

TEST_F(ModulatedDelayEffectRealTime, RenderingAndTransfersNeedNoHeapAndNoLock)
{
    RenderAndTransfer<BEffectZephlan>(BParFX::kZephlan);
    RenderAndTransfer<BEffectCantilo>(BParFX::kCantilo);
}

} // namespace modulated_delay_effect_realtime
