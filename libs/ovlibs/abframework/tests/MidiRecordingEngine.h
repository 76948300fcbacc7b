/*
 * Drivers' callbacks append incoming MIDI to two lists under one mutex and signal one condition
 * variable. The test thread blocks in a wait method until the list it asks for is long enough,
 * then gets a copy of it. The id lists of added and removed devices have no lock, so they must
 * stay with the one thread that reports devices. The audio half of the engine interface is stubbed
 * out, and its channel queries answer false.
 */
#pragma once
// An audio engine for driver tests: records the devices it is told of and
// the MIDI it receives, and stops and closes a device that goes, as the
// interface does.

#include "ab/MidiEvent.h"
#include "ab/MidiSysExEvent.h"
#include "abframework/AudioEngine.h"
#include "abframework/MidiDevice.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support {

class MidiRecordingEngine : public OV::HAF::AudioEngine {
public:
    struct Received {
        OV::HAF::MidiDevice* device;
        OV::AB::MidiEvent event;
    };

    // Unique ids, in the order the engine heard of them (UI thread).
    std::vector<std::string> added;
    std::vector<std::string> removed;

    // This runs before the mutex and the lists are destroyed and while the overrides of this class
    // are still in force. Left to the base destructor, a late callback would find neither.
    ~MidiRecordingEngine() override { stopDrivers(); }

    void midiDeviceAdded(OV::HAF::MidiDevice* device) override { added.push_back(device->getUniqueId()); }
    void midiDeviceRemoved(OV::HAF::MidiDevice* device) override
    {
        removed.push_back(device->getUniqueId());
        device->stop();
        device->close();
    }

    void midiEventReceived(OV::HAF::MidiDevice* device, const OV::AB::MidiEvent* event) override
    {
        std::lock_guard lock(mutex_);
        // The event is stored by value, so a test can read it after the callback has returned. The
        // device stays a bare pointer and must outlive its use in the list.
        events_.push_back({device, *event});
        arrived_.notify_all();
    }
    void midiSysExReceived(OV::HAF::MidiDevice*, std::shared_ptr<OV::AB::MidiSysExEvent> event) override
    {
        std::lock_guard lock(mutex_);
        sysEx_.push_back(std::move(event));
        arrived_.notify_all();
    }

    // The events once `count` have come, or what came before the timeout.
    std::vector<Received> waitForEvents(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock lock(mutex_);
        // The predicate looks at the total since the last clear, so a count already reached
        // returns at once. After a timeout the list is shorter than asked for, and callers must
        // check its size before indexing.
        arrived_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
        return events_;
    }
    std::vector<std::shared_ptr<OV::AB::MidiSysExEvent>> waitForSysEx(size_t count,
                                                                      std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, timeout, [&] { return sysEx_.size() >= count; });
        return sysEx_;
    }
    // Counting starts again from zero: after three events and a clear, waitForEvents(1) waits for
    // a fourth.
    void clearReceived()
    {
        std::lock_guard lock(mutex_);
        events_.clear();
        sysEx_.clear();
    }

    void processAudio(OV::HAF::AudioDevice*, OV::AB::AudioBlock*, uint64_t, OV::AB::AudioBlock*, uint64_t) override {}
    void sampleRateChanged(OV::HAF::AudioDevice*, int32_t) override {}
    void bufferSizeChanged(OV::HAF::AudioDevice*, uint32_t) override {}
    void audioDeviceAdded(OV::HAF::AudioDevice*) override {}
    void audioDeviceRemoved(OV::HAF::AudioDevice*) override {}
    // The comma expression writes the zero first and then yields false.
    bool getOutputChannelCount(int32_t* count) override { return *count = 0, false; }
    bool getInputChannelCount(int32_t* count) override { return *count = 0, false; }
    bool getOutputChannelName(int32_t, std::string* name) override { return name->clear(), false; }
    bool getInputChannelName(int32_t, std::string* name) override { return name->clear(), false; }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Received> events_;
    std::vector<std::shared_ptr<OV::AB::MidiSysExEvent>> sysEx_;
};

} // namespace testing_support
