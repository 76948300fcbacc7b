// The wavetable source mode's table set of a sample. Editing thread or the
// thread of the load; the sample's data is resident.

#include "dsp/WavetableMipBuilder.h"
#include "engine/patch/BSample.h"
#include "engine/patch/SampleMarkerAnalysis.h"
#include "gp/LogChannel.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

bool BSample::BuildWavetableData()
{
    const int64_t frames = info.frameCount;
    if (frames <= 0 || info.channelCount <= 0) {
        OV::GP::debugPrint("+Wavetable",
                           fmt::format("{} has no frames to make a wavetable of: its group stays silent",
                                       path.ToString()));
        return false;
    }
    // Frames beyond the largest table set are never used.
    constexpr int64_t kMostUsed = int64_t(wavetable::kMaxFrames) * wavetable::kFrameSamples;
    const int64_t used = std::min(frames, kMostUsed);
    if (frames > wavetable::kFrameSamples && frames % wavetable::kFrameSamples != 0 && frames < kMostUsed)
        OV::GP::debugPrint("+Wavetable",
                           fmt::format("{} is {} frames, not a whole number of {}-frame cycles: the last {} are left out",
                                       path.ToString(), frames, wavetable::kFrameSamples,
                                       frames % wavetable::kFrameSamples));
    std::vector<float> samples(size_t(used), 0.0f);
    ReadMarkerFrames(*this, 0, int32_t(used), samples.data());
    WavetableMips made;
    OV::DSP::buildWavetableMips(made, samples.data(), used);
    wavetableData = std::move(made);
    return wavetableData.FrameCount() > 0;
}
