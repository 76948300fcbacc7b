// A step modulator on the pitch as a musician hears it: a group's step
// modulator block put into service by the rebuild, a sine sample played
// through the host's own buffer entry, and each step's pitch and start
// measured from the output by its zero crossings.

#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/parblocks/BParEnv.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/processing/tests/OneGroupEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace step_modulator_heard_test {

constexpr double kSineHz = 2000.0;  // the sample's pitch: a crossing every 22 frames
constexpr double kSampleRate = 44100.0;  // the rate plain samples are made at
constexpr double kStepHz = 34.453125;  // 40 ticks a step at 44.1 kHz
constexpr uint32_t kNoteFrame = 5;
// Step values in octaves: 0, +3, -3 and +6 semitones.
constexpr float kSteps[] = {0.0f, 0.25f, -0.25f, 0.5f};

struct HeardCase {
    const char* what;
    uint32_t hostFrames;
    double rate = 44100.0;
    bool oneShot = false;
    bool retrigger = true;
    float stepTwoDrive = 0.0f;  // octaves a second modulator adds to step 2
    float rateDrive = 0.0f;     // what it adds to the normalized rate instead
};

// Where and at what pitch one step is heard.
struct HeardStep {
    double startFrame;  // in the output
    double value;       // octaves
};

// The ticks at which each step starts as the modulator counts them: its
// rate scale is a float, the phase a double, one increment per tick.
std::vector<HeardStep> ExpectedSteps(const HeardCase& c, int32_t count, int32_t ticks)
{
    const double controlRate = double(float(c.rate) * 0.03125f);
    // A driven rate: from the normalized form of the block's rate, by the
    // bit-pattern logarithm and power of two the rates are mapped with.
    const auto bits = [](float v) { return double(std::bit_cast<int32_t>(v)); };
    const double y = bits(float(kStepHz)) / 8388608.0 - 127.0;
    const double g = y - std::floor(y);
    const float normalized = float(((g - g * g) * 0.24024966 + y * 0.6931472 + 4.567714) * 0.10066117) + c.rateDrive;
    const double d = 14.316152 * double(normalized) - 6.584316;
    const double r = d - std::floor(d);
    const double driven = double(std::bit_cast<float>(int32_t((d + 127.0 - (r - r * r) * 0.33971) * 8388608.0)));
    const double hz = c.rateDrive != 0.0f ? driven : double(float(kStepHz));
    const double increment = hz * double(float(1.0 / controlRate));
    std::vector<HeardStep> steps;
    double phase = 0.0;
    int32_t current = -1;
    for (int32_t t = 0; t < ticks; ++t) {
        const auto index = int32_t(phase);
        if (index != current) {
            current = index;
            double value = kSteps[index];
            if (index == 2)
                value += c.stepTwoDrive;
            // The pitch moves to a tick's value across that tick's 32
            // frames: halfway through them it is between.
            steps.push_back({double(kNoteFrame) + 32.0 * t + 16.0, value});
        }
        phase += increment;
        if (phase >= count)
            phase = c.oneShot ? count - 1.0 : phase - count;
    }
    return steps;
}

// Rising zero crossings, linearly placed between frames.
std::vector<double> RisingCrossings(const std::vector<float>& x, size_t first)
{
    std::vector<double> at;
    for (size_t f = first + 1; f < x.size(); ++f)
        if (x[f - 1] < 0.0f && x[f] >= 0.0f)
            at.push_back(double(f - 1) + double(x[f - 1]) / double(x[f - 1] - x[f]));
    return at;
}

class StepModulatorHeard : public engine_test::HostedGroupTest {
protected:
    void MakeRack()
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(float(kSampleRate)));
        const size_t length = 60000;
        sample_signals::Signal sine(1, std::vector<float>(length));
        for (size_t f = 0; f < length; ++f)
            sine[0][f] = float(std::lrint(0.5 * 32767.0 * std::sin(2.0 * std::numbers::pi * kSineHz * double(f) /
                                                                  kSampleRate))) /
                         32768.0f;
        ASSERT_NE(AddZone(sine), nullptr);
    }

    // The step modulator in slot 0 on the pitch at an octave per unit, as a
    // loaded instrument has it; with a drive, an AHDSR in slot 1 held at its
    // sustain of 1 adds to step 2 or to the rate.
    void SetStepModulator(const HeardCase& c)
    {
        BGroup& group = *program_->GetGroup(0);
        BParInternalMod* block = group.internalModulators.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->modulatorKind = BParInternalMod::kStepModulator;
        block->arp.SetDefaults();
        block->arp.stepCount = int32_t(std::size(kSteps));
        std::copy(std::begin(kSteps), std::end(kSteps), block->arp.steps);
        block->arp.rate = float(kStepHz);
        block->arp.option684 = c.oneShot;
        block->retrigger = c.retrigger ? 1 : 0;
        block->assignments[0].targetKind = 6;  // pitch, in octaves
        block->assignments[0].intensity = 1.0f;
        block->assignmentCount = 1;
        if (c.stepTwoDrive != 0.0f || c.rateDrive != 0.0f) {
            BParInternalMod* envelope = group.internalModulators.ResetSlot(1);
            ASSERT_NE(envelope, nullptr);
            envelope->modulatorKind = BParInternalMod::kEnvelope;
            envelope->env.envelopeType = BParEnv::kAHDSR;
            float* values = envelope->env.ahdsr.values;
            values[BParEnv_AHDSR::Attack] = values[BParEnv_AHDSR::Hold] = values[BParEnv_AHDSR::Decay] = 0.0f;
            values[BParEnv_AHDSR::Sustain] = 1.0f;
            // The third step's value, or the rate.
            envelope->assignments[0].targetKind = c.rateDrive != 0.0f ? 22 : 131 + 2;
            envelope->assignments[0].qualifier = 0;         // of the modulator in slot 0
            envelope->assignments[0].intensity = c.rateDrive != 0.0f ? c.rateDrive : c.stepTwoDrive;
            envelope->assignmentCount = 1;
        }
        group.RebuildModulation(true, true, false, true);
        ASSERT_TRUE(group.modulatorInstances[0].IsLive());
    }

    std::vector<float> Render(size_t frames, uint32_t hostFrames) { return RenderLeft(frames, hostFrames); }
};

TEST_F(StepModulatorHeard, PlaysItsStepsAsPitchesThatStartOnTheirTicksAtAnyBufferLength)
{
    std::vector<HeardCase> cases;
    for (const uint32_t frames : {32u, 33u, 100u, 441u, 512u, 1000u})
        cases.push_back({"looping", frames});
    cases.push_back({"after a change of sample rate", 100, 48000.0});
    cases.push_back({"one shot, holding its last step", 441, 44100.0, true});
    cases.push_back({"free-running, one output for the group", 33, 44100.0, false, false});
    cases.push_back({"its third step driven by an envelope", 441, 44100.0, false, true, 0.125f});
    cases.push_back({"its rate driven by an envelope", 100, 44100.0, false, true, 0.0f, 0.05f});

    for (const HeardCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << ", buffers of " << c.hostFrames << " at " << c.rate);
        ASSERT_NO_FATAL_FAILURE(MakeRack());
        ASSERT_NO_FATAL_FAILURE(SetStepModulator(c));
        // The device's rate changes under the instrument, its modulator in
        // service.
        if (c.rate != kSampleRate)
            host_->setDeviceSampleRate(uint32_t(c.rate));
        ASSERT_EQ(rack_->GetSampleRate(), float(c.rate));
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(kNoteFrame, 0, 0x90, 60, 100));
        // Seven steps at the block's rate: the four and three more, looped or
        // held; the last one may run past the end.
        const int32_t ticks = int32_t(std::ceil(7.0 * c.rate * 0.03125 / kStepHz));
        const std::vector<float> out = Render(size_t(kNoteFrame + 32 * ticks), c.hostFrames);
        const std::vector<HeardStep> expected = ExpectedSteps(c, int32_t(std::size(kSteps)), ticks);
        if (c.oneShot)
            ASSERT_EQ(expected.size(), 4u);
        else
            ASSERT_GE(expected.size(), 7u);

        // Each period between rising crossings belongs to the step whose
        // pitch lies nearest; where one ends is where the next begins.
        const std::vector<double> crossings = RisingCrossings(out, kNoteFrame + 64);
        ASSERT_GT(crossings.size(), 100u);
        const auto octavesOf = [&](size_t i) {
            return std::log2(c.rate / (crossings[i + 1] - crossings[i]) / kSineHz);
        };
        const size_t measured = c.oneShot ? expected.size() : expected.size() - 1;
        const double end = double(kNoteFrame + 32 * ticks);
        for (size_t s = 0; s < measured; ++s) {
            SCOPED_TRACE(testing::Message() << "step " << s);
            const double from = expected[s].startFrame;
            const double to = s + 1 < expected.size() ? expected[s + 1].startFrame : end;
            // The pitch over the step's inside, a tick clear of its edges.
            std::vector<double> inside;
            for (double x : crossings)
                if (x > from + 48.0 && x < to - 48.0)
                    inside.push_back(x);
            ASSERT_GT(inside.size(), 20u);
            const double hz = double(inside.size() - 1) * c.rate / (inside.back() - inside.front());
            EXPECT_NEAR(1200.0 * (std::log2(hz / kSineHz) - expected[s].value), 0.0, 2.0) << "cents";
            if (s == 0 || expected[s].value == expected[s - 1].value)
                continue;
            // The first period nearer this step's pitch than the last one's.
            const double threshold = 0.5 * (expected[s].value + expected[s - 1].value);
            const bool rising = expected[s].value > expected[s - 1].value;
            double heard = -1.0;
            for (size_t i = 0; i + 1 < crossings.size(); ++i) {
                if (crossings[i] < from - 96.0)
                    continue;
                const double v = octavesOf(i);
                if (rising ? v > threshold : v < threshold) {
                    heard = 0.5 * (crossings[i] + crossings[i + 1]);
                    break;
                }
            }
            EXPECT_NEAR(heard, from, 32.0) << "start frame";
        }
    }
}

} // namespace step_modulator_heard_test
