/*
 * Checks the table of 128 outputs: its defaults, index limits, resets, generated stereo and mono
 * layouts, and its stored form. Each partition holds one output's name, channel count, aux number,
 * levels and effects, while channelMap keeps one number per output beside them. Having channels is
 * what makes an output count as configured, and this decides which ones are written to a chunk.
 * Reading one back fills the stored outputs, empties the rest and derives the display names.
 */
#include "engine/patch/BOutputConfiguration.h"
#include "formats/serialization/BSerError.h"
#include "gp/MemoryStream.h"
#include "PatchTestPools.h"
#include "engine/parblocks/tests/ChunkTestStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Partition = BOutputConfiguration::OutputPartition;
using OutputConfiguration = WithSamplePools;

// Shared by the tests of a new configuration, of a reset and of reading, so an output that is
// emptied must end up in the same state as one never used. Levels rest at 1.0 and the aux number
// at -1, because 0 is a valid aux number.
void ExpectEmptyPartition(const Partition& partition)
{
    EXPECT_TRUE(partition.name.empty());
    EXPECT_TRUE(partition.displayName.IsEmpty());
    EXPECT_EQ(partition.numChannels, 0);
    EXPECT_FALSE(partition.IsConfigured());
    EXPECT_EQ(partition.auxIdx, -1);
    EXPECT_EQ(partition.volume, 1.0f);
    EXPECT_EQ(partition.currentVolume, 1.0f);
    EXPECT_EQ(partition.lock.Value(), 0);
    EXPECT_EQ(partition.pendingCopies, 0);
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
    // 127 is the last of the 128 outputs; one step beyond either end gives null instead of a
    // neighbour's address.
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
        // Each value set here differs from its default, apart from pendingCopies, the lock, the
        // names and the slot objects, which stay untouched, so a field the reset forgets is
        // noticed.
        p.numChannels = 2;
        p.auxIdx = static_cast<int16_t>(i % 4);
        p.volume = 0.5f;
        p.currentVolume = 0.25f;
        p.latency = 64;
        p.storedVersion = 1;
        p.effects[1].effectType = BParFX::kDelay;
        // 128 is no output index, so the identity map expected below cannot be left over from
        // before.
        config->channelMap[i] = 128;
    }
    config->ResetBusSlots();
    for (int i = 0; i < BOutputConfiguration::kOutputCount; ++i) {
        SCOPED_TRACE(i);
        ExpectEmptyPartition(config->partitions[i]);
        // After a reset each output maps to its own index.
        EXPECT_EQ(config->channelMap[i], i);
    }
}

TEST_F(OutputConfiguration, StereoAndMonoLayoutNumbersTheHostChannelsOn)
{
    const struct {
        int32_t stereo;
        int32_t mono;
        std::vector<std::string> names;
    } cases[] = {
        {2, 3, {"St 1/2", "St 3/4", "Mono 5", "Mono 6", "Mono 7"}},
        {4, 2, {"St 1/2", "St 3/4", "St 5/6", "St 7/8", "Mono 9", "Mono 10"}},
        {0, 1, {"Mono 1"}},
        {0, 0, {}},
    };
    for (const auto& c : cases) {
        auto config = std::make_unique<BOutputConfiguration>();
        // Output 20 lies beyond each of the layouts above, so its channels must be gone
        // afterwards: the layout replaces the old one and does not merge with it.
        config->partitions[20].numChannels = 2;
        config->stereoCount = c.stereo;
        config->monoCount = c.mono;
        config->ResetToStereoAndMono();
        for (int32_t i = 0; i < BOutputConfiguration::kOutputCount; ++i) {
            const Partition& output = config->partitions[i];
            if (size_t(i) < c.names.size()) {
                EXPECT_EQ(output.name, c.names[i]);
                EXPECT_STREQ(output.displayName.c_str(), c.names[i].c_str());
                // The stereo outputs come first and take two host channels each, the mono ones go
                // on from there. With 2 stereo outputs, output 2 is the first mono one and gets
                // channel 2 * 2 + 1 = 5.
                EXPECT_EQ(output.numChannels, i < c.stereo ? 2 : 1);
                // Outputs that the layout uses get -1 in the map, the unused ones keep their own
                // index.
                EXPECT_EQ(config->channelMap[i], -1);
            } else {
                EXPECT_EQ(output.numChannels, 0);
                EXPECT_EQ(config->channelMap[i], i);
            }
        }
    }
    // More than the 128 outputs: the stereo ones first, the mono ones as far as they fit.
    auto config = std::make_unique<BOutputConfiguration>();
    config->stereoCount = 100;
    config->monoCount = 100;
    config->ResetToStereoAndMono();
    EXPECT_EQ(config->partitions[99].name, "St 199/200");
    // 100 stereo outputs use up host channels 1 to 200 and leave 28 places. The last of these gets
    // 200 + 28 = 228, and the other 72 mono outputs are dropped.
    EXPECT_EQ(config->partitions[127].name, "Mono 228");
}

TEST_F(OutputConfiguration, AuxOutputsNeedChannels)
{
    Partition p;
    // An aux number alone is not enough, and neither are channels alone: both conditions must
    // hold, with 0 counting as a valid number.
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
    // 111 and 113 are the direct neighbours of the partition's version 112, so neither an older
    // nor a newer one is accepted.
    EXPECT_THROW(config->partitions[0].Read(stream, 111, nullptr), SER::BUnknownVersion);
    EXPECT_THROW(config->partitions[0].Read(stream, 113, nullptr), SER::BUnknownVersion);
}

TEST_F(OutputConfiguration, ConfiguredOutputsRoundTrip)
{
    auto config = std::make_unique<BOutputConfiguration>();
    config->ResetBusSlots();
    config->channelMap[3] = 127;
    for (int32_t index : {0, 5}) {
        Partition& p = config->partitions[index];
        p.name = index == 0 ? "Main" : "Drums \xc3\xa4";
        // The outputs get 2 and 7 channels, so values swapped between the two would show up.
        p.numChannels = static_cast<int16_t>(index + 2);
        p.auxIdx = static_cast<int16_t>(index == 5 ? 1 : -1);
        p.volume = 0.5f;
    }
    const chunk_test::Bytes bytes = chunk_test::WriteAsChunk(*config);
    // Chunk and record heads, the 128-entry table with its count, then the mask.
    const size_t mask = 6 + 3 + 4 + 128 * 4;
    ASSERT_GT(bytes.size(), mask + 16);
    // Outputs 0 and 5 are the configured ones: bit 0 is 0x01 and bit 5 is 0x20, together 0x21.
    EXPECT_EQ(bytes[mask], 0x21);
    for (size_t i = 1; i < 16; ++i)
        EXPECT_EQ(bytes[mask + i], 0) << i;

    auto back = std::make_unique<BOutputConfiguration>();
    back->partitions[7].numChannels = 2;  // not in the file: emptied
    chunk_test::ReadAsChunk(bytes, *back);
    EXPECT_EQ(back->channelMap[3], 127);
    EXPECT_EQ(back->channelMap[4], 4);
    EXPECT_EQ(back->partitions[5].name, "Drums \xc3\xa4");
    EXPECT_STREQ(back->partitions[5].displayName.c_str(), "Drums \xc3\xa4");
    EXPECT_EQ(back->partitions[5].numChannels, 7);
    EXPECT_EQ(back->partitions[5].auxIdx, 1);
    EXPECT_EQ(back->partitions[0].volume, 0.5f);
    ExpectEmptyPartition(back->partitions[7]);
    // Writing the copy again must give the same bytes, which also covers stored fields not
    // compared one by one above.
    EXPECT_EQ(chunk_test::WriteAsChunk(*back), bytes);

    // A table count beyond what the data holds is refused.
    chunk_test::Bytes bad = bytes;
    // Offset 9 follows the 6 + 3 head bytes and is where the four-byte table count starts, so
    // these two bytes damage the count and nothing else.
    bad[9] = 0xff;
    bad[10] = 0xff;
    auto target = std::make_unique<BOutputConfiguration>();
    EXPECT_THROW(chunk_test::ReadAsChunk(bad, *target), SER::BSerError);
}

} // namespace
