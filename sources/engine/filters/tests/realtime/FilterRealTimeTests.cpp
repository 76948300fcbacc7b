// Rendering filters, legacy and core, moving and modulated, allocates and locks nothing.

#include "../FilterTestSupport.h"
#include "AllocationCounter.h"
#include "LockCounter.h"

#include <gtest/gtest.h>

namespace {

using namespace filter_test;

TEST(FilterRealTime, RenderingModulatedFiltersNeedsNoHeapAndNoLock)
{
    auto context = MakeRenderContext();
    auto buffers = std::make_unique<BlockBuffers>();
    auto legacy = std::make_unique<SpanRecordingFilter>();
    auto core = std::make_unique<RecordingCoreFilter>();
    float cutoffs[32];
    for (int32_t k = 0; k < 32; ++k)
        cutoffs[k] = static_cast<float>(k) / 31.0f;

    testing_support::AllocationScope scope;
    testing_support::LockScope locks;
    for (BFilterBase_MF* filter : {static_cast<BFilterBase_MF*>(legacy.get()), static_cast<BFilterBase_MF*>(core.get())})
    {
        filter->SetValue(48000.0f);
        buffers->WireInPlace(*filter, 16, 1024);
        filter->SetInputActive(true);
        filter->cutoffTarget = 1.0f;
        filter->SetCutoffModulation(cutoffs);
        for (int block = 0; block < 8; ++block)
        {
            filter->SetBlockSize(block % 2 == 0 ? 1024 : 77);
            filter->ProcessBlock(*context, block % 3 != 0);
        }
        filter->SetInputActive(false);
        filter->OnSilent();
    }
    core->BindCutoffModulation(cutoffs, 0);
    core->ProcessBlock(*context, true);
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(locks.count(), 0u);
}

} // namespace
