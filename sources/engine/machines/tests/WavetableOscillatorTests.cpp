// The wavetable oscillator below the voice render: the level pair and read
// point, the form modes against their warps, the inharmonic family's
// partials, the two smoothing ramps, the kernel table and what bad control
// values do. The machine renders its own table sets filled level by level.

#include "engine/machines/BWavetableMachine.h"
#include "engine/machines/WavetableFormModes.h"
#include "engine/machines/WavetableKernels.h"
#include "engine/machines/tests/WavetableTestTables.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BSample.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/renderdata/BVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <vector>

namespace {

using wavetable_test::MakePhaseRampMips;
using wavetable_test::MakeSawMips;

constexpr float kWtPeriods[29] = {2048, 1625, 1290, 1024, 812, 645, 512, 406, 322, 256, 203, 161, 128, 101, 80,
                                  64,   50,   40,   32,   25,  20,  16,  12,  10,  8,   6,   4,   3,   2};

// A voice's own machine on a table set, as the voice start leaves it.
struct WtMachineRig {
    explicit WtMachineRig(const WavetableMips& mips, float rate = 44100.0f)
    {
        machine->SetValue(rate);
        machine->wavetableData = &mips;
        voice.sample = &sample;
        sample.info.channelCount = 1;
        for (auto& channel : channels)
            channel.assign(1024, 0.0f);
        for (size_t c = 0; c < 2; ++c)
            outputs[c] = channels[c].data();
    }

    void Start(float hz)
    {
        note = hz;
        rendered = 0;
        machine->StartNote(0.0);
        machine->SetFrequency(hz);
    }

    // `frames` frames in calls of `block`, as the voice render calls: the
    // frequency and where the call starts in the voice's control period
    // first, then the render.
    std::vector<float> Render(int32_t frames, int32_t block, const float* pitch = nullptr)
    {
        std::vector<float> out;
        for (int32_t done = 0; done < frames; done += block) {
            int32_t n = std::min(block, frames - done);
            machine->SetFrequency(note);
            machine->SetControlPhase(rendered % 32);
            rendered += n;
            machine->Render(voice, outputs, n, pitch);
            EXPECT_EQ(n, 0);
            out.insert(out.end(), channels[0].begin(), channels[0].begin() + std::min(block, frames - done));
        }
        return out;
    }

    std::unique_ptr<BWavetableMachine> machine = std::make_unique<BWavetableMachine>();
    float note = 0.0f;
    int32_t rendered = 0;
    BSample sample{BPath(), BSample::kFileWav};
    BVoice voice;
    std::vector<float> channels[2];
    float* outputs[2] = {};
};

// The warp of a form mode as its table gives it, in double precision.
double WtSmoothStep(double x)
{
    if (x > 0.5)
        x = 1.0 - x;
    return x <= 0.25 ? 32.0 * x * x * x : 1.0 - 32.0 * (0.5 - x) * (0.5 - x) * (0.5 - x);
}

double WtWarp(int32_t mode, double p, double a)
{
    switch (mode) {
    case 0: return p;
    case 1:
    case 2:
    case 3: return std::fmod((1.0 + 15.0 * a * a * a) * p, 1.0);
    case 4: return ((1.0 - std::cos(M_PI * p)) * 0.5 - p) * a + p;
    case 5: return (std::asin(2.0 * p - 1.0) / M_PI + 0.5 - p) * a + p;
    case 6: {
        const double g = a < 0.5 ? (1.0 - std::cos(M_PI * p)) * 0.5 : std::asin(2.0 * p - 1.0) / M_PI + 0.5;
        return std::fabs(2.0 * a - 1.0) * (g - p) + p;
    }
    case 7: {
        const double r = p / (1.0 - 0.9375 * a);
        return r >= 1.0 ? 0.0 : r;
    }
    case 8: {
        const double b = 0.9 * a;
        return p >= 0.5 - b / 2.0 ? (p - 1.0) / (1.0 + b) + 1.0 : p / (1.0 - b);
    }
    case 9:
    case 10: {
        const double b = mode == 9 ? 0.9 * a : 1.8 * (a - 0.5);
        return p >= 0.5 + b / 2.0 ? (p - 1.0) / (1.0 - b) + 1.0 : p / (1.0 + b);
    }
    case 11:
        if (a < 0.5)
            return p < 2.0 * a ? 1.0 - p : p;
        return p >= 2.0 * a - 1.0 ? 1.0 - p : p;
    case 12: {
        const double m = p <= 0.5 ? p : 1.0 - p;
        const double c = 0.8182 * a + 0.08182;
        return m >= c / 2.0 ? (m - 0.500001) / (1.0 - c) + 1.0 : m / c;
    }
    default: {
        const double n = std::trunc(std::pow(2.0, (1.0 - a) * 15.0 + 1.0));
        return std::max(std::round(n * p) / n - 0.00001, 0.0);
    }
    }
}

double WtWindow(int32_t mode, double p)
{
    if (mode == 2)
        return p < 0.25 ? WtSmoothStep(2.0 * p) : p > 0.75 ? WtSmoothStep(2.0 * p - 1.0) : 1.0;
    if (mode == 3)
        return WtSmoothStep(p);
    return 1.0;
}

// What a "Lo-Fi" read of the phase ramp gives at read phase r, within a
// sample of the coarsest level it can read (1024 samples).
double WtExpected(int32_t mode, double p, double a)
{
    double r = WtWarp(mode, p, a);
    if (r >= 1.0)
        r -= 1.0; // the first guard sample after the level
    return r * WtWindow(mode, p);
}

// The level pair and blend for a read cycle, and the read point of a table
// with one or five frames.
TEST(WavetableReading, ThePeriodPicksTheLevelPairAndThePositionTheFrames)
{
    struct Case {
        float increment;
        float ratio;
        uint64_t lower;
        uint64_t upper;
        float blend;
    };
    std::vector<Case> cases = {
        {0.5f, 1.0f, 28, 28, 0.0f},
        {0.9f, 1.0f, 28, 28, 0.0f},
        {0.1f, 16.0f, 28, 28, 0.0f},
        {1.0f / 2047.0f, 1.0f, 0, 0, 0.0f},
        {1.0f / 9000.0f, 1.0f, 0, 0, 0.0f},
        {0.0f, 1.0f, 0, 0, 0.0f},
        {0.001f, 1.0f, 3, 4, (1024.0f - 1000.0f) / 212.0f},
        {0.001f / 16.0f, 16.0f, 3, 4, (1024.0f - 1000.0f) / 212.0f},
        {-0.01f, 1.0f, 28, 28, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f, 28, 28, 0.0f},
    };
    for (int32_t i = 1; i <= 27; ++i) {
        const float increment = 1.0f / kWtPeriods[i];
        if (1.0f / increment == kWtPeriods[i])
            cases.push_back({increment, 1.0f, uint64_t(i), uint64_t(i + 1), 0.0f});
    }
    ASSERT_GT(cases.size(), 30u);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "increment " << c.increment << " ratio " << c.ratio);
        // A bracket left from elsewhere only costs a search.
        for (const uint64_t stale : {uint64_t(0), uint64_t(12), uint64_t(27)}) {
            WavetableOscState state;
            state.lowerLevel = stale;
            state.upperLevel = stale + 1;
            state.increment = c.increment;
            SelectMipLevel(state, c.ratio);
            EXPECT_EQ(state.lowerLevel, c.lower);
            EXPECT_EQ(state.upperLevel, c.upper);
            EXPECT_NEAR(state.levelBlend, c.blend, 1e-6f);
        }
    }

    const auto saw = MakeSawMips(0.5f, 5);
    const auto one = MakeSawMips(0.5f, 1);
    struct Place {
        const WavetableMips* mips;
        float position;
        uint64_t lower;
        uint64_t upper;
        float fraction;
    };
    for (const Place c : {Place{one.get(), 0.7f, 0, 0, 0.0f}, Place{one.get(), 1.0f, 0, 0, 0.0f},
                          Place{saw.get(), 1.0f, 4, 4, 0.0f}, Place{saw.get(), 0.5f, 2, 3, 0.0f},
                          Place{saw.get(), 0.3f, 1, 2, 0.2f}, Place{saw.get(), 0.0f, 0, 1, 0.0f}}) {
        SCOPED_TRACE(c.position);
        const int32_t mode = 0;
        const int32_t quality = 0;
        const int32_t family = 0;
        const float form = 0.0f;
        const float hz = 0.0f;
        const float inharmonic = 0.5f;
        const WavetableLeafParams params{c.mips, quality, mode, form, c.position, hz, family, inharmonic};
        WavetableOscState state;
        const WavetableReadPos pos = LocateTableRead(state, params, 0.25f);
        EXPECT_EQ(pos.lowerFrame, c.lower);
        EXPECT_EQ(pos.upperFrame, c.upper);
        EXPECT_NEAR(pos.frameFraction, c.fraction, 1e-6f);
    }
}

// Read phase 1 reads the guard after the level: the same as phase 0. Levels
// of equal length share the in-level point; levels 2 and 3 do not.
TEST(WavetableReading, TheGuardsCloseTheCycleAndEachLevelKeepsItsOwnLength)
{
    const auto mips = MakeSawMips(0.5f, 1);
    const int32_t mode = 0;
    const int32_t quality = 1;
    const int32_t family = 0;
    const float form = 0.0f;
    const float position = 0.0f;
    const float hz = 0.0f;
    const float inharmonic = 0.5f;
    const WavetableLeafParams params{mips.get(), quality, mode, form, position, hz, family, inharmonic};
    for (const uint64_t level : {uint64_t(0), uint64_t(13), uint64_t(24), uint64_t(27), uint64_t(28)}) {
        SCOPED_TRACE(level);
        WavetableOscState state;
        state.lowerLevel = state.upperLevel = level;
        state.increment = 0.001f;
        const WavetableReadPos start = LocateTableRead(state, params, 0.0f);
        const WavetableReadPos end = LocateTableRead(state, params, 1.0f);
        EXPECT_EQ(end.lowerIndex, uint64_t(wavetable::LevelSize(int32_t(level)) + wavetable::kLevelOffsets[level]));
        for (const auto read : {&ReadTableTruncated, &ReadTableHermite})
            EXPECT_EQ(read(state, mips->frames, end), read(state, mips->frames, start));
        EXPECT_NEAR(ReadTableSinc(state, mips->frames, end, OV::DSP::kLongSincTable),
                    ReadTableSinc(state, mips->frames, start, OV::DSP::kLongSincTable), 1e-6f);
    }

    WavetableOscState state;
    state.increment = 0.001f;
    state.lowerLevel = 0;
    state.upperLevel = 1;
    WavetableReadPos pos = LocateTableRead(state, params, 0.3f);
    EXPECT_EQ(pos.upperIndex - uint64_t(wavetable::kLevelOffsets[1]), pos.lowerIndex - 20u);
    EXPECT_EQ(pos.lowerIndex - 20u, uint64_t(0.3f * 4096.0f));
    EXPECT_EQ(pos.upperFraction, pos.lowerFraction);
    state.lowerLevel = 2;
    state.upperLevel = 3;
    pos = LocateTableRead(state, params, 0.3f);
    EXPECT_EQ(pos.upperIndex - uint64_t(wavetable::kLevelOffsets[3]), uint64_t(0.3f * 2048.0f));
    EXPECT_FLOAT_EQ(pos.upperHalfStep, 2048.0f * 0.001f * 0.5f);
    EXPECT_FLOAT_EQ(pos.lowerHalfStep, 4096.0f * 0.001f * 0.5f);
    // "Medium" at fraction 0 is the stored sample.
    state.levelBlend = 0.0f;
    pos = LocateTableRead(state, params, 0.25f);
    ASSERT_EQ(pos.lowerFraction, 0.0f);
    EXPECT_EQ(ReadTableHermite(state, mips->frames, pos), mips->frames[0]->samples[pos.lowerIndex]);
}

// Every mode of both families at form 0, 0.25, 0.5 and 1 plays the warp of
// its table over one cycle of the phase ramp (at inharmonic 0.5 the shift
// stands still). Where the warp jumps, a sample may fall on either side.
TEST(WavetableFormModes, EachModeReadsTheCycleAsItsWarpSays)
{
    const auto mips = MakePhaseRampMips();
    constexpr int32_t kCycle = 8192;
    for (const bool inharmonicFamily : {false, true}) {
        for (int32_t mode = 0; mode <= 13; ++mode) {
            for (const float form : {0.0f, 0.25f, 0.5f, 1.0f}) {
                SCOPED_TRACE(testing::Message()
                             << "family " << inharmonicFamily << " mode " << mode << " form " << form);
                WtMachineRig rig(*mips, float(kCycle));
                rig.machine->SetFormMode(mode);
                rig.machine->SetForm(form);
                rig.machine->SetQuality(0);
                rig.machine->SetFamily(inharmonicFamily);
                rig.machine->SetInharmonic(0.5f);
                rig.Start(1.0f);
                const std::vector<float> out = rig.Render(kCycle + 2, 441);
                const double tolerance = 1.0 / 1024.0 + 1e-6;
                const double step = 1.0 / kCycle;
                double p = 0.0;
                int32_t far = 0;
                for (size_t n = 0; n < out.size(); ++n) {
                    const double want = WtExpected(mode, p, form);
                    if (std::fabs(out[n] - want) > tolerance &&
                        std::fabs(out[n] - WtExpected(mode, std::max(p - step, 0.0), form)) > tolerance &&
                        std::fabs(out[n] - WtExpected(mode, std::min(p + step, 1.0), form)) > tolerance)
                        ++far;
                    p += step;
                    if (p > 1.0)
                        p -= 1.0;
                }
                EXPECT_EQ(far, 0);
            }
        }
    }
}

// The inharmonic family keeps the fundamental and spaces the partials by s
// times the frequency: 100, 300, 500 Hz at inharmonic 1; 100, 150, 200 Hz
// at 0; the plain saw's 100, 200, 300 Hz at 0.5.
TEST(WavetableFormModes, TheInharmonicFamilyMovesThePartialsBySingleSidebandShift)
{
    const auto mips = MakeSawMips(0.5f);
    constexpr double kRate = 44100.0;
    constexpr size_t kFrames = 32768;
    struct Case {
        float inharmonic;
        std::vector<double> present;
        std::vector<double> absent;
    };
    for (const Case& c : {Case{1.0f, {100, 300, 500, 700}, {200, 400, 600}},
                          Case{0.0f, {100, 150, 200, 250}, {300 - 25, 125}},
                          Case{0.5f, {100, 200, 300, 400}, {150, 250}}}) {
        SCOPED_TRACE(c.inharmonic);
        WtMachineRig rig(*mips, float(kRate));
        rig.machine->SetFamily(true);
        rig.machine->SetInharmonic(c.inharmonic);
        rig.machine->SetQuality(1);
        rig.Start(100.0f);
        const std::vector<float> out = rig.Render(int32_t(kFrames), 1000);
        const std::vector<double> spectrum = sample_signals::MagnitudeSpectrum(out, 0, kFrames);
        const auto level = [&](double hz) {
            const auto bin = size_t(std::lround(hz * double(kFrames) / kRate));
            double peak = 0.0;
            for (size_t k = bin - 2; k <= bin + 2; ++k)
                peak = std::max(peak, spectrum[k]);
            return 20.0 * std::log10(peak + 1e-12);
        };
        const double fundamental = level(100.0);
        for (const double hz : c.present)
            EXPECT_GT(level(hz), fundamental - 20.0) << hz << " Hz";
        for (const double hz : c.absent)
            EXPECT_LT(level(hz), fundamental - 60.0) << hz << " Hz";
    }
}

// Ramp lengths by rate; "Form" 0 to 1 by a copy of the settings at 44.1 kHz
// in blocks of 256, 17 and 1 frames: the same straight line over 896 frames
// from the next chunk boundary, exactly 1 after it; the slow group alone on
// a 1024-frame block: that line too.
TEST(WavetableRamps, SettingChangesGlideOverTheSlowRamp)
{
    struct Length {
        float rate;
        int32_t slow;
        int32_t fast;
    };
    for (const Length c : {Length{22050, 14, 1}, Length{32000, 20, 1}, Length{44100, 28, 1}, Length{48000, 30, 2},
                           Length{88200, 55, 3}, Length{96000, 60, 3}, Length{192000, 120, 6}}) {
        BWavetableMachine machine;
        machine.SetValue(c.rate);
        EXPECT_EQ(machine.slowRamp.chunks, c.slow) << c.rate;
        EXPECT_EQ(machine.fastRamp.chunks, c.fast) << c.rate;
        EXPECT_FLOAT_EQ(machine.slowRamp.stepScale, 1.0f / float(32 * c.slow));
    }

    const auto mips = MakeSawMips();
    for (const int32_t block : {256, 17, 1}) {
        SCOPED_TRACE(block);
        WtMachineRig rig(*mips);
        rig.machine->SetFormMode(wavetable::kPwm);
        rig.Start(220.0f);
        // The change comes 10 frames into a chunk: its line starts 22 later.
        rig.Render(522, block);
        BWavetableMachine settings;
        settings.SetFormMode(wavetable::kPwm);
        settings.SetForm(1.0f);
        rig.machine->CopyState(settings);
        for (int32_t done = 522; done < 522 + 1280; done += block) {
            rig.Render(block, block);
            const float form = rig.machine->slowRamp.current[WavetableRamp::kForm];
            const int32_t along = done + block - 544;
            if (along <= 896)
                ASSERT_NEAR(form, float(std::max(along, 0)) / 896.0f, 3e-5f) << "after frame " << done + block;
            else
                ASSERT_EQ(form, 1.0f) << "after frame " << done + block;
        }
    }

    WavetableRamp ramp;
    ramp.SetLength(44100.0f, kWavetableSlowRampChunks);
    ramp.SetTarget(WavetableRamp::kForm, 1.0f);
    for (int32_t i = 0; i < 1024; ++i) {
        const float form = ramp.current[WavetableRamp::kForm];
        if (i <= 896)
            EXPECT_NEAR(form, float(i) / 896.0f, 3e-5f) << i;
        else
            EXPECT_EQ(form, 1.0f) << i;
        if (i % 32 == 0)
            ramp.Step();
        ramp.Advance();
    }
}

// A form buffer of 0, 1, 1, ... in successive chunks: at 44.1 kHz the form
// runs from 0 to 1 over the second chunk and is exactly 1 from the third
// boundary; at 48 kHz it covers half the distance left per chunk. Calls of
// 32 frames put a call's start on every chunk boundary.
TEST(WavetableRamps, ControlValuesGlideOverTheFastRampFromChunkToChunk)
{
    const auto mips = MakeSawMips();
    struct Case {
        float rate;
        std::vector<float> seen;
    };
    for (const Case& c : {Case{44100.0f, {0.0f, 0.0f, 1.0f, 1.0f, 1.0f}},
                          Case{48000.0f, {0.0f, 0.0f, 0.5f, 0.75f, 0.875f}}}) {
        SCOPED_TRACE(c.rate);
        WtMachineRig rig(*mips, c.rate);
        rig.Start(200.0f);
        for (size_t chunk = 0; chunk < c.seen.size(); ++chunk) {
            const float value = chunk == 0 ? 0.0f : 1.0f;
            EXPECT_EQ(rig.machine->fastRamp.current[WavetableRamp::kForm], c.seen[chunk]) << "boundary " << chunk;
            rig.machine->SetFormModBuffer(&value);
            rig.Render(32, 32);
        }
    }
}

// A stereo zone sample gets the same samples in both channels; a mono one
// leaves the second channel as it was.
TEST(WavetableKernelTable, EveryChannelOfTheSampleGetsTheSameSamples)
{
    const auto mips = MakeSawMips();
    for (const int32_t channels : {1, 2}) {
        WtMachineRig rig(*mips);
        rig.sample.info.channelCount = channels;
        rig.channels[1].assign(1024, 7.0f);
        rig.Start(300.0f);
        rig.Render(100, 100);
        for (size_t i = 0; i < 100; ++i)
            ASSERT_EQ(rig.channels[1][i], channels == 2 ? rig.channels[0][i] : 7.0f) << channels << " " << i;
    }
}

// The variant number by the inputs present; every key and variant has a
// kernel of its own; modes and qualities out of range land on the last.
TEST(WavetableKernelTable, EveryKeyAndVariantHasItsKernel)
{
    const float x = 0.0f;
    struct Case {
        const float* position;
        const float* inharmonic;
        const float* form;
        const float* pitch;
        uint32_t variant;
    };
    for (const Case c : {Case{nullptr, nullptr, nullptr, nullptr, 0}, Case{nullptr, nullptr, nullptr, &x, 1},
                         Case{nullptr, nullptr, &x, nullptr, 2}, Case{nullptr, &x, nullptr, nullptr, 4},
                         Case{&x, nullptr, nullptr, nullptr, 8}, Case{&x, &x, &x, &x, 15},
                         Case{nullptr, &x, &x, nullptr, 6}, Case{&x, &x, nullptr, nullptr, 12}})
        EXPECT_EQ(WavetableKernelVariant(c.position, c.inharmonic, c.form, c.pitch), c.variant);

    std::set<WavetableKernel> kernels;
    for (int32_t mode = 0; mode <= 13; ++mode)
        for (int32_t quality = 0; quality <= 3; ++quality)
            for (uint32_t v = 0; v < 16; ++v) {
                kernels.insert(PlainFamilyKernel(mode, quality, v));
                kernels.insert(InharmonicFamilyKernel(mode, quality, v));
            }
    EXPECT_EQ(kernels.size(), 1792u);
    EXPECT_EQ(PlainFamilyKernel(99, 7, 3), PlainFamilyKernel(13, 3, 3));
    EXPECT_EQ(InharmonicFamilyKernel(-4, -1, 5), InharmonicFamilyKernel(0, 3, 5));

    // Settings from a file are clamped where they are stored.
    BParSrcMode block;
    block.SetDefaults();
    block.sourceMode = BParSrcMode::kWavetable;
    block.formType = 99;
    block.quality = 7;
    BWavetableMachine machine;
    machine.ApplySourceParameters(block, 44100.0f);
    EXPECT_EQ(machine.formMode, 13);
    EXPECT_EQ(machine.quality, 3);
    block.formType = -2;
    block.quality = -5;
    machine.ApplySourceParameters(block, 44100.0f);
    EXPECT_EQ(machine.formMode, 0);
    EXPECT_EQ(machine.quality, 3);
}

// A form buffer present in one block and gone in the next: the form is the
// setting again from the next block's first frame, with no crossfade.
TEST(WavetableKernelTable, ABufferThatDisappearsSnapsBackToTheSlowRamp)
{
    const auto mips = MakePhaseRampMips();
    WtMachineRig plain(*mips);
    WtMachineRig modulated(*mips);
    const std::vector<float> ones(32, 1.0f);
    for (WtMachineRig* rig : {&plain, &modulated}) {
        rig->machine->SetFormMode(wavetable::kPwm);
        rig->machine->SetQuality(0);
        rig->Start(50.0f);
    }
    modulated.machine->SetFormModBuffer(ones.data());
    const std::vector<float> a = modulated.Render(100, 100);
    const std::vector<float> b = plain.Render(100, 100);
    EXPECT_NE(a[99], b[99]);
    EXPECT_EQ(modulated.machine->fastRamp.current[WavetableRamp::kForm], 1.0f);
    modulated.machine->SetFormModBuffer(nullptr);
    const std::vector<float> c = modulated.Render(64, 64);
    const std::vector<float> d = plain.Render(64, 64);
    EXPECT_EQ(c, d);
}

// Control values that are not numbers count as 1 (and the others are
// clamped); a pitch factor or frequency that is not a number stands the
// phase still instead of reaching it.
TEST(WavetableKernelTable, BadControlValuesNeverReachThePhase)
{
    const auto mips = MakeSawMips(0.5f, 4);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> controls = {nan, 1.7f, -0.2f, inf, -inf, nan, 0.5f, nan};
    const std::vector<float> pitch(256, nan);
    for (const bool inharmonicFamily : {false, true}) {
        for (int32_t quality = 0; quality <= 3; ++quality) {
            SCOPED_TRACE(testing::Message() << "family " << inharmonicFamily << " quality " << quality);
            WtMachineRig rig(*mips);
            rig.machine->SetFamily(inharmonicFamily);
            rig.machine->SetQuality(quality);
            rig.machine->SetFormMode(wavetable::kSync2);
            rig.Start(440.0f);
            rig.machine->SetPositionModBuffer(controls.data());
            rig.machine->SetFormModBuffer(controls.data());
            rig.machine->SetInharmonicModBuffer(controls.data());
            const std::vector<float> out = rig.Render(256, 256, pitch.data());
            for (const float y : out)
                ASSERT_TRUE(std::isfinite(y));
            EXPECT_GE(rig.machine->oscState.phase, 0.0f);
            EXPECT_LE(rig.machine->oscState.phase, 1.0f);
            // The first position value holds at once, clamped.
            EXPECT_EQ(rig.machine->fastRamp.target[WavetableRamp::kPosition], 1.0f);
            rig.machine->SetFrequency(nan);
            rig.machine->SetPositionModBuffer(nullptr);
            rig.machine->SetFormModBuffer(nullptr);
            rig.machine->SetInharmonicModBuffer(nullptr);
            int32_t frames = 100;
            rig.machine->Render(rig.voice, rig.outputs, frames, nullptr);
            EXPECT_TRUE(std::isfinite(rig.machine->oscState.phase));
        }
    }
}

// "Ph. Rand" 0 starts every note at "Phase" (1.0 wraps to 0); with a spread
// the copies voices render draw phases of their own, within 0..1.
TEST(WavetableMachine, TheStartPhaseIsThePhaseSettingPlusAPerVoiceDraw)
{
    const auto mips = MakeSawMips();
    alignas(64) unsigned char memory[2][sizeof(BWavetableMachine)];
    BWavetableMachine group;
    group.SetValue(44100.0f);
    group.wavetableData = mips.get();
    for (const float phase : {0.0f, 0.3f, 1.0f}) {
        group.SetStartPhase(phase);
        group.SetPhaseRandom(0.0f);
        auto* copy = static_cast<BWavetableMachine*>(group.CloneInto(memory[0]));
        copy->StartNote(0.0);
        EXPECT_EQ(copy->oscState.phase, std::fmod(phase, 1.0f));
        EXPECT_EQ(copy->oscState.secondPhase, 0.25f);
        EXPECT_EQ(copy->tableSet, mips.get());
    }
    group.SetStartPhase(0.5f);
    group.SetPhaseRandom(1.0f);
    std::set<float> phases;
    for (int32_t note = 0; note < 32; ++note) {
        auto* copy = static_cast<BWavetableMachine*>(group.CloneInto(memory[note % 2]));
        copy->StartNote(0.0);
        EXPECT_GE(copy->oscState.phase, 0.0f);
        EXPECT_LT(copy->oscState.phase, 1.0f);
        phases.insert(copy->oscState.phase);
    }
    EXPECT_GT(phases.size(), 28u);
}

} // namespace
