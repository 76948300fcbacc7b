// Rendering the classic delay, the legacy reverb and the plate reverb
// allocates and locks nothing: transfers of their blocks at changing tempi,
// copies to the sounding instance, a rate change, channel counts, bad
// samples, the tail and the stop.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/effects/EffectTransfer.h"
#include "engine/effects/delays/BEffectDelay.h"
#include "engine/effects/reverbs/BEffectPlateReverb.h"
#include "engine/effects/reverbs/BEffectReverb.h"
#include "engine/effects/tests/CoreTestSupport.h"
#include "engine/parblocks/BParFX.h"
#include "AllocationCounter.h"
#include "LockCounter.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace delays_reverbs_real_time {

using namespace core_test;

using DelaysAndReverbsRealTime = EngineTest;

TEST_F(DelaysAndReverbsRealTime, RenderingTransfersAndRateChangesNeedNoHeapAndNoLock)
{
    auto context = MakeRenderContext();
    auto buffers = std::make_unique<BlockBuffers>();
    auto delay = std::make_unique<BEffectDelay>();
    auto reverb = std::make_unique<BEffectReverb>();
    auto plate = std::make_unique<BEffectPlateReverb>();
    auto delaySource = std::make_unique<BEffectDelay>();
    auto reverbSource = std::make_unique<BEffectReverb>();
    auto plateSource = std::make_unique<BEffectPlateReverb>();
    BEffectBase* sounding[] = {delay.get(), reverb.get(), plate.get()};
    BEffectBase* sources[] = {delaySource.get(), reverbSource.get(), plateSource.get()};
    const int32_t types[] = {BParFX::kDelay, BParFX::kReverb, BParFX::kPlateReverb};
    auto blocks = std::make_unique<BParFX[]>(3);
    for (int32_t i = 0; i < 3; ++i) {
        sounding[i]->SetValue(48000.0f);
        sources[i]->SetValue(48000.0f);
        blocks[i].SetDefaults();
        blocks[i].effectType = types[i];
    }
    blocks[0].delay.timeSync.synced = true;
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
        blocks[2].plateReverb.values[BParFXPlateReverb::Decay] = 0.25f * round;
        blocks[1].reverb.values[BParFXReverb::Size] = 0.25f * round;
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
                effect.ProcessBlock(*context, block % 3 != 0);
            }
            effect.SetInputActive(false);
            buffers->WireInPlace(effect, 0, 33);
            effect.ProcessBlock(*context, true);
            buffers->WireInPlace(effect, 2, 100);
            effect.ProcessBlock(*context, true);
            effect.OnSilent();
        }
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(locks.count(), 0u);
}

} // namespace delays_reverbs_real_time
