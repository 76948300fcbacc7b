// The bus compressor effect on the audio thread: rendering, parameter changes
// as the transfer and modulation send them, the state copy between the two
// instances of a slot and the meter read-out allocate nothing and lock nothing.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/effects/BEffectSSLGBusComp.h"
#include "engine/effects/tests/CoreTestSupport.h"
#include "engine/units/BFXDataCollector.h"
#include "AllocationCounter.h"
#include "LockCounter.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

using namespace core_test;

using BusCompRealTime = EngineTest;

// The `main` instance only takes parameters and is never rendered. Before each block with input
// its state is copied to `sounding`, which renders and is then read by the collector.
TEST_F(BusCompRealTime, RenderingParametersStateCopyAndMeterNeedNoHeapAndNoLock)
{
    auto context = MakeRenderContext();
    auto buffers = std::make_unique<BlockBuffers>();
    auto main = std::make_unique<BEffectSSLGBusComp>();
    auto sounding = std::make_unique<BEffectSSLGBusComp>();
    main->SetValue(48000.0f);
    sounding->SetValue(48000.0f);
    BFXDataCollBusComp collector;
    float values[BRenderThreadArea::kControlValues];
    for (int32_t k = 0; k < 32; ++k)
        values[k] = static_cast<float>(k) / 31.0f;
    for (int32_t ch = 0; ch < 16; ++ch)
        for (int32_t i = 0; i < BlockBuffers::kFrames; ++i)
            buffers->samples[ch][i] = (i / 37) % 2 == 0 ? 0.8f : -0.8f;
    // Only the blocks of 16 channels and 1024 frames reach channel 3, frame 500; the mono ones of
    // 77 frames don't.
    buffers->samples[3][500] = std::numeric_limits<float>::quiet_NaN();

    // The instances and buffers are built above so that their own allocations stay out of the
    // counts. Binding the control values below is already counted.
    testing_support::AllocationScope scope;
    testing_support::LockScope locks;
    sounding->BindParameter(0, values);
    sounding->SetInputActive(true);
    for (int block = 0; block < 12; ++block) {
        // Each parameter gets a new value from block to block, between 0 and 1: parameter 0 climbs
        // by 1/6 to 1 at block 6 and is back at 0 at block 7.
        for (int32_t i = 0; i < 11; ++i)
            main->SetCoreParameter(i, static_cast<float>((block + i) % 7) / 6.0f);
        sounding->CopyState(*main);
        buffers->WireInPlace(*sounding, block % 2 == 0 ? 16 : 1, block % 2 == 0 ? 1024 : 77);
        sounding->ProcessBlock(*context, block % 3 != 0);
        collector.CollectFromEffect(*sounding);
        collector.Swap();
    }
    // The tail keeps the wiring of block 11: one channel, 77 frames.
    sounding->SetInputActive(false);
    sounding->ProcessBlock(*context, true);
    sounding->OnSilent();
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(locks.count(), 0u);
}

} // namespace
