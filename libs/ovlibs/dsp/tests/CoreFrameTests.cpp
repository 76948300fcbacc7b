// The library frame: the extended core interface's defaults, the convolver
// root's lifecycle and the aligned allocation of cores.

#include "dsp/EffectBase.h"
#include "dsp/IDSPCore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <iterator>
#include <string>

namespace {

// Implements only what the extended interface leaves pure.
class DefaultsCore : public OV::FXPLUGIN::IDSPCore4Tessaro {
public:
    bool init() override { return true; }
    void release() override {}
    bool setSampleRate(float, int32_t) override { return true; }
    void reset() override {}
    void process(const float* const*, float* const*, uint32_t, const void*, int32_t) override {}
    void updateParameters() override {}
    void setParameter(uint32_t, float) override {}
    float getParameter(uint32_t) const override { return 0.0f; }
    void copyStateFrom(const IDSPCore4Tessaro&) override {}
};

TEST(CoreFrame, ExtendedInterfaceDefaults)
{
    DefaultsCore core;
    EXPECT_FALSE(core.isRunning());
    EXPECT_EQ(core.getNumInputs(), 0);
    EXPECT_EQ(core.getNumOutputs(), 0);
    EXPECT_FALSE(core.queryReserved());
    EXPECT_FALSE(core.wantsTempo());
    EXPECT_FALSE(core.wantsSongPosition());
    EXPECT_EQ(core.getLatency(), 0);

    EXPECT_TRUE(core.setNumInputs(3));
    EXPECT_TRUE(core.setNumOutputs(5));
    EXPECT_EQ(core.getNumInputs(), 3);
    EXPECT_EQ(core.getNumOutputs(), 5);

    core.resume();
    EXPECT_TRUE(core.isRunning());
    // Without a tail the stop suspends at once.
    EXPECT_EQ(core.requestStop(), 0);
    EXPECT_FALSE(core.isRunning());
}

// Records the order of the pure operations the lifecycle calls.
class RecordingEffect : public OV::DSP::EffectBase {
public:
    bool init() override
    {
        calls += "init(" + std::to_string(sampleRate) + "," + std::to_string(blockSize) + ") ";
        return initResult;
    }
    void release() override { calls += "release "; }
    int32_t applySampleRate() override
    {
        calls += "apply(" + std::to_string(static_cast<int>(sampleRate)) + "," + std::to_string(blockSize) + ") ";
        return 4;
    }
    void reset() override { calls += "reset "; }
    void settleGains(bool keepRamp) override { calls += keepRamp ? "settle(keep) " : "settle "; }
    void openGains(bool keepRamp) override { calls += keepRamp ? "open(keep) " : "open "; }

    std::string calls;
    bool initResult = true;
};

TEST(CoreFrame, EffectBaseInitialisesOnceAndPreparesOnlyChangedRates)
{
    RecordingEffect effect;
    EXPECT_EQ(effect.state, 0);
    effect.sampleRate = 8000.0f;
    EXPECT_TRUE(effect.initialize());
    EXPECT_EQ(effect.calls, "init(1.000000,1) open ");
    EXPECT_EQ(effect.state, 1);

    effect.calls.clear();
    EXPECT_FALSE(effect.initialize());
    EXPECT_EQ(effect.calls, "");
    EXPECT_EQ(effect.state, 1);

    struct Step {
        float rate;
        int32_t block;
        int32_t mode;
        const char* calls;
    };
    const Step steps[] = {
        {44100.0f, 64, 3, "apply(44100,64) reset "},
        {44100.0f, 64, 0, "reset "},
        {44100.0f, 128, 0, "apply(44100,128) reset "},
        {48000.0f, 128, 2, "apply(48000,128) reset "},
    };
    for (const Step& step : steps)
    {
        effect.calls.clear();
        effect.prepare(step.rate, step.block, step.mode);
        EXPECT_EQ(effect.calls, step.calls) << step.rate << " " << step.block;
        EXPECT_EQ(effect.state, 2);
        EXPECT_EQ(effect.mode, step.mode);
        EXPECT_EQ(effect.sampleRate, step.rate);
        EXPECT_EQ(effect.blockSize, step.block);
    }
    // Prepared is not constructed: no second initialisation.
    effect.calls.clear();
    EXPECT_FALSE(effect.initialize());
    EXPECT_EQ(effect.calls, "");
}

TEST(CoreFrame, InitializeReturnsInitsAnswer)
{
    RecordingEffect effect;
    effect.initResult = false;
    EXPECT_FALSE(effect.initialize());
    EXPECT_EQ(effect.state, 1);
}

// Start settles once; a soft stop passes through stopping and a second soft
// stop does nothing, a hard one ends it; close releases once.
TEST(CoreFrame, EffectBaseRunsStopsAndClosesOnce)
{
    RecordingEffect effect;
    effect.initialize();
    effect.prepare(48000.0f, 32, 1);
    struct Step {
        void (*act)(RecordingEffect&);
        const char* calls;
        int32_t runState;
    };
    const Step steps[] = {
        {[](RecordingEffect& e) { e.stop(false); }, "", 0},
        {[](RecordingEffect& e) { e.start(true); }, "settle(keep) ", 2},
        {[](RecordingEffect& e) { e.start(false); }, "", 2},
        {[](RecordingEffect& e) { e.stop(true); }, "open(keep) ", 1},
        {[](RecordingEffect& e) { e.stop(true); }, "", 1},
        {[](RecordingEffect& e) { e.stop(false); }, "open ", 0},
        {[](RecordingEffect& e) { e.start(false); }, "settle ", 2},
        {[](RecordingEffect& e) { e.stop(false); }, "open ", 0},
        {[](RecordingEffect& e) { e.close(); }, "release ", 0},
        {[](RecordingEffect& e) { e.close(); }, "", 0},
    };
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        effect.calls.clear();
        steps[i].act(effect);
        EXPECT_EQ(effect.calls, steps[i].calls) << "step " << i;
        EXPECT_EQ(effect.runState, steps[i].runState) << "step " << i;
    }
    EXPECT_EQ(effect.state, 0);
    // Closed is constructed again: it initialises anew.
    EXPECT_TRUE(effect.initialize());
}

TEST(CoreFrame, CoresAllocatedAloneAre64ByteAligned)
{
    for (int i = 0; i < 16; ++i)
    {
        auto effect = std::make_unique<RecordingEffect>();
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(effect.get()) % 64, 0u);
    }
}

} // namespace
