// A new group plays a sample with more channels than its instrument has
// outputs: the extra channels fold onto the outputs, none goes unheard.

#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <ostream>

namespace wide_voice_routing_heard {

using sample_signals::Signal;

constexpr float kRate = 44100.0f;
constexpr double kToneHz = 441.0;
constexpr int32_t kFrames = 8192;
// One tone in phase on every channel, each at its own level, so that what
// an output takes is the sum of the levels routed to it.
constexpr double kLevels[] = {0.4, 0.2, 0.1, 0.05};

struct WideVoiceCase {
    const char* name;
    int32_t outputWidth;
    // Peak levels of the two host channels; 0 is silent.
    double left;
    double right;
};

void PrintTo(const WideVoiceCase& c, std::ostream* out)
{
    *out << c.name;
}

double SineDb(double level)
{
    return 20.0 * std::log10(level) - 3.0103;
}

class WideVoiceRoutingHeard : public engine_test::HostedGroupTest,
                              public ::testing::WithParamInterface<WideVoiceCase> {};

TEST_P(WideVoiceRoutingHeard, ExtraChannelsFoldOntoTheOutputs)
{
    const WideVoiceCase& c = GetParam();
    MakeHostedGroup(kRate, Open::kAtHostRate);
    program_->outputChannelCount = c.outputWidth;
    Signal quad;
    for (const double level : kLevels)
        quad.push_back(sample_signals::Sine(int64_t(kFrames) * 2, double(kRate), kToneHz, level)[0]);
    ASSERT_NE(AddZone(quad), nullptr);

    Signal out(2);
    NoteOn(0);
    for (int32_t at = 0; at < kFrames; at += 512)
        RenderBufferInto(out, 512);

    const auto expectLevel = [](const std::vector<float>& channel, double level) {
        if (level == 0.0)
            EXPECT_LT(sample_signals::PeakDb(channel, 0, kFrames), -200.0);
        else
            EXPECT_NEAR(sample_signals::RmsDb(channel, kFrames - 4000, kFrames), SineDb(level), 0.05);
    };
    expectLevel(out[0], c.left);
    expectLevel(out[1], c.right);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, WideVoiceRoutingHeard,
    ::testing::Values(
        // Channel 2 joins the left output, channel 3 the right.
        WideVoiceCase{"StereoOutputs", 2, kLevels[0] + kLevels[2], kLevels[1] + kLevels[3]},
        // One output takes the voice's first channel alone.
        WideVoiceCase{"OneOutput", 1, kLevels[0], 0.0}),
    [](const ::testing::TestParamInfo<WideVoiceCase>& info) { return std::string(info.param.name); });

} // namespace wide_voice_routing_heard
