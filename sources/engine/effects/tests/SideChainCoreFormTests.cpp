// The side-chain form of the core wrapper: how many inputs its core gets as
// the switch and the bus width change, and which rows reach the core's key
// inputs, silence among them when the feed brought nothing this block.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/effects/SideChainCoreForm.h"
#include "engine/effects/tests/CoreTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace core_test;

constexpr int32_t kSwitch = 3;
using KeyedEffect = OV::SideChainCoreForm<RecordingCoreEffect, kSwitch>;

TEST(SideChainCoreForm, TheCoreGetsTwoKeyInputsWhileTheSwitchIsOnAndTheBusLeavesRoom)
{
    struct Case {
        int32_t channels;
        float switchValue;
        int32_t coreInputs;
        int32_t keyChannels;
    };
    const Case cases[] = {
        {1, 1.0f, 4, 2}, {2, 1.0f, 4, 2}, {3, 1.0f, 5, 2},   {14, 1.0f, 16, 2},
        {15, 1.0f, 15, 0}, {2, 0.0f, 2, 0}, {2, 0.5f, 2, 0}, {1, 0.51f, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, switch " << c.switchValue);
        auto effect = std::make_unique<KeyedEffect>();
        effect->SetChannelCount(c.channels);
        effect->SetValue(44100.0f);
        effect->SetParameter(kSwitch, c.switchValue);
        EXPECT_EQ(effect->core.getNumInputs(), c.coreInputs);
        EXPECT_EQ(effect->core.getNumOutputs(), c.channels);
        EXPECT_EQ(effect->KeyChannels(), c.keyChannels);
        // The chain's count of every block keeps the key.
        effect->SetChannelCount(c.channels);
        EXPECT_EQ(effect->core.getNumInputs(), c.coreInputs);
        // Preparing for a new rate keeps it too.
        effect->SetValue(48000.0f);
        EXPECT_EQ(effect->core.getNumInputs(), c.coreInputs);
        // Off again, the core has the bus's channels.
        effect->SetParameter(kSwitch, 0.0f);
        EXPECT_EQ(effect->core.getNumInputs(), c.channels);
    }
}

TEST(SideChainCoreForm, OnlyAChangeOfTheSwitchTouchesTheCounts)
{
    KeyedEffect effect;
    effect.SetValue(44100.0f);
    effect.SetParameter(kSwitch, 1.0f);
    const int32_t calls = effect.core.inputCountCalls;
    effect.SetParameter(kSwitch, 0.9f);
    effect.SetParameter(1, 0.2f);
    effect.SetChannelCount(2);
    EXPECT_EQ(effect.core.inputCountCalls, calls);

    // The sounding instance takes the switch with the state.
    KeyedEffect sounding;
    sounding.SetValue(44100.0f);
    sounding.CopyState(effect);
    EXPECT_TRUE(sounding.IsSideChainEnabled());
    EXPECT_EQ(sounding.core.getNumInputs(), 4);
}

class SideChainRouting : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        effect_ = std::make_unique<KeyedEffect>();
        effect_->UseProcessBuffer(0, 2);
        effect_->SetValue(44100.0f);
        effect_->SetParameter(kSwitch, 1.0f);
        effect_->SetInputActive(true);
        buffers_->WireInPlace(*effect_, 1, 32);
        effect_->core.passInput = true;
    }
    void TearDown() override
    {
        effect_.reset();
        EngineTest::TearDown();
    }

    std::unique_ptr<BRenderThreadArea> context_ = MakeRenderContext();
    std::unique_ptr<BlockBuffers> buffers_ = std::make_unique<BlockBuffers>();
    std::unique_ptr<KeyedEffect> effect_;
};

TEST_F(SideChainRouting, AMonoInputFeedsBothMainInputsAndTheKeyComesFromProcessBufferZero)
{
    BMultiChannelProcessBuffer& key = effect_->processBuffers[0];
    ASSERT_NE(key.GetChannel(1), nullptr);
    key.validFrames = 32;
    effect_->ProcessBlock(*context_, true);
    const RecordingCore& core = effect_->core;
    EXPECT_EQ(core.lastInputs[0], buffers_->samples[0]);
    EXPECT_EQ(core.lastInputs[1], buffers_->samples[0]);
    EXPECT_EQ(core.lastInputs[2], key.GetChannel(0));
    EXPECT_EQ(core.lastInputs[3], key.GetChannel(1));
    // The key is consumed.
    EXPECT_EQ(key.validFrames, 0);
}

TEST_F(SideChainRouting, ABlockTheFeedLeftEmptyKeysWithSilenceNotTheLastBlocksKey)
{
    BMultiChannelProcessBuffer& key = effect_->processBuffers[0];
    ASSERT_NE(key.GetChannel(1), nullptr);
    // An earlier block's key is still in the buffer, but nothing was fed now.
    std::fill_n(key.GetChannel(0), 32, 0.7f);
    std::fill_n(key.GetChannel(1), 32, 0.7f);
    key.validFrames = 0;
    effect_->ProcessBlock(*context_, true);
    const RecordingCore& core = effect_->core;
    for (int32_t ch = 2; ch < 4; ++ch) {
        ASSERT_NE(core.lastInputs[ch], nullptr);
        EXPECT_EQ(core.lastInputs[ch][0], 0.0f) << ch;
        EXPECT_EQ(core.lastInputs[ch][31], 0.0f) << ch;
    }
}

} // namespace
