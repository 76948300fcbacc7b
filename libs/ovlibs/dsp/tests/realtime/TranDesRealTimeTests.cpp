#include "AllocationCounter.h"
#include "LockCounter.h"
#include "CoreHostLoop.h"

#include "dsp/TranDes.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

// Once prepared, every kernel the switches select, parameter changes and the
// ramps they start, a state copy, bad samples, a stop that rings out, a
// suspend and a resume allocate and lock nothing.
TEST(TranDesRealTime, ControlAndProcessingAllocateAndLockNothing)
{
    auto core = std::make_unique<OV::DSP::TranDes>();
    auto other = std::make_unique<OV::DSP::TranDes>();
    ASSERT_TRUE(core->setNumInputs(2) && core->setNumOutputs(2));
    core->init();
    ASSERT_TRUE(core->setSampleRate(44100.0f, core_test::kControlBlock));
    core->reset();
    core->resume();
    other->setParameter(0, 0.9f);
    std::vector<std::vector<float>> audio(2, std::vector<float>(40000, 0.25f));
    audio[0][1500] = std::numeric_limits<float>::quiet_NaN();
    core_test::CoreHostLoop host;

    testing_support::AllocationScope scope;
    testing_support::LockScope locks;
    int32_t at = 0;
    for (uint32_t index = 0; index < OV::DSP::TranDes::kParameterCount; ++index) {
        core->setParameter(index, 0.8f);
        host.render(*core, audio, at, 500);
        at += 500;
        core->setParameter(index, 0.2f);
        host.render(*core, audio, at, 500);
        at += 500;
    }
    core->copyStateFrom(*other);
    host.render(*core, audio, at, 1000);
    at += 1000;
    core->requestStop();
    for (auto& channel : audio)
        std::fill(channel.begin() + at, channel.end(), 0.0f);
    host.render(*core, audio, at, 20000);
    at += 20000;
    EXPECT_FALSE(core->isRunning());
    core->resume();
    host.render(*core, audio, at, 1000);
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(locks.count(), 0u);
}
