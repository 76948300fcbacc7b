#include "AllocationCounter.h"
#include "ProcessProbeInstrument.h"

#include "ab/MasterClock.h"
#include "abframework/InterfaceHAF.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using OV::AB::MidiEvent;

constexpr uint32_t kRealTimeFrames = 256;

// A host running flat out: a full MIDI input queue every buffer, held-back
// events, the instrument's MIDI out, and the clock sending transport and
// clock events into the engine list around a loop one tick long. Nothing of
// the per-buffer path reaches the heap, with and without resampling.
TEST(InterfaceProcessRealTime, BuffersWithFullQueuesAndATinyLoopAllocateNothing)
{
    struct RateCase {
        uint32_t deviceRate, onlyRate;
    };
    for (const RateCase rates : {RateCase{48000, 0}, RateCase{96000, 48000}}) {
        SCOPED_TRACE(rates.deviceRate);
        OV::AB::InterfaceHAF host(2, 4);
        auto* instrument = new abframework_testing::ProcessProbeInstrument(&host);
        instrument->onlyRate = rates.onlyRate;
        host.setInstrument(instrument);
        ASSERT_TRUE(host.open());
        host.setDeviceSampleRate(rates.deviceRate);
        // Input on, clock, transport and tempo events to the engine.
        host.setMidiFlags(0x0D);
        auto* clock = dynamic_cast<OV::AB::MasterClock*>(host.masterClock());
        ASSERT_NE(clock, nullptr);
        clock->setSyncMode(int32_t(OV::AB::SyncMode::Master));
        OV::AB::MusicalPosition loopStart, loopEnd;
        loopStart.set(1, 0);
        loopEnd.set(1, 1);
        clock->setLoopStart(loopStart);
        clock->setLoopEnd(loopEnd);
        clock->setLoopActive(true);
        clock->setPosition(loopStart);
        clock->start();

        OV::AB::AudioBlock input, output;
        input.allocate(2, kRealTimeFrames);
        output.allocate(4, kRealTimeFrames);
        const uint64_t bufferUs = uint64_t(kRealTimeFrames) * 1000000 / rates.deviceRate;
        uint64_t time = 1000000;
        auto runBuffer = [&] {
            for (uint32_t i = 0; i < 500; ++i) {
                // Spread over two buffers, so half of them are held back.
                MidiEvent event = MidiEvent::makeShort(0, 0, 0x90, uint8_t(i % 128), 100);
                event.hostTime = time + i * 2 * bufferUs / 500;
                host.midiEventReceived(nullptr, &event);
            }
            for (uint32_t i = 0; i < 50; ++i) {
                const MidiEvent out = MidiEvent::makeShort(i, -1, 0x80, 60, 0);
                host.sendMidiEvent(&out);
            }
            host.processAudio(nullptr, &input, time, &output, time + 3000);
            time += bufferUs;
        };
        for (int b = 0; b < 4; ++b) runBuffer();

        testing_support::AllocationScope scope;
        for (int b = 0; b < 50; ++b) runBuffer();
        // The host's own threads may allocate meanwhile; the buffers run here.
        EXPECT_EQ(scope.countOnThisThread(), 0u);
        EXPECT_EQ(instrument->buffers, 54u);
        EXPECT_FALSE(instrument->seen.empty());
    }
}

} // namespace
