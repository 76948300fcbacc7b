/*
 * Creates, scans and tears down the set of audio and MIDI drivers the engine owns. Creation and
 * scanning are separate passes, so every driver exists before the first device is announced, and
 * one flag makes repeated starts and stops harmless.
 */
#include "abframework/AudioEngine.h"

#include "abframework/ASIODriver.h"
#include "abframework/BaseDriver.h"
#include "abframework/JackDriver.h"
#include "abframework/WASAPIDriver.h"
#include "abframework/WinMidiDriver.h"

namespace OV::HAF {

// Releasing devices calls back into the engine's pure virtual functions, so a derived class must
// call stopDrivers in its own destructor; here it then finds nothing to do.
AudioEngine::~AudioEngine() { stopDrivers(); }

bool AudioEngine::startDrivers()
{
    if (driversCreated_) return false;
    createDrivers();
    driversCreated_ = true;
    for (auto& driver : audioDrivers_) driver->scanDevices();
    for (auto& driver : midiDrivers_) driver->scanDevices();
    return true;
}

void AudioEngine::stopDrivers()
{
    if (!driversCreated_) return;
    for (auto& driver : midiDrivers_) driver->releaseDevices();
    midiDrivers_.clear();
    for (auto& driver : audioDrivers_) driver->releaseDevices();
    audioDrivers_.clear();
    driversCreated_ = false;
}

void AudioEngine::createDrivers()
{
    audioDrivers_.push_back(std::make_unique<ASIODriver>(this));
    auto jack = std::make_unique<JackDriver>(this);
    // MIDI on Jack runs on the Jack driver's client: the MIDI driver is
    // released first (stopDrivers), so the ports go before the client.
    JackMidiPorts& jackMidi = jack->getMidiPorts();
    // Moving the pointer does not move the driver, so the reference to its MIDI ports stays valid.
    audioDrivers_.push_back(std::move(jack));
    audioDrivers_.push_back(std::make_unique<WASAPIDriver>(this, false));
    audioDrivers_.push_back(std::make_unique<WASAPIDriver>(this, true));
    midiDrivers_.push_back(std::make_unique<WinMidiDriver>(this, &jackMidi));
}

} // namespace OV::HAF
