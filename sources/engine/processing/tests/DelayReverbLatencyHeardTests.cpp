// The classic delay and both reverbs report the latency an impulse measures
// through them: at mix 0.5 the dry click comes out on the frame it comes out
// of a plain bus, and each reports 0.

#include "engine/parblocks/BParFX.h"
#include "engine/patch/BInsertBus.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace delay_reverb_latency_heard {

using engine_test::HostedGroupTest;
using sample_signals::Signal;

class DelayReverbLatencyHeard : public HostedGroupTest {
protected:
    // The frame of the first sample above -60 dB of a click, with `type` in
    // slot 0 of the main bus (none: a plain bus).
    int32_t ClickFrame(int32_t type)
    {
        MakeHostedGroup(44100.0f);
        Signal click(2, std::vector<float>(2000, 0.0f));
        click[0][0] = click[1][0] = 0.9f;
        AddWavFileZone(click);
        if (type != BParFX::kNone) {
            BParFX* block = program_->GetMainBus().effects.ResetSlot(0);
            block->effectType = type;
            block->outputLevel = 0.5f;
            block->dryLevel = 0.5f;
            program_->RecreateEffectInChain(false, false, true, -1, false);
            latency_ = SoundingMainBusEffect()->GetLatency();
        }
        const Signal out = Render(4410, 33, [&](size_t done) {
            if (done == 0)
                NoteOn(0);
        });
        for (size_t i = 0; i < out[0].size(); ++i)
            if (std::fabs(out[0][i]) > 0.001f)
                return int32_t(i);
        return -1;
    }

    int32_t latency_ = 0;
};

TEST_F(DelayReverbLatencyHeard, EachReportsTheLatencyTheDryClickMeasures)
{
    const int32_t plain = ClickFrame(BParFX::kNone);
    ASSERT_GE(plain, 0);
    for (const int32_t type : {BParFX::kDelay, BParFX::kReverb, BParFX::kPlateReverb}) {
        TearDown();
        SetUp();
        const int32_t heard = ClickFrame(type);
        EXPECT_EQ(heard - plain, latency_) << type;
        EXPECT_EQ(latency_, 0) << type;
    }
}

} // namespace delay_reverb_latency_heard
