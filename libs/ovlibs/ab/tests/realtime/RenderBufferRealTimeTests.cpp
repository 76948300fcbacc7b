#include "AllocationCounter.h"
#include "EventRecordingInstrument.h"

#include "ab/InterfaceBase.h"

#include <gtest/gtest.h>

namespace {

// A device buffer with MIDI and parameter events, merged, read by the
// instrument and given back, at several lengths: nothing reaches the heap.
TEST(RenderBufferRealTime, BuffersWithEventsAllocateNothing)
{
    OV::AB::InterfaceBase host(0, 6);
    auto* instrument = new ab_testing::EventRecordingInstrument(&host);
    host.setInstrument(instrument);
    ASSERT_TRUE(host.open());
    host.getMasterClock()->changeToPlaying();

    testing_support::AllocationScope scope;
    for (uint32_t frames : {64u, 1024u, 2500u, 32u}) {
        for (uint32_t i = 0; i < 100; ++i)
            host.postMidiEvent(OV::AB::MidiEvent::makeShort(i % frames, 0, 0x90, 60, 100));
        host.postMidiEvent(OV::AB::MidiEvent::makeParameterChange(frames - 1, 3, 0.5f));
        host.setOutputChannelSilent(1, 0, true);
        ASSERT_TRUE(host.renderBuffer(frames));
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(instrument->seen.size(), 404u);
}

} // namespace
