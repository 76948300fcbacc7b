/*
 * Holds what audio devices share: the sample buffers behind the input and output blocks, default
 * channel names, and the hand-over of each buffer to the engine. prepareBuffers sizes the buffers
 * from the device's own answers and attaches them to the blocks; processBuffer then passes both
 * blocks on with their times. The device owns the buffers and the blocks merely point at them, so
 * attaching and freeing have to stay paired.
 */
#include "abframework/AudioDevice.h"

#include "ab/HostTime.h"
#include "abframework/AudioEngine.h"
#include "abframework/BaseDriver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace OV::HAF {

namespace {

constexpr uint32_t kDeviceChannelsDisabledAtStart = 32;
constexpr int32_t kDeviceFallbackRate = 44100;

// Buffers of `channels` × `frames` floats, each 32-byte aligned; the array is
// freed with the buffers.
float** allocateDeviceChannelBuffers(uint32_t channels, uint32_t frames)
{
    float** buffers = new float*[channels];
    // The byte count is rounded up to a multiple of 32, which std::aligned_alloc asks for: 100
    // frames are 400 bytes and become 416. With zero frames the array still exists but its entries
    // are null.
    const size_t bytes = (size_t(frames) * sizeof(float) + 31) & ~size_t(31);
    for (uint32_t c = 0; c < channels; ++c)
        buffers[c] = bytes == 0 ? nullptr : static_cast<float*>(std::aligned_alloc(32, bytes));
    return buffers;
}

// The block only borrows the buffers: it lets go of them first, so it never
// points at freed memory.
void freeDeviceChannelBuffers(AB::AudioBlock& block, float**& buffers, uint32_t& channels, uint32_t& frames)
{
    // A block that points at some other array is left as it is.
    if (block.getChannels() == buffers) block.resetState(true);
    if (buffers != nullptr) {
        // The channel count must be the one used for the allocation, not the count the block shows
        // now, or buffers would leak.
        for (uint32_t c = 0; c < channels; ++c)
            std::free(buffers[c]);
        delete[] buffers;
    }
    buffers = nullptr;
    channels = 0;
    frames = 0;
}

// Attaches the side's buffers to its block and makes them silent.
void attachSilentDeviceBuffers(AB::AudioBlock& block, float** buffers, uint32_t channels, uint32_t frames)
{
    block.attachBuffers(channels, frames, buffers, true);
    for (uint32_t c = 0; c < channels; ++c) {
        if (frames != 0) std::memset(buffers[c], 0, size_t(frames) * sizeof(float));
        block.hint(c) = {0.0f, true, 0};
    }
}

bool deviceChannelInRange(const AB::AudioBlock& block, int32_t index)
{
    return index >= 0 && uint32_t(index) < block.getChannelCount();
}

} // namespace

AudioDevice::AudioDevice(BaseDriver* driver) : driver_(driver)
{
    // Channels from 32 upwards keep the block's own default.
    for (uint32_t c = 0; c < kDeviceChannelsDisabledAtStart; ++c) {
        inputBlock_.setChannelEnabled(c, false);
        outputBlock_.setChannelEnabled(c, false);
    }
}

AudioDevice::~AudioDevice()
{
    // Inside this destructor virtual calls reach this class's versions, so a subclass that
    // overrides the freeing has to clean up in its own destructor.
    freeInputBuffers();
    freeOutputBuffers();
}

AudioEngine* AudioDevice::getEngine() const { return driver_->getEngine(); }

bool AudioDevice::isOutputChannelEnabled(int32_t index, bool* enabled)
{
    const bool known = isOpen() && deviceChannelInRange(outputBlock_, index);
    *enabled = known && outputBlock_.isChannelEnabled(uint32_t(index));
    return known;
}

bool AudioDevice::isInputChannelEnabled(int32_t index, bool* enabled)
{
    const bool known = isOpen() && deviceChannelInRange(inputBlock_, index);
    *enabled = known && inputBlock_.isChannelEnabled(uint32_t(index));
    return known;
}

bool AudioDevice::setOutputChannelEnabled(int32_t index, bool enabled)
{
    // While the device is stopped, prepareBuffers runs first because it gives the block its
    // current channel count, against which the index is then checked. It also silences the
    // buffers. While running it would refuse, so the attached block is used as it stands.
    if (!isOpen() || !(isRunning() || prepareBuffers()) || !deviceChannelInRange(outputBlock_, index)) return false;
    outputBlock_.setChannelEnabled(uint32_t(index), enabled);
    return true;
}

bool AudioDevice::setInputChannelEnabled(int32_t index, bool enabled)
{
    if (!isOpen() || !(isRunning() || prepareBuffers()) || !deviceChannelInRange(inputBlock_, index)) return false;
    inputBlock_.setChannelEnabled(uint32_t(index), enabled);
    return true;
}

namespace {

// The names of a side without names of its own: the device name for one
// channel (or none), " L"/" R" for two, else "<device> In|Out <index>".
bool defaultDeviceChannelName(AudioDevice& device, bool countOk, int32_t count, int32_t index, const char* side,
                        std::string* name)
{
    name->clear();
    if (!device.isOpen() || !countOk) return false;
    // A device with no channels still answers for index 0, with its plain name.
    if (index < 0 || index >= std::max(count, 1)) return false;
    *name = device.getName();
    // Indexes are shown as they are, counted from 0: output 2 of an eight-channel device "Card" is
    // "Card Out 2".
    if (count == 2)
        *name += index == 0 ? " L" : " R";
    else if (count > 2)
        *name += side + std::to_string(index);
    return true;
}

} // namespace

bool AudioDevice::getOutputChannelName(int32_t index, std::string* name)
{
    int32_t count = 0;
    const bool countOk = isOpen() && getOutputChannelCount(&count);
    return defaultDeviceChannelName(*this, countOk, count, index, " Out ", name);
}

bool AudioDevice::getInputChannelName(int32_t index, std::string* name)
{
    int32_t count = 0;
    const bool countOk = isOpen() && getInputChannelCount(&count);
    return defaultDeviceChannelName(*this, countOk, count, index, " In ", name);
}

void AudioDevice::processBuffer(uint64_t inputTime, uint64_t outputTime)
{
    if (inputTime == 0) {
        int32_t rate = 0;
        // A rate of 0 would leave no time window at all.
        if (!getSampleRate(&rate) || rate <= 0) rate = kDeviceFallbackRate;
        // The buffer is taken to have started one buffer length ago: 480 frames at 48000 Hz give
        // 10000 microseconds before now. The product is formed in 64 bits so that large buffers do
        // not overflow it.
        inputTime = AB::currentTimeUs() - uint64_t(inputBlock_.getFrames()) * 1000000u / uint64_t(rate);
    }
    getEngine()->processAudio(this, &inputBlock_, inputTime, &outputBlock_, outputTime);
}

void AudioDevice::checkSampleRate()
{
    int32_t rate = 0;
    if (getSampleRate(&rate)) getEngine()->sampleRateChanged(this, rate);
}

// Inputs are allocated and attached before the output count is read, so a failure there returns
// false with the input side already renewed. Refusing while running keeps the buffers from being
// replaced under the audio thread.
bool AudioDevice::prepareBuffers()
{
    uint32_t frames = 0;
    int32_t inputs = 0;
    if (!isOpen() || isRunning() || !getBufferSize(&frames) || !getInputChannelCount(&inputs) || inputs < 0)
        return false;
    allocateInputBuffers(uint32_t(inputs), frames);
    attachSilentDeviceBuffers(inputBlock_, inputBuffers_, uint32_t(inputs), frames);

    int32_t outputs = 0;
    if (!getOutputChannelCount(&outputs) || outputs < 0) return false;
    allocateOutputBuffers(uint32_t(outputs), frames);
    attachSilentDeviceBuffers(outputBlock_, outputBuffers_, uint32_t(outputs), frames);
    return true;
}

void AudioDevice::allocateInputBuffers(uint32_t channels, uint32_t frames)
{
    // Buffers that are large enough in both directions are kept: 8 channels of 512 frames also
    // serve 2 of 256. The stored sizes go on describing the allocation, while the block gets the
    // smaller ones. A request for 2 channels of 1024 frames allocates anew.
    if (inputBuffers_ != nullptr && inputBufferChannels_ >= channels && inputBufferFrames_ >= frames) return;
    freeInputBuffers();
    inputBuffers_ = allocateDeviceChannelBuffers(channels, frames);
    // Set after the old buffers are freed, since freeing resets both sizes to 0.
    inputBufferChannels_ = channels;
    inputBufferFrames_ = frames;
}

void AudioDevice::allocateOutputBuffers(uint32_t channels, uint32_t frames)
{
    if (outputBuffers_ != nullptr && outputBufferChannels_ >= channels && outputBufferFrames_ >= frames) return;
    freeOutputBuffers();
    outputBuffers_ = allocateDeviceChannelBuffers(channels, frames);
    outputBufferChannels_ = channels;
    outputBufferFrames_ = frames;
}

void AudioDevice::freeInputBuffers()
{
    freeDeviceChannelBuffers(inputBlock_, inputBuffers_, inputBufferChannels_, inputBufferFrames_);
}

void AudioDevice::freeOutputBuffers()
{
    freeDeviceChannelBuffers(outputBlock_, outputBuffers_, outputBufferChannels_, outputBufferFrames_);
}

} // namespace OV::HAF
