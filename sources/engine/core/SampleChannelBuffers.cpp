/*
 * Allocates one zeroed buffer per channel, then has the sample fill them all in a single read
 * starting at frame 0.
 */
#include "engine/core/SampleChannelBuffers.h"

#include "engine/patch/BSample.h"

#include <stdexcept>
#include <vector>

ov::dsp::channel_buffers ReadSampleChannelBuffers(BSample& sample)
{
    const int32_t channelCount = sample.info.channelCount;
    const int64_t frames = sample.info.frameCount;
    ov::dsp::channel_buffers channels(static_cast<size_t>(channelCount > 0 ? channelCount : 0));
    std::vector<float*> outputs;
    outputs.reserve(channels.size());
    for (ov::dsp::aligned_vector& channel : channels) {
        channel.assign(static_cast<size_t>(frames), 0.0f);
        // The pointer stays good because channels already has its full size and no buffer is
        // resized after its assign.
        outputs.push_back(channel.data());
    }
    // Without channels or frames the read is skipped, so an empty sample gives empty buffers, not
    // an error.
    if (channelCount > 0 && frames > 0 && !sample.ReadFrames(0, frames, 0, channelCount, outputs.data()))
        throw std::runtime_error("the sample's frames could not be read");
    return channels;
}
