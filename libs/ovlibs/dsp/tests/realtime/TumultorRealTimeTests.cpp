#include "AllocationCounter.h"
#include "LockCounter.h"
#include "CoreHostLoop.h"

#include "dsp/Tumultor_CompXT.h"
#include "dsp/WarmTube.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace {

using TumultorChannels = std::vector<std::vector<float>>;

} // namespace

// The 89 parameter records, the strips, their tube stages and converters
// are part of the object: building and destroying a core asks the heap for
// nothing, so a failed construction has nothing to leave behind.
TEST(TumultorRealTime, ConstructionAndDestructionTouchNoHeap)
{
    testing_support::AllocationScope scope;
    {
        OV::DSP::CSL::Tumultor_CompXT core;
        OV::DSP::WarmTube tube;
        EXPECT_EQ(core.parameters.size(), 89u);
    }
    EXPECT_EQ(scope.count(), 0u);
}

// Once prepared, processing, every parameter (macros, designs, mode
// crossfades, the key switch), the tube's ramps, bad samples and a clear
// allocate nothing and take no lock, in every stereo mode.
TEST(TumultorRealTime, ControlAndProcessingAllocateAndLockNothing)
{
    for (const float mode : {0.0f, 0.5f, 1.0f}) {
        auto core = std::make_unique<OV::DSP::CSL::Tumultor_CompXT>();
        core->init();
        ASSERT_TRUE(core->setSampleRate(48000.0f, core_test::kControlBlock));
        core->setParameter(11, mode);
        core->resume();
        TumultorChannels audio(4, std::vector<float>(4096, 0.25f));
        audio[0][1500] = std::numeric_limits<float>::quiet_NaN();
        core_test::CoreHostLoop host;

        testing_support::AllocationScope scope;
        testing_support::LockScope locks;
        host.render(*core, audio, 0, 1024);
        for (uint32_t index = 0; index < 89; ++index)
            core->setParameter(index, 0.3f + 0.004f * static_cast<float>(index));
        core->setParameter(12, 0.0f);
        core->setParameter(10, 1.0f);
        host.render(*core, audio, 1024, 1024);
        core->setParameter(12, 0.5f);
        host.render(*core, audio, 2048, 1024);
        core->reset();
        core->suspend();
        core->resume();
        host.render(*core, audio, 3072, 1024);
        EXPECT_EQ(scope.count(), 0u);
        EXPECT_EQ(locks.count(), 0u);
    }
}
