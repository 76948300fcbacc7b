// Rendering the dynamics effects allocates and locks nothing: every mode,
// parameter changes and their copies to the sounding instance, channel
// counts, bad samples and the tail.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/effects/BEffectCompressor.h"
#include "engine/effects/BEffectGainer.h"
#include "engine/effects/BEffectInverter.h"
#include "engine/effects/BEffectLimiter.h"
#include "engine/effects/BEffectTrans.h"
#include "engine/effects/tests/CoreTestSupport.h"
#include "AllocationCounter.h"
#include "LockCounter.h"

#include <gtest/gtest.h>

#include <limits>

namespace dynamics_real_time {

using namespace core_test;

using DynamicsEffectsRealTime = EngineTest;

// The compressor and the limiter take their parameters on a source instance that is never rendered
// and pass them on by state copy. The other three effects are set directly.
TEST_F(DynamicsEffectsRealTime, RenderingAndParameterChangesNeedNoHeapAndNoLock)
{
    auto context = MakeRenderContext();
    auto buffers = std::make_unique<BlockBuffers>();
    auto compressor = std::make_unique<BEffectCompressor>();
    auto compressorSource = std::make_unique<BEffectCompressor>();
    auto limiter = std::make_unique<BEffectLimiter>();
    auto limiterSource = std::make_unique<BEffectLimiter>();
    auto gainer = std::make_unique<BEffectGainer>();
    auto inverter = std::make_unique<BEffectInverter>();
    auto trans = std::make_unique<BEffectTrans>();
    BEffectBase* effects[] = {compressor.get(), limiter.get(), gainer.get(), inverter.get(), trans.get()};
    for (BEffectBase* effect : effects)
        effect->SetValue(48000.0f);
    compressorSource->SetValue(48000.0f);
    limiterSource->SetValue(48000.0f);
    BParFXGainer gain;
    gain.SetDefaults();
    gain.values[BParFXGainer::Gain] = 0.5f;
    for (auto& row : buffers->samples)
        std::fill(std::begin(row), std::end(row), 0.3f);
    // Frame 100 lies within the 1024-frame blocks but past the end of the 77-frame ones. The
    // buffers are filled only once, so just the compressor's first block is sure to meet this
    // sample as written.
    buffers->samples[0][100] = std::numeric_limits<float>::quiet_NaN();

    testing_support::AllocationScope scope;
    testing_support::LockScope locks;
    // The mode also picks the other settings: mode 1 gives the compressor -19 and a true flag, the
    // limiter 6 and the trans effect 0.3.
    for (int32_t mode = 0; mode < 3; ++mode) {
        compressorSource->SetParameters(-20.0f + mode, 0.3f, 5.0f, 200.0f, mode, mode == 1);
        compressor->CopyState(*compressorSource);
        limiterSource->SetParameters(6.0f * mode, 50.0f);
        limiter->CopyState(*limiterSource);
        // The values are the same in every mode; converting them happens inside the scopes, so it
        // is counted along with the transfer.
        gainer->ApplyTransfer(effect_transfer::PlainValuesOf(gain));
        // Modes 0, 1 and 2 give on/off, off/on and on/on; both switches off is not among them.
        inverter->SetSwitches(mode != 1, mode != 0);
        trans->SetParameter(0, 0.3f * mode);
        for (BEffectBase* effect : effects) {
            effect->SetInputActive(true);
            for (int block = 0; block < 6; ++block) {
                buffers->WireInPlace(*effect, block % 2 == 0 ? 16 : 2, block % 2 == 0 ? 1024 : 77);
                // The flag is false for blocks 0 and 3, so it meets both the 16-channel long block
                // and the stereo short one.
                effect->ProcessBlock(*context, block % 3 != 0);
            }
            effect->SetInputActive(false);
            effect->ProcessBlock(*context, true);
            effect->OnSilent();
        }
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(locks.count(), 0u);
}

} // namespace dynamics_real_time
