// A wavetable group played through the host's render entry: its notes sound
// at their pitch in every quality and at both rates, what is not a harmonic
// of the note stays below a bound per quality, each harmonic sounds at the
// table's level times its reader's gain, the output does not depend on the
// host's buffer length (ramps moving or not), and a rate change keeps held
// and new notes at their pitch.

#include "dsp/WavetableMipBuilder.h"
#include "engine/machines/BWavetableMachine.h"
#include "engine/machines/WavetableFormModes.h"
#include "engine/machines/tests/WavetableTestTables.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/parblocks/BParModKinds.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/renderdata/BVoice.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using sample_signals::Signal;

double WvhNoteHz(int32_t key) { return 440.0 * std::exp2((key - 69) / 12.0); }

// The frequency of the strongest partial: the FFT peak, then the maximum of
// the Hann-windowed transform searched between the neighbouring bins.
double WvhPitch(const std::vector<float>& x, size_t first, size_t frames, double rate)
{
    const double coarse = sample_signals::PeakFrequency(x, first, frames, rate);
    std::vector<double> windowed(frames);
    for (size_t n = 0; n < frames; ++n)
        windowed[n] = double(x[first + n]) * (0.5 - 0.5 * std::cos(2.0 * M_PI * double(n) / double(frames)));
    // The rotation in plain doubles: std::complex's products unoptimised cost
    // the heard tests most of their time.
    const auto magnitude = [&](double hz) {
        const double turn = -2.0 * M_PI * hz / rate;
        const double c = std::cos(turn);
        const double s = std::sin(turn);
        const double* v = windowed.data();
        double wr = 1.0;
        double wi = 0.0;
        double re = 0.0;
        double im = 0.0;
        for (size_t n = 0; n < frames; ++n) {
            re += v[n] * wr;
            im += v[n] * wi;
            const double next = wr * c - wi * s;
            wi = wr * s + wi * c;
            wr = next;
        }
        return std::hypot(re, im);
    };
    // Golden-section search: each round keeps one of its two probes for the next.
    const double golden = (std::sqrt(5.0) - 1.0) / 2.0;
    double low = coarse - rate / double(frames);
    double high = coarse + rate / double(frames);
    double a = high - golden * (high - low);
    double b = low + golden * (high - low);
    double atA = magnitude(a);
    double atB = magnitude(b);
    for (int32_t round = 0; round < 40; ++round) {
        if (atA > atB) {
            high = b;
            b = a;
            atB = atA;
            a = high - golden * (high - low);
            atA = magnitude(a);
        } else {
            low = a;
            a = b;
            atA = atB;
            b = low + golden * (high - low);
            atB = magnitude(b);
        }
    }
    return 0.5 * (low + high);
}

double WvhCents(double hz, double want) { return 1200.0 * std::log2(hz / want); }

// Power of what lies farther than 8 bins from every harmonic of `hz` (and
// from DC) against the whole, in dB; a four-term Blackman-Harris window
// keeps the harmonics' own leakage below -92 dB.
double WvhAliasDb(const std::vector<float>& x, size_t first, size_t frames, double rate, double hz)
{
    std::vector<double> in(frames);
    for (size_t n = 0; n < frames; ++n) {
        const double t = 2.0 * M_PI * double(n) / double(frames);
        in[n] = double(x[first + n]) *
                (0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2.0 * t) - 0.01168 * std::cos(3.0 * t));
    }
    std::vector<fftw_complex> out(frames / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(int(frames), in.data(), out.data(), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    double total = 0.0;
    double alias = 0.0;
    const double binHz = rate / double(frames);
    for (size_t k = 0; k < out.size(); ++k) {
        const double power = out[k][0] * out[k][0] + out[k][1] * out[k][1];
        total += power;
        const double f = double(k) * binHz;
        const double harmonic = std::round(f / hz) * hz;
        if (std::fabs(f - harmonic) > 8.0 * binHz && f > 8.0 * binHz)
            alias += power;
    }
    return 10.0 * std::log10(alias / total + 1e-30);
}

// The amplitude of the line at `hz` under a flat-top window, which holds a
// line's level to a few hundredths of a dB however it falls between bins.
double WvhLineAmplitude(const std::vector<float>& x, size_t first, size_t frames, double rate, double hz)
{
    std::complex<double> sum;
    double weights = 0.0;
    for (size_t n = 0; n < frames; ++n) {
        const double t = 2.0 * M_PI * double(n) / double(frames);
        const double w = 0.21557895 - 0.41663158 * std::cos(t) + 0.277263158 * std::cos(2.0 * t) -
                         0.083578947 * std::cos(3.0 * t) + 0.006947368 * std::cos(4.0 * t);
        weights += w;
        sum += w * double(x[first + n]) * std::polar(1.0, -2.0 * M_PI * hz * double(n) / rate);
    }
    return 2.0 * std::abs(sum) / weights;
}

// A saw cycle of 2,048 samples through the program's own table builder.
std::unique_ptr<WavetableMips> WvhBuiltSaw(float gain)
{
    std::vector<float> cycle(static_cast<size_t>(wavetable::kFrameSamples));
    for (size_t n = 0; n < cycle.size(); ++n)
        cycle[n] = gain * float(2.0 * double(n) / double(cycle.size()) - 1.0);
    auto mips = std::make_unique<WavetableMips>();
    OV::DSP::buildWavetableMips(*mips, cycle.data(), int64_t(cycle.size()));
    return mips;
}

// The gain in dB of the "High" and "Best" readers' filter at `cycles` per
// sample of the level read: sin(0.4 pi t) / (pi t) under a Kaiser window of
// beta 9.6 over 4 or 8 samples each side, by its integral.
double WvhSincGainDb(int32_t halfTaps, double cycles)
{
    const double reach = double(halfTaps);
    const int32_t steps = 8192;
    const double dt = 2.0 * reach / double(steps);
    double sum = 0.0;
    for (int32_t j = 0; j <= steps; ++j) {
        const double t = -reach + double(j) * dt;
        const double r = t / reach;
        const double sinc = t == 0.0 ? 0.4 : std::sin(0.4 * M_PI * t) / (M_PI * t);
        const double window = std::cyl_bessel_i(0.0, 9.6 * std::sqrt(std::max(0.0, 1.0 - r * r))) /
                              std::cyl_bessel_i(0.0, 9.6);
        sum += (j == 0 || j == steps ? 0.5 : 1.0) * sinc * window * std::cos(2.0 * M_PI * cycles * t);
    }
    return 20.0 * std::log10(std::fabs(sum * dt));
}

// What a quality's reader leaves of a line at `cycles` per sample of a level
// read `step` samples per output sample, averaged over the read points, in
// dB: the held sample ("Lo-Fi"), Catmull-Rom ("Medium"), the windowed sinc
// ("High", "Best"), widened by the half step above 1.
double WvhReaderGainDb(int32_t quality, double cycles, double step)
{
    if (quality >= 2)
        return WvhSincGainDb(quality == 2 ? 4 : 8, cycles * std::max(1.0, 0.5 * step));
    std::complex<double> mean;
    const int32_t points = 4096;
    for (int32_t p = 0; p < points; ++p) {
        const double t = (double(p) + 0.5) / double(points);
        const auto at = [&](double weight, int32_t j) {
            return weight * std::polar(1.0, 2.0 * M_PI * cycles * (t - double(j)));
        };
        if (quality == 0) {
            mean += at(1.0, 0);
        } else {
            const double t2 = t * t;
            const double t3 = t2 * t;
            mean += at(0.5 * (-t3 + 2.0 * t2 - t), -1) + at(0.5 * (3.0 * t3 - 5.0 * t2 + 2.0), 0) +
                    at(0.5 * (-3.0 * t3 + 4.0 * t2 + t), 1) + at(0.5 * (t3 - t2), 2);
        }
    }
    return 20.0 * std::log10(std::abs(mean) / double(points));
}

class WavetableVoiceHeard : public engine_test::HostedGroupTest {
protected:
    // A mono zone on a group in the wavetable mode that plays `mips`.
    void UseWavetable(const WavetableMips& mips, int32_t quality, int32_t mode = 0, float form = 0.0f)
    {
        ASSERT_NE(AddZone(sample_signals::Sine(4410, 44100.0, 100.0, 0.1)), nullptr);
        BParSrcMode& block = Group().sourceMode;
        block.quality = quality;
        block.formType = mode;
        block.form = form;
        block.sourceMode = BParSrcMode::kWavetable;
        Group().RebuildModulation(true, true, false, true);
        ASSERT_TRUE(Group().machineInstance.IsLive());
        auto& machine = static_cast<BWavetableMachine&>(*Group().machineInstance.object);
        ASSERT_EQ(machine.quality, quality);
        machine.wavetableData = &mips;
    }

    BVoice* OnlyVoice()
    {
        BVoice* voice = rack_->GetVoicePool().GetFirstActiveVoice();
        return voice != nullptr && voice->NextActive() == nullptr ? voice : nullptr;
    }
};

// A saw from the table builder, notes 24 to 120 in every quality at 44.1
// and 96 kHz: the fundamental within 0.5 cent; the rest of the spectrum what
// the saw's harmonics leave, least of all at "Best".
TEST_F(WavetableVoiceHeard, EveryQualityPlaysItsNotesInTuneWithoutAliasing)
{
    const auto saw = WvhBuiltSaw(0.8f);
    const char* names[] = {"Lo-Fi", "Medium", "High", "Best"};
    double worstAlias[4] = {-300.0, -300.0, -300.0, -300.0};
    for (const float rate : {44100.0f, 96000.0f}) {
        for (int32_t quality = 0; quality <= 3; ++quality) {
            ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(rate, Open::kAtHostRate));
            ASSERT_NO_FATAL_FAILURE(UseWavetable(*saw, quality));
            for (const int32_t key : {24, 48, 72, 96, 108, 120}) {
                SCOPED_TRACE(testing::Message() << names[quality] << " at " << rate << " Hz, key " << key);
                const size_t frames = rate > 50000.0f ? 131072 : 65536;
                const Signal out = Play({{0, 0x90, uint8_t(key), 100}, {int32_t(frames) + 2048, 0x80, uint8_t(key), 0}},
                                        int32_t(frames) + 4096 + 8192, 441);
                const double want = WvhNoteHz(key);
                EXPECT_NEAR(WvhCents(WvhPitch(out[0], 2048, frames, rate), want), 0.0, 0.5);
                const double alias = WvhAliasDb(out[0], 2048, 32768, rate, want);
                worstAlias[quality] = std::max(worstAlias[quality], alias);
                EXPECT_EQ(OnlyVoice(), nullptr) << "the note ended";
            }
            TearDown();
            SetUp();
        }
    }
    for (int32_t q = 0; q < 4; ++q)
        std::printf("alias level %s: %.1f dB\n", names[q], worstAlias[q]);
    // Measured -17.9, -31.2, -39.7 and -45.6 dB; each quality below the one
    // before it.
    const double bounds[4] = {-15.0, -28.0, -36.0, -42.0};
    for (int32_t q = 0; q < 4; ++q) {
        EXPECT_LT(worstAlias[q], bounds[q]) << names[q];
        if (q > 0) {
            EXPECT_LT(worstAlias[q], worstAlias[q - 1] - 3.0) << names[q];
        }
    }
}

// One note, its release in the same buffer as a later note's start, heard in
// host buffers of 1, 17, 33, 100 and 441 frames: the same output throughout.
TEST_F(WavetableVoiceHeard, TheBufferLengthChangesNothingHeard)
{
    const auto saw = wavetable_test::MakeSawMips(0.3f, 3);
    std::vector<float> reference;
    for (const uint32_t length : {441u, 1u, 17u, 33u, 100u}) {
        SCOPED_TRACE(length);
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        ASSERT_NO_FATAL_FAILURE(UseWavetable(*saw, 3, wavetable::kBendUp, 0.6f));
        Group().sourceMode.position = 0.3f;
        const Signal out = Play({{0, 0x90, 57, 100}, {3000, 0x80, 57, 0}, {3010, 0x90, 64, 90}}, 8820,
                                int32_t(length));
        std::vector<float> left(out[0].begin(), out[0].begin() + 8820);
        EXPECT_GT(sample_signals::PeakDb(left, 0, 3000), -20.0);
        EXPECT_GT(sample_signals::PeakDb(left, 4000, 8820), -20.0);
        if (reference.empty()) {
            reference = left;
        } else {
            double worst = 0.0;
            for (size_t i = 0; i < left.size(); ++i)
                worst = std::max(worst, std::fabs(double(left[i]) - double(reference[i])));
            EXPECT_LT(20.0 * std::log10(worst + 1e-30), sample_signals::PeakDb(reference, 0, 8820) - 120.0);
        }
        TearDown();
        SetUp();
    }
}

// While an LFO moves the position (or the form) a note's other setting is
// written at frame 2,000: heard in host buffers of 441, 1, 17 and 33 frames
// (one shorter buffer ends at the write) the output is the same bit for bit,
// and the setting's glide lands within 20 ms and a chunk of the write.
TEST_F(WavetableVoiceHeard, RampsMovedMidNoteSoundTheSameAtEveryBufferLength)
{
    constexpr int32_t kWriteAt = 2000;
    constexpr int32_t kFrames = 4000;
    struct Case {
        const char* what;
        int32_t lfoTarget;
        int32_t written;
        int32_t lane;
    };
    const auto saw = wavetable_test::MakeSawMips(0.3f, 3);
    for (const Case& c : {Case{"form written, LFO on the position", 12, ParameterId::form, WavetableRamp::kForm},
                          Case{"position written, LFO on the form", 11, ParameterId::position,
                               WavetableRamp::kPosition}}) {
        SCOPED_TRACE(c.what);
        std::vector<float> reference;
        for (const int32_t length : {441, 1, 17, 33}) {
            SCOPED_TRACE(length);
            ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
            BParInternalMod* block = Group().internalModulators.ResetSlot(0);
            ASSERT_NE(block, nullptr);
            block->modulatorKind = BParInternalMod::kLFO;
            block->retrigger = 1;
            block->lfo.values[BParLFO::Freq] = 7.0f;
            block->lfo.values[BParLFO::PW] = 0.5f;
            block->assignments[0].targetKind = c.lfoTarget;
            block->assignments[0].intensity = 0.4f;
            block->assignmentCount = 1;
            Group().sourceMode.position = 0.2f;
            ASSERT_NO_FATAL_FAILURE(UseWavetable(*saw, 1, wavetable::kBendUp, 0.2f));
            NoteOn(0, 57);
            Signal out(2);
            int32_t landed = -1;
            while (out[0].size() < size_t(kFrames)) {
                const auto done = int32_t(out[0].size());
                if (done == kWriteAt) {
                    const BParameterCell one = BParameterCell::Float(1.0f);
                    ASSERT_EQ(rack_->SetEngineParameter(0, c.written, kValuePlain, &one, -1, 0, -1, true, false, true,
                                                        false),
                              kParameterWriteDone);
                }
                RenderBufferInto(out, uint32_t(done < kWriteAt ? std::min(length, kWriteAt - done) : length));
                const BVoice* voice = OnlyVoice();
                ASSERT_NE(voice, nullptr);
                const auto& machine = static_cast<const BWavetableMachine&>(*voice->machine);
                if (landed < 0 && machine.slowRamp.current[c.lane] == 1.0f)
                    landed = int32_t(out[0].size());
            }
            EXPECT_GT(landed, kWriteAt);
            // 28 chunks at 44.1 kHz, from the first chunk boundary on.
            EXPECT_LE(landed, kWriteAt + 896 + 32 + length);
            std::vector<float> left(out[0].begin(), out[0].begin() + kFrames);
            EXPECT_GT(sample_signals::PeakDb(left, kWriteAt, kFrames), -20.0);
            if (reference.empty()) {
                reference = left;
            } else {
                double worst = 0.0;
                for (size_t i = 0; i < left.size(); ++i)
                    worst = std::max(worst, std::fabs(double(left[i]) - double(reference[i])));
                EXPECT_EQ(worst, 0.0);
            }
            TearDown();
            SetUp();
        }
    }
}

// A saw from the table builder at three notes whose two levels have one
// length, at 44.1 kHz: every harmonic both levels hold sounds at the table's
// level times what the quality's reader leaves of it. For "Best" that is
// -3.2 dB at 14.9 kHz and -9.3 dB at 19.9 kHz: the readers' filter, not a
// loss of the table's.
TEST_F(WavetableVoiceHeard, EachHarmonicSoundsAtTheTablesLevelTimesTheReadersGain)
{
    const auto saw = WvhBuiltSaw(0.8f);
    // Level 0 holds every harmonic below 1,024 as the table has it.
    const float* cycle = saw->frames[0]->Level(0);
    const auto tableAmplitude = [&](int32_t k) {
        std::complex<double> sum;
        for (int32_t n = 0; n < 4096; ++n)
            sum += double(cycle[n]) * std::polar(1.0, -2.0 * M_PI * double(k) * double(n) / 4096.0);
        return 2.0 * std::abs(sum) / 4096.0;
    };
    struct Note {
        int32_t key;
        // Levels 10 and 11 of 512 samples, 18 and 19 of 64, 21 and 22 of 32;
        // the upper level's harmonic limit.
        int32_t length;
        int32_t limit;
    };
    const char* names[] = {"Lo-Fi", "Medium", "High", "Best"};
    for (int32_t quality = 0; quality <= 3; ++quality) {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f, Open::kAtHostRate));
        ASSERT_NO_FATAL_FAILURE(UseWavetable(*saw, quality));
        double worst = 0.0;
        for (const Note note : {Note{60, 512, 80}, Note{90, 64, 12}, Note{103, 32, 6}}) {
            SCOPED_TRACE(testing::Message() << names[quality] << ", key " << note.key);
            const Signal out = Play({{0, 0x90, uint8_t(note.key), 100}, {20480, 0x80, uint8_t(note.key), 0}},
                                    20480 + 4096, 441);
            const double f0 = WvhNoteHz(note.key);
            const double step = double(note.length) * f0 / 44100.0;
            for (int32_t k = 1; k < note.limit; ++k) {
                const double heard = 20.0 * std::log10(WvhLineAmplitude(out[0], 4096, 16384, 44100.0, k * f0) /
                                                       tableAmplitude(k));
                const double gain = WvhReaderGainDb(quality, double(k) / double(note.length), step);
                if (std::fabs(heard - gain) > std::fabs(worst))
                    worst = heard - gain;
                EXPECT_NEAR(heard, gain, 0.15) << "harmonic " << k << " at " << k * f0 << " Hz";
            }
            EXPECT_EQ(OnlyVoice(), nullptr) << "the note ended";
        }
        std::printf("%s: largest departure from the reader's gain %.2f dB\n", names[quality], worst);
        TearDown();
        SetUp();
    }
    EXPECT_NEAR(WvhSincGainDb(8, 14913.0 / 88200.0), -3.2, 0.05);
    EXPECT_NEAR(WvhSincGainDb(8, 19884.0 / 88200.0), -9.3, 0.05);
}

// 44.1 to 96 kHz under a held note, then a new note: both at 440 Hz, the
// group's ramps at their new lengths.
TEST_F(WavetableVoiceHeard, ARateChangeKeepsHeldAndNewNotesAtTheirPitch)
{
    const auto saw = wavetable_test::MakeSawMips(0.3f);
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f, Open::kAtHostRate));
    ASSERT_NO_FATAL_FAILURE(UseWavetable(*saw, 2));
    NoteOn(0, 69);
    Signal out = Render(2048 + 65536, 441);
    EXPECT_NEAR(WvhCents(WvhPitch(out[0], 2048, 65536, 44100.0), 440.0), 0.0, 0.5);

    ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(96000.0f));
    const auto& group = static_cast<const BWavetableMachine&>(*Group().machineInstance.object);
    EXPECT_EQ(group.slowRamp.chunks, 60);
    EXPECT_EQ(group.fastRamp.chunks, 3);
    out = Render(4096 + 131072, 441);
    ASSERT_NE(OnlyVoice(), nullptr);
    EXPECT_NEAR(WvhCents(WvhPitch(out[0], 4096, 131072, 96000.0), 440.0), 0.0, 0.5);

    Play({{0, 0x80, 69, 0}, {9600, 0x90, 69, 100}}, 9600 + 4096 + 131072, 441);
    out = Render(131072, 441);
    EXPECT_NEAR(WvhCents(WvhPitch(out[0], 0, 131072, 96000.0), 440.0), 0.0, 0.5);
}

// A pitch bend of two semitones at full, sent in the middle of a buffer:
// the note moves from 440 Hz to where the sampler takes a 440 Hz tone with
// the same bend, from about that frame on.
TEST_F(WavetableVoiceHeard, APitchBendMovesTheNoteFromItsFrameOn)
{
    const auto sine = wavetable_test::MakeMips(
        1,
        [](int32_t) {
            return wavetable_test::LevelShape([](int32_t, int32_t n, int32_t size, int32_t) {
                return float(0.4 * std::sin(2.0 * M_PI * double(n) / double(size)));
            });
        },
        [](int32_t) {
            return wavetable_test::LevelShape([](int32_t, int32_t n, int32_t size, int32_t) {
                return float(-0.4 * std::cos(2.0 * M_PI * double(n) / double(size)));
            });
        });
    constexpr int32_t kBendAt = 20000;
    Signal heard[2];
    for (const bool wavetable : {false, true}) {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f, Open::kAtHostRate));
        BParExternalMod* source = Group().externalModulators.ResetSlot(0);
        ASSERT_NE(source, nullptr);
        source->sourceClass = BParExternalMod::kSource;
        source->sourceKind = BParExternalMod::kPitchBend;
        source->assignments[0].targetKind = 6; // pitch, in octaves
        source->assignments[0].intensity = 2.0f / 12.0f;
        source->assignmentCount = 1;
        if (wavetable) {
            ASSERT_NO_FATAL_FAILURE(UseWavetable(*sine, 1));
        } else {
            BZone* zone = AddZone(sample_signals::Sine(88200, 44100.0, 440.0, 0.4));
            ASSERT_NE(zone, nullptr);
            zone->rootKey = 69;
            Group().RebuildModulation(true, false, false, true);
        }
        heard[wavetable] = Play({{0, 0x90, 69, 100}, {kBendAt, 0xE0, 0x7F, 0x7F}}, 60000, 441);
        TearDown();
        SetUp();
    }
    const std::vector<float>& out = heard[1][0];
    EXPECT_NEAR(WvhCents(WvhPitch(out, 2048, 16384, 44100.0), 440.0), 0.0, 0.5);
    const double bent = WvhPitch(heard[0][0], 30000, 16384, 44100.0);
    EXPECT_NEAR(WvhCents(bent, 440.0), 200.0, 10.0);
    EXPECT_NEAR(WvhCents(WvhPitch(out, 30000, 16384, 44100.0), bent), 0.0, 0.5);

    // The first period shorter than halfway between the two starts within a
    // period and a chunk of the bend's frame.
    double last = -1.0;
    double firstShort = -1.0;
    const double between = 44100.0 * 0.5 * (1.0 / 440.0 + 1.0 / bent);
    for (size_t i = 1; i < 40000 && firstShort < 0.0; ++i)
        if (out[i - 1] < 0.0f && out[i] >= 0.0f) {
            const double at = double(i - 1) + out[i - 1] / (out[i - 1] - out[i]);
            if (last >= 0.0 && at - last < between - 0.2)
                firstShort = last;
            last = at;
        }
    EXPECT_GT(firstShort, kBendAt - 44100.0 / 440.0 - 1.0);
    EXPECT_LT(firstShort, kBendAt + 32.0 + 44100.0 / 440.0);
}

// An LFO on the position of a table from a sine to a saw, and one on the
// form of a sine in "Sync 1": what lies above the fundamental rises and
// falls with the LFO, by more than 20 dB between its turns.
TEST_F(WavetableVoiceHeard, AnLfoOnPositionOrFormMovesTheSpectrum)
{
    const auto sineShape = [](int32_t) {
        return wavetable_test::LevelShape([](int32_t, int32_t n, int32_t size, int32_t) {
            return float(0.3 * std::sin(2.0 * M_PI * double(n) / double(size)));
        });
    };
    const auto zero = [](int32_t) {
        return wavetable_test::LevelShape([](int32_t, int32_t, int32_t, int32_t) { return 0.0f; });
    };
    const auto sineToSaw = wavetable_test::MakeMips(
        2, [&](int32_t f) { return f == 0 ? sineShape(f) : wavetable_test::SawShape(0.3f); }, zero);
    const auto sine = wavetable_test::MakeMips(1, sineShape, zero);
    struct Case {
        const char* what;
        const WavetableMips* mips;
        int32_t target;
        int32_t mode;
    };
    for (const Case& c : {Case{"position", sineToSaw.get(), 12, 0}, Case{"form", sine.get(), 11, 1}}) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f, Open::kAtHostRate));
        BParInternalMod* block = Group().internalModulators.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->modulatorKind = BParInternalMod::kLFO;
        block->retrigger = 1;
        block->lfo.values[BParLFO::Freq] = 1.0f;
        block->lfo.values[BParLFO::PW] = 0.5f;
        block->assignments[0].targetKind = c.target;
        block->assignments[0].intensity = 1.0f;
        block->assignmentCount = 1;
        ASSERT_NO_FATAL_FAILURE(UseWavetable(*c.mips, 1, c.mode));
        const Signal out = Play({{0, 0x90, 57, 100}}, 88200, 441);
        double least = 0.0;
        double most = -300.0;
        for (size_t at = 0; at + 4096 <= 88200; at += 2048) {
            const std::vector<double> x = sample_signals::MagnitudeSpectrum(out[0], at, 4096);
            double fundamental = 0.0;
            double above = 0.0;
            for (size_t k = 1; k < x.size(); ++k)
                (double(k) * 44100.0 / 4096.0 < 330.0 ? fundamental : above) += x[k] * x[k];
            const double db = 10.0 * std::log10(above / (fundamental + 1e-30) + 1e-30);
            least = std::min(least, db);
            most = std::max(most, db);
        }
        EXPECT_GT(most - least, 20.0) << least << " to " << most << " dB";
        TearDown();
        SetUp();
    }
}

// A modulator on a setting moves it from where the setting stands: with
// "Position" at the last frame (a saw) a faint LFO leaves the saw's
// overtones in, where a position modulated from 0 would play the sine.
TEST_F(WavetableVoiceHeard, AModulatedPositionStartsFromItsSetting)
{
    const auto zero = [](int32_t) {
        return wavetable_test::LevelShape([](int32_t, int32_t, int32_t, int32_t) { return 0.0f; });
    };
    const auto sineToSaw = wavetable_test::MakeMips(
        2,
        [&](int32_t f) {
            return f == 0 ? wavetable_test::LevelShape([](int32_t, int32_t n, int32_t size, int32_t) {
                return float(0.3 * std::sin(2.0 * M_PI * double(n) / double(size)));
            })
                          : wavetable_test::SawShape(0.3f);
        },
        zero);
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f, Open::kAtHostRate));
    BParInternalMod* block = Group().internalModulators.ResetSlot(0);
    ASSERT_NE(block, nullptr);
    block->modulatorKind = BParInternalMod::kLFO;
    block->retrigger = 1;
    block->lfo.values[BParLFO::Freq] = 1.0f;
    block->lfo.values[BParLFO::PW] = 0.5f;
    block->assignments[0].targetKind = 12;
    block->assignments[0].intensity = 0.02f;
    block->assignmentCount = 1;
    Group().sourceMode.position = 1.0f;
    ASSERT_NO_FATAL_FAILURE(UseWavetable(*sineToSaw, 1));
    const Signal out = Play({{0, 0x90, 57, 100}}, 22050, 441);
    const std::vector<double> x = sample_signals::MagnitudeSpectrum(out[0], 8192, 8192);
    double fundamental = 0.0;
    double above = 0.0;
    for (size_t k = 1; k < x.size(); ++k)
        (double(k) * 44100.0 / 8192.0 < 330.0 ? fundamental : above) += x[k] * x[k];
    EXPECT_GT(10.0 * std::log10(above / (fundamental + 1e-30) + 1e-30), -10.0);
}

} // namespace
