// A resonant filter after the amplifier rings on after its voice's sample
// has run out: played through the host's render entry, the voice ends once
// the ring has fallen silent or, bounded, with a short fade; never with a
// step at the sample's end. The filter's Gain parameter drives the ladder
// and Daft cores and leaves the state-variable filter as it was.

#include "engine/parameters/ParameterAddress.h"
#include "engine/parblocks/BParFX.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace filter_tail_heard {

using sample_signals::Signal;

constexpr float kRate = 44100.0f;
constexpr int32_t kSampleFrames = 4410;
constexpr int32_t kOn = 5;

struct TailCase {
    const char* name;
    int32_t subtype;
    bool drive = true;  // the core takes the Gain parameter as its drive
};

class FilterTailHeard : public engine_test::HostedGroupTest, public testing::WithParamInterface<TailCase> {
protected:
    // A one-shot tone at the host's rate through the case's filter after the
    // amplifier, at resonance 0.9.
    void MakeGroup(int32_t subtype)
    {
        engine_test::ReleaseZoneSamples(program_);
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kRate, Open::kAtHostRate));
        BSamplePoolItem& sample = NewSample(sample_signals::Sine(kSampleFrames, kRate, 440.0, 0.5));
        sample.info.sampleRate = int32_t(kRate);
        ASSERT_NE(engine_test::AddSampleZone(*program_, sample), nullptr);
        BParFX* filter = Group().insertEffects.ResetSlot(0);
        ASSERT_NE(filter, nullptr);
        filter->effectType = BParFX::kFilter;
        filter->filter.filterType = uint8_t(subtype);
        filter->filter.values[BParFXFilter::Cutoff] = 0.3f;
        filter->filter.values[BParFXFilter::Reso] = 0.9f;
        Group().fxIdxAmpSplitPoint = 0;
        Group().RebuildModulation(true, false, false, true);
    }

    size_t ActiveVoices()
    {
        size_t count = 0;
        for (BVoice* v = rack_->GetVoicePool().GetFirstActiveVoice(); v != nullptr; v = v->NextActive())
            ++count;
        return count;
    }
};

// How a render ends: its peak, the frames up to its last sounding one, and
// that frame's level in dB of the peak.
struct VoiceEnd {
    float peak = 0.0f;
    std::ptrdiff_t frames = 0;
    double stepDb = 0.0;
};

VoiceEnd EndOf(const std::vector<float>& channel)
{
    VoiceEnd end;
    for (float v : channel)
        end.peak = std::max(end.peak, std::fabs(v));
    const auto last = std::find_if(channel.rbegin(), channel.rend(), [](float v) { return v != 0.0f; });
    end.frames = channel.rend() - last;
    if (last != channel.rend())
        end.stepDb = 20.0 * std::log10(double(std::fabs(*last)) / double(end.peak));
    return end;
}

// The step from the last frame the voice writes to the silence after it, in
// dB of the output's peak, at every buffer length: a tail that falls silent
// ends below the silence level, one that rings on (the Daft core oscillates
// at this resonance) ends 2 s after the sample with a 10 ms fade, whose last
// step is 1/441 of the level. The voice is gone 2.5 s after its note.
TEST_P(FilterTailHeard, TheVoiceEndsOnceItsFilterFellSilent)
{
    for (const uint32_t length : {17u, 441u}) {
        SCOPED_TRACE(length);
        ASSERT_NO_FATAL_FAILURE(MakeGroup(GetParam().subtype));
        const Signal out = Play({{kOn, 0x90, 60, 100}}, int32_t(kRate * 2.5f), int32_t(length));
        EXPECT_EQ(ActiveVoices(), 0u);
        const VoiceEnd end = EndOf(out[0]);
        ASSERT_GT(end.peak, 0.01f);
        ASSERT_GT(end.frames, 0);
        EXPECT_LT(end.stepDb, -50.0);
        // It rang on past the sample's end.
        EXPECT_GT(end.frames, kOn + kSampleFrames);
    }
}

// The same after a note-off whose volume envelope finishes while the
// sample still plays: the tail after the envelope is bounded too.
TEST_P(FilterTailHeard, AReleasedVoiceEndsOnceItsFilterFellSilent)
{
    constexpr int32_t kOff = 2000;
    for (const uint32_t length : {17u, 441u}) {
        SCOPED_TRACE(length);
        ASSERT_NO_FATAL_FAILURE(MakeGroup(GetParam().subtype));
        ASSERT_NO_FATAL_FAILURE(UseEnvelope(0, 2, 1.0f));
        const Signal out =
            Play({{kOn, 0x90, 60, 100}, {kOff, 0x80, 60, 0}}, int32_t(kRate * 2.5f), int32_t(length));
        EXPECT_EQ(ActiveVoices(), 0u);
        const VoiceEnd end = EndOf(out[0]);
        ASSERT_GT(end.peak, 0.01f);
        ASSERT_GT(end.frames, 0);
        EXPECT_LT(end.stepDb, -50.0);
    }
}

// RMS of frames [from, from + count) of a channel.
double Rms(const std::vector<float>& channel, size_t from, size_t count)
{
    double sum = 0.0;
    for (size_t i = from; i < from + count; ++i)
        sum += double(channel[i]) * double(channel[i]);
    return std::sqrt(sum / double(count));
}

// The Gain parameter set by id while the note plays, as the filter panel's
// knob sets it: the cores that take a drive play the tone louder once the
// change has glided in; the state-variable filter has none.
TEST_P(FilterTailHeard, TheGainParameterDrivesTheCoresThatHaveADrive)
{
    constexpr int32_t kGainId = 27;
    constexpr int32_t kChangeAt = 2000;
    ASSERT_NO_FATAL_FAILURE(MakeGroup(GetParam().subtype));
    BParFX& block = *Group().insertEffects.Get(0);
    block.filter.values[BParFXFilter::Cutoff] = 0.9f;
    block.filter.values[BParFXFilter::Reso] = 0.0f;
    block.filter.values[BParFXFilter::Gain] = 0.0f;
    Group().RebuildModulation(true, false, false, true);
    const bool drive = GetParam().drive;
    const Signal out = Play({{kOn, 0x90, 60, 100}}, 4000, 100, [&](int32_t at) {
        if (at != kChangeAt)
            return;
        const BParameterCell value = BParameterCell::Float(1.0f);
        EXPECT_EQ(rack_->SetEngineParameter(0, kGainId, kValueNormalized, &value, 0, 0, -1, true, false, true, false)
                          == kParameterWriteDone,
                  drive);
    });
    EXPECT_EQ(block.filter.values[BParFXFilter::Gain], drive ? 1.0f : 0.0f);
    const double before = Rms(out[0], 1000, 1000);
    const double after = Rms(out[0], 3000, 1000);
    ASSERT_GT(before, 0.01);
    // Twelve decibels of drive into a half-scale tone: louder, though the
    // core saturates it.
    const double gainDb = 20.0 * std::log10(after / before);
    if (drive)
        EXPECT_GT(gainDb, 6.0);
    else
        EXPECT_NEAR(gainDb, 0.0, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Filters, FilterTailHeard,
                         testing::Values(TailCase{"LadderLP4", 25}, TailCase{"DaftLP", 62}, TailCase{"SVLP2", 40, false}),
                         [](const testing::TestParamInfo<TailCase>& info) { return std::string(info.param.name); });

} // namespace filter_tail_heard
