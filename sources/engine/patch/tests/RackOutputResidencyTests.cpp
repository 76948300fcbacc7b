#include "engine/patch/BBank.h"
#include "engine/patch/BMultiChannelProcessBuffer.h"
#include "formats/files/BAppSettings.h"
#include "memory/SampleMemory.h"

#include "ResidentPages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace {

class RackOutputResidency : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(InitSampleMemory(), 0);
        savedThreads_ = BAppSettings::Get().GetProcessingThreadCount();
    }
    void TearDown() override
    {
        BAppSettings::Get().SetProcessingThreadCount(savedThreads_);
        ReleaseSampleMemory();
    }

private:
    int32_t savedThreads_ = 1;
};

// Every thread's output buffers exist from the start, but only a thread that
// writes its own holds memory for them; what it reads before is silence.
TEST_F(RackOutputResidency, ThreadSharesHoldMemoryOnlyOnceWritten)
{
    BAppSettings::Get().SetProcessingThreadCount(16);
    auto rack = std::make_unique<BBank>(nullptr);
    constexpr size_t kShare = size_t(BBank::kOutputChannelCount) * BBank::kBufferFrames * sizeof(float);
    for (int32_t t = 0; t < 16; ++t) {
        const BMultiChannelProcessBuffer* first = rack->GetOutputBuffer(t, 0);
        ASSERT_TRUE(first->HasStorage());
        EXPECT_EQ(testing_support::ResidentPages(first->samples, kShare), 0u) << t;
    }

    // One block on thread 3, output 70, at an odd length.
    float* written = rack->GetOutputBuffer(3, 70)->GetChannel(0);
    for (int32_t i = 0; i < 441; ++i) written[i] = 0.25f;
    EXPECT_EQ(rack->GetOutputBuffer(3, 71)->GetChannel(0)[0], 0.0f);
    EXPECT_EQ(rack->GetOutputBuffer(3, 69)->GetChannel(0)[BBank::kBufferFrames - 1], 0.0f);
    EXPECT_EQ(written[441], 0.0f);
    for (int32_t t = 0; t < 16; ++t) {
        const size_t resident = testing_support::ResidentPages(rack->GetOutputBuffer(t, 0)->samples, kShare);
        if (t == 3)
            EXPECT_GE(resident, 1u);
        else
            EXPECT_EQ(resident, 0u) << t;
    }
}

} // namespace
