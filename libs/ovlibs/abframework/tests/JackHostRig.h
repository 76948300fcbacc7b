#pragma once
// The stand-alone interface over the machine's drivers, with the Jack
// server of the test process: the program's Jack devices, its own MIDI port
// on Jack, and clients of the test's own that play into it and record what
// it plays, all measured in Jack's frames.

#include "abframework/AudioDevice.h"
#include "abframework/BaseDriver.h"
#include "abframework/InterfaceHAF.h"
#include "abframework/LockedMidiDevice.h"
#include "abframework/WinMidiDriver.h"
#include "uia/EventTarget.h"
#include "uia/EventTimer.h"
#include "uia/InvokeInGuiThread.h"
#include "uia/MonotonicClock.h"

#include "JackTestClient.h"
#include "JackTestServer.h"
#include "UiThreadPump.h"
#include "NoteStepInstrument.h"

#include <gtest/gtest.h>

#include <chrono>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace abframework_testing {

class JackHostTest : public testing::Test {
protected:
    void SetUp() override
    {
        TESSARO_REQUIRE_JACK();
        // The program's UI job queue: device broadcasts reach the drivers through it.
        OV::UIA::InvokeInGuiThread::create();
    }
    void TearDown() override
    {
        if (host_) {
            host_->close();
            host_.reset();
        }
        OV::UIA::InvokeInGuiThread::destroy();
    }

    template <class Instrument = NoteStepInstrument>
    void OpenHost(int32_t outputs = 2)
    {
        host_ = std::make_unique<OV::AB::InterfaceHAF>(0, outputs);
        instrument_ = new Instrument(host_.get());
        host_->setInstrument(instrument_);
        ASSERT_TRUE(host_->open());
        host_->setDefaultMidiPort(0);
    }

    OV::HAF::AudioDevice* Device(const std::string& name, const std::string& driver = "Jack")
    {
        for (OV::HAF::AudioDevice* device : host_->getAudioDevices())
            if (device->getName() == name && device->getDriver() != nullptr && device->getDriver()->getName() == driver)
                return device;
        return nullptr;
    }

    // Chooses the device and waits for the instrument's first buffers. A first
    // connection the busy server refused is made again on the driver's timer,
    // so the device is waited for as a user would wait for it in the list.
    void PlayOn(const std::string& name)
    {
        ASSERT_TRUE(PumpUntil([&] { return Device(name) != nullptr; })) << name;
        OV::HAF::AudioDevice* device = Device(name);
        host_->chooseAudioDevice(device);
        ASSERT_TRUE(host_->isDeviceRunning()) << name;
        const uint64_t before = instrument_->buffers.load();
        ASSERT_TRUE(PumpUntil([&] { return instrument_->buffers.load() > before + 2; }));
    }

    OV::AB::LockedMidiDevice* MidiSlot(const std::string& name)
    {
        std::list<OV::AB::LockedMidiDevice*> slots;
        host_->getMidiDevices(slots);
        for (OV::AB::LockedMidiDevice* slot : slots)
            if (slot->getName() == name)
                return slot;
        return nullptr;
    }

    // Opens and starts the slot of that name once the MIDI driver lists it.
    void StartMidi(const std::string& name)
    {
        ASSERT_TRUE(PumpUntil([&] { return MidiSlot(name) != nullptr; })) << name;
        OV::AB::LockedMidiDevice* slot = MidiSlot(name);
        ASSERT_TRUE(slot->isOpen() || slot->open()) << name;
        ASSERT_TRUE(slot->isRunning() || slot->start()) << name;
    }

    // The Jack port of the program whose name ends in `suffix`.
    std::string OurPort(testing_support::JackTestClient& client, const std::string& suffix, const char* type,
                        unsigned long flags)
    {
        const std::vector<std::string> found = client.ports("^Orvelle[^:]*:" + suffix + "$", type, flags);
        return found.size() == 1 ? found[0] : std::string();
    }

    // Runs what other threads posted to this, the UI thread, until `done`.
    template <typename Done>
    bool PumpUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        return testing_support::pumpUiUntil(done, limit);
    }

    // The UI thread's timers (the drivers' polls), passed by PumpUntil.
    OV::UIA::EventTimerManager timers_{OV::UIA::MonotonicClock::system(), nullptr};
    std::unique_ptr<OV::AB::InterfaceHAF> host_;
    NoteStepInstrument* instrument_ = nullptr; // owned by the host
};

// Frames from each note-on's frame to the first frame of the step it made
// in `recording` (which starts at frame `start`); nullopt when none came
// within `window` frames.
inline std::vector<std::optional<int64_t>> OnsetLatencies(const std::vector<float>& recording, uint32_t start,
                                                         const std::vector<uint32_t>& noteFrames, uint32_t window)
{
    std::vector<std::optional<int64_t>> latencies;
    for (uint32_t frame : noteFrames) {
        std::optional<int64_t> found;
        const int64_t first = int64_t(uint32_t(frame - start));
        for (int64_t i = std::max<int64_t>(first, 1); i < first + int64_t(window) && i < int64_t(recording.size()); ++i) {
            if (recording[size_t(i)] >= NoteStepInstrument::kLevel / 2 && recording[size_t(i - 1)] < NoteStepInstrument::kLevel / 2) {
                found = i - first;
                break;
            }
        }
        latencies.push_back(found);
    }
    return latencies;
}

} // namespace abframework_testing
