#include "AllocationCounter.h"
#include "EventRecordingInstrument.h"

#include "ab/InterfaceBase.h"

#include <gtest/gtest.h>

namespace {

// Buffers through both converters (integer and arbitrary ratios, with
// inputs), with events, mask changes and the output clip: once a buffer of
// the longest length has run, nothing reaches the heap.
TEST(InterfaceProcessBlockRealTime, ResampledBuffersAllocateNothing)
{
    for (uint32_t deviceRate : {44100u, 96000u}) {
        SCOPED_TRACE(testing::Message() << "device " << deviceRate);
        OV::AB::InterfaceBase host(2, 6);
        auto* instrument = new ab_testing::EventRecordingInstrument(&host);
        instrument->acceptedRates = {48000};
        host.setInstrument(instrument);
        ASSERT_TRUE(host.open());
        host.setClipOutputs(true);
        host.setDeviceSampleRate(deviceRate);
        ASSERT_TRUE(host.isResamplingOn());
        ASSERT_TRUE(host.renderBuffer(2048));

        testing_support::AllocationScope scope;
        for (uint32_t frames : {64u, 2048u, 33u, 1000u}) {
            for (uint32_t i = 0; i < 50; ++i)
                host.postMidiEvent(OV::AB::MidiEvent::makeShort(i % frames, 0, 0x90, 60, 100));
            host.setOutputChannelSilent(1, 0, frames != 33);
            host.setInputPinConnected(0, 1, frames != 1000);
            ASSERT_TRUE(host.renderBuffer(frames));
        }
        EXPECT_EQ(scope.count(), 0u);
        EXPECT_EQ(host.getDroppedEventCount(), 0u);
    }
}

} // namespace
