// The glide: a pitch offset in octaves that moves linearly from the interval
// to 0.

#include "engine/modulation/BGlide.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Glide, StepFollowsIntervalTimeAndRate)
{
    struct Case {
        float semitones;
        bool constantTime;
        float step;
        float start;
    };
    // The step is one over a count of values: 100 ms at 48000 per second is 4800. Without constant
    // time that count is multiplied by the semitones, 4800 * 7 = 33600, and by 12 at most, 57600.
    // The step has the sign of the interval and the start offset the opposite one, so a glide up
    // by 7 begins 7/12 of an octave low.
    const Case cases[] = {
        {7.0f, false, 1.0f / 33600.0f, -7.0f / 12.0f},
        {7.0f, true, 1.0f / 4800.0f, -7.0f / 12.0f},
        {-7.0f, false, -1.0f / 33600.0f, 7.0f / 12.0f},
        {30.0f, true, 1.0f / 4800.0f, -1.0f},  // an octave at most
        {-30.0f, false, -1.0f / 57600.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.semitones << (c.constantTime ? " constant" : ""));
        BGlideWithTargets<1> glide;
        EXPECT_EQ(glide.capabilityFlags, BContMod::kGlide);
        // Rate, time and mode are all in place before Start, because the step is checked right
        // after it, before any render.
        glide.SetValue(48000.0f);
        glide.glideTime = 100.0f;
        glide.constantTime = c.constantTime;
        glide.Start(c.semitones);
        EXPECT_FLOAT_EQ(glide.step, c.step);
        float first = 0.0f;
        glide.Render(&first, 1);
        EXPECT_FLOAT_EQ(first, c.start);
    }
}

TEST(Glide, RampEndsAtZeroAndStaysThere)
{
    for (float semitones : {12.0f, -12.0f}) {
        SCOPED_TRACE(semitones);
        BGlideWithTargets<3> glide;
        glide.SetValue(1000.0f);
        glide.constantTime = true;
        glide.glideTime = 8.0f;  // eight values
        glide.Start(semitones);
        // The fill of 99 shows up any slot the glide fails to write. Two renders of six make the
        // eight-step ramp cross a render boundary, so the glide has to carry its state over: value
        // 6, the first of the second render, must be 0.25 from zero.
        std::vector<float> values(12, 99.0f);
        glide.Render(values.data(), 6);
        glide.Render(values.data() + 6, 6);
        const float sign = semitones > 0.0f ? -1.0f : 1.0f;
        // Value 8 is the end of the ramp, 1 - 8 * 0.125 = 0, and may still carry rounding error.
        // From value 9 on the output has to be exactly 0.
        for (int i = 0; i <= 8; ++i)
            EXPECT_NEAR(values[i], sign * (1.0f - i * 0.125f), 1e-6f) << i;
        for (int i = 9; i < 12; ++i)
            EXPECT_EQ(values[i], 0.0f) << i;
    }
}

} // namespace
