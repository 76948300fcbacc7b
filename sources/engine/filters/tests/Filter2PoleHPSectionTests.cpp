// A two-pole high-pass given its section by its owner keeps it through
// resets and block renders; a new rate brings its own design back.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/filters/BFilter2Pole.h"
#include "engine/units/BRenderThreadArea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using Filter2PoleHPSection = EngineTest;

TEST_F(Filter2PoleHPSection, AGivenSectionOutlivesResetsUntilTheNextRate)
{
    std::unique_ptr<BRenderThreadArea> area(new BRenderThreadArea());
    BFilter2PoleHP filter;
    filter.SetValue(48000.0f);
    // A plain gain of 0.5: any coefficient update would show.
    BBiquadCoefficients<float> half;
    half.b0 = 0.5f;
    filter.ApplyCoefficients(half);
    std::vector<float> values(100, 1.0f);
    filter.SetInputBuffer(values.data(), 0);
    filter.SetOutputBuffer(values.data(), 0);
    filter.SetChannelCount(1);
    filter.SetBlockSize(100);
    for (int round = 0; round < 3; ++round) {
        filter.Reset();
        std::fill(values.begin(), values.end(), 1.0f);
        filter.ProcessBlock(*area, true);
        for (const float v : values)
            ASSERT_EQ(v, 0.5f) << "round " << round;
    }
    filter.SetValueDirect(44100.0f);
    std::fill(values.begin(), values.end(), 1.0f);
    filter.ProcessBlock(*area, true);
    EXPECT_EQ(values.back(), 0.5f);

    // A new rate: the cutoff design again, which removes a constant.
    filter.SetValue(48000.0f);
    for (int block = 0; block < 100; ++block) {
        std::fill(values.begin(), values.end(), 1.0f);
        filter.ProcessBlock(*area, true);
    }
    EXPECT_LT(std::fabs(values.back()), 0.01f);
}

} // namespace
