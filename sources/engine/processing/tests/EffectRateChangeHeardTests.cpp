// Each effect class keeps its settings across a rate change the device
// reports: the figure that defines it, measured in seconds, hertz or
// decibels on what the rack renders through its host, is the same at 44.1
// and at 48 kHz. The instrument's insert chain holds the effect at its
// defaults; the note is a click or a loud tone played from a sample.

#include "engine/editing/EffectSlotEdits.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

namespace effect_rate_change_heard {

constexpr float kFirstRate = 44100.0f;
constexpr float kSecondRate = 48000.0f;

enum class Figure { EchoDelaySeconds, DecaySeconds, SettledLevelDb, ToneAttenuationDb };

struct RateCase {
    const char* name;
    int32_t type;
    int32_t filterType;
    Figure figure;
    double tolerance;
};

// The left channel's 10 ms energies in dB.
std::vector<double> EnergiesDb(const std::vector<float>& x, double rate)
{
    const size_t window = size_t(rate / 100.0);
    std::vector<double> out;
    for (size_t at = 0; at + window <= x.size(); at += window) {
        double sum = 0.0;
        for (size_t i = at; i < at + window; ++i) sum += double(x[i]) * double(x[i]);
        out.push_back(10.0 * std::log10(sum / double(window) + 1e-20));
    }
    return out;
}

double Measure(Figure figure, const std::vector<float>& x, double rate)
{
    switch (figure) {
    case Figure::EchoDelaySeconds: {
        // The first repeat: the loudest frame after the click has died away.
        const size_t from = size_t(rate * 0.02);
        const auto peak = std::max_element(x.begin() + ptrdiff_t(from), x.end(),
                                           [](float a, float b) { return std::fabs(a) < std::fabs(b); });
        return double(peak - x.begin()) / rate;
    }
    case Figure::DecaySeconds: {
        // The tail's length: the last window within 60 dB of the loudest.
        const std::vector<double> e = EnergiesDb(x, rate);
        const double loudest = *std::max_element(e.begin(), e.end());
        size_t last = 0;
        for (size_t i = 0; i < e.size(); ++i)
            if (e[i] > loudest - 60.0) last = i;
        return double(last) * 0.01;
    }
    case Figure::SettledLevelDb:
    case Figure::ToneAttenuationDb: return sample_signals::RmsDb(x, x.size() / 2, x.size());
    }
    return 0.0;
}

class EffectRateChangeHeard : public engine_test::HostedGroupTest, public testing::WithParamInterface<RateCase> {
protected:
    // The note through the effect, and without it, at the rack's rate.
    double Heard(const RateCase& c, bool withEffect, uint32_t length)
    {
        const float rate = rack_->GetSampleRate();
        RemoveInstrumentEffect(*rack_, 0, 0);
        if (withEffect) {
            InsertInstrumentEffect(*rack_, 0, 0, c.type, c.filterType);
            EXPECT_NE(program_->GetMainBus().effects.Get(0), nullptr);
        }
        NoteOn(0);
        const size_t frames = size_t(rate * (c.figure == Figure::DecaySeconds ? 4.0 : 1.5));
        const sample_signals::Signal out = Render(frames, length);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        Render(size_t(rate), length);
        return Measure(c.figure, out[0], rate);
    }
};

TEST_P(EffectRateChangeHeard, TheDefiningFigureStaysAcrossTheRateChange)
{
    const RateCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kFirstRate, Open::kAtHostRate));
    const bool click = c.figure == Figure::EchoDelaySeconds || c.figure == Figure::DecaySeconds;
    sample_signals::Signal note = click ? sample_signals::Constant(int64_t(kFirstRate) * 2, 0.0f)
                                        : sample_signals::Sine(int64_t(kFirstRate) * 2, kFirstRate, 3000.0, 0.9);
    if (click) {
        for (auto& channel : note)
            for (size_t i = 0; i < 8; ++i) channel[i] = 0.9f;
    }
    AddZone(note);
    const double dry = Heard(c, false, 441);
    const double before = Heard(c, true, 441);
    ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(kSecondRate));
    const double after = Heard(c, true, 17);
    const double dryAfter = Heard(c, false, 17);
    SCOPED_TRACE(testing::Message() << c.name << ": " << before << " at 44.1 kHz, " << after << " at 48 kHz");
    if (c.figure == Figure::ToneAttenuationDb) {
        // The filter's corner: what it takes off the tone, against the dry note at each rate.
        EXPECT_LT(before - dry, -3.0);
        EXPECT_NEAR(after - dryAfter, before - dry, c.tolerance);
    } else {
        EXPECT_GT(std::fabs(before - dry), 0.1) << "the effect is heard";
        EXPECT_NEAR(after, before, c.tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Classes, EffectRateChangeHeard,
    testing::Values(RateCase{"delay", BParFX::kDelay, 0, Figure::EchoDelaySeconds, 0.002},
                    RateCase{"Echora delay", BParFX::kEchoraDelay, 0, Figure::EchoDelaySeconds, 0.002},
                    RateCase{"reverb", BParFX::kReverb, 0, Figure::DecaySeconds, 0.1},
                    RateCase{"compressor", BParFX::kCompressor, 0, Figure::SettledLevelDb, 0.3},
                    RateCase{"limiter", BParFX::kLimiter, 0, Figure::SettledLevelDb, 0.3},
                    RateCase{"two-pole low pass", BParFX::kFilter, 6, Figure::ToneAttenuationDb, 0.5}),
    [](const testing::TestParamInfo<RateCase>& info) {
        std::string name;
        for (const char* p = info.param.name; *p != 0; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name;
    });

} // namespace effect_rate_change_heard
