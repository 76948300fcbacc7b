// A voice that finds its sample's data missing asks the background loader for
// it from the audio thread: no heap, however many voices ask.

#include "AllocationCounter.h"
#include "EngineTestSupport.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BSample.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using BackgroundLoadRealTime = EngineTest;

TEST_F(BackgroundLoadRealTime, AskingForALoadNeedsNoHeap)
{
    auto engine = std::make_unique<BInstrument>(nullptr);
    BSample first(BPath(), BSample::kFileWav);
    BSample second(BPath(), BSample::kFileWav);
    {
        testing_support::AllocationScope scope;
        for (int32_t i = 0; i < 3; ++i) {
            engine->BackgroundLoads().RequestBackgroundLoad(first);
            engine->BackgroundLoads().RequestBackgroundLoad(second);
        }
        EXPECT_EQ(scope.count(), 0u);
    }
    engine.reset();
}

} // namespace
