#include "engine/patch/BOutputConfiguration.h"
#include "formats/serialization/BSerError.h"
#include "gp/MemoryStream.h"
#include "PatchTestPools.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Partition = BOutputConfiguration::OutputPartition;
using OutputConfiguration = WithSamplePools;

void ExpectEmptyPartition(const Partition& partition)
{
    EXPECT_TRUE(partition.name.empty());
    EXPECT_TRUE(partition.displayName.IsEmpty());
    EXPECT_EQ(partition.numChannels, 0);
    EXPECT_FALSE(partition.IsConfigured());
    EXPECT_EQ(partition.auxIdx, -1);
    EXPECT_EQ(partition.volume, 1.0f);
    EXPECT_EQ(partition.currentVolume, 1.0f);
    EXPECT_EQ(partition.spinCounter.load(), 0);
    EXPECT_EQ(partition.pendingCopySlot, -1);
    EXPECT_EQ(partition.latency, 0);
    EXPECT_EQ(partition.storedVersion, 112);
    for (int slot = 0; slot < BOutputConfiguration::kEffectSlots; ++slot) {
        EXPECT_EQ(partition.effects[slot].effectType, BParFX::kNone);
        EXPECT_EQ(partition.mainSlots[slot].object, nullptr);
        EXPECT_EQ(partition.secondSlots[slot].object, nullptr);
    }
}

TEST_F(OutputConfiguration, NewConfigurationDefaults)
{
    auto config = std::make_unique<BOutputConfiguration>();
    EXPECT_EQ(config->GetChunkId(), 62);
    EXPECT_EQ(config->GetVersion(), 0);
    EXPECT_FALSE(config->IsStructured());
    EXPECT_EQ(config->value, 16);
    for (int i = 0; i < BOutputConfiguration::kOutputCount; ++i) {
        SCOPED_TRACE(i);
        ExpectEmptyPartition(config->partitions[i]);
        EXPECT_EQ(config->meterBlocks[i].flag, 1);
        EXPECT_EQ(config->meterBlocks[i].value, 0u);
    }
    EXPECT_EQ(config->partitions[0].GetChunkId(), 2);
    EXPECT_EQ(config->partitions[0].GetVersion(), 112);
}

TEST_F(OutputConfiguration, OutputIndexesAreChecked)
{
    auto config = std::make_unique<BOutputConfiguration>();
    EXPECT_EQ(config->GetPartition(0), &config->partitions[0]);
    EXPECT_EQ(config->GetPartition(127), &config->partitions[127]);
    EXPECT_EQ(config->GetPartition(128), nullptr);
    EXPECT_EQ(config->GetPartition(-1), nullptr);
    EXPECT_EQ(config->partitions[0].GetEffect(3), &config->partitions[0].effects[3]);
    EXPECT_EQ(config->partitions[0].GetEffect(4), nullptr);
    EXPECT_EQ(config->partitions[0].GetEffect(-1), nullptr);
}

TEST_F(OutputConfiguration, ResetBusSlotsEmptiesEveryOutput)
{
    auto config = std::make_unique<BOutputConfiguration>();
    for (int i = 0; i < BOutputConfiguration::kOutputCount; ++i) {
        Partition& p = config->partitions[i];
        p.numChannels = 2;
        p.auxIdx = static_cast<int16_t>(i % 4);
        p.volume = 0.5f;
        p.currentVolume = 0.25f;
        p.latency = 64;
        p.storedVersion = 1;
        p.effects[1].effectType = BParFX::kDelay;
        config->channelMap[i] = 128;
    }
    config->ResetBusSlots();
    for (int i = 0; i < BOutputConfiguration::kOutputCount; ++i) {
        SCOPED_TRACE(i);
        ExpectEmptyPartition(config->partitions[i]);
        EXPECT_EQ(config->channelMap[i], i);
    }
}

TEST_F(OutputConfiguration, AuxOutputsNeedChannels)
{
    Partition p;
    p.auxIdx = 0;
    EXPECT_FALSE(p.IsAux());
    p.numChannels = 2;
    EXPECT_TRUE(p.IsAux());
    p.auxIdx = -1;
    EXPECT_FALSE(p.IsAux());
}

TEST_F(OutputConfiguration, ReadNameBecomesTheDisplayName)
{
    Partition p;
    p.name = "st. 1";
    p.OnAfterRead(112, nullptr);
    EXPECT_STREQ(p.displayName.c_str(), "st. 1");
}

TEST_F(OutputConfiguration, OnlyKnownVersionsAreRead)
{
    const uint8_t body[16] = {};
    auto config = std::make_unique<BOutputConfiguration>();
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.openConstBuffer(body, sizeof(body)));
    EXPECT_THROW(config->Read(stream, 1, nullptr), SER::BUnknownVersion);
    EXPECT_THROW(config->partitions[0].Read(stream, 111, nullptr), SER::BUnknownVersion);
    EXPECT_THROW(config->partitions[0].Read(stream, 113, nullptr), SER::BUnknownVersion);
}

} // namespace
