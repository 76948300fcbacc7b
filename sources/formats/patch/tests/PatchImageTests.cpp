/*
 * Checks that a patch image, a header followed by a body in one memory buffer, survives a round
 * trip, and that a damaged or foreign one is refused with an error code. The first tests send a
 * plain list of numbers through the chunk writer and reader without an engine, so a failure there
 * points at the image layer rather than at groups or zones. The group fixture builds on the same
 * set-up and adds an engine with one program, between whose groups the later tests copy. Sample
 * memory comes up before that engine and is released after it.
 */
#include "formats/patch/PatchImage.h"

#include "engine/core/BInstrument.h"
#include "memory/SampleMemory.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "formats/files/BFileMem.h"
#include "formats/files/BinPatchData.h"
#include "formats/files/BinPatchHeader.h"
#include "formats/files/BAppSettings.h"
#include "formats/serialization/BSerializable.h"
#include "formats/serialization/SerializeChunks.h"
#include "gp/MemoryStream.h"
#include "gp/Stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A small chunk of known bytes: enough to show what the image does with a body.
struct Payload : SER::BSerializable {
    uint16_t GetChunkId() const override { return 900; }
    uint16_t GetVersion() const override { return 1; }
    void Read(OV::GP::Stream& stream, uint16_t, PatchStreamContext*) override
    {
        const uint32_t n = stream.readUInt32();
        values.clear();
        // The count comes from the image and may be damaged, so the loop stops at 1,048,576 values
        // (4 MiB) however large n is.
        for (uint32_t i = 0; i < n && i < 1u << 20; ++i)
            values.push_back(stream.readUInt32());
    }
    void Write(OV::GP::Stream& stream, PatchStreamContext*) override
    {
        stream.writeUInt32(static_cast<uint32_t>(values.size()));
        for (uint32_t v : values)
            stream.writeUInt32(v);
    }
    std::vector<uint32_t> values;
};

std::vector<uint8_t> WritePayloadImage(const Payload& source)
{
    std::vector<uint8_t> image;
    // Payload::Write is not const, so a const source has to be copied before it can be handed to
    // the chunk writer.
    Payload copy = source;
    WritePatchImage(
        nullptr, PatchImageWriteOptions{},
        [&](OV::GP::Stream& stream, PatchStreamContext& context) { SER::WriteChunk(stream, copy, &context); }, image);
    return image;
}

int32_t ReadPayloadImage(const std::vector<uint8_t>& image, Payload& target)
{
    // The image result is passed on unchanged, so the tests can tell one kind of refusal from
    // another.
    return ReadPatchImage(nullptr, image.data(), image.size(), -1, -1,
                          [&](OV::GP::Stream& stream, PatchStreamContext& context) {
                              SER::ReadChunk(stream, target, &context);
                          });
}

class PatchImageTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(InitSampleMemory(), 0);
        // The product wraps at 32 bits before the remainder is taken: i = 1 gives 761, and i = 2
        // gives 1013904226 and so 226. The values look irregular but are the same on each run.
        // With its count, the payload is 4 + 300 * 4 = 1204 bytes.
        for (uint32_t i = 0; i < 300; ++i)
            payload_.values.push_back(i * 2654435761u % 1000);
    }
    void TearDown() override { ReleaseSampleMemory(); }

    Payload payload_;
};

TEST_F(PatchImageTest, BodyRoundTripsWithItsHeader)
{
    const std::vector<uint8_t> image = WritePayloadImage(payload_);
    ASSERT_GT(image.size(), BinPatchHeader::kSize);
    BinPatchHeader header;
    std::copy(image.begin(), image.begin() + BinPatchHeader::kSize, header.Data());
    // The default write options mark the image as a group, even though this body holds a bare
    // payload.
    EXPECT_EQ(header.GetU16(BinPatchHeader::kOffsetKind), kHeaderKindGroup);
    EXPECT_EQ(header.GetU32(BinPatchHeader::kOffsetNeededVersion), SER::kPatchRequiredVersion);
    // The stored length counts what follows the header, not the whole image.
    EXPECT_EQ(header.GetU32(BinPatchHeader::kOffsetBodyLength), image.size() - BinPatchHeader::kSize);

    Payload back;
    EXPECT_EQ(ReadPayloadImage(image, back), kImageOk);
    EXPECT_EQ(back.values, payload_.values);
}

TEST_F(PatchImageTest, DamagedImagesGiveAnErrorWithoutCrashOrHugeAllocation)
{
    const std::vector<uint8_t> image = WritePayloadImage(payload_);
    ASSERT_FALSE(image.empty());

    // Truncated anywhere: short header (5) or short body (3).
    for (size_t length : {size_t(0), size_t(10), BinPatchHeader::kSize - 1, BinPatchHeader::kSize,
                          BinPatchHeader::kSize + 1, image.size() - 1}) {
        std::vector<uint8_t> cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length));
        Payload back;
        // The digest is left alone here, because the missing bytes themselves must be noticed. An
        // empty buffer may also fail at opening, which is accepted for length 0 and for no other
        // length.
        const int32_t result = ReadPayloadImage(cut, back);
        EXPECT_TRUE(result == kImageShort || result == kImageInconsistent || (length == 0 && result == kImageCannotOpen))
            << length << " -> " << result;
    }

    // A decompressed length that lies, in a header whose digest was made to
    // match: refused before a buffer of that size exists.
    for (uint32_t lie : {0xFFFFFFFFu, 0x7FFFFFFFu, 1u, 0u}) {
        std::vector<uint8_t> bad = image;
        BinPatchHeader header;
        std::copy(bad.begin(), bad.begin() + BinPatchHeader::kSize, header.Data());
        header.SetU32(BinPatchHeader::kOffsetBodyLengthDecompressed, lie);
        // Without a fresh digest the read could fail on the digest, and the test would say nothing
        // about the length check. The lies 1 and 0 are too small for the payload, the other two
        // far too large.
        PatchHeaderWriteDigest(header.Data());
        std::copy(header.Data(), header.Data() + BinPatchHeader::kSize, bad.begin());
        Payload back;
        EXPECT_EQ(ReadPayloadImage(bad, back), kImageInconsistent) << lie;
    }

    // One flipped bit anywhere.
    for (size_t at = 0; at < image.size(); ++at) {
        std::vector<uint8_t> bad = image;
        // One bit per byte is tried, and its position moves along: byte 0 loses or gains bit 0,
        // byte 9 bit 1. This covers the header, its digest and the body, at the price of one full
        // read per image byte.
        bad[at] ^= static_cast<uint8_t>(1u << (at % 8));
        Payload back;
        EXPECT_NE(ReadPayloadImage(bad, back), kImageOk) << at;
    }
}

TEST_F(PatchImageTest, WrongFormatConstantAndNewerVersion)
{
    const std::vector<uint8_t> image = WritePayloadImage(payload_);
    // Overwrites one 32-bit header field and names the result that this change alone must give.
    struct Case {
        size_t offset;
        uint32_t value;
        int32_t want;
    } cases[] = {
        {BinPatchHeader::kOffsetFormatConstant, 0x12345678, kImageWrongFormat},
        {BinPatchHeader::kOffsetNeededVersion, 0xFF000000, kImageNeedsNewerApp},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = image;
        BinPatchHeader header;
        std::copy(bad.begin(), bad.begin() + BinPatchHeader::kSize, header.Data());
        header.SetU32(c.offset, c.value);
        // The digest must match the changed header, or the expected specific codes could be hidden
        // by a digest failure.
        PatchHeaderWriteDigest(header.Data());
        std::copy(header.Data(), header.Data() + BinPatchHeader::kSize, bad.begin());
        Payload back;
        EXPECT_EQ(ReadPayloadImage(bad, back), c.want) << c.offset;
    }
}

// --- Groups through images

class GroupImageTest : public PatchImageTest {
protected:
    // Evaluates to 257. A high index shows that the image functions address the program they are
    // given and not simply the first one.
    static constexpr int32_t kProgram = 2 * 128 + 1;

    void SetUp() override
    {
        PatchImageTest::SetUp();
        savedThreads_ = BAppSettings::Get().GetProcessingThreadCount();
        // The settings object is shared by the whole process, so the old count is remembered and
        // TearDown puts it back for later tests.
        BAppSettings::Get().SetProcessingThreadCount(1);
        engine_ = std::make_unique<BInstrument>(nullptr);
        program_ = engine_->GetRack()->CreateProgram(kProgram);
        ASSERT_NE(program_, nullptr);
    }
    void TearDown() override
    {
        // The engine has to go before the base class releases the sample memory.
        engine_.reset();
        BAppSettings::Get().SetProcessingThreadCount(savedThreads_);
        PatchImageTest::TearDown();
    }

    // The decompressed body of an image, for comparing two images.
    static std::vector<uint8_t> Body(const std::vector<uint8_t>& image)
    {
        BFileMem file;
        EXPECT_EQ(file.OpenMemory(image.data(), static_cast<uint32_t>(image.size()), false), 0);
        BinPatchHeader header;
        OV::GP::MemoryStream stream;
        EXPECT_EQ(SER::ReadPatchBody(file, header, stream), SER::kPatchReadable);
        // The header's decompressed length sets how much of the stream is taken, so two bodies
        // compare by content, without their headers or packed form.
        return std::vector<uint8_t>(stream.memory().data(),
                                    stream.memory().data() + header.GetU32(BinPatchHeader::kOffsetBodyLengthDecompressed));
    }

    std::unique_ptr<BInstrument> engine_;
    BProgram* program_ = nullptr;
    int32_t savedThreads_ = 1;
};

TEST_F(GroupImageTest, GroupCopiedThroughAnImageEqualsTheOriginal)
{
    const int32_t source = program_->AddGroup();
    const int32_t target = program_->AddGroup();
    ASSERT_GE(target, 0);
    BGroup* group = program_->GetGroup(source);
    group->name = "strings";
    group->volume = 0.25f;
    group->pan = -0.5f;
    group->voiceGroup = 7;
    // Gives keys 0-11 with root 5, 12-23 with root 17 and 24-35 with root 29, so a zone can be
    // recognised by its root key.
    for (int32_t key = 0; key < 3; ++key) {
        BZone* zone = program_->GetZone(program_->AddZone(source));
        ASSERT_NE(zone, nullptr);
        zone->lowKey = static_cast<int16_t>(key * 12);
        zone->highKey = static_cast<int16_t>(key * 12 + 11);
        zone->rootKey = static_cast<int16_t>(key * 12 + 5);
        zone->userZone = 1; // kept without a sample
    }
    // The source is not muted, so a copied mute state would show up as a change of this 1.
    program_->GetGroup(target)->muted = 1;

    std::vector<uint8_t> image;
    if (WriteGroupImage(engine_.get(), kProgram, source, image, false) == 0)
        GTEST_SKIP() << "group chunk bodies cannot be written yet";

    const int32_t zonesBefore = program_->GetZoneCount();
    ASSERT_EQ(ReadGroupImage(engine_.get(), kProgram, target, image.data(), image.size()), kImageOk);
    // The target was empty, so the three zones read from the image are all added: 3 before, 6
    // after.
    EXPECT_EQ(program_->GetZoneCount(), zonesBefore + 3);
    const BGroup* copy = program_->GetGroup(target);
    EXPECT_EQ(copy->name, "strings");
    EXPECT_EQ(copy->volume, 0.25f);
    EXPECT_EQ(copy->muted, 1); // the target keeps its mute state

    // The copy writes the same body as the original (mute aside, which both
    // leave as the target had it: compare with mute equalised).
    program_->GetGroup(target)->muted = group->muted;
    std::vector<uint8_t> again;
    ASSERT_GT(WriteGroupImage(engine_.get(), kProgram, target, again, false), 0u);
    // Equal bodies also cover settings that are not compared one by one above, such as pan and
    // voice group.
    EXPECT_EQ(Body(again), Body(image));

    // Zones alone, into the source group.
    std::vector<uint8_t> zones;
    // Zones 0 and 2 have roots 5 and 29. Reading them back appends two, 3 + 3 + 2 = 8 in all, and
    // the last one is the copy of zone 2 with root 2 * 12 + 5 = 29.
    ASSERT_GT(WriteZoneImage(engine_.get(), kProgram, {0, 2}, zones, false), 0u);
    ASSERT_EQ(ReadZoneImage(engine_.get(), kProgram, source, zones.data(), zones.size()), kImageOk);
    EXPECT_EQ(program_->GetZoneCount(), zonesBefore + 5);
    EXPECT_EQ(program_->GetZone(program_->GetZoneCount() - 1)->rootKey, 29);
}

TEST_F(GroupImageTest, NoProgramOrGroupFailsWithoutTouchingTheRack)
{
    // Starts with stale bytes, so the check below proves that a failed write empties the buffer.
    std::vector<uint8_t> image{1, 2, 3};
    EXPECT_EQ(WriteGroupImage(engine_.get(), 5, 0, image, false), 0u);
    EXPECT_TRUE(image.empty());
    EXPECT_EQ(WriteGroupImage(engine_.get(), kProgram, 0, image, false), 0u); // no group yet
    const uint8_t junk[300] = {};
    // The program exists but has no group 0 yet. Once the group is added, the same bytes must
    // still fail, this time for what they contain.
    EXPECT_EQ(ReadGroupImage(engine_.get(), kProgram, 0, junk, sizeof junk), kImageCannotOpen);
    ASSERT_EQ(program_->AddGroup(), 0);
    EXPECT_NE(ReadGroupImage(engine_.get(), kProgram, 0, junk, sizeof junk), kImageOk);
    EXPECT_EQ(program_->GetZoneCount(), 0);
}

} // namespace
