// Scripts read and write engine parameters from the audio thread: those calls
// must not reach the heap.

#include "../ParameterAccessTestSupport.h"
#include "AllocationCounter.h"

#include <gtest/gtest.h>

namespace {

using ParameterAccessRealTime = ParameterAccessTest;

TEST_F(ParameterAccessRealTime, ScriptReadsAndWritesNeedNoHeap)
{
    services_.audioThread = true;
    BParameterCell read;
    uint64_t allocations = 0;
    {
        testing_support::AllocationScope scope;
        for (int i = 0; i < 50; ++i) {
            const float position = static_cast<float>(i % 10) / 10.0f;
            Set(412, kValueNormalized, BParameterCell::Float(position));       // instrument pan
            Set(412, kValuePlain, BParameterCell::Float(position));
            Set(25, kValueNormalized, BParameterCell::Float(position), 0, 1); // a group parameter
            read = Get(412, kValueNormalized);
            read = Get(25, kValuePlain, 0, 1);
        }
        allocations = scope.count();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_NEAR(program_->pan, 0.9f, 1e-6f);
}

} // namespace
