// LFOs as a musician hears them: set up through the group's parameter block
// and the rebuild, played through the host's own render entry at buffer
// lengths that are not multiples of 32, and measured from the output:
// the volume contour frame by frame against the sine computed here, the
// vibrato's depth and rate, the pan's left/right ratio, the moving edge of
// a filtered noise spectrum, and a free-running LFO shared by three voices.

#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/modulation/BLfoBase.h"
#include "engine/parblocks/BNoteValue.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace lfo_heard_test {

using sample_signals::Signal;

constexpr double kPi = std::numbers::pi;
constexpr uint32_t kBufferLengths[] = {33, 100, 441, 512};

struct LfoSetting {
    int32_t waveform = BParLFO::kSine;
    float hz = 5.0f;
    int32_t target = 2;
    float amount = 0.5f;
    float startPhase = 0.0f;
    uint8_t retrigger = 1;
    uint8_t qualifier = 0;
};

class LfoHeard : public engine_test::HostedGroupTest {
protected:
    void MakeRack(float rate = 44100.0f) { MakeHostedGroup(rate, Open::kAtHostRate); }

    void AddZone(const Signal& signal) { ASSERT_NE(HostedGroupTest::AddZone(signal), nullptr); }

    // The LFO in the group's first modulator slot, as a loaded instrument
    // has it.
    void SetLfo(const LfoSetting& s)
    {
        BGroup& group = *program_->GetGroup(0);
        BParInternalMod* block = group.internalModulators.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->modulatorKind = BParInternalMod::kLFO;
        block->retrigger = s.retrigger;
        BParLFO& lfo = block->lfo;
        lfo.waveform = s.waveform;
        lfo.values[BParLFO::Freq] = s.hz;
        lfo.values[BParLFO::FadeIn] = 0.0f;
        lfo.values[BParLFO::PW] = 0.5f;
        lfo.values[BParLFO::Phase] = s.startPhase;
        block->assignments[0].targetKind = s.target;
        block->assignments[0].qualifier = s.qualifier;
        block->assignments[0].intensity = s.amount;
        block->assignmentCount = 1;
        group.RebuildModulation(true, true, false, true);
        ASSERT_TRUE(group.modulatorInstances[0].IsLive());
    }

    // The sine LFO's value at tick k: the per-tick increment as the LFO
    // derives it from the rate and the control period.
    double SineTick(const LfoSetting& s, int64_t k) const
    {
        const double period = double(1.0f / (rate_ * 0.03125f));
        return std::sin(2.0 * kPi * (double(s.startPhase) + double(k) * double(s.hz) * period));
    }
};

// Upward zero crossings of x, interpolated, in frames.
std::vector<double> UpwardCrossings(const std::vector<double>& x)
{
    std::vector<double> at;
    for (size_t i = 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0 && x[i] >= 0.0)
            at.push_back(double(i - 1) + x[i - 1] / (x[i - 1] - x[i]));
    return at;
}

// Volume x sine: the contour frame by frame. The level moves linearly from
// one tick's value to the next over each 32 frames of the voice's own
// audio, one tick behind, from the note-on frame and the start phase on.
TEST_F(LfoHeard, VolumeFollowsTheSineFromItsStartPhaseAtTheNoteOnFrame)
{
    struct Case {
        const char* what;
        float rate;
        float startPhase;
        uint32_t noteOn;
    };
    const Case cases[] = {
        {"at 44.1 kHz from phase 0", 44100.0f, 0.0f, 0},
        {"from phase 0.25, inside a buffer", 44100.0f, 0.25f, 70},
        {"at 48 kHz", 48000.0f, 0.6f, 5},
    };
    constexpr double kLevel = 0.5;
    for (const Case& c : cases) {
        for (const uint32_t length : kBufferLengths) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(length);
            ASSERT_NO_FATAL_FAILURE(MakeRack(c.rate));
            ASSERT_NO_FATAL_FAILURE(AddZone(sample_signals::Constant(30000, float(kLevel))));
            LfoSetting s;
            s.hz = 7.0f;
            s.amount = 0.4f;
            s.startPhase = c.startPhase;
            ASSERT_NO_FATAL_FAILURE(SetLfo(s));
            const size_t frames = 20000;
            const Signal out = Render(frames, length, [&](size_t done) {
                if (done <= c.noteOn && c.noteOn < done + length)
                    NoteOn(uint32_t(c.noteOn - done));
            });
            // Volume scales down from 1 by (1 - s) x amount.
            const auto volume = [&](int64_t k) { return 1.0 - (1.0 - SineTick(s, k)) * s.amount; };
            for (size_t f = 0; f < frames; ++f) {
                if (f < c.noteOn) {
                    ASSERT_EQ(out[0][f], 0.0f) << f;
                    continue;
                }
                const auto v = int64_t(f - c.noteOn);
                // Resampled, the second frame's window reaches before the
                // sample's start.
                if (c.rate != 44100.0f && v == 1)
                    continue;
                const int64_t k = v / 32;
                const double previous = volume(std::max<int64_t>(k - 1, 0));
                const double expected = kLevel * (previous + (volume(k) - previous) * double(v % 32) / 32.0);
                ASSERT_NEAR(out[0][f], expected, 3e-5) << "frame " << f;
                ASSERT_EQ(out[1][f], out[0][f]) << "frame " << f;
            }
            TearDown();
            SetUp();
        }
    }
}

// A semitone of vibrato at 5 Hz on a 440 Hz sine: the frequency measured
// cycle by cycle swings a semitone each way at the LFO's rate.
TEST_F(LfoHeard, VibratoOnThePitchHasTheSetDepthAndRate)
{
    constexpr double kHz = 440.0;
    for (const uint32_t length : kBufferLengths) {
        SCOPED_TRACE(length);
        ASSERT_NO_FATAL_FAILURE(MakeRack());
        const size_t frames = 2 * 44100;
        Signal sine(2, std::vector<float>(frames * 2));
        for (size_t f = 0; f < sine[0].size(); ++f)
            sine[0][f] = sine[1][f] = float(std::lrint(16000.0 * std::sin(2.0 * kPi * kHz * double(f) / 44100.0))) / 32768.0f;
        ASSERT_NO_FATAL_FAILURE(AddZone(sine));
        LfoSetting s;
        s.hz = 5.0f;
        s.target = 6;  // pitch, in octaves
        s.amount = 1.0f / 12.0f;
        ASSERT_NO_FATAL_FAILURE(SetLfo(s));
        NoteOn(0);
        const Signal out = Render(frames, length);

        const std::vector<double> x(out[0].begin(), out[0].end());
        const std::vector<double> at = UpwardCrossings(x);
        ASSERT_GT(at.size(), 100u);
        // Semitones against 440 Hz per cycle, placed at the cycle's middle.
        std::vector<double> semitones, when;
        for (size_t i = 1; i < at.size(); ++i) {
            semitones.push_back(12.0 * std::log2(44100.0 / (at[i] - at[i - 1]) / kHz));
            when.push_back(0.5 * (at[i] + at[i - 1]));
        }
        const auto [low, high] = std::minmax_element(semitones.begin(), semitones.end());
        EXPECT_NEAR(*high, 1.0, 0.02);
        EXPECT_NEAR(*low, -1.0, 0.02);
        // The rate from the swings' upward crossings of zero.
        const std::vector<double> swings = UpwardCrossings(semitones);
        ASSERT_GE(swings.size(), 5u);
        const auto frameAt = [&](double index) {
            const auto i = size_t(index);
            return when[i] + (when[i + 1] - when[i]) * (index - double(i));
        };
        const double cycles = double(swings.size() - 1);
        EXPECT_NEAR(cycles * 44100.0 / (frameAt(swings.back()) - frameAt(swings.front())), 5.0, 0.02);
        TearDown();
        SetUp();
    }
}

// Pan x sine: right louder at the LFO's top, left at its bottom by the same
// ratio, even at its zero crossings, and the balance swings at its rate.
TEST_F(LfoHeard, PanSwingsTheLeftRightRatioAtTheLfoRate)
{
    for (const uint32_t length : kBufferLengths) {
        SCOPED_TRACE(length);
        ASSERT_NO_FATAL_FAILURE(MakeRack());
        ASSERT_NO_FATAL_FAILURE(AddZone(sample_signals::Constant(60000, 0.5f)));
        LfoSetting s;
        s.hz = 4.0f;
        s.target = 3;
        s.amount = 0.8f;
        ASSERT_NO_FATAL_FAILURE(SetLfo(s));
        NoteOn(0);
        const size_t frames = 44100;
        const Signal out = Render(frames, length);
        // Frames at the start of tick k carry tick k - 1's value.
        const auto ratioAt = [&](double phase, int cycle) {
            const double tick = (phase + cycle) / (4.0 * double(1.0f / 1378.125f));
            const auto f = size_t(std::lround(tick) + 1) * 32;
            return double(out[0][f]) / double(out[1][f]);
        };
        const double top = ratioAt(0.25, 1);
        const double bottom = ratioAt(0.75, 1);
        EXPECT_LT(top, 0.6);
        EXPECT_NEAR(top * bottom, 1.0, 0.02);
        EXPECT_NEAR(ratioAt(0.0, 2), 1.0, 0.03);
        EXPECT_NEAR(ratioAt(0.25, 3), top, 0.01);
        std::vector<double> balance(frames);
        for (size_t f = 0; f < frames; ++f)
            balance[f] = double(out[1][f]) - double(out[0][f]);
        const std::vector<double> at = UpwardCrossings(balance);
        ASSERT_GE(at.size(), 3u);
        EXPECT_NEAR(double(at.size() - 1) * 44100.0 / (at.back() - at.front()), 4.0, 0.01);
        TearDown();
        SetUp();
    }
}

// A square LFO on the cutoff of the group's low-pass in insert slot 0: the
// noise's spectral edge moves up and down with it, around the filter's own
// cutoff, and the band below both edges stays.
TEST_F(LfoHeard, CutoffLfoMovesTheSpectralEdgeOfAGroupFilter)
{
    for (const uint32_t length : kBufferLengths) {
        SCOPED_TRACE(length);
        ASSERT_NO_FATAL_FAILURE(MakeRack());
        Signal noise(2, std::vector<float>(100000));
        uint32_t seed = 12345;
        for (size_t f = 0; f < noise[0].size(); ++f) {
            seed = seed * 1664525u + 1013904223u;
            noise[0][f] = noise[1][f] = float(int32_t(seed >> 17) - 16384) / 32768.0f;
        }
        ASSERT_NO_FATAL_FAILURE(AddZone(noise));
        BParFX* filter = program_->GetGroup(0)->insertEffects.ResetSlot(0);
        ASSERT_NE(filter, nullptr);
        filter->effectType = BParFX::kFilter;
        filter->filter.filterType = 8;  // legacy 4-pole low-pass
        filter->filter.values[BParFXFilter::Cutoff] = 0.5f;
        filter->filter.values[BParFXFilter::Reso] = 0.0f;
        LfoSetting s;
        s.waveform = BParLFO::kRectangle;
        s.hz = 2.0f;
        s.target = 27;
        s.amount = 0.25f;
        ASSERT_NO_FATAL_FAILURE(SetLfo(s));
        NoteOn(0);
        const Signal out = Render(88200, length);

        // Power spectra of 4096 frames in the middle of each half cycle.
        const auto edge = [&](size_t first, double& lowBand) {
            const std::vector<double> m = sample_signals::MagnitudeSpectrum(out[0], first, 4096);
            double total = 0.0;
            for (double v : m)
                total += v * v;
            double sum = 0.0;
            size_t k = 0;
            for (; k < m.size() && sum < 0.9 * total; ++k)
                sum += m[k] * m[k];
            lowBand = 0.0;
            for (size_t b = 1; b < 5; ++b)
                lowBand += m[b] * m[b];
            return double(k) * 44100.0 / 4096.0;
        };
        for (const size_t cycle : {1u, 2u}) {
            double lowUp = 0.0, lowDown = 0.0;
            const double up = edge(cycle * 22050 + 2000, lowUp);
            const double down = edge(cycle * 22050 + 11025 + 2000, lowDown);
            EXPECT_GT(up, 2.0 * down) << "cycle " << cycle;
            EXPECT_GT(down, 100.0) << "cycle " << cycle;
            EXPECT_NEAR(10.0 * std::log10(lowUp / lowDown), 0.0, 3.0) << "cycle " << cycle;
        }
        TearDown();
        SetUp();
    }
}

// A square LFO in slot 1 on the frequency of the volume LFO in slot 0: the
// heard tremolo runs faster while the square is up and slower while it is
// down, by the exponential the frequency input follows.
TEST_F(LfoHeard, AnLfoOnAnotherLfosFrequencySwitchesTheHeardRate)
{
    for (const uint32_t length : {33u, 441u}) {
        SCOPED_TRACE(length);
        ASSERT_NO_FATAL_FAILURE(MakeRack());
        ASSERT_NO_FATAL_FAILURE(AddZone(sample_signals::Constant(120000, 0.5f)));
        LfoSetting tremolo;
        tremolo.hz = 5.0f;
        ASSERT_NO_FATAL_FAILURE(SetLfo(tremolo));
        BGroup& group = *program_->GetGroup(0);
        BParInternalMod* square = group.internalModulators.ResetSlot(1);
        ASSERT_NE(square, nullptr);
        square->modulatorKind = BParInternalMod::kLFO;
        square->lfo.waveform = BParLFO::kRectangle;
        square->lfo.values[BParLFO::Freq] = 0.5f;
        square->lfo.values[BParLFO::PW] = 0.5f;
        square->lfo.values[BParLFO::Phase] = 0.0f;
        square->lfo.values[BParLFO::FadeIn] = 0.0f;
        square->assignments[0].targetKind = 22;
        square->assignments[0].qualifier = 0;  // the modulator in slot 0
        square->assignments[0].intensity = 0.05f;
        square->assignmentCount = 1;
        group.RebuildModulation(true, true, false, true);
        NoteOn(0);
        const Signal out = Render(88200, length);

        // Crossings of the level the tremolo passes at its zero.
        std::vector<double> x(out[0].size());
        for (size_t f = 0; f < x.size(); ++f)
            x[f] = double(out[0][f]) - 0.5 * (1.0 - tremolo.amount);
        const std::vector<double> at = UpwardCrossings(x);
        const auto rateIn = [&](double from, double to) {
            std::vector<double> inside;
            for (double a : at)
                if (a >= from && a < to)
                    inside.push_back(a);
            return inside.size() > 1 ? double(inside.size() - 1) * 44100.0 / (inside.back() - inside.front()) : 0.0;
        };
        const double base = (std::log(5.0) + 4.567714) * 0.10066117;
        const auto hz = [](double v) { return std::exp2(14.316152 * v - 6.584316); };
        EXPECT_NEAR(rateIn(1000.0, 44100.0), hz(base + 0.05), 0.02 * hz(base + 0.05));
        EXPECT_NEAR(rateIn(45100.0, 88200.0), hz(base - 0.05), 0.02 * hz(base - 0.05));
        TearDown();
        SetUp();
    }
}

// A quarter-note LFO on the volume follows the host's tempo: 2 Hz at 120
// BPM, 1 Hz from the block after the tempo falls to 60, and 2 Hz again for a
// note started after the tempo came back while nothing played; measured
// between the contour's upward crossings of its middle.
TEST_F(LfoHeard, ASyncedLfoFollowsATempoChangeFromTheNextBlock)
{
    constexpr double kLevel = 0.25;
    constexpr uint32_t kLength = 441;
    ASSERT_NO_FATAL_FAILURE(MakeRack());
    ASSERT_NO_FATAL_FAILURE(AddZone(sample_signals::Constant(400000, float(kLevel))));
    host_->getMasterClock()->changeTempo(120.0f);
    LfoSetting s;
    s.hz = 1.0f; // one quarter note per cycle once synced
    s.amount = 0.5f;
    ASSERT_NO_FATAL_FAILURE(SetLfo(s));
    BGroup& group = *program_->GetGroup(0);
    BParInternalMod* block = group.internalModulators.Get(0);
    block->lfo.freqSync.SetUnitCode(BNoteValue::kQuarterCode);
    block->lfo.values[BParLFO::Freq] = 1.0f;
    group.RebuildModulation(false, true, false, true);
    NoteOn(0);
    constexpr size_t kChange = 441 * 150; // 1.5 s: three cycles at 2 Hz
    const Signal out = Render(kChange + 441 * 250, kLength, [&](size_t done) {
        if (done == kChange)
            host_->getMasterClock()->changeTempo(60.0f);
    });
    const double middle = kLevel * (1.0 - s.amount);
    std::vector<double> crossings;
    for (size_t f = 1; f < out[0].size(); ++f)
        if (out[0][f - 1] < middle && out[0][f] >= middle)
            crossings.push_back(double(f - 1) + (middle - out[0][f - 1]) / (out[0][f] - out[0][f - 1]));
    ASSERT_GE(crossings.size(), 5u);
    // Periods wholly before and wholly after the change, to a tick each.
    for (size_t k = 1; k < crossings.size(); ++k) {
        const double period = crossings[k] - crossings[k - 1];
        if (crossings[k] < double(kChange)) {
            EXPECT_NEAR(period, 22050.0, 64.0) << "crossing " << k;
        } else if (crossings[k - 1] > double(kChange)) {
            EXPECT_NEAR(period, 44100.0, 64.0) << "crossing " << k;
        }
    }
    EXPECT_GT(crossings.back(), double(kChange) + 44100.0);

    // Back to 120 BPM while nothing plays: the next note takes it up.
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
    Render(441 * 20, kLength);
    ASSERT_EQ(rack_->GetVoicePool().GetFirstActiveVoice(), nullptr);
    host_->getMasterClock()->changeTempo(120.0f);
    Render(441 * 4, kLength);
    NoteOn(0, 62);
    const Signal next = Render(441 * 160, kLength);
    std::vector<double> later;
    // Past the note's first ticks, where the contour starts on its middle.
    for (size_t f = 256; f < next[0].size(); ++f)
        if (next[0][f - 1] < middle && next[0][f] >= middle)
            later.push_back(double(f - 1) + (middle - next[0][f - 1]) / (next[0][f] - next[0][f - 1]));
    ASSERT_GE(later.size(), 3u);
    for (size_t k = 1; k < later.size(); ++k)
        EXPECT_NEAR(later[k] - later[k - 1], 22050.0, 64.0) << "crossing " << k << " after the tempo came back";
}

// What a modulator aimed at the LFO's own frequency, pulse width and start
// phase starts from: the LFO's settings in the inputs' normalized forms.
TEST_F(LfoHeard, LfoParametersAreTheBaseOfTheirModulation)
{
    ASSERT_NO_FATAL_FAILURE(MakeRack());
    ASSERT_NO_FATAL_FAILURE(AddZone(sample_signals::Constant(20000, 0.5f)));
    LfoSetting s;
    s.waveform = BParLFO::kRectangle;
    s.hz = 2.0f;
    s.startPhase = 0.25f;
    ASSERT_NO_FATAL_FAILURE(SetLfo(s));
    program_->GetGroup(0)->internalModulators.Get(0)->lfo.values[BParLFO::PW] = 0.3f;
    program_->GetGroup(0)->RebuildModulation(false, true, false, true);
    NoteOn(0);
    Render(100, 100);
    const BVoice* voice = rack_->GetVoicePool().GetFirstActiveVoice();
    ASSERT_NE(voice, nullptr);
    EXPECT_NEAR(rack_->GetVoiceRenderer().GetTargetBaseValue(*voice, 22, 0), (std::log(2.0) + 4.567714) * 0.10066117,
                1e-3);
    EXPECT_NEAR(rack_->GetVoiceRenderer().GetTargetBaseValue(*voice, 23, 0), (0.3 - 0.05) * 2.2222223 - 1.0, 1e-6);
    EXPECT_FLOAT_EQ(rack_->GetVoiceRenderer().GetTargetBaseValue(*voice, 170, 0), 0.25f);
    // Slot 1 holds nothing.
    EXPECT_EQ(rack_->GetVoiceRenderer().GetTargetBaseValue(*voice, 22, 1), 0.0f);
}

// Retrigger off: one LFO for the group. Three voices started together play
// the single voice's contour three times over at the set rate, not three
// times as fast; the group's LFO runs on between notes, and the next voice
// takes its cycle up instead of its start phase.
TEST_F(LfoHeard, AFreeRunningLfoIsRenderedOnceForAllVoicesAndRunsOnBetweenNotes)
{
    constexpr double kLevel = 0.2;
    for (const uint32_t length : kBufferLengths) {
        SCOPED_TRACE(length);
        ASSERT_NO_FATAL_FAILURE(MakeRack());
        ASSERT_NO_FATAL_FAILURE(AddZone(sample_signals::Constant(60000, float(kLevel))));
        LfoSetting s;
        s.hz = 3.0f;
        s.amount = 0.4f;
        s.startPhase = 0.1f;
        s.retrigger = 0;
        ASSERT_NO_FATAL_FAILURE(SetLfo(s));
        auto* group = program_->GetGroup(0);
        auto* groupLfo = dynamic_cast<BLfoBase*>(group->modulatorInstances[0].object);
        ASSERT_NE(groupLfo, nullptr);
        ASSERT_EQ(groupLfo->sharedOutput, 1);
        for (const uint8_t key : {60, 64, 67})
            NoteOn(0, key);
        const size_t frames = 9000;
        const Signal out = Render(frames, length);
        const auto volume = [&](int64_t k) { return 1.0 - (1.0 - SineTick(s, k)) * s.amount; };
        for (size_t f = 0; f < frames; ++f) {
            const auto k = int64_t(f / 32);
            const double previous = volume(std::max<int64_t>(k - 1, 0));
            const double expected = 3.0 * kLevel * (previous + (volume(k) - previous) * double(f % 32) / 32.0);
            ASSERT_NEAR(out[0][f], expected, 1e-4) << "frame " << f;
        }
        // The group's cycle where the voices left it, against the start phase.
        BModPhase groupPhase;
        groupLfo->GetPhase(groupPhase);
        const double ticks = std::ceil(double(out[0].size()) / 32.0);
        const double expectedPhase = std::fmod(0.1 + ticks * 3.0 * double(1.0f / 1378.125f), 1.0);
        EXPECT_NEAR(groupPhase.value, double(float(expectedPhase)), 1e-4);

        // The notes end; the group's cycle runs on through the silence, and a
        // new note starts where it stands then, to within the ticks in progress.
        for (const uint8_t key : {60, 64, 67})
            host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, key, 0));
        const Signal silence = Render(4096, length);
        ASSERT_EQ(rack_->GetVoicePool().GetFirstActiveVoice(), nullptr);
        NoteOn(0, 72);
        const Signal next = Render(32, length);
        const double increment = 3.0 * double(1.0f / 1378.125f);
        const double atNote = 0.1 + double(out[0].size() + silence[0].size()) / 32.0 * increment;
        const double s0 = std::sin(2.0 * kPi * atNote);
        EXPECT_NEAR(next[0][0], kLevel * (1.0 - (1.0 - s0) * s.amount), 2e-3);
        groupLfo->GetPhase(groupPhase);
        const double after = std::fmod(atNote + double(next[0].size()) / 32.0 * increment, 1.0);
        EXPECT_NEAR(std::remainder(groupPhase.value - after, 1.0), 0.0, 2.0 * increment);
        TearDown();
        SetUp();
    }
}

} // namespace lfo_heard_test
