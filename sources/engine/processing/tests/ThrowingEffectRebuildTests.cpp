// An effect whose constructor throws while a live instrument's chain is
// rebuilt: the exception reaches the caller, the pool gets its block back,
// the chain's lock is free again, and the next rebuild makes the effect.

#include "engine/effects/BEffectCreation.h"
#include "engine/units/BEffectBase.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BModuleSlot.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/sync/BSpinCounter.h"
#include "memory/SampleMemory.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace throwing_effect_rebuild {

bool gThrowOnConstruction = false;

// Its base has taken pool memory for its process buffers when it throws.
class ThrowingEffect final : public BEffectBase {
public:
    ThrowingEffect()
    {
        if (gThrowOnConstruction)
            throw std::runtime_error("no member for the effect");
    }
    void ProcessBlock(BRenderThreadArea&, bool) override {}
};

void createThrowingEffect(BModuleSlot& slot, const BParFX&)
{
    slot.Create<ThrowingEffect>(GetGlobalEnginePool());
}

using ThrowingEffectRebuild = engine_test::HostedGroupTest;

TEST_F(ThrowingEffectRebuild, TheBlockGoesBackAndTheChainsLockIsFree)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
    const BEffectCreator previous = SetEffectCreatorForTesting(BParFX::kGainer, &createThrowingEffect);
    BInsertBus& bus = program_->GetMainBus();
    BParFX* block = bus.effects.ResetSlot(0);
    ASSERT_NE(block, nullptr);
    block->effectType = BParFX::kGainer;
    block->outputLevel = 1.0f;
    Render(441, 441);

    const uint64_t used = GetGlobalEnginePool()->GetUsedBytes();
    gThrowOnConstruction = true;
    EXPECT_THROW(program_->RecreateEffectInChain(false, false, true, -1, false), std::runtime_error);
    gThrowOnConstruction = false;
    EXPECT_EQ(GetGlobalEnginePool()->GetUsedBytes(), used);
    EXPECT_EQ(bus.effectInstances[0].object, nullptr);
    {
        BSpinCounterAttempt attempt(bus.lock);
        EXPECT_TRUE(attempt.owned);
    }
    // The audio thread still renders the bus, and the next rebuild makes the effect.
    Render(441, 441);
    program_->RecreateEffectInChain(false, false, true, -1, false);
    EXPECT_NE(dynamic_cast<ThrowingEffect*>(bus.effectInstances[0].object), nullptr);
    SetEffectCreatorForTesting(BParFX::kGainer, previous);
}

} // namespace throwing_effect_rebuild
