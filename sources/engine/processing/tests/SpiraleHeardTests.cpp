// The Spirale phaser on an instrument's main bus, heard through the host's
// render entry: the sweep rate of a tempo-synced phaser measured from where
// its notches sit over time, at several buffer lengths, after a tempo change
// and after a rate change on a ringing note; the render is bit-identical at
// every buffer length; the delay it reports is the delay heard; bypass and
// stage edits on a playing note do not click; after the note it falls silent.

#include "engine/effects/BEffectSpirale.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/parblocks/BNoteValue.h"
#include "engine/parblocks/BParFX.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

namespace spirale_heard {

using engine_test::HostedGroupTest;
using sample_signals::Signal;

constexpr float kRate = 44100.0f;
// Impulses per second of the probing sample.
constexpr int32_t kImpulsesPerSecond = 50;

// An impulse every 1/50 s for `seconds`: each shows the phaser's response
// at that moment.
Signal ImpulseTrain(float rate, double seconds)
{
    const auto frames = static_cast<size_t>(rate * seconds);
    Signal signal(2, std::vector<float>(frames, 0.0f));
    const auto spacing = static_cast<size_t>(rate / kImpulsesPerSecond);
    for (size_t i = spacing / 2; i < frames; i += spacing)
        signal[0][i] = signal[1][i] = 0.5f;
    return signal;
}

// Mean log frequency of the notches in one response: its dips below the
// response's own largest magnitude, weighted by their depth.
double NotchPosition(const float* response, size_t length, double rate)
{
    std::vector<double> magnitudes;
    std::vector<double> logs;
    for (double f = 60.0; f < 0.4 * rate && f < 14000.0; f *= 1.05) {
        const std::complex<double> turn = std::polar(1.0, -2.0 * std::numbers::pi * f / rate);
        // Plain doubles, the same bits as std::complex's sums and products: the test
        // code is unoptimised, and the operator calls were most of the sweep's time.
        const double tr = turn.real(), ti = turn.imag();
        double sr = 0.0, si = 0.0, wr = 1.0, wi = 0.0;
        for (size_t i = 0; i < length; ++i) {
            const double x = static_cast<double>(response[i]);
            sr += x * wr;
            si += x * wi;
            const double nr = wr * tr - wi * ti;
            wi = wr * ti + wi * tr;
            wr = nr;
        }
        magnitudes.push_back(std::abs(std::complex<double>(sr, si)));
        logs.push_back(std::log(f));
    }
    const double top = *std::max_element(magnitudes.begin(), magnitudes.end());
    double weighted = 0.0;
    double total = 0.0;
    for (size_t i = 0; i < magnitudes.size(); ++i) {
        const double dip = top > 0.0 ? 1.0 - magnitudes[i] / top : 0.0;
        weighted += dip * dip * logs[i];
        total += dip * dip;
    }
    return total > 0.0 ? weighted / total : 0.0;
}

// The notch position of every impulse's response from frame `first` on, and
// the sweep rate from its rising crossings of its mean, per second.
double SweepHz(const std::vector<float>& out, size_t first, size_t last, double rate)
{
    const auto spacing = static_cast<size_t>(rate / kImpulsesPerSecond);
    // The first response in the range: where the output first moves.
    size_t start = first;
    while (start < last && std::fabs(out[start]) < 1e-3f)
        ++start;
    start = start >= 8 ? start - 8 : 0;
    std::vector<double> track;
    for (size_t at = start; at + spacing <= last; at += spacing)
        track.push_back(NotchPosition(out.data() + at, spacing, rate));
    if (track.size() < 4)
        return 0.0;
    double mean = 0.0;
    for (const double t : track)
        mean += t;
    mean /= static_cast<double>(track.size());
    std::vector<double> crossings;
    for (size_t i = 1; i < track.size(); ++i)
        if (track[i - 1] < mean && track[i] >= mean)
            crossings.push_back(static_cast<double>(i - 1) + (mean - track[i - 1]) / (track[i] - track[i - 1]));
    if (crossings.size() < 2)
        return 0.0;
    return static_cast<double>(crossings.size() - 1) * kImpulsesPerSecond / (crossings.back() - crossings.front());
}

class SpiraleHeard : public HostedGroupTest {
protected:
    // One zone playing `signal`, the phaser on the main bus: wet only, full
    // depth, four stages, synced to `noteCode` (free when 0).
    void MakePhasedInstrument(const Signal& signal, int32_t noteCode, float mix = 1.0f)
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kRate));
        AddZone(signal);
        host_->getMasterClock()->changeTempo(120.0f);
        block_ = program_->GetMainBus().effects.ResetSlot(0);
        ASSERT_NE(block_, nullptr);
        block_->effectType = BParFX::kSpirale;
        block_->outputLevel = 1.0f;
        block_->dryLevel = 0.0f;
        BParFXSpirale& s = block_->spirale;
        const float values[BParFXSpirale::kValueCount] = {1.0f, 0.5f, 0.5f, 0.0f, mix, 0.2f, 1.0f, 0.5f, 0.0f};
        std::copy(std::begin(values), std::end(values), s.values);
        s.rateSync.SetUnitCode(noteCode);
        s.UpdateNotchCount();
        program_->RecreateEffectInChain(false, false, true, -1, false);
        effect_ = dynamic_cast<BEffectSpirale*>(program_->GetMainBus().effectInstances[0].object);
        ASSERT_NE(effect_, nullptr);
    }

    BEffectSpirale& Sounding() const
    {
        auto* sounding = dynamic_cast<BEffectSpirale*>(SoundingMainBusEffect());
        EXPECT_NE(sounding, nullptr);
        return sounding != nullptr ? *sounding : *effect_;
    }

    void Edit(ParameterId::Id id, float value) { EXPECT_TRUE(EditMainBusEffect(id, BParameterCell::Float(value))); }

    BParFX* block_ = nullptr;
    BEffectSpirale* effect_ = nullptr;
};

struct SyncRow {
    const char* name;
    int32_t noteCode;
    double hz;
};

// Quarter, quarter triplet and dotted quarter at 120 bpm.
TEST_F(SpiraleHeard, ASyncedPhaserSweepsAtItsNoteLengthAtEveryBufferLength)
{
    const SyncRow rows[] = {{"quarter", BNoteValue::kQuarterCode, 2.0},
                            {"quarter triplet", 10, 3.0},
                            {"dotted quarter", 11, 4.0 / 3.0}};
    for (const SyncRow& row : rows) {
        for (const uint32_t length : {441u, 33u}) {
            ASSERT_NO_FATAL_FAILURE(MakePhasedInstrument(ImpulseTrain(kRate, 5.0), row.noteCode));
            const Signal out = Render(static_cast<size_t>(kRate * 4.5), length, [&](size_t done) {
                if (done == 0)
                    NoteOn(0);
            });
            const double hz = SweepHz(out[0], static_cast<size_t>(kRate * 0.5), out[0].size(), kRate);
            EXPECT_NEAR(hz, row.hz, 0.02 * row.hz) << row.name << " at " << length;
            EXPECT_DOUBLE_EQ(Sounding().core.lfoRateHz(), row.hz) << row.name;
            TearDown();
            SetUp();
        }
    }
}

TEST_F(SpiraleHeard, ATempoChangeMovesTheSweepFromTheNextControlBlock)
{
    ASSERT_NO_FATAL_FAILURE(MakePhasedInstrument(ImpulseTrain(kRate, 9.0), BNoteValue::kQuarterCode));
    const size_t change = static_cast<size_t>(kRate * 4.0);
    const Signal out = Render(static_cast<size_t>(kRate * 8.5), 441, [&](size_t done) {
        if (done == 0)
            NoteOn(0);
        if (done == change)
            host_->getMasterClock()->changeTempo(60.0f);
        // The block the host rendered at the new tempo swept at the new rate.
        if (done == change + 441) {
            EXPECT_DOUBLE_EQ(Sounding().core.lfoRateHz(), 1.0);
        }
    });
    EXPECT_NEAR(SweepHz(out[0], static_cast<size_t>(kRate * 0.5), change, kRate), 2.0, 0.04);
    EXPECT_NEAR(SweepHz(out[0], change + 4410, out[0].size(), kRate), 1.0, 0.03);
}

TEST_F(SpiraleHeard, TheSweepHoldsAcrossARateChangeOnARingingNote)
{
    ASSERT_NO_FATAL_FAILURE(MakePhasedInstrument(ImpulseTrain(kRate, 12.0), BNoteValue::kQuarterCode));
    const Signal before = Render(static_cast<size_t>(kRate * 4.0), 441, [&](size_t done) {
        if (done == 0)
            NoteOn(0);
    });
    const double at44 = SweepHz(before[0], static_cast<size_t>(kRate * 0.5), before[0].size(), kRate);
    ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(96000.0f));
    const Signal after = Render(96000 * 4, 441);
    const double at96 = SweepHz(after[0], 48000, after[0].size(), 96000.0);
    EXPECT_NEAR(at44, 2.0, 0.04);
    EXPECT_NEAR(at96, at44, 0.04);
    EXPECT_EQ(Sounding().core.internalRate(), 96000.0f);
}

TEST_F(SpiraleHeard, RendersBitIdenticalAtEveryBufferLength)
{
    // The first note starts on a buffer boundary at every length: a free
    // LFO starts where the effect wakes, at the start of the buffer that
    // brings its input.
    const std::vector<Event> events = {{0, 0x90, 60, 100}, {11, 0x80, 60, 0}, {500, 0x90, 60, 100}, {9000, 0x80, 60, 0}};
    Signal reference;
    for (const int32_t length : {441, 1, 17, 33}) {
        ASSERT_NO_FATAL_FAILURE(MakePhasedInstrument(sample_signals::Harmonics(44100, kRate), 0, 0.5f));
        const Signal out = Play(events, 12000, length);
        if (reference.empty()) {
            reference = out;
            EXPECT_GT(sample_signals::PeakDb(reference[0], 500, 9000), -30.0);
        } else {
            for (size_t c = 0; c < 2; ++c)
                for (size_t i = 0; i < 12000; ++i)
                    ASSERT_EQ(out[c][i], reference[c][i]) << "length " << length << " channel " << c << " frame " << i;
        }
        TearDown();
        SetUp();
    }
}

// The dry path through the phaser (mix 0) comes out exactly as late as the
// effect says, at both rates.
TEST_F(SpiraleHeard, TheReportedLatencyIsTheDelayHeard)
{
    for (const float rate : {44100.0f, 96000.0f}) {
        Signal click(2, std::vector<float>(44100, 0.0f));
        click[0][1000] = click[1][1000] = 0.5f;
        std::vector<float> heard[2];
        int32_t reported = 0;
        for (const bool phased : {false, true}) {
            ASSERT_NO_FATAL_FAILURE(MakePhasedInstrument(click, 0, 0.0f));
            if (!phased)
                block_->bypassed = 1;
            program_->RecreateEffectInChain(false, false, true, -1, false);
            if (rate != kRate) {
                ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(rate));
            }
            const Signal out = Render(static_cast<size_t>(rate * 0.25), 441, [&](size_t done) {
                if (done == 0)
                    NoteOn(0);
            });
            heard[phased ? 1 : 0] = out[0];
            if (phased) {
                reported = Sounding().GetLatency();
                // The bus counts it, so the engine lines other paths up on it.
                EXPECT_EQ(program_->GetMainBus().latency, reported) << rate;
            }
            TearDown();
            SetUp();
        }
        const auto peakAt = [](const std::vector<float>& x) {
            return std::max_element(x.begin(), x.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }) -
                   x.begin();
        };
        EXPECT_EQ(peakAt(heard[1]) - peakAt(heard[0]), reported) << rate;
        // Only 44.1 kHz runs through the converters (at 88.2 kHz).
        EXPECT_EQ(reported > 0, rate == kRate) << rate;
    }
}

TEST_F(SpiraleHeard, BypassAndStageEditsOnAPlayingNoteDoNotClick)
{
    ASSERT_NO_FATAL_FAILURE(MakePhasedInstrument(sample_signals::Harmonics(44100 * 3, kRate), 0, 0.5f));
    const size_t edits[] = {44100, 66150, 88200};
    const Signal out = Render(static_cast<size_t>(kRate * 2.5), 100, [&](size_t done) {
        if (done == 0)
            NoteOn(0);
        if (done == edits[0])
            Edit(ParameterId::spirale_notches, 0.4f);
        if (done == edits[1])
            Edit(ParameterId::effect_bypass, 1.0f);
        if (done == edits[2])
            Edit(ParameterId::effect_bypass, 0.0f);
    });
    for (const size_t at : edits) {
        const double before = sample_signals::LargestCurvature(out[0], at - 4410, at);
        const double after = sample_signals::LargestCurvature(out[0], at + 8820, at + 13230);
        ASSERT_GT(before, 0.0);
        EXPECT_LE(sample_signals::LargestCurvature(out[0], at, at + 8820), 2.0 * std::max(before, after))
            << "edit at " << at;
    }
}

TEST_F(SpiraleHeard, AfterALoudNoteThePhaserFallsSilent)
{
    ASSERT_NO_FATAL_FAILURE(MakePhasedInstrument(sample_signals::Harmonics(44100 * 4, kRate), 0, 0.5f));
    block_->spirale.values[BParFXSpirale::Feedback] = 1.0f;
    program_->RecreateEffectInChain(false, false, true, -1, false);
    const std::vector<Event> events = {{0, 0x90, 60, 127}, {0, 0x90, 64, 127}, {0, 0x90, 67, 127},
                                       {22050, 0x80, 60, 0}, {22050, 0x80, 64, 0}, {22050, 0x80, 67, 0}};
    const Signal out = Play(events, static_cast<int32_t>(kRate * 4.0f), 441);
    EXPECT_GT(sample_signals::PeakDb(out[0], 0, 22050), -20.0);
    EXPECT_FALSE(Sounding().IsSounding());
    const size_t end = out[0].size();
    for (size_t i = end - 4410; i < end; ++i)
        ASSERT_EQ(out[0][i], 0.0f) << i;
}

} // namespace spirale_heard
