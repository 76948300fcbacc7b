// A new group plays a sample with more channels than its instrument has
// outputs: the extra channels fold onto the outputs, none goes unheard.

#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

namespace wide_voice_routing_heard {

using sample_signals::Signal;
using sample_signals::SineRmsDb;

constexpr float kRate = 44100.0f;
constexpr double kToneHz = 441.0;
constexpr int32_t kFrames = 8192;
// One tone in phase on every channel, each at its own level, so that what
// an output takes is the sum of the levels routed to it.
constexpr double kLevels[] = {0.4, 0.2, 0.1, 0.05};

class WideVoiceRoutingHeard : public engine_test::HostedGroupTest {};

TEST_F(WideVoiceRoutingHeard, ExtraChannelsFoldOntoTheOutputs)
{
    const struct {
        const char* name;
        int32_t outputWidth;
        // Peak levels of the two host channels; 0 is silent.
        double left;
        double right;
    } cases[] = {
        // Channel 2 joins the left output, channel 3 the right.
        {"stereo outputs", 2, kLevels[0] + kLevels[2], kLevels[1] + kLevels[3]},
        // One output takes the voice's first channel alone.
        {"one output", 1, kLevels[0], 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine_test::ReleaseZoneSamples(program_);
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

        for (const auto& [channel, level] : {std::pair{&out[0], c.left}, std::pair{&out[1], c.right}}) {
            if (level == 0.0)
                EXPECT_LT(sample_signals::PeakDb(*channel, 0, kFrames), -200.0);
            else
                EXPECT_NEAR(sample_signals::RmsDb(*channel, kFrames - 4000, kFrames), SineRmsDb(level), 0.05);
        }
    }
}

} // namespace wide_voice_routing_heard
