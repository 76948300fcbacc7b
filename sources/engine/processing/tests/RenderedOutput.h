#pragma once
// What tests read from an engine's rendered output: the left channel of a
// run of host blocks, its peak over a window, its pitch from the rising zero
// crossings, where it falls silent, and how many voices sound.

#include "engine/core/BEngine.h"
#include "engine/renderdata/BVoice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace rendered_output {

// The left output of the next `frames` frames, in host blocks of `hostFrames`.
inline std::vector<float> RenderLeft(BEngine& engine, int32_t frames, int32_t hostFrames)
{
    std::vector<std::vector<float>> host(2, std::vector<float>(size_t(hostFrames)));
    std::vector<float> out;
    for (int32_t done = 0; done < frames; done += hostFrames) {
        float* outputs[128] = {host[0].data(), host[1].data()};
        engine.ProcessBlock(outputs, hostFrames);
        out.insert(out.end(), host[0].begin(), host[0].end());
    }
    return out;
}

inline float Peak(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    float peak = 0.0f;
    for (size_t i = from; i < std::min(to, x.size()); ++i)
        peak = std::max(peak, std::fabs(x[i]));
    return peak;
}

// Frequency at `rate` from the rising zero crossings of a window; 0 with
// fewer than two crossings.
inline double Frequency(const std::vector<float>& x, double rate, size_t from = 0, size_t to = SIZE_MAX)
{
    std::vector<double> crossings;
    for (size_t i = from + 1; i < std::min(to, x.size()); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            crossings.push_back(double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]));
    if (crossings.size() < 2)
        return 0.0;
    return rate * double(crossings.size() - 1) / (crossings.back() - crossings.front());
}

// The last frame above a small level, -1 for silence.
inline int64_t LastSound(const std::vector<float>& x)
{
    for (size_t i = x.size(); i-- > 0;)
        if (std::fabs(x[i]) > 1e-4f)
            return int64_t(i);
    return -1;
}

inline int32_t ActiveVoices(BEngine& engine)
{
    int32_t count = 0;
    for (BVoice* v = engine.GetVoicePool().GetFirstActiveVoice(); v != nullptr; v = v->NextActive())
        ++count;
    return count;
}

} // namespace rendered_output
