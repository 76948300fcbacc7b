/*
 * Filters sample values in place on a render area of its own: callers fill the rows through Row,
 * call Run and read the result from the same rows.
 */
#include "engine/patch/SampleFilterPass.h"

#include "engine/units/BRenderThreadArea.h"
#include "engine/units/BFilterBase.h"

#include <algorithm>

static_assert(SampleFilterPass::kChannels <= BRenderThreadArea::kChannels &&
              SampleFilterPass::kFrames <= BRenderThreadArea::kFrames);

// Value-initialised: the area holds plain data only.
SampleFilterPass::SampleFilterPass() : area_(new BRenderThreadArea()) {}

// Defined here, where BRenderThreadArea is complete, as unique_ptr needs it to delete the area.
SampleFilterPass::~SampleFilterPass() = default;

float* SampleFilterPass::Row(int32_t channel)
{
    return area_->channels[std::clamp(channel, 0, kChannels - 1)];
}

void SampleFilterPass::Run(BFilterBase& filter, int32_t channels, int32_t frames)
{
    channels = std::clamp(channels, 0, kChannels);
    frames = std::clamp(frames, 0, kFrames);
    // With nothing to filter, the filter keeps its previous set-up and state.
    if (channels == 0 || frames == 0)
        return;
    filter.SetChannelCount(channels);
    for (int32_t c = 0; c < channels; ++c)
        filter.SetInputBuffer(area_->channels[c], c);
    filter.PassThrough();
    filter.SetBlockSize(frames);
    // The span alone: no parameter smoothing, which would redesign the filter.
    filter.ProcessSpan(*area_, 0, frames, true);
}
