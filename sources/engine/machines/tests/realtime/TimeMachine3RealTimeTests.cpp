// The duvu duzavud evu's voice start and block render reach no heap: the
// claim, priming, blocks at changing speed and pitch, a loop, a sample rate
// other than the kit's, the drain and the end, on both kits.

#include "AllocationCounter.h"
#include "EngineTestSupport.h"
#include "engine/machines/BTimeMachine3.h"
#include "engine/machines/TM3ResourceManager.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSample.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/units/BRenderThreadArea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

// A voice of the program on the sample with its loops and its two block
// buffers per channel in `cache` (4 x 512 floats), its first loop selected.
void AttachVoice(BVoice& voice, BProgram& program, BSample& sample, BGroup* group, BLoop* loops, std::vector<float>& cache)
{
    voice.sample = &sample;
    voice.program = &program;
    voice.group = group;
    voice.loops = loops;
    voice.blockCache.voice = &voice;
    for (int s = 0; s < 2; ++s)
        for (int c = 0; c < 2; ++c)
            voice.blockCache.SetBuffer(s, c, cache.data() + (s * 2 + c) * 512);
    voice.SelectLoop(0, false);
}

using TimeMachine3RealTime = EngineTest;

TEST_F(TimeMachine3RealTime, ClaimingAndRenderingANoteNeedsNoHeap)
{
    BProgram program(nullptr, nullptr);
    for (int32_t kind = 0; kind < 2; ++kind) {
        BGroup* group = program.GetGroup(program.AddGroup());
        ASSERT_NE(group, nullptr);
        group->sourceMode.sourceMode = BParSrcMode::kDuvuDuzavudEvu;
        group->sourceMode.hqMode = kind == BTimeMachine3::kProKit;
        group->sampleChannelCount = 2;
    }
    program.UpdateTimeMachineResources();
    ASSERT_TRUE(program.GetTimeStretchResources()->IsReady());
    std::unique_ptr<BRenderThreadArea> area(new BRenderThreadArea());
    area->threadIndex = 0;

    sample_signals::Signal signal(2, std::vector<float>(30000));
    for (size_t f = 0; f < signal[0].size(); ++f) {
        signal[0][f] = float(0.5 * std::sin(0.03 * double(f)));
        signal[1][f] = float(0.5 * std::sin(0.05 * double(f)));
    }
    BSample sample(BPath(), BSample::kFileWav);
    sample_signals::FillPlain(sample, signal);
    // Read at a ratio other than 1 for one of the notes.
    BSample other(BPath(), BSample::kFileWav);
    sample_signals::FillPlain(other, signal);
    other.info.sampleRate = 48000;
    BLoop loops[8];
    loops[0].liveStart = 5000;
    loops[0].liveLength = 3000;
    loops[0].mode = BLoop::kModeUntilEnd;
    loops[0].count = 3;

    std::vector<float> cache(4 * 512);
    std::vector<float> out(16 * 1024);
    float* outputs[16];
    for (int32_t c = 0; c < 16; ++c)
        outputs[c] = out.data() + c * 1024;
    std::vector<float> pitchBuffer(1024, 1.3f);
    std::vector<float> speedModulation(33, 0.4f);
    const int32_t blocks[] = {1, 17, 100, 441, 1024};
    for (int32_t kind = 0; kind < 2; ++kind)
        for (BSample* played : {&sample, &other}) {
            BVoice voice;
            AttachVoice(voice, program, *played, program.GetGroup(kind), loops, cache);
            BTimeMachine3 machine;
            machine.SetValue(44100.0f);
            machine.SetKitKind(kind);
            machine.SetSpeed(0.7);
            voice.machine = &machine;

            testing_support::AllocationScope scope;
            machine.AcquireVoiceData(voice);
            ASSERT_TRUE(machine.IsReady());
            machine.StartNote(0.0);
            for (int32_t i = 0; i < 2000 && !machine.IsAtEnd(); ++i) {
                // Speed and pitch move every few blocks, a modulation buffer on and off.
                machine.SetSpeed(0.25 + 0.25 * (i / 7 % 8));
                machine.speedModulation = i % 3 == 0 ? speedModulation.data() : nullptr;
                const float* pitch = i % 5 == 0 ? pitchBuffer.data() : nullptr;
                int32_t frames = blocks[i % 5];
                machine.SetInputPointers(area->threadIndex);
                machine.Render(*area, voice, outputs, pitch, 0.6f + 0.1f * float(i % 9), frames, 0);
            }
            EXPECT_TRUE(machine.IsAtEnd());
            machine.ReleaseVoiceData();
            EXPECT_EQ(scope.count(), 0u) << "kind " << kind << " rate " << played->info.sampleRate;
        }
}

// A rate change while a note plays: the part of the kit exchange that runs
// between two blocks, and the blocks after it (the new kit primed where the
// note had got to), reach no heap.
TEST_F(TimeMachine3RealTime, ExchangingTheKitsForANewRateUnderANoteNeedsNoHeap)
{
    BProgram program(nullptr, nullptr);
    BGroup* group = program.GetGroup(program.AddGroup());
    ASSERT_NE(group, nullptr);
    group->sourceMode.sourceMode = BParSrcMode::kDuvuDuzavudEvu;
    group->sampleChannelCount = 2;
    program.UpdateTimeMachineResources();
    TM3ResourceManager& pool = *TimeStretchResources(program.GetTimeStretchResources());
    ASSERT_TRUE(pool.IsReady());
    std::unique_ptr<BRenderThreadArea> area(new BRenderThreadArea());
    area->threadIndex = 0;

    BSample sample(BPath(), BSample::kFileWav);
    sample_signals::FillPlain(sample, sample_signals::Sine(60000, 44100.0, 440.0, 0.5));
    std::vector<float> out(16 * 1024);
    float* outputs[16];
    for (int32_t c = 0; c < 16; ++c)
        outputs[c] = out.data() + c * 1024;
    std::vector<float> cache(4 * 512);
    BLoop loops[8];
    BVoice voice;
    AttachVoice(voice, program, sample, group, loops, cache);
    BTimeMachine3 machine;
    machine.SetValue(44100.0f);
    voice.machine = &machine;
    machine.AcquireVoiceData(voice);
    ASSERT_TRUE(machine.IsReady());
    machine.StartNote(0.0);
    const auto render = [&](int32_t blocks) {
        for (int32_t i = 0; i < blocks; ++i) {
            int32_t frames = 441;
            machine.SetInputPointers(area->threadIndex);
            machine.Render(*area, voice, outputs, nullptr, 1.0f, frames, 0);
        }
    };
    render(20);
    EXPECT_FALSE(machine.IsAtEnd());

    size_t betweenBlocks = 1;
    ASSERT_TRUE(pool.ExchangeInstancesForRate(48000.0f, [&](const std::function<void()>& work) {
        testing_support::AllocationScope scope;
        work();
        betweenBlocks = scope.count();
    }));
    EXPECT_EQ(betweenBlocks, 0u);
    EXPECT_EQ(pool.GetSampleRate(), 48000.0f);
    EXPECT_TRUE(machine.IsReady());
    EXPECT_EQ(machine.started, 0);
    {
        testing_support::AllocationScope scope;
        render(20);
        EXPECT_EQ(scope.count(), 0u);
    }
    EXPECT_FALSE(machine.IsAtEnd());
    // The last block came from the new kit, at the tone's level.
    float peak = 0.0f;
    for (int32_t f = 0; f < 441; ++f)
        peak = std::max(peak, std::fabs(outputs[0][f]));
    EXPECT_GT(peak, 0.25f);
    machine.ReleaseVoiceData();
}

} // namespace
