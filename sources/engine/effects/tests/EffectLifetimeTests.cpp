// How effects, their cores and the effect blocks end: an adapter stops and
// clears a core that ran before the core is destroyed, and blocks, filters
// and block arrays free all they hold (the suite's leak check sees the rest).

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/effects/tests/CoreTestSupport.h"
#include "engine/filters/BFilterCreation.h"
#include "engine/filters/BFilterPhaser.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParameterArraySer.h"
#include "engine/patch/BModuleSlot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace effect_lifetime_test {

using namespace core_test;

// The calls that outlive the core: suspend u, reset c, destructor d.
std::string gEndCalls;

class EndLoggedCore : public RecordingCore {
public:
    ~EndLoggedCore() override { gEndCalls += 'd'; }
    void suspend() override
    {
        gEndCalls += 'u';
        RecordingCore::suspend();
    }
    void reset() override
    {
        gEndCalls += 'c';
        RecordingCore::reset();
    }
};

struct EndLoggedTraits {
    using Core = EndLoggedCore;
};

TEST(EffectLifetime, AnActiveCoreIsSuspendedThenResetBeforeItsDestructor)
{
    for (bool modulatable : {false, true}) {
        gEndCalls.clear();
        {
            if (modulatable) {
                ModulatableDSPCoreWrapper<EndLoggedTraits> effect;
                effect.SetValue(44100.0f);
                effect.SetInputActive(true);
                ASSERT_FALSE(effect.core.suspended);
                gEndCalls.clear();
            } else {
                OV::IDSPCoreWrapper<EndLoggedCore, BEffectBase> effect;
                effect.SetValue(44100.0f);
                effect.SetInputActive(true);
                ASSERT_FALSE(effect.core.suspended);
                gEndCalls.clear();
            }
        }
        EXPECT_EQ(gEndCalls, "ucd") << (modulatable ? "modulation-effect adapter" : "core adapter");
    }
    // A core never prepared is only destroyed.
    gEndCalls.clear();
    { OV::IDSPCoreWrapper<EndLoggedCore, BEffectBase> unprepared; }
    EXPECT_EQ(gEndCalls, "d");
}

// The phaser's exponential series: 1/2! to 1/8!, then ln 2 and ln 4.
TEST(EffectLifetime, ANewPhaserHoldsItsSeriesCoefficients)
{
    BFilterPhaser phaser;
    double factorial = 1.0;
    for (int32_t i = 0; i < 7; ++i) {
        factorial *= i + 2;
        EXPECT_FLOAT_EQ(phaser.seriesCoefficients[i], float(1.0 / factorial)) << i;
    }
    EXPECT_FLOAT_EQ(phaser.seriesCoefficients[7], float(std::log(2.0)));
    EXPECT_FLOAT_EQ(phaser.seriesCoefficients[8], float(std::log(4.0)));
}

class BlockLifetime : public EngineTest {};

TEST_F(BlockLifetime, EffectBlocksAndFiltersFreeWhatTheyHold)
{
    const uint64_t before = EngineUsed();
    {
        BParameterArraySer<BParFX, 8> slots;
        for (int32_t i : {0, 3, 7}) {
            BParFX* block = slots.ResetSlot(i);
            ASSERT_NE(block, nullptr);
            block->effectType = BParFX::kIRC;
            // Paths long enough to live on the heap.
            block->irc.impulseResponse = BPath((std::string(300, 'a') + ".wav").c_str(), false);
            block->irc.alternativePath = BPath((std::string(300, 'b') + ".wav").c_str(), false);
        }
        BModuleSlot filter;
        filter_creation::CreateFilter(filter, 19);
        EXPECT_NE(filter.object, nullptr);
        BModuleSlot ladder;
        filter_creation::CreateFilter(ladder, 22);
        EXPECT_NE(ladder.object, nullptr);
    }
    EXPECT_EQ(EngineUsed(), before);
}

} // namespace effect_lifetime_test
