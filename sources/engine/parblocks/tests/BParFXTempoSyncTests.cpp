/*
 * Checks that a block's tempo sync answer comes from one place: the sync switch inside the
 * sub-block that effectType selects. The loop walks the type numbers from 0 to kLastType with a
 * fresh block each time, and the second half pins the same rule down on the delay.
 */
#include "engine/parblocks/BParFX.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace fx_tempo_sync_test {

// Every sync switch of every block on: only the current type's own counts.
TEST(BParFXTempoSync, OnlyTheSevenSyncableTypesAnswerWithTheirOwnSwitch)
{
    const std::vector<int32_t> syncable = {29, 30, 37, 38, 39, 43, 44};
    for (int32_t type = 0; type <= BParFX::kLastType; ++type) {
        SCOPED_TRACE(type);
        BParFX fx;
        fx.SetDefaults();
        fx.effectType = type;
        EXPECT_FALSE(fx.IsTempoSynced());
        // Pointers into the same block, so once all seven are set effectType is the one input that
        // differs between passes.
        BNoteValue* const switches[] = {&fx.spirale.rateSync, &fx.zephlan.rateSync, &fx.phaser.speedSync,
                                        &fx.flanger.speedSync, &fx.chorus.speedSync, &fx.echoraDelay.timeSync,
                                        &fx.delay.timeSync};
        for (BNoteValue* sync : switches)
            sync->synced = true;
        const bool canSync = std::find(syncable.begin(), syncable.end(), type) != syncable.end();
        EXPECT_EQ(fx.IsTempoSynced(), canSync);
    }
    // A delay follows its own switch, not another type's.
    BParFX delay;
    delay.SetDefaults();
    delay.effectType = BParFX::kDelay;
    delay.chorus.speedSync.synced = true;
    EXPECT_FALSE(delay.IsTempoSynced());
    delay.delay.timeSync.synced = true;
    EXPECT_TRUE(delay.IsTempoSynced());
}

} // namespace fx_tempo_sync_test
