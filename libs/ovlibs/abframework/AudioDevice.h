#pragma once
// An audio device of one driver: opened, configured, started and stopped
// through one fixed interface; once per buffer it hands its blocks to the
// engine on its audio thread. Queries answer false and clear their output
// when the device is not open or an index is out of range.

#include "ab/AudioBlock.h"

#include <cstdint>
#include <string>
#include <vector>

namespace OV::HAF {

class BaseDriver;
class AudioEngine;

struct ThreadPriority {
    bool valid = true;
    int32_t priority = 0; // 0 = normal
};

class AudioDevice {
public:
    explicit AudioDevice(BaseDriver* driver);
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;
    virtual ~AudioDevice();

    virtual std::string getName() = 0;
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool isOpen() = 0;
    virtual bool isRunning() = 0;
    // At most 512 each.
    virtual bool getOutputChannelCount(int32_t* count) = 0;
    virtual bool getInputChannelCount(int32_t* count) = 0;
    virtual bool isOutputChannelEnabled(int32_t index, bool* enabled);
    virtual bool isInputChannelEnabled(int32_t index, bool* enabled);
    virtual bool setOutputChannelEnabled(int32_t index, bool enabled);
    virtual bool setInputChannelEnabled(int32_t index, bool enabled);
    virtual bool getOutputChannelName(int32_t index, std::string* name);
    virtual bool getInputChannelName(int32_t index, std::string* name);
    virtual bool getSampleRates(std::vector<int32_t>& rates) = 0;
    virtual bool getSampleRate(int32_t* rate) = 0;
    // Only while open and not running.
    virtual bool setSampleRate(int32_t rate) = 0;
    virtual bool getClockSources(std::vector<std::string>& names) = 0;
    virtual bool getClockSource(int32_t* index) = 0;
    virtual bool setClockSource(int32_t index) = 0;
    virtual bool hasClockSources() = 0;
    virtual bool getBufferSize(uint32_t* frames) = 0;
    virtual bool setBufferSize(uint32_t* frames) = 0;
    virtual bool canSetBufferSize() = 0;
    virtual bool getBufferSizeRange(int32_t* minimum, int32_t* maximum) = 0;
    virtual bool reserved27() { return false; }
    virtual bool reserved28() { return false; }
    virtual bool reserved29() { return false; }
    virtual bool reserved30() { return false; }
    // Frames.
    virtual bool getLatencies(uint32_t* input, uint32_t* output) = 0;
    virtual bool getOutputLatency(int32_t* frames) = 0;
    virtual bool hasControlPanel() = 0;
    virtual bool showControlPanel() = 0;
    virtual bool reserved35() { return false; }
    virtual ThreadPriority getThreadPriority() { return {}; }
    virtual bool usesDefaultOutputEndpoint() { return false; }
    virtual bool usesDefaultInputEndpoint() { return false; }
    // Audio thread, once per buffer after the driver's buffers were
    // converted into the blocks. An input time of 0 is computed from now.
    virtual void processBuffer(uint64_t inputTime, uint64_t outputTime);
    virtual void reserved40() {}
    // Reports the device's rate to the engine when it can be read.
    virtual void checkSampleRate();
    // Open and not running: buffers for the current channel counts and
    // buffer size, attached to the blocks and silent.
    virtual bool prepareBuffers();
    virtual void allocateInputBuffers(uint32_t channels, uint32_t frames);
    virtual void allocateOutputBuffers(uint32_t channels, uint32_t frames);
    virtual void freeInputBuffers();
    virtual void freeOutputBuffers();
    virtual void reserved47(bool value) { reserved47_ = value; }

    BaseDriver* getDriver() const { return driver_; }
    AudioEngine* getEngine() const;
    AB::AudioBlock& getInputBlock() { return inputBlock_; }
    AB::AudioBlock& getOutputBlock() { return outputBlock_; }

protected:
    BaseDriver* driver_;
    AB::AudioBlock inputBlock_;
    AB::AudioBlock outputBlock_;
    float** inputBuffers_ = nullptr;
    float** outputBuffers_ = nullptr;
    uint32_t inputBufferFrames_ = 0;
    uint32_t outputBufferFrames_ = 0;
    uint32_t inputBufferChannels_ = 0;
    uint32_t outputBufferChannels_ = 0;
    int32_t state_ = 0;
    bool reserved47_ = false;
};

} // namespace OV::HAF
