#include "AllocationCounter.h"

#include "dsp/Convolver.h"

#include <gtest/gtest.h>

#include <vector>

// Once the response is set, rendering through every stage allocates nothing.
TEST(ConvolverRealTime, ConvolveAllocatesNothing)
{
    std::vector<float> ir(30000, 0.001f);
    const float* channels[2] = {ir.data(), ir.data()};
    OV::DSP::Convolver conv;
    ASSERT_TRUE(conv.setImpulseResponse(channels, 2, static_cast<int64_t>(ir.size())));
    std::vector<float> in(40000, 0.5f), outL(40000), outR(40000);
    const float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {outL.data(), outR.data()};

    testing_support::AllocationScope scope;
    conv.convolve(inputs, outputs, 40000);
    EXPECT_EQ(scope.count(), 0u);
}
