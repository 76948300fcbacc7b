/*
 * On the device's thread processAudio reads the input, fills the output, calls the test's hook and
 * then stores a record and wakes the waiters. Tests wait for a number of buffers and read copies
 * of the lists through accessors that take the same mutex. The added and removed names are public
 * and locked only while they are written, so a test has to read them when no driver can be
 * reporting.
 */
#pragma once
// An audio engine for device tests: it records what drivers and devices tell
// it, and on every buffer fills each enabled output channel with a chosen
// value and keeps the first input sample of each channel.

#include "abframework/AudioDevice.h"
#include "abframework/AudioEngine.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace OV::HAF::testsupport {

class RecordingAudioEngine : public AudioEngine {
public:
    struct Buffer {
        AudioDevice* device;
        uint64_t inputTime;
        uint64_t outputTime;
        // Taken from the input block, not the output block.
        uint32_t frames;
        std::vector<float> firstInputSamples; // per input channel
        std::thread::id thread;
    };

    // Stopping here, not in the base destructor, keeps the mutex, the lists and the overrides
    // alive for any callback still under way.
    ~RecordingAudioEngine() override { stopDrivers(); }

    void processAudio(AudioDevice* device, AB::AudioBlock* input, uint64_t inputTime, AB::AudioBlock* output,
                      uint64_t outputTime) override
    {
        Buffer buffer{device, inputTime, outputTime, input->getFrames(), {}, std::this_thread::get_id()};
        // A buffer of no frames yields 0.0f per channel, since there is no first sample to read.
        for (uint32_t c = 0; c < input->getChannelCount(); ++c)
            buffer.firstInputSamples.push_back(input->getFrames() != 0 ? input->getChannel(c)[0] : 0.0f);
        // Loaded once, so a test that changes the value meanwhile cannot split one buffer between
        // two levels.
        const float value = outputValue.load();
        // Channels that are not enabled keep whatever the device put in them.
        for (uint32_t c = 0; c < output->getChannelCount(); ++c)
            if (output->isChannelEnabled(c))
                for (uint32_t f = 0; f < output->getFrames(); ++f)
                    output->getChannel(c)[f] = value;
        // The hook is called before the mutex is taken, so it may use bufferCount() and the other
        // locked accessors without a deadlock. The current buffer is not counted yet at that
        // point. The hook itself has no lock, so set it before the device starts.
        if (duringBuffer) duringBuffer();
        {
            std::lock_guard guard(mutex_);
            buffers_.push_back(std::move(buffer));
        }
        // The record was added under the lock, so a waiter cannot miss it. Notifying after the
        // unlock lets the woken thread take the mutex straight away.
        changed_.notify_all();
    }
    void midiSysExReceived(MidiDevice*, std::shared_ptr<AB::MidiSysExEvent>) override {}
    void midiEventReceived(MidiDevice*, const AB::MidiEvent*) override {}
    void sampleRateChanged(AudioDevice* device, int32_t rate) override { record(rateChanges_, device, rate); }
    void bufferSizeChanged(AudioDevice* device, uint32_t frames) override
    {
        // The cast lets block sizes share record() and its list type with the signed rates.
        record(sizeChanges_, device, int32_t(frames));
    }
    void audioDeviceAdded(AudioDevice* device) override
    {
        std::lock_guard guard(mutex_);
        added.push_back(device->getName());
    }
    void audioDeviceRemoved(AudioDevice* device) override
    {
        std::lock_guard guard(mutex_);
        removed.push_back(device->getName());
    }
    void midiDeviceAdded(MidiDevice*) override {}
    void midiDeviceRemoved(MidiDevice*) override {}
    void deviceOverloaded(AudioDevice*) override { overloads.fetch_add(1); }
    bool getOutputChannelCount(int32_t* count) override { return *count = 0, false; }
    bool getInputChannelCount(int32_t* count) override { return *count = 0, false; }
    bool getOutputChannelName(int32_t, std::string* name) override { return name->clear(), false; }
    bool getInputChannelName(int32_t, std::string* name) override { return name->clear(), false; }

    // Waits (up to two seconds) until `count` buffers arrived in all.
    bool waitForBuffers(size_t count)
    {
        // The count covers the engine's whole life, as nothing clears the list. To wait for three
        // fresh buffers when 7 have arrived, ask for 10. The result is false on a timeout.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(2), [&] { return buffers_.size() >= count; });
    }
    std::vector<Buffer> buffers()
    {
        std::lock_guard guard(mutex_);
        return buffers_;
    }
    size_t bufferCount()
    {
        std::lock_guard guard(mutex_);
        return buffers_.size();
    }
    std::vector<std::pair<AudioDevice*, int32_t>> rateChanges()
    {
        std::lock_guard guard(mutex_);
        return rateChanges_;
    }
    std::vector<std::pair<AudioDevice*, int32_t>> sizeChanges()
    {
        std::lock_guard guard(mutex_);
        return sizeChanges_;
    }

    std::atomic<float> outputValue{0.0f};
    std::atomic<int> overloads{0};
    // Runs inside processAudio on the device's thread.
    std::function<void()> duringBuffer;
    std::vector<std::string> added;
    std::vector<std::string> removed;

private:
    void record(std::vector<std::pair<AudioDevice*, int32_t>>& list, AudioDevice* device, int32_t value)
    {
        std::lock_guard guard(mutex_);
        list.emplace_back(device, value);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Buffer> buffers_;
    std::vector<std::pair<AudioDevice*, int32_t>> rateChanges_;
    std::vector<std::pair<AudioDevice*, int32_t>> sizeChanges_;
};

} // namespace OV::HAF::testsupport
