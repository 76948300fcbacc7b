// Rendering effects that wrap DSP cores allocates nothing: the control loop,
// the dry and level stages, the side chain, the tail and the internal-rate path.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/effects/tests/CoreTestSupport.h"
#include "AllocationCounter.h"
#include "LockCounter.h"

#include <gtest/gtest.h>

namespace {

using namespace core_test;

using CoreWrapperRealTime = EngineTest;

TEST_F(CoreWrapperRealTime, RenderingWrappedCoresNeedsNoHeapAndNoLock)
{
    auto context = MakeRenderContext();
    auto buffers = std::make_unique<BlockBuffers>();
    auto effect = std::make_unique<RecordingCoreEffect>();
    auto keyed = std::make_unique<StereoEffect<SideChainTraits>>(4);
    auto resampled = std::make_unique<StereoEffect<InternalRateTraits>>();
    effect->SetValue(48000.0f);
    effect->UseProcessBuffer(0, 16);
    keyed->SetValue(48000.0f);
    keyed->UseProcessBuffer(0, 2);
    keyed->sideChainEnabled = 1;
    resampled->SetValue(96000.0f);
    float values[BRenderThreadArea::kControlValues];
    for (int32_t k = 0; k < 32; ++k)
        values[k] = static_cast<float>(k) / 31.0f;

    // Rates, process buffers and the side-chain switch are set above, outside the counts; the dry
    // level and the binding are changed inside them.
    testing_support::AllocationScope scope;
    testing_support::LockScope locks;
    effect->dryLevelTarget = 0.5f;
    effect->BindParameter(1, values);
    // The casts give the braced list a single element type, without which it would not compile.
    // The list holds plain pointers and needs no heap itself.
    for (BEffectBase* wrapped : {static_cast<BEffectBase*>(effect.get()), static_cast<BEffectBase*>(keyed.get()),
                                 static_cast<BEffectBase*>(resampled.get())})
    {
        wrapped->SetInputActive(true);
        for (int block = 0; block < 8; ++block)
        {
            buffers->WireInPlace(*wrapped, block % 2 == 0 ? 16 : 1, block % 2 == 0 ? 1024 : 77);
            // Set again before every block, so that a key used up by one block is there for the
            // next. It is set in the other two effects' turns as well.
            keyed->processBuffers[0].validFrames = 1024;
            wrapped->ProcessBlock(*context, block % 3 != 0);
        }
        // Block 7 was the last one wired, so the tail and the block after the stop run with one
        // channel and 77 frames.
        wrapped->SetInputActive(false);
        wrapped->ProcessBlock(*context, true);
        wrapped->OnSilent();
        wrapped->ProcessBlock(*context, true);
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(locks.count(), 0u);
}

} // namespace
