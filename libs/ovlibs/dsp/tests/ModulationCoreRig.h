#pragma once
// The library's three LFO cores as one table, prepared the way their owner
// drives them, with what the tests measure through the host loop.

#include "CoreHostLoop.h"

#include "dsp/ChorusFlangerTCSCF.h"
#include "dsp/ModulatedFilter.h"
#include "dsp/VevavaDadidi.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace modulation_test {

using Core = OV::FXPLUGIN::IDSPCore;
using Channels = std::vector<std::vector<float>>;

struct ModulationCoreKind {
    const char* name;
    int32_t parameterCount;
    // The read-only LFO position and the rate control.
    uint32_t lfoIndex;
    uint32_t rateIndex;
    uint32_t syncIndex;
    std::unique_ptr<Core> (*make)();
    // Settings under which the effect is plainly heard.
    void (*voice)(Core&);
};

inline void VoicePhaser(Core& core)
{
    for (auto [index, value] : {std::pair{0u, 1.0f}, {3u, 0.6f}, {4u, 0.4f}, {5u, 0.5f}, {6u, 0.5f}, {7u, 0.6f},
                                {8u, 0.5f}, {9u, 0.3f}})
        core.setParameter(index, value);
}

inline void VoiceChorus(Core& core)
{
    for (auto [index, value] : {std::pair{0u, 0.4f}, {1u, 0.7f}, {2u, 0.5f}, {3u, 0.7f}, {5u, 0.9f}, {7u, 0.3f}})
        core.setParameter(index, value);
}

inline void VoiceFilter(Core& core)
{
    for (auto [index, value] :
         {std::pair{0u, 0.5f}, {1u, 0.6f}, {2u, 0.0f}, {3u, 0.5f}, {4u, 0.5f}, {6u, 0.25f}})
        core.setParameter(index, value);
}

inline const ModulationCoreKind kModulationCores[] = {
    {"StonedPhaser", OV::DSP::VevavaDadidi::kParameterCount, 10, 4, 1,
     [] { return std::unique_ptr<Core>(new OV::DSP::VevavaDadidi()); }, VoicePhaser},
    {"ChorusFlanger", OV::DSP::ChorusFlangerTCSCF::kParameterCount, 6, 0, 4,
     [] { return std::unique_ptr<Core>(new OV::DSP::ChorusFlangerTCSCF()); }, VoiceChorus},
    {"ModulatedFilter", OV::DSP::ModulatedFilter::kParameterCount, 7, 3, 5,
     [] { return std::unique_ptr<Core>(new OV::DSP::ModulatedFilter()); }, VoiceFilter},
};

// init, rate, the parameters (while suspended, so at once), then running.
inline void Prepare(Core& core, float rate, void (*voice)(Core&) = nullptr)
{
    core.init();
    core.setSampleRate(rate, core_test::kControlBlock);
    if (voice)
        voice(core);
    core.reset();
    core.resume();
}

// A chord of three sines, left and right slightly apart.
inline Channels Chord(float rate, int32_t frames, float amplitude = 0.3f)
{
    Channels channels(2, std::vector<float>(static_cast<std::size_t>(frames)));
    const double tau = 2.0 * std::numbers::pi;
    for (int32_t i = 0; i < frames; ++i) {
        const double t = i / static_cast<double>(rate);
        for (int32_t ch = 0; ch < 2; ++ch)
            channels[ch][i] = static_cast<float>(
                amplitude * (std::sin(tau * 220.0 * t + ch) + std::sin(tau * 277.2 * t) + std::sin(tau * 329.6 * t)) / 3.0);
    }
    return channels;
}

inline Channels Sine(float rate, int32_t frames, double hz, float amplitude)
{
    Channels channels(2, std::vector<float>(static_cast<std::size_t>(frames)));
    for (int32_t i = 0; i < frames; ++i)
        channels[0][i] = channels[1][i] =
            static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * i / static_cast<double>(rate)));
    return channels;
}

// Renders in host calls of `call` frames.
inline void Render(Core& core, Channels& channels, int32_t call, int32_t from = 0, int32_t frames = -1)
{
    core_test::CoreHostLoop host;
    const int32_t end = frames < 0 ? static_cast<int32_t>(channels[0].size()) : from + frames;
    for (int32_t at = from; at < end; at += call)
        host.render(core, channels, at, std::min(call, end - at));
}

// The largest second difference over [from, to): a step or a corner shows
// as a spike far above that of any smooth signal.
inline double LargestSecondDifference(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double largest = 0.0;
    for (std::size_t i = std::max<std::size_t>(from, 2); i < to; ++i)
        largest = std::max(largest, std::fabs(double(x[i]) - 2.0 * x[i - 1] + x[i - 2]));
    return largest;
}

inline double Rms(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(to - from));
}

inline double Db(double ratio)
{
    return 20.0 * std::log10(ratio);
}

} // namespace modulation_test
