/*
 * Takes a voice limit record through its defaults, a write and read round trip and refused input.
 * WriteLimit and ReadLimit each open a memory stream of their own and pass the body as bytes, so a
 * test can alter it in between. A failed read must leave the target as it was, and a failed write
 * must put nothing into the stream.
 */
#include "engine/patch/BVoiceLimit.h"
#include "formats/serialization/BSerError.h"
#include "gp/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes WriteLimit(BVoiceLimit& limit)
{
    OV::GP::MemoryStream stream;
    EXPECT_TRUE(stream.open(OV::GP::kModeUpdate, 16, 1.5f));
    limit.Write(stream, nullptr);
    // The copy ends at the write position, as the buffer may be larger than the record.
    const uint8_t* data = stream.memory().data();
    return Bytes(data, data + stream.memory().position());
}

void ReadLimit(BVoiceLimit& limit, const Bytes& body, uint16_t version = BVoiceLimit::kVersion)
{
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.openConstBuffer(body.data(), body.size()));
    limit.Read(stream, version, nullptr);
}

TEST(VoiceLimit, DefaultsOfTheRackRecord)
{
    BVoiceLimit limit;
    EXPECT_EQ(limit.GetChunkId(), 43);
    EXPECT_EQ(limit.GetVersion(), 96);
    limit.SetDefaults(1'000'000);
    EXPECT_EQ(limit.name, "");
    EXPECT_EQ(limit.maxNumVoices, 1'000'000);
    EXPECT_EQ(limit.mode, BVoiceLimit::kKillOldest);
    EXPECT_EQ(limit.currentVoices, 0);
    EXPECT_EQ(limit.preferReleased, 1);
    EXPECT_EQ(limit.msFadeTime, 10);
    EXPECT_EQ(limit.exclusionGroup, -1);
    EXPECT_EQ(limit.storedVersion, 96);
}

TEST(VoiceLimit, RoundTripKeepsTheStoredFieldsOnly)
{
    BVoiceLimit limit;
    limit.SetDefaults(8, "Strings äö");
    limit.mode = BVoiceLimit::kKillNewest;
    limit.preferReleased = 0;
    limit.msFadeTime = 250;
    limit.exclusionGroup = 3;
    limit.currentVoices = 5;
    const Bytes body = WriteLimit(limit);

    BVoiceLimit back;
    // Start values that tell the two fields apart: the read has to raise storedVersion to 96,
    // while currentVoices stays 2 instead of taking the 5 of the written object.
    back.storedVersion = 0;
    back.currentVoices = 2;
    ReadLimit(back, body);
    EXPECT_EQ(back.name, "Strings äö");
    EXPECT_EQ(back.mode, BVoiceLimit::kKillNewest);
    EXPECT_EQ(back.preferReleased, 0);
    EXPECT_EQ(back.maxNumVoices, 8);
    EXPECT_EQ(back.msFadeTime, 250);
    EXPECT_EQ(back.exclusionGroup, 3);
    EXPECT_EQ(back.currentVoices, 2); // run time only
    EXPECT_EQ(back.storedVersion, 96);
    EXPECT_EQ(WriteLimit(back), body);
}

TEST(VoiceLimit, BadInputChangesNothing)
{
    BVoiceLimit source;
    source.SetDefaults(4, "a");
    const Bytes body = WriteLimit(source);
    Bytes badMode = body;
    // Name: u32 count 1 and one UTF-16 unit, then the i16 mode.
    badMode[6] = 5;
    // The cut is at the end, behind a valid name and mode, so a reader that assigned fields as it
    // went would have replaced "keep" with "a".
    const Bytes truncated(body.begin(), body.end() - 2);

    BVoiceLimit limit;
    limit.SetDefaults(64, "keep");
    EXPECT_THROW(ReadLimit(limit, body, 95), SER::BUnknownVersion);
    EXPECT_THROW(ReadLimit(limit, badMode), SER::BWrongValue);
    EXPECT_THROW(ReadLimit(limit, truncated), SER::BStreamBadRead);
    EXPECT_EQ(limit.name, "keep");
    EXPECT_EQ(limit.maxNumVoices, 64);

    limit.mode = 9;
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.open(OV::GP::kModeUpdate, 16, 1.5f));
    EXPECT_THROW(limit.Write(stream, nullptr), SER::BWrongValue);
    // The mode is refused before even the name in front of it is written.
    EXPECT_EQ(stream.memory().position(), 0u);
}

} // namespace
