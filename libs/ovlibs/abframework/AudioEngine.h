#pragma once
// What drivers and devices call: the per-buffer callback, MIDI input,
// devices that come and go, rate and buffer-size changes. The stand-alone
// interface implements it; the base owns the drivers.

#include "ab/AudioBlock.h"
#include "ab/MidiEvent.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace OV::AB {
struct MidiSysExEvent;
class SyncedClock;
} // namespace OV::AB

namespace OV::HAF {

class AudioDevice;
class BaseDriver;
class MidiDevice;

class AudioEngine {
public:
    AudioEngine() = default;
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;
    virtual ~AudioEngine();

    virtual void processAudio(AudioDevice* device, AB::AudioBlock* input, uint64_t inputTime,
                              AB::AudioBlock* output, uint64_t outputTime) = 0;
    virtual void midiSysExReceived(MidiDevice* device, std::shared_ptr<AB::MidiSysExEvent> event) = 0;
    virtual void midiEventReceived(MidiDevice* device, const AB::MidiEvent* event) = 0;
    virtual void sampleRateChanged(AudioDevice* device, int32_t rate) = 0;
    virtual void bufferSizeChanged(AudioDevice* device, uint32_t frames) = 0;
    virtual void audioDeviceAdded(AudioDevice* device) = 0;
    virtual void audioDeviceRemoved(AudioDevice* device) = 0;
    virtual void deviceChanged(AudioDevice*) {}
    virtual void midiDeviceAdded(MidiDevice* device) = 0;
    virtual void midiDeviceRemoved(MidiDevice* device) = 0;
    virtual void reserved11() {}
    virtual void reserved12() {}
    virtual bool getOutputChannelCount(int32_t* count) = 0;
    virtual bool getInputChannelCount(int32_t* count) = 0;
    virtual bool getOutputChannelName(int32_t index, std::string* name) = 0;
    virtual bool getInputChannelName(int32_t index, std::string* name) = 0;
    virtual AB::SyncedClock* masterClock() { return nullptr; }
    virtual std::shared_ptr<AB::SyncedClock> exchangeMasterClock(std::shared_ptr<AB::SyncedClock>) { return {}; }
    // The device missed a buffer's deadline (an xrun). On the driver's
    // thread, often the audio thread: must neither block nor allocate.
    virtual void deviceOverloaded(AudioDevice*) {}

    // Creates the drivers and scans them, audio drivers first; false when
    // already started.
    bool startDrivers();
    // Deletes the MIDI drivers, then the audio drivers.
    void stopDrivers();
    bool areDriversCreated() const { return driversCreated_; }
    const std::vector<std::unique_ptr<BaseDriver>>& getAudioDrivers() const { return audioDrivers_; }
    const std::vector<std::unique_ptr<BaseDriver>>& getMidiDrivers() const { return midiDrivers_; }

    // A MIDI input hands received SysEx to the engine only while set.
    bool acceptSysEx = false;

protected:
    // The driver set, in scanning order.
    virtual void createDrivers();

    std::vector<std::unique_ptr<BaseDriver>> audioDrivers_;
    std::vector<std::unique_ptr<BaseDriver>> midiDrivers_;
    bool driversCreated_ = false;
};

} // namespace OV::HAF
