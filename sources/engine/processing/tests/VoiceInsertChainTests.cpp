// One part of a voice's insert chain on its own: modulation arrays reach the
// filter tick by tick and only in the render that wrote them, channel counts
// follow a stereo modeller, empty and bypassed slots are passed by, and a
// ringing filter carries the signal flag past a finished envelope.

#include "engine/filters/tests/StandInFilters.h"

#include "engine/renderdata/BVoice.h"
#include "engine/processing/VoiceInsertChain.h"
#include "engine/units/BRenderThreadArea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace voice_insert_chain_tests {

using namespace filter_test;

constexpr int32_t kFilterCode = ((8 | 0x400) << 8) | 8;
constexpr int32_t kStereoCode = (10 | 0x400) << 8;

// What a stereo modeller does to the chain's counts, without its sound.
class StereoStandIn : public BEffectBase {
public:
    void ProcessBlock(BRenderThreadArea&, bool) override
    {
        seenIn = inputChannelCount;
        seenOut = outputChannelCount;
        channelsEqual = std::memcmp(inputs[0], inputs[1], sizeof(float) * size_t(blockLength)) == 0;
    }
    int32_t seenIn = 0;
    int32_t seenOut = 0;
    bool channelsEqual = false;
};

class VoiceInsertChain : public ::testing::Test {
protected:
    void SetUp() override
    {
        recording_.typeCode = kFilterCode;
        recording_.SetValue(44100.0f);
        recording_.cutoffTarget = 0.5f;
        recording_.Reset();
    }

    int32_t Render(int32_t frames, int32_t channels, bool firstPart, uint32_t stamp, bool& signal)
    {
        return voice_insert_chain::Render({stamp, false, 1.0}, *area_, voice_, frames, channels, firstPart, signal);
    }

    std::unique_ptr<BRenderThreadArea> area_ = MakeRenderContext();
    BVoice voice_;
    SpanRecordingFilter recording_;
};

TEST_F(VoiceInsertChain, CutoffArrayMovesTheFilterTickByTickInTheRenderThatWroteIt)
{
    voice_.insertSlots[0] = &recording_;
    float ramp[BRenderThreadArea::kControlValues] = {0.1f, 0.2f, 0.3f, 0.4f};
    area_->modSlots.Set(27, 0, 5, ramp, false);
    bool signal = true;
    EXPECT_EQ(Render(100, 2, true, 5, signal), 2);
    for (int32_t i = 0; i < 100; ++i)
        ASSERT_EQ(area_->channels[1][i], ramp[i / 32]) << i;
    EXPECT_TRUE(signal);

    // The next render's stamp finds the array stale: the filter holds the
    // last value it was given.
    Render(100, 2, true, 6, signal);
    EXPECT_EQ(recording_.cutoffModulation, nullptr);
    for (int32_t i = 0; i < 100; ++i)
        ASSERT_EQ(area_->channels[0][i], 0.4f) << i;

    // Slot 1's array belongs to slot 1's effect only.
    area_->modSlots.Set(27, 1, 7, ramp, false);
    Render(33, 2, true, 7, signal);
    EXPECT_EQ(recording_.cutoffModulation, nullptr);
}

// A core filter takes the same arrays through its routed parameters: its
// stand-in core writes its cutoff parameter into every sample.
TEST_F(VoiceInsertChain, CoreFilterTakesTheCutoffArrayThroughItsRoutedParameter)
{
    RecordingCoreFilter core;
    core.typeCode = ((8 | 0x400) << 8) | 40;
    core.SetValue(44100.0f);
    core.SetFilterType(40);
    core.SetCutoffAndResonance(0.5f, 0.0f);
    core.Reset();
    voice_.insertSlots[4] = &core;
    float ramp[BRenderThreadArea::kControlValues] = {0.1f, 0.2f, 0.3f, 0.4f};
    area_->modSlots.Set(27, 4, 3, ramp, false);
    bool signal = true;
    Render(100, 2, true, 3, signal);
    for (int32_t i = 0; i < 100; ++i)
        ASSERT_FLOAT_EQ(area_->channels[0][i], ramp[i / 32]) << i;
    EXPECT_EQ(core.modulationSources[1], ramp);
    // A stale array is not bound.
    Render(41, 2, true, 4, signal);
    EXPECT_EQ(core.modulationSources[1], nullptr);
    EXPECT_EQ(core.modulationFlags[1], 0);
}

TEST_F(VoiceInsertChain, StereoModellerWidensAMonoVoiceBeforeItRendersAndTheEffectsAfterIt)
{
    SpanRecordingFilter after;
    after.typeCode = kFilterCode;
    after.SetValue(44100.0f);
    StereoStandIn stereo;
    stereo.typeCode = kStereoCode;
    voice_.insertSlots[0] = &recording_;
    voice_.insertSlots[3] = &stereo;
    voice_.insertSlots[5] = &after;
    for (int32_t i = 0; i < 17; ++i)
        area_->channels[1][i] = 9.0f;
    bool signal = true;
    EXPECT_EQ(Render(17, 1, true, 0, signal), 2);
    EXPECT_EQ(recording_.InputChannelCount(), 1);
    EXPECT_EQ(recording_.OutputChannelCount(), 1);
    EXPECT_EQ(stereo.seenIn, 2);
    EXPECT_EQ(stereo.seenOut, 2);
    EXPECT_TRUE(stereo.channelsEqual);
    EXPECT_EQ(after.InputChannelCount(), 2);

    // Without a modeller the part keeps its count.
    voice_.insertSlots[3] = nullptr;
    EXPECT_EQ(Render(17, 1, true, 0, signal), 1);
}

TEST_F(VoiceInsertChain, EmptyOrBypassedSlotsLeaveTheChannelsAlone)
{
    for (int32_t c = 0; c < 2; ++c)
        std::fill(std::begin(area_->channels[c]), std::end(area_->channels[c]), 7.0f);
    voice_.insertSlots[0] = &recording_;
    bool signal = true;
    // No group: every slot lies before the amplifier and the second part is empty.
    EXPECT_EQ(Render(100, 2, false, 0, signal), 2);
    // No frames, or a bypassed slot: nothing runs.
    EXPECT_EQ(Render(0, 2, true, 0, signal), 2);
    EXPECT_EQ(recording_.spanCount, 0);
    recording_.disabled = 1;
    EXPECT_EQ(Render(100, 2, true, 0, signal), 2);
    EXPECT_EQ(recording_.spanCount, 0);
    for (int32_t c = 0; c < 2; ++c)
        for (float x : area_->channels[c])
            ASSERT_EQ(x, 7.0f);

    // Counts and lengths from outside are held to the area's 16 channels of
    // 1024 frames.
    recording_.disabled = 0;
    EXPECT_EQ(Render(5000, 40, true, 0, signal), BRenderThreadArea::kChannels);
    EXPECT_EQ(recording_.BlockLength(), BRenderThreadArea::kFrames);
}

// After the envelope the first effect hears no input: the chain carries the
// signal only while the filter still rings, then tells it it is silent.
TEST_F(VoiceInsertChain, RingingFilterCarriesTheSignalPastAFinishedEnvelope)
{
    OnePoleStandIn filter;
    filter.typeCode = kFilterCode;
    filter.SetValue(44100.0f);
    filter.cutoffTarget = 0.1f;
    filter.Reset();
    voice_.insertSlots[2] = &filter;
    bool signal = true;
    std::fill(std::begin(area_->channels[0]), std::end(area_->channels[0]), 0.5f);
    Render(441, 1, true, 0, signal);
    ASSERT_TRUE(signal);
    voice_.envelopeFinished = true;
    int32_t ringingBlocks = 0;
    for (; signal && ringingBlocks < 1000; ++ringingBlocks) {
        std::fill(std::begin(area_->channels[0]), std::end(area_->channels[0]), 0.0f);
        Render(441, 1, true, 0, signal);
    }
    EXPECT_GT(ringingBlocks, 1);
    EXPECT_LT(ringingBlocks, 1000);
}

} // namespace voice_insert_chain_tests
