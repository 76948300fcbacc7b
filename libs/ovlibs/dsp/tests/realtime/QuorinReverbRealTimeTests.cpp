#include "AllocationCounter.h"
#include "LockCounter.h"
#include "CoreHostLoop.h"

#include "dsp/QuorinReverb.h"
#include "dsp/ReverbContainer.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace {

using RealTimeChannels = std::vector<std::vector<float>>;

} // namespace

// Once prepared, everything the engine calls per control block allocates
// nothing: parameter changes (also of the size, which recomputes the line
// lengths), the ramps they start, the tail, a repeated channel count, bad
// input samples, a clear, a resume that clears an idle core and the resampled
// path, in every specialisation of the sample loop.
TEST(QuorinReverbRealTime, ControlAndProcessingAllocateAndLockNothing)
{
    struct Case {
        int32_t voicing, channels;
        float rate;
    };
    const Case cases[] = {{0, 2, 44100.0f}, {1, 2, 44100.0f}, {0, 1, 48000.0f}, {1, 4, 44100.0f}, {0, 4, 96000.0f},
                          {1, 2, 96000.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.voicing << " " << c.channels << " " << c.rate);
        auto core = std::make_unique<OV::DSP::QuorinReverb>(c.voicing);
        auto other = std::make_unique<OV::DSP::QuorinReverb>(c.voicing);
        ASSERT_TRUE(core->setNumInputs(c.channels));
        core->init();
        ASSERT_TRUE(core->setSampleRate(c.rate, core_test::kControlBlock));
        core->resume();
        other->setParameter(2, 0.9f);
        RealTimeChannels audio(std::size_t(c.channels), std::vector<float>(4096, 0.25f));
        audio[0][1500] = std::numeric_limits<float>::quiet_NaN();
        core_test::CoreHostLoop host;

        testing_support::AllocationScope scope;
        testing_support::LockScope locks;
        host.render(*core, audio, 0, 1000);
        for (uint32_t index = 0; index < 10; ++index)
            core->setParameter(index, 0.8f);
        host.render(*core, audio, 1000, 1000);
        core->copyStateFrom(*other);
        EXPECT_TRUE(core->setNumInputs(c.channels));
        core->requestStop();
        host.render(*core, audio, 2000, 1096);
        core->reset();
        core->suspend();
        core->resume();
        host.render(*core, audio, 3096, 1000);
        EXPECT_EQ(scope.count(), 0u);
        EXPECT_EQ(locks.count(), 0u);
    }
}

TEST(QuorinReverbRealTime, ContainerAllocatesAndLocksNothing)
{
    auto container = std::make_unique<OV::DSP::ReverbContainer>();
    container->init();
    ASSERT_TRUE(container->setSampleRate(44100.0f, core_test::kControlBlock));
    container->resume();
    RealTimeChannels audio(2, std::vector<float>(2048, 0.25f));
    core_test::CoreHostLoop host;

    testing_support::AllocationScope scope;
    testing_support::LockScope locks;
    host.render(*container, audio, 0, 1024);
    container->setParameter(OV::DSP::ReverbContainer::kVoicingParameter, 1.0f);
    container->setParameter(1, 0.3f);
    host.render(*container, audio, 1024, 1024);
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(locks.count(), 0u);
}
