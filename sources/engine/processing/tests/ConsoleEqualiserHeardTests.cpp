// The console equaliser on an instrument's main bus, heard through the
// host's render entry: the bands shape the played sample as the sections
// its core runs say, at 44.1 kHz and again after the rate changes to 96 kHz;
// host buffer lengths change no bit; a gain jump while a note plays glides.

#include "engine/effects/BEffectDIVOVA.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/parblocks/BParFX.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include "dsp/BiquadBlockRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

namespace console_eq_heard {

using engine_test::HostedGroupTest;

constexpr float kSampleRate = 44100.0f;
constexpr double kLowTone = 100.0;
constexpr double kHighTone = 6820.0;  // the HF band's middle frequency

sample_signals::Signal TwoTones(int64_t frames)
{
    sample_signals::Signal signal(2, std::vector<float>(size_t(frames)));
    for (int64_t i = 0; i < frames; ++i) {
        const double t = double(i) / kSampleRate;
        const float x = float(0.05 * std::sin(2.0 * std::numbers::pi * kLowTone * t) +
                              0.05 * std::sin(2.0 * std::numbers::pi * kHighTone * t));
        signal[0][size_t(i)] = signal[1][size_t(i)] = x;
    }
    return signal;
}

// Amplitude of `frequency` in frames [first, first + count).
double Amplitude(const std::vector<float>& x, size_t first, size_t count, double frequency, double rate)
{
    double s = 0.0, c = 0.0;
    for (size_t i = first; i < first + count; ++i) {
        const double phase = 2.0 * std::numbers::pi * frequency * double(i) / rate;
        s += x[i] * std::sin(phase);
        c += x[i] * std::cos(phase);
    }
    return 2.0 * std::sqrt(s * s + c * c) / double(count);
}

// What the core's exported sections give at `frequency`, in dB.
double SectionsDb(const OV::DSP::CSL::G_EQ& core, double frequency)
{
    OV::DSP::CSL::BiquadSection sections[OV::DSP::CSL::G_EQ::kMaxChainLength];
    const int32_t count = OV::DSP::CSL::exportEqualiserSections(core, 0, sections);
    const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * frequency / core.section(0, 0).sampleRate);
    std::complex<double> h = 1.0;
    for (int32_t i = 0; i < count; ++i)
        h *= (sections[i].b0 + sections[i].b1 * z + sections[i].b2 * z * z) /
             (1.0 + sections[i].a1 * z + sections[i].a2 * z * z);
    return 20.0 * std::log10(std::abs(h));
}

class ConsoleEqualiserHeard : public HostedGroupTest {
protected:
    // The equaliser on the main bus with its HF band a bell at full gain.
    BEffectDIVOVA* UseEqualiser(float rate)
    {
        MakeHostedGroup(rate);
        AddZone(TwoTones(int64_t(kSampleRate * 3)));
        BParFX* block = program_->GetMainBus().effects.ResetSlot(0);
        EXPECT_NE(block, nullptr);
        block->effectType = BParFX::kDIVOVA;
        block->outputLevel = 1.0f;
        block->divova.SetDefaults();
        block->divova.values[BParFXDIVOVA::HFGain] = 1.0f;
        block->divova.option570 = true;
        block->divova.option569 = true;
        program_->RecreateEffectInChain(false, false, true, -1, false);
        return dynamic_cast<BEffectDIVOVA*>(program_->GetMainBus().effectInstances[0].object);
    }

    void NoteOff(uint32_t offset, uint8_t key = 60)
    {
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(offset, 0, 0x80, key, 0));
    }
};

TEST_F(ConsoleEqualiserHeard, TheBandsHeardAreTheSectionsTheCoreRunsAcrossARateChange)
{
    BEffectDIVOVA* eq = UseEqualiser(kSampleRate);
    ASSERT_NE(eq, nullptr);
    for (float rate : {44100.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        if (rate != kSampleRate) {
            ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(rate));
        }
        sample_signals::Signal out = Render(size_t(rate * 0.8), 441, [&](size_t done) {
            if (done == 0)
                NoteOn(0);
        });
        const size_t first = size_t(rate * 0.4);
        const size_t count = size_t(rate * 0.2);
        const double heard = 20.0 * std::log10(Amplitude(out[0], first, count, kHighTone, rate) /
                                               Amplitude(out[0], first, count, kLowTone, rate));
        const double expected = SectionsDb(eq->core, kHighTone) - SectionsDb(eq->core, kLowTone);
        // At 96 kHz the sample's own interpolation takes 0.1 dB off the high tone.
        EXPECT_NEAR(heard, expected, rate == kSampleRate ? 0.05 : 0.2);
        // The bell's own figure: 20.5 dB times 1.15 at the middle frequency knot.
        EXPECT_NEAR(expected, 20.5 * 1.15, 0.2);
        EXPECT_EQ(eq->GetLatency(), 0);
        NoteOff(0);
        Render(size_t(rate * 0.5), 441);
    }
    // The drawn response is the same product of sections.
    std::vector<double> drawn(100);
    EXPECT_EQ(eq->GetMagnitudeResponse(drawn.data(), 100), 4);
    const double f40 = std::exp2(40.0 / 100 * 10.0 + 4.4285);
    EXPECT_NEAR(20.0 * std::log10(drawn[40]), SectionsDb(eq->core, f40), 1e-9);
}

// In a group's insert chain every voice runs its own copy of the equaliser.
TEST_F(ConsoleEqualiserHeard, InAGroupsInsertChainEveryVoiceIsShaped)
{
    MakeHostedGroup(kSampleRate);
    AddZone(TwoTones(int64_t(kSampleRate * 3)));
    BParFX* block = Group().insertEffects.ResetSlot(0);
    ASSERT_NE(block, nullptr);
    block->effectType = BParFX::kDIVOVA;
    block->outputLevel = 1.0f;
    block->divova.SetDefaults();
    block->divova.values[BParFXDIVOVA::HFGain] = 1.0f;
    block->divova.option570 = true;
    block->divova.option569 = true;
    Group().RebuildModulation(true, false, false, true);
    auto* eq = dynamic_cast<BEffectDIVOVA*>(Group().effectInstances[0].object);
    ASSERT_NE(eq, nullptr);
    sample_signals::Signal out = Render(size_t(kSampleRate * 0.8), 100, [&](size_t done) {
        if (done == 0) {
            NoteOn(0, 60);
            NoteOn(0, 72);
        }
    });
    // Two voices, an octave apart: both tones of each come out shaped alike.
    const size_t first = size_t(kSampleRate * 0.4);
    const size_t count = size_t(kSampleRate * 0.2);
    const double expected = SectionsDb(eq->core, kHighTone) - SectionsDb(eq->core, kLowTone);
    const double heard = 20.0 * std::log10(Amplitude(out[0], first, count, kHighTone, kSampleRate) /
                                           Amplitude(out[0], first, count, kLowTone, kSampleRate));
    EXPECT_NEAR(heard, expected, 0.05);
    const double heardOctave = 20.0 * std::log10(Amplitude(out[0], first, count, 2 * kHighTone, kSampleRate) /
                                                 Amplitude(out[0], first, count, 2 * kLowTone, kSampleRate));
    EXPECT_NEAR(heardOctave, SectionsDb(eq->core, 2 * kHighTone) - SectionsDb(eq->core, 2 * kLowTone), 0.05);
}

TEST_F(ConsoleEqualiserHeard, HostBufferLengthsChangeNoBit)
{
    std::vector<float> reference;
    for (uint32_t length : {441u, 1u, 17u, 33u, 100u}) {
        SCOPED_TRACE(length);
        ASSERT_NE(UseEqualiser(kSampleRate), nullptr);
        // Note on at 1000, and off and on again within one buffer at 5000 and 5010.
        const auto post = [&](size_t done) {
            for (size_t at : {size_t(1000), size_t(5000), size_t(5010)})
                if (at >= done && at < done + length) {
                    const uint32_t offset = uint32_t(at - done);
                    if (at == 5000)
                        NoteOff(offset);
                    else
                        NoteOn(offset);
                }
        };
        sample_signals::Signal out = Render(8000, length, post);
        out[0].resize(8000);
        if (reference.empty()) {
            reference = out[0];
            ASSERT_GT(sample_signals::PeakDb(reference, 1000, 8000), -40.0);
        } else {
            ASSERT_EQ(out[0], reference);
        }
    }
}

// The LF bell at its middle frequency, its gain knob jumped from the middle
// to the top while a sine there plays. The edit reaches the sounding copy of
// the effect through its state copy, and must glide there too: no step
// between two frames is larger than the louder sine's own.
TEST_F(ConsoleEqualiserHeard, AGainJumpWhileANotePlaysGlidesWithoutAClick)
{
    MakeHostedGroup(kSampleRate);
    constexpr double kTone = 183.73;
    AddZone(sample_signals::Sine(int64_t(kSampleRate * 3), kSampleRate, kTone, 0.05));
    BParFX* block = program_->GetMainBus().effects.ResetSlot(0);
    ASSERT_NE(block, nullptr);
    block->effectType = BParFX::kDIVOVA;
    block->outputLevel = 1.0f;
    block->divova.SetDefaults();
    block->divova.option569 = true;
    program_->RecreateEffectInChain(false, false, true, -1, false);
    auto* eq = dynamic_cast<BEffectDIVOVA*>(program_->GetMainBus().effectInstances[0].object);
    ASSERT_NE(eq, nullptr);
    const size_t jumpAt = 22000;  // a buffer boundary
    sample_signals::Signal out = Render(size_t(kSampleRate * 1.2), 100, [&](size_t done) {
        if (done == 0)
            NoteOn(0);
        if (done == jumpAt) {
            const BParameterCell value = BParameterCell::Float(1.0f);
            EXPECT_EQ(rack_->SetEngineParameter(0, ParameterId::divova_lf_gain, kValuePlain, &value, 0, -1, 1, true,
                                                false, true, false),
                      kParameterWriteDone);
        }
    });
    EXPECT_EQ(block->divova.values[BParFXDIVOVA::LFGain], 1.0f);
    const std::vector<float>& y = out[0];
    const double before = Amplitude(y, jumpAt - size_t(kSampleRate * 0.2), size_t(kSampleRate * 0.2), kTone, kSampleRate);
    const size_t settled = jumpAt + size_t(kSampleRate * 0.3);
    const double after = Amplitude(y, settled, size_t(kSampleRate * 0.2), kTone, kSampleRate);
    EXPECT_NEAR(20.0 * std::log10(after / before), SectionsDb(eq->core, kTone), 0.1);
    EXPECT_GT(after / before, 5.0);
    const double bound = after * 2.0 * std::sin(std::numbers::pi * kTone / kSampleRate);
    double largest = 0.0;
    for (size_t i = jumpAt - 64; i < settled; ++i)
        largest = std::max(largest, double(std::fabs(y[i + 1] - y[i])));
    EXPECT_LT(largest, 1.02 * bound);
    // The knob glides for about 20 ms: a quarter of the way up after 5 ms
    // lies in the law's flat middle, and after 40 ms the level has settled.
    EXPECT_LT(Amplitude(y, jumpAt, 240, kTone, kSampleRate), 0.25 * after);
    EXPECT_NEAR(Amplitude(y, jumpAt + 1764, 480, kTone, kSampleRate), after, 0.02 * after);

    // After the note, silence: the equaliser stops sounding.
    NoteOff(0);
    Render(size_t(kSampleRate * 2.0), 441);
    EXPECT_FALSE(eq->IsSounding());
}

} // namespace console_eq_heard
