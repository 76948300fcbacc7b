#include "AllocationCounter.h"
#include "LockCounter.h"

#include "dsp/Convolver.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Once the response is set, rendering through every stage allocates nothing
// and takes no lock (not even the planner's), whichever transform the variant runs.
TEST(ConvolverRealTime, ConvolveAllocatesAndLocksNothing)
{
    std::vector<std::unique_ptr<OV::DSP::Convolver>> convolvers;
    convolvers.push_back(std::make_unique<OV::DSP::Convolver>());
    convolvers.push_back(std::make_unique<OV::DSP::Convolver_with_Latency>(512));
    convolvers.push_back(std::make_unique<OV::DSP::Convolver_FFTW>(0));
    convolvers.push_back(std::make_unique<OV::DSP::Convolver_FFTW>(256));
    std::vector<float> ir(30000, 0.001f);
    const float* channels[2] = {ir.data(), ir.data()};
    for (auto& conv : convolvers) ASSERT_TRUE(conv->setImpulseResponse(channels, 2, static_cast<int64_t>(ir.size())));
    std::vector<float> in(40000, 0.5f), outL(40000), outR(40000);
    const float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {outL.data(), outR.data()};

    testing_support::AllocationScope scope;
    testing_support::LockScope locks;
    for (auto& conv : convolvers) conv->convolve(inputs, outputs, 40000);
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(locks.count(), 0u);
}
