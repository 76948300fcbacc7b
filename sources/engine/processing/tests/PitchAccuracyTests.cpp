// Pitch as a musician hears it: a sine sample played through the host's own
// buffer entry, bent, tuned and transposed from -48 to +48 semitones, its
// frequency measured from the output and held to a tenth of a cent of
// f x 2^(s/12), so a bent note does not beat against a played one.

#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parblocks/BParEnv.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/processing/tests/OneGroupEngine.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace pitch_accuracy_test {

constexpr double kRate = 44100.0;
constexpr double kSineHz = 440.0;
// Not a multiple of 32: control ticks fall inside host buffers.
constexpr uint32_t kHostFrames = 441;
// Frames before the measurement: the voice has started and the bend has
// reached it.
constexpr size_t kLeadIn = 4096;
// Two Hann windows of kWindow frames, kHop apart.
constexpr size_t kWindow = 32768;
constexpr size_t kHop = kWindow / 2;

double Cents(double measured, double expected) { return 1200.0 * std::log2(measured / expected); }

// The Hann-windowed spectrum of `frames` values from `first` on.
std::vector<std::complex<double>> Spectrum(const std::vector<float>& x, size_t first, size_t frames)
{
    std::vector<double> in(frames);
    std::vector<std::complex<double>> out(frames / 2 + 1);
    for (size_t i = 0; i < frames; ++i)
        in[i] = double(x[first + i]) * (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(frames)));
    fftw_plan plan = fftw_plan_dft_r2c_1d(int(frames), in.data(), reinterpret_cast<fftw_complex*>(out.data()),
                                          FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    return out;
}

// The frequency of the strongest partial from the phase it gains at its
// peak bin between two windows kHop apart: a stationary sine advances by
// 2 pi f kHop whatever the window, so the estimate has no bias of peak
// interpolation and resolves a few thousandths of a cent even at 27.5 Hz.
double MeasureFrequency(const std::vector<float>& x, size_t first)
{
    const auto a = Spectrum(x, first, kWindow);
    const auto b = Spectrum(x, first + kHop, kWindow);
    size_t peak = 1;
    for (size_t k = 1; k + 1 < a.size(); ++k)
        if (std::abs(a[k]) > std::abs(a[peak]))
            peak = k;
    const double binAdvance = 2.0 * std::numbers::pi * double(peak) * double(kHop) / double(kWindow);
    const double deviation = std::remainder(std::arg(b[peak]) - std::arg(a[peak]) - binAdvance, 2.0 * std::numbers::pi);
    const double bins = double(peak) + deviation * double(kWindow) / (2.0 * std::numbers::pi * double(kHop));
    return bins * kRate / double(kWindow);
}

// How a case moves the pitch: a group source on the pitch with its range
// (semitones at full source), the group's tune, the key played, or several.
// A pitch bend is a source the group's voices share, an envelope held at its
// sustain one of each voice's own.
struct PitchCase {
    const char* what;
    double semitones;                           // the pitch expected against the sample
    int32_t source = BParExternalMod::kNoSource;
    double range = 0.0;
    int32_t bend = 0;                           // -8192 .. 8191
    double tune = 0.0;                          // semitones of group tune
    uint8_t key = 60;                           // the zone's root key is 60
};

constexpr int32_t kNone = BParExternalMod::kNoSource;
constexpr int32_t kBend = BParExternalMod::kPitchBend;
// Not a source kind: an AHDSR on the pitch, at once at its sustain of 1.
constexpr int32_t kEnvelope = -1;

const PitchCase kCases[] = {
    {"unbent, at the root key", 0.0},
    {"bend -48 of 48", -48.0, kBend, 48.0, -8192},
    {"bend +48 of 96", 48.0, kBend, 96.0, 4096},
    {"bend -24 of 24", -24.0, kBend, 24.0, -8192},
    {"bend +24 of 48", 24.0, kBend, 48.0, 4096},
    {"bend -12 of 12", -12.0, kBend, 12.0, -8192},
    {"bend +12 of 24", 12.0, kBend, 24.0, 4096},
    {"bend -7 of 7", -7.0, kBend, 7.0, -8192},
    {"bend +7 of 14", 7.0, kBend, 14.0, 4096},
    {"bend -2 of 2", -2.0, kBend, 2.0, -8192},
    {"bend +2 of 4", 2.0, kBend, 4.0, 4096},
    {"bend -0.5 of 2", -0.5, kBend, 2.0, -2048},
    {"bend +0.3 of 0.6", 0.3, kBend, 0.6, 4096},
    {"pitch envelope -48", -48.0, kEnvelope, -48.0},
    {"pitch envelope +48", 48.0, kEnvelope, 48.0},
    {"pitch envelope +2", 2.0, kEnvelope, 2.0},
    {"pitch envelope +0.3", 0.3, kEnvelope, 0.3},
    {"tune -24", -24.0, kNone, 0.0, 0, -24.0},
    {"tune -12", -12.0, kNone, 0.0, 0, -12.0},
    {"tune -7", -7.0, kNone, 0.0, 0, -7.0},
    {"tune -2", -2.0, kNone, 0.0, 0, -2.0},
    {"tune -0.5", -0.5, kNone, 0.0, 0, -0.5},
    {"tune +0.3", 0.3, kNone, 0.0, 0, 0.3},
    {"tune +2", 2.0, kNone, 0.0, 0, 2.0},
    {"tune +7", 7.0, kNone, 0.0, 0, 7.0},
    {"tune +12", 12.0, kNone, 0.0, 0, 12.0},
    {"tune +24", 24.0, kNone, 0.0, 0, 24.0},
    {"tune -7 and bend +2 of 4", -5.0, kBend, 4.0, 4096, -7.0},
    {"tune +0.3, bend -2 of 2, key 72", 10.3, kBend, 2.0, -8192, 0.3, 72},
    {"tune -0.5 and pitch envelope +7, key 48", -5.5, kEnvelope, 7.0, 0, -0.5, 48},
    // The played note a bent one must meet.
    {"key 62, unbent", 2.0, kNone, 0.0, 0, 0.0, 62},
};

class PitchAccuracy : public engine_test::HostedGroupTest {
protected:
    void MakeRack()
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(float(kRate)));
    }

    // A mono 16-bit sine long enough for `frames` of output at `ratio`.
    void AddSineZone(double ratio, size_t frames)
    {
        const auto length = size_t(std::ceil(ratio * double(frames))) + 64;
        sample_signals::Signal sine(1, std::vector<float>(length));
        for (size_t f = 0; f < length; ++f)
            sine[0][f] = float(std::lrint(0.5 * 32767.0 * std::sin(2.0 * std::numbers::pi * kSineHz * double(f) / kRate))) /
                         32768.0f;
        ASSERT_NE(AddZone(sine), nullptr);
    }

    void SetTune(double semitones)
    {
        const BParameterCell octaves = BParameterCell::Float(float(semitones / 12.0));
        ASSERT_EQ(rack_->SetEngineParameter(0, 413, kValuePlain, &octaves, 0, 0, -1, true, false, true, false),
                  kParameterWriteDone);
    }

    void AddPitchSource(int32_t kind, double rangeSemitones)
    {
        BGroup& group = *program_->GetGroup(0);
        BParModBase* block = nullptr;
        if (kind == kEnvelope) {
            BParInternalMod* envelope = group.internalModulators.ResetSlot(0);
            ASSERT_NE(envelope, nullptr);
            envelope->modulatorKind = BParInternalMod::kEnvelope;
            envelope->env.envelopeType = BParEnv::kAHDSR;
            float* values = envelope->env.ahdsr.values;
            values[BParEnv_AHDSR::Attack] = values[BParEnv_AHDSR::Hold] = values[BParEnv_AHDSR::Decay] = 0.0f;
            values[BParEnv_AHDSR::Sustain] = 1.0f;
            block = envelope;
        } else {
            BParExternalMod* source = group.externalModulators.ResetSlot(0);
            ASSERT_NE(source, nullptr);
            source->sourceClass = BParExternalMod::kSource;
            source->sourceKind = kind;
            block = source;
        }
        block->assignments[0].targetKind = 6; // pitch, in octaves
        block->assignments[0].intensity = float(rangeSemitones / 12.0);
        block->assignmentCount = 1;
        group.RebuildModulation(true, kind == kEnvelope, false, true);
    }

    void PostBend(int32_t bend)
    {
        const auto raw = uint32_t(bend + 8192);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0xE0, uint8_t(raw & 0x7F), uint8_t(raw >> 7)));
    }

    // The left output of `frames` frames rendered in host buffers.
    std::vector<float> Render(size_t frames) { return RenderLeft(frames, kHostFrames); }
};

TEST_F(PitchAccuracy, BendsEnvelopesTunesAndKeysFromMinus48To48SemitonesPlayWithinATenthOfACent)
{
    double worst = 0.0;
    for (const PitchCase& c : kCases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(MakeRack());
        const size_t frames = kLeadIn + kHop + kWindow;
        ASSERT_NO_FATAL_FAILURE(AddSineZone(std::exp2(c.semitones / 12.0), frames));
        if (c.tune != 0.0) {
            ASSERT_NO_FATAL_FAILURE(SetTune(c.tune));
        }
        if (c.source != kNone) {
            ASSERT_NO_FATAL_FAILURE(AddPitchSource(c.source, c.range));
        }
        if (c.source == kBend)
            PostBend(c.bend);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(5, 0, 0x90, c.key, 100));
        const std::vector<float> out = Render(frames);

        const double expected = kSineHz * std::exp2(c.semitones / 12.0);
        const double cents = Cents(MeasureFrequency(out, kLeadIn), expected);
        EXPECT_LT(std::fabs(cents), 0.1) << "expected " << expected << " Hz";
        worst = std::max(worst, std::fabs(cents));
        TearDown();
        SetUp();
    }
    RecordProperty("worst_cents", std::to_string(worst));
}

// The measurement itself resolves far below the bound it checks: a sine
// made here at the extremes of the table, and a hair off them, reads back
// within a thousandth of a cent.
TEST(PitchMeasurement, ReadsAKnownSineToAThousandthOfACent)
{
    for (const double hz : {27.5, 27.5 * 1.00001, 440.0, 7040.0 * 0.99999}) {
        std::vector<float> x(kLeadIn + kHop + kWindow);
        for (size_t f = 0; f < x.size(); ++f)
            x[f] = float(0.5 * std::sin(2.0 * std::numbers::pi * hz * double(f) / kRate + 0.3));
        EXPECT_LT(std::fabs(Cents(MeasureFrequency(x, kLeadIn), hz)), 0.001) << hz;
    }
}

} // namespace pitch_accuracy_test
