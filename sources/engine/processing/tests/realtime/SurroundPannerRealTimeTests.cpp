// The surround panner with its delay lines, Doppler glides and air filter,
// on the main bus and in a group's insert chain (where voices copy it), and
// a 16 x 16 panner run directly: no heap, no lock while it renders.

#include "AllocationCounter.h"
#include "LockCounter.h"
#include "EngineTestSupport.h"
#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/effects/EffectTransfer.h"
#include "engine/effects/surround/BEffectSurroundPanner.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/tests/realtime/HostedOneGroupEngine.h"
#include "engine/units/BRenderThreadArea.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>

namespace surround_real_time_tests {

using SurroundPannerRealTime = EngineTest;

// Counts allocations and locks while the panner renders in two setups, and expects 0 of both. The
// first test writes the same settings into insert slot 0 of group 0 and slot 0 of the main bus,
// has both effects built and counts over renders through the host. The second makes one effect
// object itself, gives it rate, channels and values, resets it, and counts over 40 direct calls.
void ConfigurePanner(BParFX& block)
{
    block.effectType = BParFX::kSurroundPanner;
    block.outputLevel = 1.0f;
    BParFXSurroundPanner& p = block.surroundPanner;
    p.SetDefaults();
    BParFXSurroundPanner::LoadSpeakerPreset(p.points, p.pointCount, 1);
    p.option597 = true;
    p.option598 = true;
    p.option599 = true;
    p.values[BParFXSurroundPanner::Distance] = 0.4f;
}

TEST_F(SurroundPannerRealTime, PannerRendersWithoutHeapOrLock)
{
    hosted_engine_test::HostedGroupRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Make());
    OV::AB::InterfaceBase& host = rig.host;
    BProgram* program = rig.program;
    BGroup& group = *program->GetGroup(0);
    BParFX* insert = group.insertEffects.ResetSlot(0);
    ASSERT_NE(insert, nullptr);
    ConfigurePanner(*insert);
    group.RebuildModulation(true, true, false, true);
    ASSERT_TRUE(group.effectInstances[0].IsLive());
    BParFX* bus = program->GetMainBus().effects.ResetSlot(0);
    ASSERT_NE(bus, nullptr);
    ConfigurePanner(*bus);
    program->RecreateEffectInChain(false, false, true, -1, false);
    // The cast gives null for an empty slot and for another effect type alike, so this proves that
    // the bus holds a panner.
    ASSERT_NE(dynamic_cast<BEffectSurroundPanner*>(program->GetMainBus().effectInstances[0].object), nullptr);
    ASSERT_TRUE(host.open());
    // What opening and the first render allocate falls outside the count.
    ASSERT_TRUE(host.renderBuffer(256));

    const hosted_engine_test::RealTimeCounts counts = hosted_engine_test::RenderCounted(host, 60, [&](uint32_t b) {
        // In every 20 values of b, 0 to 9 strike notes and 10 to 19 send controller 123, All Notes
        // Off, so the count also covers the panner with its notes let go.
        if (b % 20 < 10)
            hosted_engine_test::StrikeAndRelease(host, b);
        else
            host.postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0xB0, 123, 0));
    });
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.locks, 0u);
}

TEST_F(SurroundPannerRealTime, SixteenBySixteenRendersWithoutHeapOrLock)
{
    auto panner = std::make_unique<BEffectSurroundPanner>();
    BParFXSurroundPanner block;
    block.SetDefaults();
    BParFXSurroundPanner::LoadSpeakerPreset(block.speakers, block.speakerCount, 41);
    BParFXSurroundPanner::LoadSpeakerPreset(block.points, block.pointCount, 40);
    block.option598 = true;
    block.option599 = true;
    panner->SetValue(44100.0f);
    panner->SetChannelCount(16);
    panner->ApplyTransfer(effect_transfer::SurroundPannerValuesOf(block, 44100.0f));
    panner->Reset();
    auto context = std::make_unique<BRenderThreadArea>();
    // One allocation holds all the channels: channel c starts at c * 1024, so channel 15 takes
    // 15360 to 16383, and the longest block, 441 frames, stays within its own channel.
    auto channels = std::make_unique<float[]>(16 * 1024);
    for (int32_t i = 0; i < 16 * 1024; ++i)
        channels[i] = std::sin(0.01f * float(i));
    uint64_t allocations = 0, locks = 0;
    {
        testing_support::AllocationScope scope;
        testing_support::LockScope lockScope;
        for (int32_t b = 0; b < 40; ++b) {
            const int32_t frames = b % 2 == 0 ? 441 : 17;
            panner->SetInputChannelCount(16);
            panner->SetOutputChannelCount(16);
            for (int32_t c = 0; c < 16; ++c)
                panner->SetInputBuffer(channels.get() + c * 1024, c);
            panner->SetBlockSize(frames);
            panner->PassThrough();
            // Blocks 30 to 39 run with the input marked inactive, so that case is counted too.
            panner->SetInputActive(b < 30);
            panner->ProcessBlock(*context, true);
        }
        // Read into locals while the scopes live; the checks stand outside, so the text of a
        // failed one is not counted.
        allocations = scope.count();
        locks = lockScope.count();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(locks, 0u);
}

} // namespace surround_real_time_tests
