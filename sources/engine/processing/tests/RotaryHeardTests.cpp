// The stereo modeller and the rotating speaker heard on an instrument's main
// bus and in its group's insert chain, through the host's render entry with a
// sampled instrument (a plucked-string WAV written and read back): the same
// output at every host buffer length, the pseudo-stereo delay in frames and
// the horn's turning rate measured before and after a device rate change, and
// knob and bypass changes that glide without a click.

#include "engine/effects/rotary/BEffectRotator.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/parblocks/BParFX.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

namespace rotary_heard {

using engine_test::HostedGroupTest;
using sample_signals::Signal;

// A plucked string (Karplus-Strong, 196 Hz) on both channels: it sounds from
// its first frame, so an onset can be found in frames.
Signal PluckedString(int32_t frames)
{
    constexpr int32_t period = 225;
    std::vector<float> line(period);
    uint32_t noise = 12345u;
    for (float& v : line) {
        noise = noise * 1664525u + 1013904223u;
        v = 0.6f * (float(noise >> 8) / float(1u << 24) - 0.5f);
    }
    line[0] = 0.5f;
    std::vector<float> out(static_cast<size_t>(frames));
    for (int32_t f = 0; f < frames; ++f) {
        const size_t i = size_t(f % period);
        out[size_t(f)] = line[i];
        line[i] = 0.498f * (line[i] + line[(i + 1) % period]);
    }
    return Signal(2, out);
}

// A steady 3 kHz tone, where the horn carries it.
Signal Tone3k(int32_t frames, double level)
{
    Signal s(2, std::vector<float>(size_t(frames)));
    for (int32_t f = 0; f < frames; ++f)
        s[0][size_t(f)] = s[1][size_t(f)] = float(level * std::sin(2.0 * std::numbers::pi * 3000.0 * f / 44100.0));
    return s;
}

size_t FirstSounding(const std::vector<float>& x)
{
    return size_t(std::find_if(x.begin(), x.end(), [](float v) { return std::fabs(v) > 1e-6f; }) - x.begin());
}

// The strongest rate in 0.4..12 Hz of the level in 10 ms windows of x[first, first + count).
double ModulationRate(const std::vector<float>& x, size_t first, size_t count, double rate)
{
    const size_t window = size_t(rate * 0.01);
    std::vector<double> level;
    for (size_t w = first; w + window <= first + count; w += window) {
        double sum = 0.0;
        for (size_t i = w; i < w + window; ++i)
            sum += double(x[i]) * double(x[i]);
        level.push_back(std::sqrt(sum / double(window)));
    }
    double mean = 0.0;
    for (const double v : level)
        mean += v / double(level.size());
    double best = 0.0, bestRate = 0.0;
    for (double f = 0.4; f <= 12.0; f += 0.02) {
        std::complex<double> sum;
        for (size_t k = 0; k < level.size(); ++k)
            sum += (level[k] - mean) * std::polar(1.0, -2.0 * std::numbers::pi * f * double(k) / 100.0);
        if (std::abs(sum) > best) {
            best = std::abs(sum);
            bestRate = f;
        }
    }
    return bestRate;
}

class RotaryHeard : public HostedGroupTest {
protected:
    void UseEffect(int32_t type, bool inGroup, const std::function<void(BParFX&)>& configure)
    {
        BParFX* block = inGroup ? Group().insertEffects.ResetSlot(0) : program_->GetMainBus().effects.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->effectType = type;
        block->outputLevel = 1.0f;
        block->dryLevel = 0.0f;
        configure(*block);
        if (inGroup) {
            Group().RebuildModulation(true, false, false, true);
            ASSERT_NE(Group().effectInstances[0].object, nullptr);
            ASSERT_NE(Group().effectInstances[0].clone, nullptr);
        } else {
            program_->RecreateEffectInChain(false, false, true, -1, false);
            ASSERT_NE(program_->GetMainBus().effectInstances[0].object, nullptr);
        }
    }
};

void FastRotator(BParFX& block)
{
    block.rotator.SetDefaults();
    block.rotator.values[BParFXRotator::Speed] = 1.0f;
    block.rotator.values[BParFXRotator::AccelTreble] = 1.0f;
    block.rotator.values[BParFXRotator::AccelBass] = 1.0f;
}

void WideStereo(BParFX& block)
{
    block.stereoSpread.values[BParFXStereoSpread::Spread] = 0.6f;
    block.stereoSpread.values[BParFXStereoSpread::Pan] = 0.3f;
}

TEST_F(RotaryHeard, BothSoundAlikeAtEveryHostBufferLength)
{
    struct Row {
        const char* name;
        int32_t type;
        void (*configure)(BParFX&);
    };
    for (const Row& row : {Row{"stereo", BParFX::kStereoSpread, &WideStereo}, Row{"rotator", BParFX::kRotator, &FastRotator}})
        for (const bool inGroup : {false, true}) {
            Signal reference;
            for (const uint32_t length : {441u, 1u, 17u, 33u}) {
                SCOPED_TRACE(testing::Message() << row.name << (inGroup ? ", group insert" : ", main bus")
                                                << ", buffers of " << length);
                ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
                ASSERT_NO_FATAL_FAILURE(AddWavFileZone(PluckedString(44100)));
                ASSERT_NO_FATAL_FAILURE(UseEffect(row.type, inGroup, row.configure));
                const std::vector<Event> events = {{0, 0x90, 60, 100}, {5000, 0x90, 64, 90}, {5009, 0x80, 64, 0}};
                Signal out = Play(events, 20000, int32_t(length));
                for (auto& channel : out)
                    channel.resize(20000);
                if (length == 441u) {
                    reference = out;
                    EXPECT_GT(sample_signals::PeakDb(out[0], 0, 10000), -30.0);
                    EXPECT_NE(out[0], out[1]);
                    continue;
                }
                EXPECT_EQ(out[0], reference[0]);
                EXPECT_EQ(out[1], reference[1]);
            }
        }
}

// Pseudo-stereo at full spread delays the second side by 10 ms: 441 frames
// at 44.1 kHz, 960 after the device moves to 96 kHz; "Spread" -1 makes both
// sides the same mono sum.
TEST_F(RotaryHeard, TheStereoModellerKeepsItsSettingsAcrossARateChange)
{
    for (const bool pseudo : {true, false}) {
        SCOPED_TRACE(pseudo ? "pseudo-stereo, spread 1" : "spread -1");
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        // Short enough to be over before the next note.
        ASSERT_NO_FATAL_FAILURE(AddWavFileZone(PluckedString(11025)));
        ASSERT_NO_FATAL_FAILURE(UseEffect(BParFX::kStereoSpread, false, [&](BParFX& block) {
            block.stereoSpread.values[BParFXStereoSpread::Spread] = pseudo ? 1.0f : -1.0f;
            block.stereoSpread.option575 = pseudo;
        }));
        for (const float rate : {44100.0f, 96000.0f}) {
            SCOPED_TRACE(rate);
            if (rate != 44100.0f) {
                ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(rate));
            }
            const std::vector<Event> events = {{100, 0x90, 60, 100}, {int32_t(rate * 0.3), 0x80, 60, 0}};
            const Signal out = Play(events, int32_t(rate * 0.5), 17);
            ASSERT_GT(sample_signals::PeakDb(out[0], 0, size_t(rate * 0.2)), -30.0);
            ASSERT_GE(FirstSounding(out[0]), size_t(100));
            if (pseudo) {
                EXPECT_EQ(FirstSounding(out[1]) - FirstSounding(out[0]), size_t(std::lround(rate * 0.01)));
            } else {
                EXPECT_EQ(out[0], out[1]);
            }
            Render(size_t(rate), 441);
        }
    }
}

// With the speed switch on, the horn turns the level of a 3 kHz tone at its
// fast speed, 6.1 turns a second; it still does after a device rate change.
TEST_F(RotaryHeard, TheHornTurnsAtItsFastSpeedBeforeAndAfterARateChange)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
    ASSERT_NO_FATAL_FAILURE(AddWavFileZone(Tone3k(44100 * 4, 0.4)));
    ASSERT_NO_FATAL_FAILURE(UseEffect(BParFX::kRotator, false, &FastRotator));
    for (const float rate : {44100.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        if (rate != 44100.0f) {
            ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(rate));
        }
        const std::vector<Event> events = {{0, 0x90, 60, 100}};
        const Signal out = Play(events, int32_t(rate * 3.0), 441);
        EXPECT_NEAR(ModulationRate(out[0], size_t(rate * 0.5), size_t(rate * 2.5), rate), 6.102, 0.25);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        Render(size_t(rate), 441);
    }
}

// A knob or the bypass switched mid-note glides: the output's largest second
// difference around the change stays within what the steady sound before
// and after it gives (the rotator's "Wet" takes 28 control periods, the
// stereo knobs 1/180 and 1/1800 per frame, the bypass the chain's fade).
TEST_F(RotaryHeard, KnobsAndBypassGlideWithoutAClick)
{
    struct Row {
        const char* name;
        int32_t type;
        void (*configure)(BParFX&);
        int32_t id;
        float value;
    };
    const Row rows[] = {
        {"rotator Wet", BParFX::kRotator, &FastRotator, ParameterId::rt_mix, 0.0f},
        {"rotator Speed", BParFX::kRotator, &FastRotator, ParameterId::rt_speed, 0.0f},
        {"rotator Balance", BParFX::kRotator, &FastRotator, ParameterId::rt_balance, 1.0f},
        {"rotator Distance", BParFX::kRotator, &FastRotator, ParameterId::rt_distance, 1.0f},
        {"rotator bypass", BParFX::kRotator, &FastRotator, ParameterId::effect_bypass, 1.0f},
        {"stereo Spread", BParFX::kStereoSpread, &WideStereo, ParameterId::stereo, -1.0f},
        {"stereo Pan", BParFX::kStereoSpread, &WideStereo, ParameterId::stereo_pan, -1.0f},
        {"stereo bypass", BParFX::kStereoSpread, &WideStereo, ParameterId::effect_bypass, 1.0f},
    };
    // The horn's resonance lifts the tone by about 8 dB: keep it well below full scale.
    constexpr double kLevel = 0.1;
    constexpr size_t kChangeAt = 22050;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        ASSERT_NO_FATAL_FAILURE(AddWavFileZone(Tone3k(44100 * 2, kLevel)));
        ASSERT_NO_FATAL_FAILURE(UseEffect(row.type, false, row.configure));
        const Signal out = Render(44100, 33, [&](size_t done) {
            if (done == 0)
                NoteOn(0);
            if (done >= kChangeAt && done < kChangeAt + 33) {
                const BParameterCell cell = row.id == ParameterId::effect_bypass ? BParameterCell::Int(1)
                                                                                 : BParameterCell::Float(row.value);
                EXPECT_TRUE(EditMainBusEffect(row.id, cell));
            }
        });
        for (size_t ch = 0; ch < 2; ++ch) {
            const double before = sample_signals::LargestCurvature(out[ch], 11025, kChangeAt);
            const double after = sample_signals::LargestCurvature(out[ch], kChangeAt + 8820, 44100);
            const double change = sample_signals::LargestCurvature(out[ch], kChangeAt, kChangeAt + 8820);
            EXPECT_LE(change, 1.05 * std::max(before, after)) << "channel " << ch << ": " << before << " / " << after
                                                              << " / " << change;
        }
        if (row.id == ParameterId::stereo_pan) {
            // Panned hard left: the right side has glided out.
            EXPECT_LT(sample_signals::PeakDb(out[1], kChangeAt + 22050, 44100), -60.0);
        }
        if (row.id == ParameterId::rt_mix || row.id == ParameterId::effect_bypass) {
            // Dry again once the glide is over: the tone as the sample has it.
            EXPECT_NEAR(sample_signals::PeakDb(out[0], kChangeAt + 8820, 44100), 20.0 * std::log10(kLevel), 1.0);
        }
    }
}

} // namespace rotary_heard
