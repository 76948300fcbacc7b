// The frequency shifter through the host loop: the sidebands a sine becomes,
// the image the Hilbert network leaves, the shift each control value gives,
// the dry path at mix 0 and the network's strides at each rate.

#include "ShifterRender.h"
#include "SineMeasure.h"

#include "dsp/FreqShifter.h"
#include "dsp/HilbertAllpassNetwork.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using OV::DSP::FreqShifter;
using shifter_test::Channels;

// Control value of parameter 2 for a shift of 10 Hz or more.
float ShiftControl(double hz) { return static_cast<float>(0.5 + (hz - 10.0) / 1980.0); }

std::unique_ptr<FreqShifter> PreparedFreqShifter(float rate, float blend, float shift, float mix)
{
    auto core = std::make_unique<FreqShifter>();
    core->init();
    core->setParameter(0, blend);
    core->setParameter(1, blend);
    core->setParameter(2, shift);
    core->setParameter(3, mix);
    EXPECT_TRUE(core->setSampleRate(rate, core_test::kControlBlock));
    core->reset();
    core->resume();
    return core;
}

// How far the network's A output is from leading B by 90 degrees at hz: the
// image a perfect mixer leaves is tan(error / 2) of the wanted sideband.
double NetworkImageRatio(float rate, double hz)
{
    OV::DSP::HilbertAllpassNetwork network;
    network.design(FreqShifter::kWarp);
    network.setStride(std::max(1, static_cast<int32_t>((rate + 1.0f) / 44100.0f)));
    const auto frames = static_cast<size_t>(rate);
    std::complex<double> a, b;
    for (size_t i = 0; i < frames; ++i) {
        const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate;
        const auto out = network.process(static_cast<float>(std::sin(phase)), 0.0f);
        if (i >= frames / 2) {
            a += static_cast<double>(out.leftA) * std::polar(1.0, -phase);
            b += static_cast<double>(out.leftB) * std::polar(1.0, -phase);
        }
    }
    const double error = std::arg(a / b) - std::numbers::pi / 2.0;
    return std::fabs(std::tan(error / 2.0));
}

// A 1 kHz sine shifted by 100 Hz: up at blend 1, down at blend 0, both
// sidebands at half amplitude at 0.5. The other sideband stays at the
// network's image level (within 1 dB) and at least 40 dB down, at every rate.
TEST(FreqShifter, ASineBecomesTheSidebandsOfItsBlend)
{
    struct Case {
        float blend;
        double upDb;
        double downDb;
    };
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        const double image = shifter_test::Decibels(NetworkImageRatio(rate, 1000.0));
        for (const Case& c : {Case{1.0f, 0.0, -999.0}, Case{0.0f, -999.0, 0.0}, Case{0.5f, -6.0206, -6.0206}}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, blend " << c.blend << ", image " << image << " dB");
            auto core = PreparedFreqShifter(rate, c.blend, ShiftControl(100.0), 1.0f);
            Channels audio = shifter_test::StereoSine(1000.0, rate, static_cast<int32_t>(rate), 0.5f);
            shifter_test::RenderInCalls(*core, audio, 441);
            const auto from = static_cast<size_t>(rate * 0.25f);
            for (const auto& channel : audio) {
                const double up = shifter_test::Decibels(
                    shifter_test::ComponentAmplitude(channel, 1100.0, rate, from, channel.size()) / 0.5);
                const double down = shifter_test::Decibels(
                    shifter_test::ComponentAmplitude(channel, 900.0, rate, from, channel.size()) / 0.5);
                const double original = shifter_test::Decibels(
                    shifter_test::ComponentAmplitude(channel, 1000.0, rate, from, channel.size()) / 0.5);
                EXPECT_LT(original, -60.0);
                if (c.blend == 1.0f) {
                    EXPECT_NEAR(up, 0.0, 0.05);
                    EXPECT_NEAR(down, image, 1.0);
                    EXPECT_LT(down, -40.0);
                } else if (c.blend == 0.0f) {
                    EXPECT_NEAR(down, 0.0, 0.05);
                    EXPECT_NEAR(up, image, 1.0);
                    EXPECT_LT(up, -40.0);
                } else {
                    EXPECT_NEAR(up, c.upDb, 0.05);
                    EXPECT_NEAR(down, c.downDb, 0.05);
                }
            }
        }
    }
}

// Parameter 2 in hertz, and the pitch a 2 kHz sine comes out at, counted
// from zero crossings over the second half second: the same before and
// after the rate changes from 44.1 to 96 kHz.
TEST(FreqShifter, TheShiftControlGivesItsHertz)
{
    struct Case {
        float control;
        double hz;
    };
    for (const Case& c : {Case{0.0f, 0.0}, Case{0.25f, 5.0}, Case{0.5f, 10.0}, Case{0.75f, 505.0}, Case{1.0f, 1000.0}}) {
        SCOPED_TRACE(c.control);
        EXPECT_FLOAT_EQ(FreqShifter::shiftForControl(c.control), static_cast<float>(c.hz));
        auto core = PreparedFreqShifter(44100.0f, 1.0f, c.control, 1.0f);
        for (float rate : {44100.0f, 96000.0f}) {
            ASSERT_TRUE(core->setSampleRate(rate, core_test::kControlBlock));
            EXPECT_FLOAT_EQ(core->shiftHz(), static_cast<float>(c.hz));
            EXPECT_EQ(core->getParameter(2), c.control);
            Channels audio = shifter_test::StereoSine(2000.0, rate, static_cast<int32_t>(rate), 0.5f);
            shifter_test::RenderInCalls(*core, audio, 33);
            const auto measure =
                testing_support::MeasureSine(audio[1], static_cast<uint32_t>(rate), static_cast<size_t>(rate * 0.5f));
            EXPECT_NEAR(measure.frequency, 2000.0 + c.hz, 0.05) << rate;
        }
    }
}

TEST(FreqShifter, AtMixZeroTheOutputIsTheInputExactly)
{
    auto core = PreparedFreqShifter(44100.0f, 0.3f, ShiftControl(250.0), 0.0f);
    Channels audio = shifter_test::StereoSine(700.0, 44100.0, 10000, 0.8f);
    for (size_t i = 0; i < audio[1].size(); ++i)
        audio[1][i] = 0.3f * std::sin(0.001f * static_cast<float>(i * i % 7919));
    const Channels input = audio;
    shifter_test::RenderInCalls(*core, audio, 17);
    EXPECT_EQ(audio, input);
}

TEST(FreqShifter, EverySectionsStrideIsTheRatesMultipleOf44100)
{
    struct Case {
        float rate;
        int32_t stride;
    };
    for (const Case& c : {Case{22050.0f, 1}, Case{44100.0f, 1}, Case{48000.0f, 1}, Case{88200.0f, 2},
                          Case{96000.0f, 2}, Case{192000.0f, 4}, Case{768000.0f, 8}}) {
        auto core = PreparedFreqShifter(c.rate, 1.0f, 0.5f, 1.0f);
        for (int32_t s = 0; s < OV::DSP::HilbertAllpassNetwork::kSections; ++s)
            EXPECT_EQ(core->network().stride(s), c.stride) << c.rate;
    }
    FreqShifter unprepared;
    EXPECT_EQ(unprepared.getParameter(4), 0.0f);
    EXPECT_EQ(unprepared.getParameter(200), 0.0f);
}

} // namespace
