#pragma once
// The stand-alone interface as the program opens it, over the machine's
// drivers (the null device, the WAV-file device and simulated cards a test
// adds before opening), with an instrument of the test's choice.

#include "abframework/AudioDevice.h"
#include "abframework/InterfaceHAF.h"
#include "platform/SimulatedAudioDriver.h"
#include "platform/WavFileAudioDriver.h"
#include "uia/EventTarget.h"
#include "uia/EventTimer.h"
#include "uia/MonotonicClock.h"

#include "app/tests/AppTestEnvironment.h"
#include "testing/UiThreadPump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace app_test {

class HostTest : public testing::Test {
protected:
    void TearDown() override
    {
        if (host_) {
            host_->close();
            host_.reset();
        }
        platform::audio::resetSimulatedDevices();
    }

    // The interface with `instrument` made by make(host), opened.
    template <typename Make>
    auto* OpenHost(Make make, int32_t outputs = 2)
    {
        host_ = std::make_unique<OV::AB::InterfaceHAF>(0, outputs);
        auto* instrument = make(host_.get());
        host_->setInstrument(instrument);
        EXPECT_TRUE(host_->open());
        host_->setDefaultMidiPort(0);
        return instrument;
    }

    OV::HAF::AudioDevice* Device(const std::string& name)
    {
        for (OV::HAF::AudioDevice* device : host_->getAudioDevices())
            if (device->getName() == name)
                return device;
        return nullptr;
    }

    // Chooses the device and waits until it has run `buffers` buffers.
    void Play(const std::string& name, int64_t buffers = 4)
    {
        OV::HAF::AudioDevice* device = Device(name);
        ASSERT_NE(device, nullptr) << name;
        host_->chooseAudioDevice(device);
        ASSERT_TRUE(host_->isDeviceRunning()) << name;
        WaitForBuffers(name, buffers);
    }

    void WaitForBuffers(const std::string& name, int64_t more)
    {
        const std::shared_ptr<platform::audio::SimulatedDevice> card = platform::audio::findSimulatedDevice(name);
        ASSERT_NE(card, nullptr) << name;
        EXPECT_TRUE(card->waitForSwitches(card->switchCount() + more, std::chrono::seconds(10))) << name;
    }

    // Runs what other threads posted to this, the UI thread, until `done`.
    template <typename Done>
    bool PumpUntil(Done done)
    {
        return testing_support::pumpUiUntil(done);
    }

    // The UI thread's timers (the drivers' polls), passed by PumpUntil.
    OV::UIA::EventTimerManager timers_{OV::UIA::MonotonicClock::system(), nullptr};
    std::unique_ptr<OV::AB::InterfaceHAF> host_;
};

} // namespace app_test
