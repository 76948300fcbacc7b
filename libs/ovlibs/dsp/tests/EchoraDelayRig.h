#pragma once
// An Echora delay core as the engine prepares it, driven through the host
// loop, and the measures its tests take of an impulse's echoes.

#include "CoreHostLoop.h"

#include "dsp/echora/FXFDelay.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace echora_test {

using Channels = std::vector<std::vector<float>>;
using Settings = std::initializer_list<std::pair<uint32_t, float>>;

// Unity in and out, all wet, no feedback unless a setting says otherwise.
inline constexpr std::pair<uint32_t, float> kPlain[] = {{0, 0.76240498f}, {1, 0.76240498f}, {4, 1.0f}, {5, 0.0f},
                                                        {13, 1.0f}, {17, 0.5f}, {18, 0.5f}, {19, 0.5f},
                                                        {20, 0.5f}, {22, 0.5f}, {120, 1.0f}};

// Prepared at rate, values set while suspended (at once), then running.
inline std::unique_ptr<OV::DSP::FXFDelay> makeEchora(float rate, Settings settings = {})
{
    auto core = std::make_unique<OV::DSP::FXFDelay>();
    core->init();
    core->setSampleRate(rate, core_test::kControlBlock);
    core->reset();
    for (const auto& [index, value] : kPlain)
        core->setParameter(index, value);
    for (const auto& [index, value] : settings)
        core->setParameter(index, value);
    core->resume();
    return core;
}

inline Channels echoImpulse(int32_t frames, int32_t at = 0, float left = 1.0f, float right = 1.0f)
{
    Channels c(2, std::vector<float>(static_cast<std::size_t>(frames), 0.0f));
    c[0][static_cast<std::size_t>(at)] = left;
    c[1][static_cast<std::size_t>(at)] = right;
    return c;
}

// Frames at which the signal first rises above -60 dB after each quiet gap
// of at least `gap` frames: the arrival of each echo.
inline std::vector<int32_t> echoArrivals(const std::vector<float>& x, int32_t from, int32_t gap)
{
    std::vector<int32_t> result;
    int32_t lastLoud = -gap - 1;
    for (int32_t i = from; i < static_cast<int32_t>(x.size()); ++i) {
        if (std::fabs(x[static_cast<std::size_t>(i)]) > 0.001f) {
            if (i - lastLoud > gap)
                result.push_back(i);
            lastLoud = i;
        }
    }
    return result;
}

inline double echoPeakDb(const std::vector<float>& x, int32_t from, int32_t to)
{
    float peak = 0.0f;
    for (int32_t i = from; i < to && i < static_cast<int32_t>(x.size()); ++i)
        peak = std::max(peak, std::fabs(x[static_cast<std::size_t>(i)]));
    return peak > 0.0f ? 20.0 * std::log10(peak) : -400.0;
}

inline void echoRender(OV::DSP::FXFDelay& core, Channels& c, int32_t block = 441)
{
    core_test::CoreHostLoop loop;
    const auto frames = static_cast<int32_t>(c[0].size());
    for (int32_t at = 0; at < frames; at += block)
        loop.render(core, c, at, std::min(block, frames - at));
}

} // namespace echora_test
