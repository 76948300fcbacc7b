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

} // namespace
