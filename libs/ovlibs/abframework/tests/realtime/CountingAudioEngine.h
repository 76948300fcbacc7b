/*
 * Serves as the receiving end of a driver under test: the driver's thread calls processAudio,
 * which fills the output block and then raises an atomic counter that the test's thread polls.
 * Other notifications are dropped, and the channel queries report no channels.
 */
#pragma once
// An audio engine for allocation counts: it counts buffers and writes a
// level into the outputs, and allocates nothing.

#include "abframework/AudioEngine.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace OV::HAF::testsupport {

class CountingAudioEngine : public AudioEngine {
public:
    // Drivers are stopped here and not left to the base class: by then `buffers` and the overrides
    // of this class would be gone while a driver's thread could still call them.
    ~CountingAudioEngine() override { stopDrivers(); }
    void processAudio(AudioDevice*, AB::AudioBlock*, uint64_t, AB::AudioBlock* output, uint64_t) override
    {
        for (uint32_t c = 0; c < output->getChannelCount(); ++c)
            for (uint32_t f = 0; f < output->getFrames(); ++f) output->getChannel(c)[f] = 0.25f;
        // Raised last, so whoever sees the new count knows the block is filled.
        buffers.fetch_add(1);
    }
    void midiSysExReceived(MidiDevice*, std::shared_ptr<AB::MidiSysExEvent>) override {}
    void midiEventReceived(MidiDevice*, const AB::MidiEvent*) override {}
    void sampleRateChanged(AudioDevice*, int32_t) override {}
    void bufferSizeChanged(AudioDevice*, uint32_t) override {}
    void audioDeviceAdded(AudioDevice*) override {}
    void audioDeviceRemoved(AudioDevice*) override {}
    void midiDeviceAdded(MidiDevice*) override {}
    void midiDeviceRemoved(MidiDevice*) override {}
    bool getOutputChannelCount(int32_t* count) override { return *count = 0, false; }
    bool getInputChannelCount(int32_t* count) override { return *count = 0, false; }
    bool getOutputChannelName(int32_t, std::string*) override { return false; }
    bool getInputChannelName(int32_t, std::string*) override { return false; }

    std::atomic<int64_t> buffers{0};
};

} // namespace OV::HAF::testsupport
