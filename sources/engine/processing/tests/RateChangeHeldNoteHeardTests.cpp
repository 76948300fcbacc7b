// A note held through a device rate change, in every source mode, played
// through the host's render entry: it plays on at the new rate, at its pitch
// and level, with no step where the rate changed.

#include "engine/parblocks/BParSrcMode.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "testing/SineMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using sample_signals::Signal;

constexpr float kRchFrom = 44100.0f;
constexpr float kRchTo = 48000.0f;
constexpr double kRchHz = 440.0;
constexpr int64_t kRchSampleFrames = 3 * 44100;

Signal RchTone()
{
    Signal s(2, std::vector<float>(size_t(kRchSampleFrames)));
    for (int64_t f = 0; f < kRchSampleFrames; ++f)
        s[0][size_t(f)] = s[1][size_t(f)] =
            float(std::lrint(0.5 * 32767.0 * std::sin(2.0 * M_PI * kRchHz * double(f) / kRchFrom))) / 32768.0f;
    return s;
}

SliceTable RchMarkers(double period)
{
    std::vector<SliceTable::Entry> entries;
    for (double p = 0.0; p < double(kRchSampleFrames); p += period)
        entries.push_back({int32_t(p), float(p), 0});
    return SliceTable(std::move(entries), uint32_t(kRchSampleFrames));
}

// The largest frame-to-frame step over `frames` values from `first` on.
float RchLargestStep(const std::vector<float>& channel, size_t first, size_t frames)
{
    float largest = 0.0f;
    for (size_t i = std::max<size_t>(first, 1); i < first + frames && i < channel.size(); ++i)
        largest = std::max(largest, std::fabs(channel[i] - channel[i - 1]));
    return largest;
}

struct RchCase {
    int32_t mode;
    bool proKit;
    uint32_t length;
};

std::string RchName(const testing::TestParamInfo<RchCase>& info)
{
    const char* names[] = {"Sampler", "ToneMachine", "", "TimeMachine", "", "", "TimeMachine2",
                           "S1200",   "MP60",        "Stretch"};
    std::string name = names[info.param.mode];
    if (info.param.mode == BParSrcMode::kDuvuDuzavudEvu)
        name += info.param.proKit ? "Pro" : "Efficient";
    return name + "_" + std::to_string(info.param.length);
}

class RateChangeHeldNote : public engine_test::HostedGroupTest, public testing::WithParamInterface<RchCase> {
protected:
    void MakeGroup(const RchCase& c, float rate)
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(rate, Open::kAtHostRate));
        BZone* zone = AddZone(RchTone());
        ASSERT_NE(zone, nullptr);
        BSample& sample = *zone->GetSample();
        sample.info.sampleRate = int32_t(kRchFrom);
        sample.periodMarkers = RchMarkers(kRchFrom / kRchHz);
        sample.PublishMarkerTable(BSample::kFlagPeriodMarkers);
        sample.pitchMarks[0] = RchMarkers(kRchFrom / kRchHz);
        sample.PublishMarkerTable(BSample::kFlagPitchMarks);
        BGroup& group = Group();
        group.sourceMode.sourceMode = c.mode;
        group.sourceMode.hqMode = c.proKit;
        // The tone machine plays 440 Hz at any key without key tracking.
        group.keyTracking = 0;
        if (c.mode == BParSrcMode::kDuvuDuzavudEvu) {
            ASSERT_NO_FATAL_FAILURE(UseTimeStretchKits(c.proKit));
        }
        group.RebuildModulation(true, true, false, true);
        // A volume envelope at its sustain of 1, as a loaded instrument has:
        // a module in service that takes the new rate.
        ASSERT_NO_FATAL_FAILURE(UseEnvelope(0, 2, 1.0f));
        if (c.mode != BParSrcMode::kSampler) {
            ASSERT_TRUE(group.machineInstance.IsLive());
        }
    }

    size_t ActiveVoices()
    {
        size_t count = 0;
        for (BVoice* v = rack_->GetVoicePool().GetFirstActiveVoice(); v != nullptr; v = v->NextActive())
            ++count;
        return count;
    }
};

// Half a second at 44.1 kHz, the change, then half a second at 48 kHz: the
// note sounds on at 440 Hz and at the level of a note started at 48 kHz, and
// the sampler's note leaves no step larger than the tone's own.
TEST_P(RateChangeHeldNote, PlaysOnAtItsPitchAndLevel)
{
    const RchCase c = GetParam();
    // The kits and the machines settle within a few blocks of a start.
    const size_t settled = 4800;
    ASSERT_NO_FATAL_FAILURE(MakeGroup(c, kRchTo));
    NoteOn(0);
    const Signal fresh = Render(settled + 24000, c.length);
    const double freshLevel = sample_signals::RmsDb(fresh[0], settled, fresh[0].size());

    engine_test::ReleaseZoneSamples(program_);
    ASSERT_NO_FATAL_FAILURE(MakeGroup(c, kRchFrom));
    NoteOn(0);
    const Signal before = Render(22050, c.length);
    ASSERT_EQ(ActiveVoices(), 1u);
    ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(kRchTo));
    EXPECT_EQ(ActiveVoices(), 1u);
    const Signal after = Render(24000, c.length);
    EXPECT_EQ(ActiveVoices(), 1u);
    EXPECT_NEAR(testing_support::MeasureSine(after[0], uint32_t(kRchTo), settled).frequency, kRchHz, kRchHz * 0.005);
    EXPECT_NEAR(sample_signals::RmsDb(after[0], settled, after[0].size()), freshLevel, 0.5);

    if (c.mode == BParSrcMode::kSampler) {
        // One sine step at 440 Hz and half scale is 2 pi 440 / rate x 0.5.
        std::vector<float> joined(before[0].end() - 64, before[0].end());
        joined.insert(joined.end(), after[0].begin(), after[0].begin() + 64);
        const auto toneStep = float(2.0 * M_PI * kRchHz / kRchFrom * 0.5);
        EXPECT_LT(RchLargestStep(joined, 0, joined.size()), toneStep * 1.1f);
    }
}

std::vector<RchCase> RchCases()
{
    std::vector<RchCase> cases;
    const struct {
        int32_t mode;
        bool pro;
    } modes[] = {{BParSrcMode::kSampler, false},      {BParSrcMode::kToneMachine, false},
                 {BParSrcMode::kTimeMachine, false},  {BParSrcMode::kTimeMachine2, false},
                 {BParSrcMode::kS1200Machine, false}, {BParSrcMode::kMP60Machine, false},
                 {BParSrcMode::kDuvuDuzavudEvu, false}, {BParSrcMode::kDuvuDuzavudEvu, true}};
    for (const auto& m : modes)
        for (const uint32_t length : {17u, 441u})
            cases.push_back({m.mode, m.pro, length});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Modes, RateChangeHeldNote, testing::ValuesIn(RchCases()), RchName);

} // namespace
