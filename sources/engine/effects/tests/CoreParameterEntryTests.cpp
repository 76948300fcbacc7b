// A core's own parameter entry, as a direct caller meets it: the engine's
// adapter clamps before it calls, a direct caller need not.

#include "engine/effects/tests/EveryCore.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <vector>

namespace {

using every_core::Core;

constexpr int32_t kChannels = 2;
constexpr int32_t kControlBlock = 32;

// Long enough for the reverbs' tanks to answer: 64 control blocks of noise
// through the core, both channels one after the other.
std::vector<float> Played(Core& core)
{
    std::vector<float> heard;
    uint32_t seed = 271828u;
    for (int32_t block = 0; block < 64; ++block)
    {
        std::array<std::array<float, kControlBlock>, kChannels> in{};
        std::array<std::array<float, kControlBlock>, kChannels> out{};
        for (auto& channel : in)
            for (float& v : channel)
            {
                seed = seed * 1664525u + 1013904223u;
                v = 0.5f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
            }
        const float* inputs[kChannels] = {in[0].data(), in[1].data()};
        float* outputs[kChannels] = {out[0].data(), out[1].data()};
        core.updateParameters();
        core.process(inputs, outputs, kControlBlock, nullptr, 0);
        for (const auto& channel : out)
            heard.insert(heard.end(), channel.begin(), channel.end());
    }
    return heard;
}

TEST(CoreParameterEntry, NonFiniteValueLeavesTheEarlierParameterInForce)
{
    const float refused[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()};
    for (const every_core::CoreKind& kind : every_core::kCores)
        for (int32_t index = 0; index < kind.parameterCount; ++index)
        {
            // What the reference plays depends only on the settings: heard once for all three values.
            std::vector<float> expected;
            for (const float bad : refused)
            {
                SCOPED_TRACE(testing::Message() << kind.name << " parameter " << index << " given " << bad);
                // Both cores get the same settings; one of them gets the bad value after them.
                auto reference = kind.make();
                auto given = kind.make();
                for (Core* core : {reference.get(), given.get()})
                {
                    ASSERT_TRUE(every_core::Prepare(*core, kChannels, 44100.0f, kControlBlock));
                    for (int32_t other = 0; other < kind.parameterCount; ++other)
                        core->setParameter(static_cast<uint32_t>(other), 0.25f);
                    core->setParameter(static_cast<uint32_t>(index), 0.75f);
                }
                given->setParameter(static_cast<uint32_t>(index), bad);
                for (int32_t shown = 0; shown < kind.parameterCount; ++shown)
                    EXPECT_EQ(given->getParameter(static_cast<uint32_t>(shown)),
                              reference->getParameter(static_cast<uint32_t>(shown)))
                        << "shown parameter " << shown;
                const std::vector<float> heard = Played(*given);
                if (expected.empty())
                    expected = Played(*reference);
                ASSERT_EQ(heard.size(), expected.size());
                size_t differing = 0;
                for (size_t i = 0; i < heard.size(); ++i)
                    differing += heard[i] == expected[i] ? 0 : 1;
                EXPECT_EQ(differing, 0u) << "samples of " << heard.size() << " differ";
            }
        }
}

} // namespace
