/*
 * Stores a small block, damages copies of it and checks that reading each one fails without a
 * single heap request. The largest request is checked, so even one small allocation fails the
 * test.
 */
#include "AllocationCounter.h"

#include "ab/AudioBlock.h"
#include "gp/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

// A damaged stored block is refused from its header: no buffer is made for
// the channels and frames it claims.
TEST(AudioBlockReadMemory, ClaimsBeyondTheStreamAllocateNothing)
{
    OV::AB::AudioBlock source;
    source.allocate(1, 4);
    OV::GP::MemoryStream writer;
    ASSERT_TRUE(writer.open(OV::GP::kModeUpdate, 64, 1.5f));
    ASSERT_TRUE(source.write(writer));
    const uint8_t* data = writer.memory().data();
    const std::vector<uint8_t> good(data, data + writer.memory().position());

    struct Case {
        const char* what;
        uint32_t frames;
        uint32_t channels;
        size_t keep; // bytes of the stored block kept
    };
    // The first three cases change the claimed sizes over intact data; the last keeps the true
    // sizes and drops the final byte.
    const Case cases[] = {
        {"100000 channels", 4, 100000, good.size()},
        {"2^31 frames", 0x80000000u, 1, good.size()},
        {"2^31 frames on 512 channels", 0x80000000u, 512, good.size()},
        {"cut in the samples", 4, 1, good.size() - 1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + long(c.keep));
        // The header holds the frame count at byte 4 and the channel count at byte 8.
        std::memcpy(bytes.data() + 4, &c.frames, 4);
        std::memcpy(bytes.data() + 8, &c.channels, 4);
        OV::AB::AudioBlock target;
        OV::GP::MemoryStream stream;
        stream.openConstBuffer(bytes.data(), bytes.size());
        // Counting starts after the copy and the stream are made, so only the read is measured.
        testing_support::AllocationScope scope;
        EXPECT_FALSE(target.read(stream)) << c.what;
        EXPECT_EQ(scope.largestRequest(), 0u) << c.what;
    }
}
