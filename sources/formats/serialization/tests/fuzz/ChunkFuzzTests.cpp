#include "../SerializeTestObjects.h"
#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace sertest;

// Reads the damaged bytes; only SER errors may come out.
void ReadDamaged(const Bytes& bytes, const std::string& what)
{
    ReadStream stream(bytes);
    Node target;
    PatchStreamContext context;
    testing_support::AllocationScope scope;
    try {
        SER::ReadChunk(*stream, target, &context);
    } catch (const SER::BSerError& e) {
        EXPECT_TRUE(e.GetCode() >= 1 && e.GetCode() <= 8) << what;
    } catch (const std::exception& e) {
        ADD_FAILURE() << what << ": " << e.what();
    }
    // Well above what the bytes could need, far below what a bad count would ask for.
    EXPECT_LT(scope.largestRequest(), 64 * 1024 + bytes.size() * 64) << what;
}

class ChunkFuzz : public testing::Test {
protected:
    ChunkFuzz()
    {
        auto node = MakeSampleNode(3);
        bytes_ = WriteBytes([&](auto& s) { SER::WriteChunk(s, *node, nullptr); });
    }
    Bytes bytes_;
};

TEST_F(ChunkFuzz, TruncatedStreamsGiveErrors)
{
    for (size_t cut = 0; cut < bytes_.size(); ++cut)
        ReadDamaged(Bytes(bytes_.begin(), bytes_.begin() + cut), "cut " + std::to_string(cut));
}

TEST_F(ChunkFuzz, FlippedBytesGiveErrorsOrValues)
{
    std::mt19937 random(0x5EED);
    std::uniform_int_distribution<int> bit(0, 7);
    // Every byte with one flipped bit, then every byte set to the values that
    // make counts and lengths absurd.
    for (size_t at = 0; at < bytes_.size(); ++at) {
        Bytes damaged = bytes_;
        damaged[at] ^= static_cast<uint8_t>(1u << bit(random));
        ReadDamaged(damaged, "flip " + std::to_string(at));
        for (uint8_t value : {0x00, 0x7F, 0x80, 0xFF}) {
            damaged = bytes_;
            damaged[at] = value;
            ReadDamaged(damaged, "set " + std::to_string(at) + " " + std::to_string(value));
        }
    }
    // Several bytes at once.
    std::uniform_int_distribution<size_t> where(0, bytes_.size() - 1);
    std::uniform_int_distribution<int> anyByte(0, 255);
    for (int round = 0; round < 2000; ++round) {
        Bytes damaged = bytes_;
        for (int n = 0; n < 4; ++n)
            damaged[where(random)] = static_cast<uint8_t>(anyByte(random));
        ReadDamaged(damaged, "round " + std::to_string(round));
    }
}

// A count the chunk cannot hold but the data after it could: ReadChunk takes
// the bytes of what follows before it refuses; ReadChunkWithin refuses first.
TEST(ChunkWithin, ACountBeyondTheChunkIsRefusedBeforeAnythingIsTaken)
{
    constexpr uint32_t kFollowing = 1u << 20;
    for (const uint32_t count : {uint32_t{kFollowing / 2}, uint32_t{0x7FFFFFFF}}) {
        SCOPED_TRACE(count);
        Leaf leaf;
        leaf.name = BPoolString("ab");
        Bytes bytes = WriteBytes([&](auto& s) { SER::WriteChunk(s, leaf, nullptr); });
        // The name, count and text, is the last field of the chunk.
        const size_t countAt = bytes.size() - 6;
        ASSERT_EQ(U32At(bytes, countAt), 2u);
        for (size_t i = 0; i < 4; ++i)
            bytes[countAt + i] = uint8_t(count >> (8 * i));
        bytes.resize(bytes.size() + kFollowing, 'x');

        Leaf target;
        {
            ReadStream stream(bytes);
            testing_support::AllocationScope scope;
            EXPECT_THROW(SER::ReadChunkWithin(*stream, target, nullptr), SER::BSerError);
            EXPECT_LT(scope.largestRequest(), 64u * 1024);
        }
        if (count < kFollowing) {
            ReadStream stream(bytes);
            testing_support::AllocationScope scope;
            EXPECT_THROW(SER::ReadChunk(*stream, target, nullptr), SER::BWrongChunk);
            EXPECT_GE(scope.largestRequest(), count);
        }
    }
}

// A chunk that holds its record reads through the window as through ReadChunk,
// and the stream stands after the chunk.
TEST(ChunkWithin, AGoodChunkReadsAsWithReadChunk)
{
    Leaf leaf;
    leaf.value = 42;
    leaf.gain = 0.5f;
    leaf.name = BPoolString("snare");
    Bytes bytes = WriteBytes([&](auto& s) {
        SER::WriteChunk(s, leaf, nullptr);
        s.writeUInt16(0xBEEF);
    });
    ReadStream stream(bytes);
    Leaf target;
    EXPECT_EQ(SER::ReadChunkWithin(*stream, target, nullptr), Leaf::kChunkId);
    EXPECT_TRUE(target == leaf);
    EXPECT_EQ((*stream).readUInt16(), 0xBEEF);
}

} // namespace
