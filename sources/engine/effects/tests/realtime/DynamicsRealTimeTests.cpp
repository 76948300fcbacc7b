// The feedback compressor's and the transparent limiter's effects render,
// take parameter changes and ramp them without heap or lock, keyed or not.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/effects/BEffectFBCompSC.h"
#include "engine/effects/BEffectHilbertLimiterSC.h"
#include "engine/effects/tests/CoreTestSupport.h"
#include "AllocationCounter.h"
#include "LockCounter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace core_test;

using DynamicsRealTime = EngineTest;

TEST_F(DynamicsRealTime, RenderingAndParameterChangesNeedNoHeapAndNoLock)
{
    auto context = MakeRenderContext();
    auto buffers = std::make_unique<BlockBuffers>();
    auto compressor = std::make_unique<BEffectFBCompSC>();
    auto limiter = std::make_unique<BEffectHilbertLimiterSC>();
    for (BEffectBase* effect : {static_cast<BEffectBase*>(compressor.get()), static_cast<BEffectBase*>(limiter.get())}) {
        effect->UseProcessBuffer(0, 2);
        effect->SetValue(48000.0f);
    }
    // The peaks of 1.5 go beyond full scale, and each channel runs 7 samples ahead of the one
    // before, so the channels differ.
    for (int32_t ch = 0; ch < 16; ++ch)
        for (int32_t i = 0; i < BlockBuffers::kFrames; ++i)
            buffers->samples[ch][i] = 1.5f * std::sin(0.01f * static_cast<float>(i + 7 * ch));

    testing_support::AllocationScope scope;
    testing_support::LockScope locks;
    // Both effects are switched to their key inside the scopes, so the switching is counted too:
    // the compressor by a parameter, the limiter by a transfer.
    compressor->SetParameter(BEffectFBComp::kSideChainSwitch, 1.0f);
    limiter->ApplyTransfer(effect_transfer::CoreOptionFlag{true});
    for (BEffectBase* effect : {static_cast<BEffectBase*>(compressor.get()), static_cast<BEffectBase*>(limiter.get())}) {
        effect->SetInputActive(true);
        for (int block = 0; block < 12; ++block) {
            buffers->WireInPlace(*effect, block % 2 == 0 ? 2 : 1, block % 2 == 0 ? 1024 : 77);
            // Blocks 0, 3, 6 and 9 find the key buffer empty, the others find it full. As the
            // shape alternates by twos, both the long stereo and the short mono blocks run with
            // and without a key.
            effect->processBuffers[0].validFrames = block % 3 == 0 ? 0 : 1024;
            // Gliding parameters: the compressor's input and ratio, the limiter's threshold and ceiling.
            effect->SetCoreParameter(block % 2 == 0 ? 0 : 4, static_cast<float>(block) / 11.0f);
            // This one falls while the other rises: block 11 sends 1 to parameter 4 and 0 here.
            effect->SetCoreParameter(2, 1.0f - static_cast<float>(block) / 11.0f);
            effect->ProcessBlock(*context, block % 3 != 0);
        }
        // The compressor's tail is thus rendered with the switch off. In the limiter's turn this
        // only repeats the value, and the limiter's own flag stays on to the end.
        compressor->SetParameter(BEffectFBComp::kSideChainSwitch, 0.0f);
        effect->SetInputActive(false);
        effect->ProcessBlock(*context, true);
        effect->OnSilent();
        effect->ProcessBlock(*context, true);
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(locks.count(), 0u);
}

} // namespace
