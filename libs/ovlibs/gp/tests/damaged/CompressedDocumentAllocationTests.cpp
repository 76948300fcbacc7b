// Sizes read from damaged chunk headers never turn into allocations: every
// request made while such a document is read stays small.

#include "gp/CompressedStorage.h"
#include "gp/MemoryStorage.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

using namespace OV::GP;

namespace {

constexpr uint32_t kTrueSize = 0;

// One zlib chunk of 2,000 bytes whose header gives the sizes as asked.
std::vector<uint8_t> deflatedChunk(uint32_t compressedSize, uint32_t uncompressedSize, const char* tag,
                                       uint8_t version)
{
    const std::string plain(2000, 'k');
    std::vector<uint8_t> payload(compressBound(plain.size()));
    uLongf size = payload.size();
    compress2(payload.data(), &size, reinterpret_cast<const Bytef*>(plain.data()), plain.size(), 9);
    payload.resize(size);
    std::vector<uint8_t> out(tag, tag + 4);
    auto put = [&](uint32_t value) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    if (version == 2) {
        put(2);
        for (const char* code : {"crng", "bilz"}) out.insert(out.end(), code, code + 4);
    } else {
        out.insert(out.end(), {version, 0, 0, 0, 1, 0, 0, 0});
    }
    put(compressedSize == kTrueSize ? static_cast<uint32_t>(payload.size()) : compressedSize);
    put(uncompressedSize);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

TEST(CompressedDocumentAllocation, AbsurdChunkSizesAskForNothingLarge)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> document;
        bool inflates; // refused only once its payload runs dry
    };
    const Case cases[] = {
        {"compressed size 0xFFFFFFFF", deflatedChunk(0xFFFFFFFFu, 2000, "atad", 2), false},
        {"uncompressed size 0xFFFFFFFF", deflatedChunk(kTrueSize, 0xFFFFFFFFu, "atad", 2), true},
        {"both, older chunk form", deflatedChunk(0xFFFFFFFFu, 0xFFFFFFFFu, "-VO-", 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStorage memory;
        memory.openConstBuffer(c.document.data(), c.document.size());
        std::vector<uint8_t> out(4096);
        testing_support::AllocationScope scope;
        CompressedStorage storage;
        storage.attachDocument("X", 1, &memory);
        storage.read(out.data(), out.size());
        storage.seekImpl(3'000'000'000, kSeekBegin);
        storage.skipBlock();
        EXPECT_EQ(storage.state(), kStateError);
        // The counter sees the inflate buffer of 32 KiB, and nothing much larger.
        if (c.inflates) {
            EXPECT_GE(scope.largestRequest(), 32768u);
        }
        EXPECT_LT(scope.largestRequest(), 128u * 1024u);
    }
}

} // namespace
