// Rendering the chorus, flanger and phaser allocates and locks nothing:
// transfers of their blocks at changing tempi with the speed synced, the
// host tempo moving under it, copies
// to the sounding instance, rate changes, channel counts, bad samples and
// the tail.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/effects/BEffectChorus.h"
#include "engine/effects/BEffectFlanger.h"
#include "engine/effects/BEffectPhaser.h"
#include "engine/effects/EffectTransfer.h"
#include "engine/effects/tests/CoreTestSupport.h"
#include "engine/parblocks/BParFX.h"
#include "AllocationCounter.h"
#include "LockCounter.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace legacy_modulation_real_time {

using namespace core_test;

using LegacyModulationRealTime = EngineTest;

TEST_F(LegacyModulationRealTime, RenderingTransfersAndRateChangesNeedNoHeapAndNoLock)
{
    auto context = MakeRenderContext();
    auto buffers = std::make_unique<BlockBuffers>();
    auto chorus = std::make_unique<BEffectChorus>();
    auto flanger = std::make_unique<BEffectFlanger>();
    auto phaser = std::make_unique<BEffectPhaser>();
    auto chorusSource = std::make_unique<BEffectChorus>();
    auto flangerSource = std::make_unique<BEffectFlanger>();
    auto phaserSource = std::make_unique<BEffectPhaser>();
    BEffectBase* sounding[] = {chorus.get(), flanger.get(), phaser.get()};
    BEffectBase* sources[] = {chorusSource.get(), flangerSource.get(), phaserSource.get()};
    const int32_t types[] = {BParFX::kChorus, BParFX::kFlanger, BParFX::kPhaser};
    auto blocks = std::make_unique<BParFX[]>(3);
    for (int32_t i = 0; i < 3; ++i) {
        sounding[i]->SetValue(48000.0f);
        sources[i]->SetValue(48000.0f);
        blocks[i].SetDefaults();
        blocks[i].effectType = types[i];
    }
    blocks[0].chorus.speedSync.synced = true;
    blocks[2].phaser.speedSync.synced = true;
    for (auto& row : buffers->samples)
        std::fill(std::begin(row), std::end(row), 0.3f);
    buffers->samples[0][100] = std::numeric_limits<float>::quiet_NaN();

    testing_support::AllocationScope scope;
    testing_support::LockScope locks;
    for (int32_t round = 0; round < 4; ++round) {
        effect_transfer::TransferContext transfer;
        transfer.sampleRate = round < 2 ? 48000.0f : 96000.0f;
        transfer.tempo = round % 2 == 0 ? 90.0f : 0.0f;
        transfer.onAudioThread = true;
        blocks[1].flanger.values[BParFXFlanger::Depth] = 0.25f * round;
        for (int32_t i = 0; i < 3; ++i) {
            if (round == 2) {
                sounding[i]->SetValueDirect(96000.0f);
                sources[i]->SetValueDirect(96000.0f);
            }
            effect_transfer::ApplyEffectBlock(blocks[i], transfer, *sources[i]);
            sounding[i]->CopyState(*sources[i]);
            BEffectBase& effect = *sounding[i];
            effect.SetInputActive(true);
            for (int block = 0; block < 6; ++block) {
                buffers->WireInPlace(effect, block % 2 == 0 ? 16 : 3, block % 2 == 0 ? 1024 : 77);
                // The host tempo moving under a synced speed.
                effect.FollowHostTempo(60.0f + 10.0f * float(block));
                effect.ProcessBlock(*context, block % 3 != 0);
            }
            effect.SetInputActive(false);
            buffers->WireInPlace(effect, 0, 33);
            effect.ProcessBlock(*context, true);
            effect.OnSilent();
        }
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(locks.count(), 0u);
}

} // namespace legacy_modulation_real_time
