// The chorus and flanger cores given what a careless host may send: values
// that are not numbers or out of range through every parameter index and
// beyond, tempos of 0 and less, a block of NaN input. Nothing is read or
// written outside, nothing hangs, and the output is finite from the next
// block on.

#include "ModulatedDelayProbe.h"
#include "dsp/Cantilo.h"
#include "dsp/Zephlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace {

using ov::fxweave::dsp::Zephlan;
using ov::fxweave::dsp::cantilo::Cantilo;
using namespace core_test;

constexpr float kNotANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

bool AllFinite(const std::vector<std::vector<float>>& channels, std::size_t from)
{
    for (const auto& channel : channels)
        for (std::size_t i = from; i < channel.size(); ++i)
            if (!std::isfinite(channel[i]))
                return false;
    return true;
}

struct CoreCase {
    const char* name;
    std::function<std::unique_ptr<OV::FXPLUGIN::IDSPCore4Tessaro>()> make;
    uint32_t parameters;
};

const CoreCase kCores[] = {
    {"Cantilo", [] { return std::make_unique<Cantilo>(); }, 10},
    {"Zephlan", [] { return std::make_unique<Zephlan>(); }, Zephlan::kParameterCount},
};

TEST(ModulatedDelayBadInputTests, BadValuesIndicesTemposAndSamplesLeaveTheOutputFinite)
{
    for (const CoreCase& c : kCores) {
        SCOPED_TRACE(c.name);
        for (const float rate : {44100.0f, 96000.0f}) {
            auto core = c.make();
            PrepareSuspended(*core, rate);
            core->setParameter(0, 0.7f);
            core->resume();
            for (const float bad : {kNotANumber, kInfinity, -kInfinity, -1.0f, 2.0f, 1e30f}) {
                for (uint32_t index = 0; index < c.parameters + 3; ++index) {
                    core->setParameter(index, bad);
                    const float stored = core->getParameter(index);
                    EXPECT_TRUE(stored >= 0.0f && stored <= 1.0f) << index << " " << bad;
                }
                core->setParameter(200, bad);
                core->setParameter(std::numeric_limits<uint32_t>::max(), bad);
                EXPECT_EQ(core->getParameter(200), 0.0f);
                EXPECT_EQ(core->getParameter(std::numeric_limits<uint32_t>::max()), 0.0f);
            }
            // Synced, at tempos no host should send.
            core->setParameter(Zephlan::Sync, 1.0f);
            for (const double tempo : {0.0, -120.0, double(kNotANumber), 1e12})
                core->setTempo(tempo);
            core->setSongPosition(1e300, true);
            auto block = Sine(2048, 440.0, rate);
            for (std::size_t i = 0; i < 441; ++i)
                block[i] = i % 2 == 0 ? kNotANumber : kInfinity;
            block[700] = 1e30f;
            std::vector<std::vector<float>> channels{block, block};
            CoreHostLoop host;
            host.render(*core, channels, 0, 441);
            host.render(*core, channels, 441, 2048 - 441);
            EXPECT_TRUE(AllFinite(channels, 441)) << rate;
        }
    }
}

} // namespace
