/*
 * Checks that an output's effect blocks are built on demand without this being visible to readers
 * or in stored data. Reading through a const configuration gives default values and builds
 * nothing, while asking for a writable block builds the output's set. From then on const reads
 * return the very block that was written, and other outputs are not affected.
 */
#include "engine/patch/BOutputConfiguration.h"
#include "PatchTestPools.h"
#include "engine/parblocks/tests/ChunkTestStream.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using OutputEffectBlocks = WithSamplePools;

// The slot-wide values a reader of an output's effect block looks at.
void ExpectDefaultBlock(const BParFX& block)
{
    // The expected values come from SetDefaults itself, so the check follows if a default changes.
    BParFX fresh;
    fresh.SetDefaults();
    EXPECT_EQ(block.effectType, BParFX::kNone);
    EXPECT_EQ(block.outputLevel, fresh.outputLevel);
    EXPECT_EQ(block.dryLevel, fresh.dryLevel);
    EXPECT_EQ(block.bypassed, fresh.bypassed);
    EXPECT_EQ(block.selector, fresh.selector);
    EXPECT_EQ(block.storedValue, fresh.storedValue);
    EXPECT_EQ(block.modulationFlag, fresh.modulationFlag);
    EXPECT_FALSE(block.IsTempoSynced());
}

TEST_F(OutputEffectBlocks, ReadsBeforeAndAfterTheFirstWriteGiveTheDefaultsAndOneOutputsWritesStayItsOwn)
{
    auto config = std::make_unique<BOutputConfiguration>();
    config->ResetToDefaults();
    // The const reference matters: writable access may build the blocks, and the loop below must
    // show that reading alone does not.
    const BOutputConfiguration& reader = *config;
    for (int32_t o = 0; o < BOutputConfiguration::kOutputCount; ++o)
        for (const BParFX& block : reader.partitions[o].effects)
            ExpectDefaultBlock(block);
    for (int32_t o = 0; o < BOutputConfiguration::kOutputCount; ++o)
        EXPECT_FALSE(config->partitions[o].effects.IsBuilt()) << o;

    // Asking for a writable block is enough to build the set, even before a value is stored in it.
    BParFX* written = config->partitions[3].GetEffect(2);
    ASSERT_NE(written, nullptr);
    EXPECT_TRUE(config->partitions[3].effects.IsBuilt());
    // The fresh blocks must hold the same defaults that readers saw before, in each slot and not
    // just in the requested one.
    for (int32_t s = 0; s < BOutputConfiguration::kEffectSlots; ++s)
        ExpectDefaultBlock(reader.partitions[3].effects[s]);
    written->effectType = BParFX::kDelay;
    written->outputLevel = 0.25f;
    // The addresses must match, otherwise a reader would go on seeing the defaults after the
    // write.
    EXPECT_EQ(&reader.partitions[3].effects[2], written);
    EXPECT_EQ(reader.partitions[3].effects[2].outputLevel, 0.25f);
    // Another output still reads the defaults, built or not.
    ExpectDefaultBlock(reader.partitions[4].effects[2]);
    ExpectDefaultBlock(config->partitions[5].effects[2]);
    EXPECT_FALSE(config->partitions[4].effects.IsBuilt());

    config->partitions[3].Reset();
    ExpectDefaultBlock(reader.partitions[3].effects[2]);
    config->ResetBusSlots();
    EXPECT_FALSE(config->partitions[4].effects.IsBuilt());
}

TEST_F(OutputEffectBlocks, AStoredOutputHasTheSameBytesWhetherItsBlocksWereEverWritten)
{
    auto configure = [](BOutputConfiguration& config) {
        config.ResetBusSlots();
        for (int32_t index : {0, 5}) {
            BOutputConfiguration::OutputPartition& p = config.partitions[index];
            p.name = index == 0 ? "Main" : "Aux";
            // The channels make these outputs count as configured, so that they are stored at all.
            p.numChannels = 2;
        }
    };
    auto untouched = std::make_unique<BOutputConfiguration>();
    configure(*untouched);
    auto edited = std::make_unique<BOutputConfiguration>();
    configure(*edited);
    edited->partitions[0].effects[2].effectType = BParFX::kDelay;
    edited->partitions[0].effects[2].outputLevel = 0.5f;
    edited->partitions[0].Reset();
    // Builds the blocks of output 5 without changing them, while in the other configuration they
    // are never asked for. The stored bytes must not tell the two apart.
    ASSERT_NE(edited->partitions[5].GetEffect(0), nullptr);

    EXPECT_EQ(chunk_test::WriteAsChunk(*untouched), chunk_test::WriteAsChunk(*edited));
    // Outputs that were not stored were not built for the file either.
    EXPECT_FALSE(untouched->partitions[1].effects.IsBuilt());
    EXPECT_FALSE(untouched->partitions[127].effects.IsBuilt());
}

} // namespace
