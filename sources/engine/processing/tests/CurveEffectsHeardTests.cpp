// The distortion, lo-fi and shaper heard on an instrument's main bus and in
// its group's insert chain, through the host's render entry with a plucked,
// guitar-like note in a WAV file written and read back: the same output at
// every host buffer length, colour where a knob asks for it and none where
// it does not, and a damping corner that holds across a device rate change.

#include "engine/parameters/ParameterAddress.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/parblocks/BParFX.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace curve_effects_heard {

using engine_test::HostedGroupTest;
using sample_signals::Signal;

// The WAV files, the synthesised tones and the hosted device share this rate, so frame counts
// convert directly to seconds until a test changes the device rate.
constexpr float kRate = 44100.0f;

// A plucked string at 110 Hz: twelve harmonics at 1/k, the higher ones
// dying sooner, the right channel a little quieter.
Signal Pluck(int32_t frames)
{
    // Harmonic k decays as exp(-1.5 k t): after half a second the fundamental is at 0.47 of its
    // start and the twelfth at about 0.0001. The weighted sum stays below 1.86, so the 0.45 scale
    // keeps the left channel under 0.84 and it cannot clip in the file.
    Signal signal(2, std::vector<float>(size_t(frames), 0.0f));
    for (int32_t f = 0; f < frames; ++f) {
        const double t = f / double(kRate);
        double x = 0.0;
        for (int32_t k = 1; k <= 12; ++k)
            x += std::sin(2.0 * std::numbers::pi * 110.0 * k * t) * std::exp(-1.5 * k * t) / k;
        signal[0][size_t(f)] = float(0.45 * x);
        signal[1][size_t(f)] = float(0.4 * x);
    }
    return signal;
}

// Sums sines that all start at phase zero, the same on both channels. `level` is the peak of each
// sine, not of the sum: two frequencies at 0.2 can reach 0.4, so level times the number of tones
// has to stay below 1.
Signal Tones(int32_t frames, std::initializer_list<double> frequencies, double level)
{
    Signal signal(2, std::vector<float>(size_t(frames), 0.0f));
    for (int32_t f = 0; f < frames; ++f) {
        double x = 0.0;
        for (const double frequency : frequencies)
            x += level * std::sin(2.0 * std::numbers::pi * frequency * f / double(kRate));
        signal[0][size_t(f)] = signal[1][size_t(f)] = float(x);
    }
    return signal;
}

// Correlates the window with one complex exponential. A sine of amplitude A gives a sum of
// magnitude A * count / 2, so the result is A in dB. This is exact when the window holds whole
// cycles: 4410 frames at 44.1 kHz are 44 cycles of 440 Hz. The window must lie inside `x`.
double ToneLevelDb(const std::vector<float>& x, double frequency, size_t first, size_t count, double rate)
{
    std::complex<double> sum;
    for (size_t i = first; i < first + count; ++i)
        sum += double(x[i]) * std::polar(1.0, -2.0 * std::numbers::pi * frequency * double(i) / rate);
    // The tiny offset keeps the logarithm finite: pure silence reads -600 dB.
    return 20.0 * std::log10(2.0 * std::abs(sum) / double(count) + 1e-30);
}

// What is left of a window beyond its fundamental, in dB against it.
double ResidueDb(const std::vector<float>& x, double frequency, size_t first, size_t count, double rate)
{
    std::complex<double> sum;
    double power = 0.0;
    for (size_t i = first; i < first + count; ++i) {
        sum += double(x[i]) * std::polar(1.0, -2.0 * std::numbers::pi * frequency * double(i) / rate);
        power += double(x[i]) * double(x[i]);
    }
    // The mean power of the fundamental, A * A / 2: a sine of amplitude 0.5 gives 0.125. The mean
    // square of the window less this is everything else, harmonics, noise and any constant offset
    // alike.
    const double fundamental = 2.0 * std::norm(sum) / double(count) / double(count);
    // For a clean sine the two powers nearly cancel and rounding can leave a negative rest, which
    // the logarithm would turn into NaN.
    const double rest = std::max(power / double(count) - fundamental, 1e-30);
    return 10.0 * std::log10(rest / fundamental);
}

// One effect setup. `edit` runs on a freshly reset slot before the effect is built, so it names
// just the values that matter and the rest keep what the reset gave them.
struct Setting {
    const char* name;
    int32_t type;
    std::function<void(BParFX&)> edit;
    // The least residue beyond a steady tone's fundamental it adds, in dB.
    double colourDb = -40.0;
};

// Shared by the buffer-length, colour and bypass tests, so a row added here is also rendered in
// both chains at four buffer lengths and switched to bypass in mid-note.
const Setting kColouring[] = {
    {"distortion mode 0, drive 0.8",
     BParFX::kDistortion,
     [](BParFX& b) {
         b.distortion.values[BParFXDistortion::Drive] = 0.8f;
         b.distortion.values[BParFXDistortion::Damping] = 0.3f;
     }},
    {"distortion mode 1, drive 0.7", BParFX::kDistortion,
     [](BParFX& b) {
         b.distortion.type = 1;
         b.distortion.values[BParFXDistortion::Drive] = 0.7f;
     }},
    {"lo-fi 6 bits at a third of the rate", BParFX::kLoFi,
     [](BParFX& b) {
         b.lofi.values[BParFXLoFi::Bits] = 6.0f / 16.0f;
         b.lofi.values[BParFXLoFi::SampleRate] = 0.33f;
         // With the noise off, the measured residue comes from the bit and rate reduction alone.
         b.lofi.values[BParFXLoFi::Noise] = 0.0f;
     }},
    {"shaper mode 0, Saturate 0.8", BParFX::kShaper, [](BParFX& b) { b.shaper.values[0] = 0.8f; }},
    // The level-following saturator holds a steady tone's gain: only its
    // release ripple colours it.
    {"shaper mode 1, Saturate 0.6", BParFX::kShaper,
     [](BParFX& b) {
         b.shaper.type = 1;
         b.shaper.values[0] = 0.6f;
     },
     -60.0},
    {"shaper mode 2, Saturate 0.5", BParFX::kShaper,
     [](BParFX& b) {
         b.shaper.type = 2;
         b.shaper.values[0] = 0.5f;
     }},
};

class CurveEffectsHeard : public HostedGroupTest {
protected:
    // The zone gets the samples as read back from the file, with whatever rounding its format
    // brings, not the floats that were synthesised. The file can go before the zone is made
    // because AddZone works from the signal in memory.
    void AddWavZone(const Signal& signal)
    {
        const std::filesystem::path path = sample_signals::TestWavPath();
        ASSERT_NO_FATAL_FAILURE(sample_signals::WriteWav(path, signal, int32_t(kRate)));
        Signal read;
        int32_t rate = 0;
        ASSERT_NO_FATAL_FAILURE(sample_signals::ReadWav(path, read, rate));
        std::filesystem::remove(path);
        AddZone(read);
    }

    // Needs a hosted group already made. The block is filled in first and the chain rebuilt
    // afterwards, since the rebuild creates the effect object that the closing assertion looks
    // for; the group's inserts and the main bus have different rebuild calls.
    void UseEffect(const Setting& setting, bool inGroup)
    {
        BParFX* block = inGroup ? Group().insertEffects.ResetSlot(0) : program_->GetMainBus().effects.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->effectType = setting.type;
        block->outputLevel = 1.0f;
        block->dryLevel = 0.0f;
        setting.edit(*block);
        if (inGroup) {
            Group().RebuildModulation(true, false, false, true);
            ASSERT_NE(Group().effectInstances[0].object, nullptr);
        } else {
            program_->RecreateEffectInChain(false, false, true, -1, false);
            ASSERT_NE(program_->GetMainBus().effectInstances[0].object, nullptr);
        }
    }
};

TEST_F(CurveEffectsHeard, EachEffectSoundsAlikeAtEveryHostBufferLength)
{
    // Frames 5000 to 5009 lie inside a single buffer of 441, 17 or 33 frames but span several of
    // one frame, so the short note shows whether events are placed by frame and not by buffer.
    const std::vector<Event> events = {{0, 0x90, 60, 100}, {5000, 0x90, 64, 90}, {5009, 0x80, 64, 0}};
    for (const Setting& setting : kColouring)
        for (const bool inGroup : {false, true}) {
            Signal reference;
            // 441 has to come first: its render becomes the reference for the other lengths.
            for (const uint32_t length : {441u, 1u, 17u, 33u}) {
                SCOPED_TRACE(testing::Message() << setting.name << (inGroup ? ", group insert" : ", main bus")
                                                << ", buffers of " << length);
                ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kRate));
                ASSERT_NO_FATAL_FAILURE(AddWavZone(Pluck(22050)));
                ASSERT_NO_FATAL_FAILURE(UseEffect(setting, inGroup));
                Signal out = Play(events, 12000, int32_t(length));
                // Cut to a common length, because the vector comparison below also fails on
                // differing sizes.
                for (auto& channel : out)
                    channel.resize(12000);
                if (length == 441u) {
                    reference = out;
                    // Without this, an effect that gave only silence would match itself at every
                    // length.
                    EXPECT_GT(sample_signals::PeakDb(out[0], 1000, 11000), -30.0);
                    continue;
                }
                // Samples must be equal exactly, with no tolerance, and the first mismatch ends
                // the whole test.
                ASSERT_EQ(out[0], reference[0]);
                ASSERT_EQ(out[1], reference[1]);
            }
        }
}

// A 440 Hz tone at -6 dBFS: every colouring setting adds what lies beyond
// the fundamental; the settings that copy the input add nothing.
TEST_F(CurveEffectsHeard, TheKnobsColourTheToneAndTheNeutralSettingsDoNot)
{
    const Setting neutral[] = {
        {"distortion at drive 0", BParFX::kDistortion,
         [](BParFX& b) {
             b.distortion.values[BParFXDistortion::Drive] = 0.0f;
             b.distortion.values[BParFXDistortion::Damping] = 0.0f;
         }},
        {"lo-fi Bits 1, S.Rate 1, Noise 0", BParFX::kLoFi,
         [](BParFX& b) {
             b.lofi.values[BParFXLoFi::Bits] = 1.0f;
             b.lofi.values[BParFXLoFi::SampleRate] = 1.0f;
             b.lofi.values[BParFXLoFi::Noise] = 0.0f;
         }},
        {"shaper mode 0, Saturate 0", BParFX::kShaper, [](BParFX& b) { b.shaper.values[0] = 0.0f; }},
    };
    // The lambda returns a value, which the ASSERT macros do not allow, so setup failures are
    // recorded with EXPECT and the render goes on.
    const auto residue = [&](const Setting& setting) {
        EXPECT_NO_FATAL_FAILURE(MakeHostedGroup(kRate));
        EXPECT_NO_FATAL_FAILURE(AddWavZone(Tones(22050, {440.0}, 0.5)));
        EXPECT_NO_FATAL_FAILURE(UseEffect(setting, false));
        const Signal out = Play({{0, 0x90, 60, 127}}, 16000, 100);
        // A residue means nothing without a fundamental: silence would divide by zero and read as
        // infinite colour.
        EXPECT_GT(ToneLevelDb(out[0], 440.0, 8000, 4410, kRate), -40.0) << setting.name;
        // The window starts at frame 8000, past the attack, and covers 44 whole cycles of 440 Hz,
        // so the fundamental does not leak into the residue.
        return ResidueDb(out[0], 440.0, 8000, 4410, kRate);
    };
    for (const Setting& setting : neutral)
        EXPECT_LT(residue(setting), -80.0) << setting.name;
    for (const Setting& setting : kColouring)
        EXPECT_GT(residue(setting), setting.colourDb) << setting.name;
}

// The damping low-pass at full damping takes the same share of a 5 kHz tone
// before and after the device moves from 44.1 to 96 kHz.
TEST_F(CurveEffectsHeard, TheDampingCornerHoldsAcrossARateChange)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kRate));
    ASSERT_NO_FATAL_FAILURE(AddWavZone(Tones(int32_t(kRate * 2), {440.0, 5000.0}, 0.2)));
    const Setting damped = {"distortion, full damping", BParFX::kDistortion, [](BParFX& b) {
                                b.distortion.values[BParFXDistortion::Drive] = 0.0f;
                                b.distortion.values[BParFXDistortion::Damping] = 1.0f;
                            }};
    ASSERT_NO_FATAL_FAILURE(UseEffect(damped, false));
    // The 440 Hz level minus the 5 kHz level for each pass. Both tones enter at the same level, so
    // the difference is what the damping takes from the highs.
    double cut[2] = {};
    for (int pass = 0; pass < 2; ++pass) {
        const double rate = pass == 0 ? 44100.0 : 96000.0;
        if (pass == 1) {
            ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(96000.0f));
        }
        const Signal out = Play({{0, 0x90, 60, 100}}, int32_t(rate * 0.6), 100);
        // The window is set in seconds, 0.3 to 0.5 s, so both rates measure the same stretch of
        // the note: about 8820 frames at 44.1 kHz and 19200 at 96 kHz.
        cut[pass] = ToneLevelDb(out[0], 440.0, size_t(rate * 0.3), size_t(rate * 0.2), rate) -
                    ToneLevelDb(out[0], 5000.0, size_t(rate * 0.3), size_t(rate * 0.2), rate);
        // The note is released and a further second rendered so that it does not ring into the
        // rate change and the next measurement.
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        Render(size_t(rate), 441);
    }
    EXPECT_GT(cut[0], 3.0) << "the damping takes the highs";
    EXPECT_NEAR(cut[1], cut[0], 0.5) << cut[0] << " dB at 44.1 kHz, " << cut[1] << " dB at 96 kHz";
}

// The largest second difference over frames [first, last).
double Curvature(const std::vector<float>& x, size_t first, size_t last)
{
    // A smooth tone bends little between frames: 220 Hz at amplitude 0.5 gives about 0.0005 at
    // 44.1 kHz, while a jump of 0.01 gives roughly 0.01. Both neighbours stay within the range,
    // and fewer than three frames give 0.
    double largest = 0.0;
    for (size_t i = first + 1; i + 1 < last; ++i)
        largest = std::max(largest, std::fabs(double(x[i + 1]) - 2.0 * double(x[i]) + double(x[i - 1])));
    return largest;
}

// A bypass switch on every effect and the shaper's Saturate knob turned in
// modes 1 and 2 while a 220 Hz tone plays: around the change the output's
// second difference stays within what the steady effect and the steady
// bypass give on their own.
TEST_F(CurveEffectsHeard, SwitchesAndGlidingKnobsDoNotClick)
{
    constexpr size_t kChangeAt = 7497;  // a boundary of 1-, 17- and 441-frame buffers
    constexpr size_t kFrames = 16000;
    // Holds a pointer to its setting, so the settings must outlive the list; shaper1 and shaper2
    // are declared before it for that reason.
    struct Change {
        const char* what;
        const Setting* setting;
        int32_t parameter;
        BParameterCell value;
    };
    // Starting at -0.6 makes the turn to 0.9 carry the knob through zero.
    const Setting shaper1 = {"shaper mode 1", BParFX::kShaper, [](BParFX& b) {
                                 b.shaper.type = 1;
                                 b.shaper.values[0] = -0.6f;
                             }};
    const Setting shaper2 = {"shaper mode 2", BParFX::kShaper, [](BParFX& b) {
                                 b.shaper.type = 2;
                                 b.shaper.values[0] = -0.6f;
                             }};
    std::vector<Change> changes;
    for (const Setting& setting : kColouring)
        changes.push_back({"bypass", &setting, ParameterId::effect_bypass, BParameterCell::Int(1)});
    changes.push_back({"Saturate -0.6 to 0.9", &shaper1, ParameterId::shape, BParameterCell::Float(0.9f)});
    changes.push_back({"Saturate -0.6 to 0.9", &shaper2, ParameterId::shape, BParameterCell::Float(0.9f)});
    for (const Change& change : changes) {
        SCOPED_TRACE(testing::Message() << change.setting->name << ", " << change.what);
        // Renders the left channel with the change made at frame `when`, or not at all when it is
        // negative.
        const auto play = [&](int32_t when) {
            EXPECT_NO_FATAL_FAILURE(MakeHostedGroup(kRate));
            EXPECT_NO_FATAL_FAILURE(AddWavZone(Tones(int32_t(kFrames) + 4000, {220.0}, 0.5)));
            EXPECT_NO_FATAL_FAILURE(UseEffect(*change.setting, false));
            Signal out = Render(kFrames, 17, [&](size_t done) {
                if (done == 0)
                    NoteOn(0);
                // `done` advances in buffers of 17 frames, so a frame that is not a multiple of 17
                // would never match and the change would not be made.
                if (when >= 0 && done == size_t(when)) {
                    EXPECT_EQ(rack_->SetEngineParameter(0, change.parameter, kValuePlain, &change.value, 0, -1, 1,
                                                        true, false, true, false),
                              kParameterWriteDone);
                }
            });
            out[0].resize(kFrames);
            return out[0];
        };
        // The old setting throughout, the new one from the first frame, and the switch between
        // them in mid-note.
        const std::vector<float> steady = play(-1);
        const std::vector<float> after = play(0);
        const std::vector<float> changed = play(int32_t(kChangeAt));
        // Compares the last 4000 frames with the unchanged render: a write that had no effect
        // would also be free of clicks.
        double heard = 0.0;
        for (size_t i = kFrames - 4000; i < kFrames; ++i)
            heard = std::max(heard, std::fabs(double(changed[i]) - double(steady[i])));
        EXPECT_GT(heard, 0.02) << "the change is heard";
        // The rougher of the two steady renders sets the limit; the first 3000 frames are left out
        // so that the note's onset does not raise it.
        const double bound = std::max(Curvature(steady, 3000, kFrames), Curvature(after, 3000, kFrames));
        EXPECT_GT(bound, 0.0);
        // Looks from 64 frames before the change to 0.1 s after it, which takes in a glide as well
        // as an immediate jump, with a margin of 10 percent.
        EXPECT_LT(Curvature(changed, kChangeAt - 64, kChangeAt + 4410), 1.1 * bound)
            << "smooth references " << Curvature(steady, 3000, kFrames) << " and " << Curvature(after, 3000, kFrames);
    }
}

} // namespace curve_effects_heard
