// Pitch and duration are independent in the time machines and the time
// stretch: a 1 s sample played by a note lasts its length over the speed, at
// the note's pitch, whatever the speed; at speed 0 the note holds. Played
// through the host's render entry and measured (frames, Hz, dB).

#include "engine/parblocks/BParSrcMode.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using sample_signals::Signal;

constexpr float kSmpRate = 44100.0f;
constexpr int64_t kSmpLength = 44100;

Signal SmpTone(int64_t frames)
{
    Signal s(2, std::vector<float>(size_t(frames)));
    for (int64_t f = 0; f < frames; ++f)
        s[0][size_t(f)] = s[1][size_t(f)] =
            float(std::lrint(0.5 * 32767.0 * std::sin(2.0 * M_PI * 440.0 * double(f) / kSmpRate))) / 32768.0f;
    return s;
}

// Markers of a periodic sample every `period` frames, exact positions kept.
SliceTable SmpMarkers(int64_t frames, double period)
{
    std::vector<SliceTable::Entry> entries;
    for (double p = 0.0; p < double(frames); p += period)
        entries.push_back({int32_t(p), float(p), 0});
    return SliceTable(std::move(entries), uint32_t(frames));
}

// The last frame louder than -40 dB of the output's peak, plus one.
int64_t SmpSoundingFrames(const std::vector<float>& channel)
{
    float peak = 0.0f;
    for (float v : channel)
        peak = std::max(peak, std::fabs(v));
    const float floor = peak * 0.01f;
    for (size_t i = channel.size(); i > 0; --i)
        if (std::fabs(channel[i - 1]) > floor)
            return int64_t(i);
    return 0;
}

struct SmpCase {
    int32_t mode;
    bool proKit;
    float speed;
    int32_t semitones;
};

std::string SmpName(const testing::TestParamInfo<SmpCase>& info)
{
    const SmpCase& c = info.param;
    std::string name = c.mode == BParSrcMode::kTimeMachine    ? "TimeMachine"
                       : c.mode == BParSrcMode::kTimeMachine2 ? "TimeMachine2"
                       : c.proKit                              ? "StretchPro"
                                                               : "StretchEfficient";
    name += "_speed" + std::to_string(int(c.speed * 10.0f)) + "_";
    name += c.semitones < 0 ? "minus" + std::to_string(-c.semitones) : "plus" + std::to_string(c.semitones);
    return name;
}

class SourceModePitchDuration : public engine_test::HostedGroupTest,
                                public testing::WithParamInterface<SmpCase> {
protected:
    // A group of the case's mode, the 440 Hz tone its one-shot zone at root
    // key 60, its tables published as the analysis would.
    void MakeGroup(const SmpCase& c, float speed, const Signal& signal = SmpTone(kSmpLength),
                   int32_t rate = int32_t(kSmpRate), double period = kSmpRate / 440.0)
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kSmpRate));
        BZone* zone = AddZone(signal);
        ASSERT_NE(zone, nullptr);
        BSample& sample = *zone->GetSample();
        sample.info.sampleRate = rate;
        const auto frames = int64_t(signal[0].size());
        sample.periodMarkers = SmpMarkers(frames, period);
        sample.PublishMarkerTable(BSample::kFlagPeriodMarkers);
        sample.pitchMarks[0] = SmpMarkers(frames, period);
        sample.PublishMarkerTable(BSample::kFlagPitchMarks);
        BGroup& group = Group();
        group.sourceMode.sourceMode = c.mode;
        group.sourceMode.speed = speed;
        group.sourceMode.hqMode = c.proKit;
        group.keyTracking = 1;
        if (c.mode == BParSrcMode::kDuvuDuzavudEvu) {
            ASSERT_NO_FATAL_FAILURE(UseTimeStretchKits(c.proKit));
        }
        group.RebuildModulation(true, true, false, true);
        ASSERT_TRUE(group.machineInstance.IsLive());
    }
};

// Lasts length / speed to a grain (or the kit's block), at the note's pitch.
TEST_P(SourceModePitchDuration, LastsLengthOverSpeedAtTheNotesPitch)
{
    const SmpCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(MakeGroup(c, c.speed));
    NoteOn(0, uint8_t(60 + c.semitones));
    const auto expected = int64_t(double(kSmpLength) / c.speed);
    const std::vector<float> out = RenderLeft(size_t(expected + 22050), 441);
    const int64_t tolerance = c.mode == BParSrcMode::kDuvuDuzavudEvu ? 4096 : 1024;
    EXPECT_NEAR(double(SmpSoundingFrames(out)), double(expected), double(tolerance));
    const double hz = 440.0 * std::exp2(c.semitones / 12.0);
    const size_t window = 8192;
    ASSERT_GT(out.size(), size_t(expected / 2) + window);
    EXPECT_NEAR(sample_signals::PeakFrequency(out, size_t(expected / 2) - window / 2, window, kSmpRate), hz,
                hz * 0.01);
}

std::vector<SmpCase> SmpCases()
{
    std::vector<SmpCase> cases;
    const struct {
        int32_t mode;
        bool pro;
    } modes[] = {{BParSrcMode::kTimeMachine, false},
                 {BParSrcMode::kTimeMachine2, false},
                 {BParSrcMode::kDuvuDuzavudEvu, false},
                 {BParSrcMode::kDuvuDuzavudEvu, true}};
    for (const auto& m : modes)
        for (const float speed : {0.5f, 1.0f, 2.0f})
            for (const int32_t semitones : {0, -7, 7, 12})
                cases.push_back({m.mode, m.pro, speed, semitones});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Modes, SourceModePitchDuration, testing::ValuesIn(SmpCases()), SmpName);

class StretchOnset : public SourceModePitchDuration {};

// The first frame above 1 % of the output's peak.
int64_t SmpOnsetFrame(const std::vector<float>& channel)
{
    float peak = 0.0f;
    for (float v : channel)
        peak = std::max(peak, std::fabs(v));
    for (size_t i = 0; i < channel.size(); ++i)
        if (std::fabs(channel[i]) > peak * 0.01f)
            return int64_t(i);
    return -1;
}

// A stretched note sounds from its own frame, as the sampler's would (the
// tone is above 1 % of its peak from its second frame), with either kit, at
// any transposition and in buffers of any length; at the note's pitch.
TEST_P(StretchOnset, StartsOnTheNotesFrame)
{
    const SmpCase c = GetParam();
    constexpr int64_t kNoteFrame = 1000;
    for (const uint32_t length : {17u, 441u}) {
        SCOPED_TRACE(length);
        ASSERT_NO_FATAL_FAILURE(MakeGroup(c, c.speed));
        const Signal out = Play({{int32_t(kNoteFrame), 0x90, uint8_t(60 + c.semitones), 100}}, 16384, int32_t(length));
        const int64_t onset = SmpOnsetFrame(out[0]);
        EXPECT_GE(onset, kNoteFrame);
        EXPECT_LE(onset, kNoteFrame + 4);
        const double hz = 440.0 * std::exp2(c.semitones / 12.0);
        EXPECT_NEAR(sample_signals::PeakFrequency(out[0], size_t(kNoteFrame) + 4096, 8192, kSmpRate), hz, hz * 0.01);
        TearDown();
        SetUp();
    }
}

std::vector<SmpCase> StretchOnsetCases()
{
    std::vector<SmpCase> cases;
    for (const bool pro : {false, true})
        for (const int32_t semitones : {0, -12, 7})
            cases.push_back({BParSrcMode::kDuvuDuzavudEvu, pro, 1.0f, semitones});
    cases.push_back({BParSrcMode::kDuvuDuzavudEvu, false, 0.5f, 0});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Kits, StretchOnset, testing::ValuesIn(StretchOnsetCases()), SmpName);

class SourceModeSpeedZero : public SourceModePitchDuration {};
class SourceModeRecording : public SourceModePitchDuration {};
class SourceModeBufferLengths : public SourceModePitchDuration {};

// Speed 0 holds the note: still sounding at 440 Hz after twice the sample's
// length (the stretch at its slowest, 1/100, still covers that).
TEST_F(SourceModeSpeedZero, HoldsASteadyNote)
{
    for (const int32_t mode : {BParSrcMode::kTimeMachine, BParSrcMode::kTimeMachine2}) {
        SCOPED_TRACE(mode);
        ASSERT_NO_FATAL_FAILURE(MakeGroup({mode, false, 0.0f, 0}, 0.0f));
        NoteOn(0);
        const std::vector<float> out = RenderLeft(size_t(2 * kSmpLength), 441);
        const size_t window = 8192;
        const size_t last = out.size() - window;
        EXPECT_NEAR(sample_signals::PeakFrequency(out, last, window, kSmpRate), 440.0, 4.4);
        float peak = 0.0f;
        for (size_t i = last; i < out.size(); ++i)
            peak = std::max(peak, std::fabs(out[i]));
        EXPECT_GT(20.0 * std::log10(std::max(peak, 1e-9f)), -20.0);
        TearDown();
        SetUp();
    }
}

// A real recording (1.43 s of speech at 48 kHz, from alsa-utils) lasts its
// length over the speed, on a 10 ms marker grid.
TEST_F(SourceModeRecording, LastsItsLengthOverTheSpeed)
{
    const std::filesystem::path recording = "/usr/share/sounds/alsa/Front_Center.wav";
    if (!std::filesystem::exists(recording))
        GTEST_SKIP() << "alsa-utils' sounds are not installed";
    Signal signal;
    int32_t rate = 0;
    sample_signals::ReadWav(recording, signal, rate);
    ASSERT_EQ(rate, 48000);
    const int64_t sounding = SmpSoundingFrames(signal[0]);
    for (const int32_t mode : {BParSrcMode::kTimeMachine, BParSrcMode::kTimeMachine2, BParSrcMode::kDuvuDuzavudEvu}) {
        for (const float speed : {0.5f, 1.0f, 2.0f}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " speed " << speed);
            ASSERT_NO_FATAL_FAILURE(MakeGroup({mode, false, speed, 0}, speed, signal, rate, rate * 0.01));
            NoteOn(0, 67);
            // Output frames at 44.1 kHz for the sample's sounding part.
            const double expected = double(sounding) * kSmpRate / double(rate) / speed;
            const std::vector<float> out = RenderLeft(size_t(expected + 22050), 441);
            const double tolerance = mode == BParSrcMode::kDuvuDuzavudEvu ? 4096.0 : 2048.0;
            EXPECT_NEAR(double(SmpSoundingFrames(out)), expected, tolerance);
            TearDown();
            SetUp();
        }
    }
}

// Note-on and note-off in one buffer: what the machines render does not
// depend on how the host cuts the buffers (buffer lengths 1 to 441).
TEST_F(SourceModeBufferLengths, ARenderDoesNotDependOnTheBufferLength)
{
    for (const int32_t mode : {BParSrcMode::kTimeMachine, BParSrcMode::kTimeMachine2, BParSrcMode::kToneMachine,
                               BParSrcMode::kS1200Machine, BParSrcMode::kMP60Machine}) {
        SCOPED_TRACE(mode);
        std::vector<float> reference;
        for (const uint32_t length : {441u, 1u, 17u, 33u, 100u}) {
            SCOPED_TRACE(length);
            ASSERT_NO_FATAL_FAILURE(MakeGroup({mode, false, 1.0f, 0}, 0.8f));
            ASSERT_NO_FATAL_FAILURE(UseEnvelope(0, 2, 1.0f));
            const Signal out = Play({{0, 0x90, 64, 100}, {0, 0x80, 64, 0}}, 4410, int32_t(length));
            std::vector<float> left(out[0].begin(), out[0].begin() + 4410);
            float peak = 0.0f;
            for (float v : left)
                peak = std::max(peak, std::fabs(v));
            EXPECT_GT(peak, 0.01f);
            if (reference.empty()) {
                reference = left;
            } else {
                double worst = 0.0;
                for (size_t i = 0; i < left.size(); ++i)
                    worst = std::max(worst, double(std::fabs(left[i] - reference[i])));
                EXPECT_LT(20.0 * std::log10(std::max(worst, 1e-30) / std::max(double(peak), 1e-30)), -120.0);
            }
            TearDown();
            SetUp();
        }
    }
}

} // namespace
