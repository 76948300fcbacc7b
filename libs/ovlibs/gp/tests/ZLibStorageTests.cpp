#include "gp/MemoryStorage.h"
#include "gp/RangeLimitingStorage.h"
#include "gp/ZLibStorage.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <vector>

using namespace OV::GP;
using Bytes = std::vector<uint8_t>;

namespace {

// Compressible but not trivial.
Bytes sample(size_t count)
{
    Bytes bytes(count);
    uint32_t x = 12345;
    for (size_t i = 0; i < count; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = static_cast<uint8_t>((i / 64) ^ (x >> 28));
    }
    return bytes;
}

Bytes compressed(const Bytes& plain)
{
    Bytes out(compressBound(plain.size()));
    uLongf size = out.size();
    EXPECT_EQ(compress2(out.data(), &size, plain.data(), plain.size(), 9), Z_OK);
    out.resize(size);
    return out;
}

Bytes inflated(const uint8_t* data, size_t size, size_t expected)
{
    Bytes out(expected);
    uLongf outSize = out.size();
    EXPECT_EQ(uncompress(out.data(), &outSize, data, size), Z_OK);
    out.resize(outSize);
    return out;
}

class ZLibReadTest : public testing::Test {
protected:
    ZLibReadTest() : plain(sample(300'200)), packed(compressed(plain))
    {
        inner.openConstBuffer(packed.data(), packed.size());
        zlib.open(&inner, kModeRead, 9, plain.size());
    }
    Bytes plain;
    Bytes packed;
    MemoryStorage inner;
    ZLibStorage zlib;
};

TEST(ZLibStorage, WrittenDataInflates)
{
    const Bytes plain = sample(200'000);
    MemoryStorage inner;
    ASSERT_TRUE(inner.open(kModeUpdate, 1024, 1.5f));
    inner.write("head", 4); // the compressed data starts wherever the inner storage stands
    ZLibStorage zlib;
    ASSERT_TRUE(zlib.open(&inner, kModeWrite, 6));
    EXPECT_EQ(zlib.startPosition(), 4);
    for (size_t at = 0; at < plain.size(); at += 70'000) {
        const size_t piece = std::min<size_t>(70'000, plain.size() - at);
        EXPECT_EQ(zlib.write(plain.data() + at, piece), piece);
    }
    EXPECT_EQ(zlib.tell(), static_cast<int64_t>(plain.size()));
    zlib.release(); // finishes the stream
    const auto end = static_cast<size_t>(inner.tell());
    EXPECT_EQ(inflated(inner.data() + 4, end - 4, plain.size()), plain);
}

TEST(ZLibStorage, SeekingWhileWritingFinishesTheStream)
{
    const Bytes plain = sample(5000);
    MemoryStorage inner;
    ASSERT_TRUE(inner.open(kModeUpdate, 1024, 1.5f));
    ZLibStorage zlib;
    ASSERT_TRUE(zlib.open(&inner, kModeUpdate));
    for (int i = 0; i < 3; ++i) zlib.write(plain.data() + i * 1000, 1000);
    zlib.seek(0, kSeekBegin);
    const Bytes expected(plain.begin(), plain.begin() + 3000);
    EXPECT_EQ(inflated(inner.data(), static_cast<size_t>(inner.capacity()), 3000), expected);
    // Read back through the same storage from its start.
    Bytes back(3000);
    EXPECT_EQ(zlib.read(back.data(), back.size()), 3000u);
    EXPECT_EQ(back, expected);
    EXPECT_EQ(zlib.state(), kStateEnd);
    // The stream is finished: nothing more can be written to it.
    EXPECT_EQ(zlib.write(plain.data(), 10), 0u);
    EXPECT_EQ(zlib.state(), kStateError);
}

// Records the reads a forward seek makes to skip.
class StepRecordingZLibStorage : public ZLibStorage {
public:
    uint64_t read(void* destination, uint64_t length) override
    {
        steps.push_back(length);
        return ZLibStorage::read(destination, length);
    }
    std::vector<uint64_t> steps;
};

TEST(ZLibStorage, ForwardSeekSkipsInStepsOf102400)
{
    const Bytes plain = sample(300'200);
    const Bytes packed = compressed(plain);
    MemoryStorage inner;
    inner.openConstBuffer(packed.data(), packed.size());
    StepRecordingZLibStorage zlib;
    ASSERT_TRUE(zlib.open(&inner, kModeRead, 9, plain.size()));
    zlib.seek(300'000, kSeekBegin);
    EXPECT_EQ(zlib.steps, (std::vector<uint64_t>{102'400, 102'400, 95'200}));
    EXPECT_EQ(zlib.tell(), 300'000);
    uint8_t byte = 0;
    ASSERT_EQ(zlib.ZLibStorage::read(&byte, 1), 1u);
    EXPECT_EQ(byte, plain[300'000]);
}

TEST_F(ZLibReadTest, ReadsWholeAndInPieces)
{
    Bytes out(plain.size());
    EXPECT_EQ(zlib.read(out.data(), out.size()), plain.size());
    EXPECT_EQ(out, plain);
    EXPECT_EQ(zlib.state(), kStateEnd);
    EXPECT_EQ(zlib.remaining(), 0);

    zlib.seek(0, kSeekBegin);
    Bytes pieces;
    uint8_t buffer[7777];
    while (pieces.size() < plain.size()) {
        const uint64_t got = zlib.read(buffer, sizeof buffer);
        pieces.insert(pieces.end(), buffer, buffer + got);
        if (got < sizeof buffer) break;
    }
    EXPECT_EQ(pieces, plain);
    EXPECT_EQ(zlib.state(), kStateError); // the last piece asked for more than there was
}

TEST_F(ZLibReadTest, SeeksBackByRewindingAndForwardBySkipping)
{
    uint8_t buffer[1000];
    ASSERT_EQ(zlib.read(buffer, 1000), 1000u);
    zlib.seek(10, kSeekBegin);
    EXPECT_EQ(zlib.tell(), 10);
    ASSERT_EQ(zlib.read(buffer, 10), 10u);
    EXPECT_EQ(std::memcmp(buffer, plain.data() + 10, 10), 0);

    zlib.seek(0, kSeekBegin);
    zlib.seek(300'000, kSeekBegin); // skipped in pieces of 102,400
    EXPECT_EQ(zlib.tell(), 300'000);
    zlib.seek(100, kSeekCurrent);
    EXPECT_EQ(zlib.tell(), 300'100);
    ASSERT_EQ(zlib.read(buffer, 100), 100u);
    EXPECT_EQ(std::memcmp(buffer, plain.data() + 300'100, 100), 0);
    EXPECT_EQ(zlib.state(), kStateEnd);

    zlib.seek(-200, kSeekCurrent); // backwards again, relative
    EXPECT_EQ(zlib.tell(), 300'000);
    ASSERT_EQ(zlib.read(buffer, 1), 1u);
    EXPECT_EQ(buffer[0], plain[300'000]);

    zlib.seek(0, kSeekEnd);
    EXPECT_EQ(zlib.state(), kStateError);
    zlib.seek(1, kSeekCurrent); // refused in state 3
    EXPECT_EQ(zlib.tell(), 300'001);
    zlib.seek(plain.size() + 1, kSeekBegin); // past the end
    EXPECT_EQ(zlib.state(), kStateError);
    zlib.seek(5, kSeekBegin);
    EXPECT_EQ(zlib.state(), kStateGood);
    ASSERT_EQ(zlib.read(buffer, 1), 1u);
    EXPECT_EQ(buffer[0], plain[5]);
}

TEST(ZLibStorage, DamagedInput)
{
    const Bytes plain = sample(50'000);
    Bytes packed = compressed(plain);

    // Cut short: what was there comes out, then state 3.
    MemoryStorage shortInner;
    shortInner.openConstBuffer(packed.data(), packed.size() / 2);
    ZLibStorage truncated;
    ASSERT_TRUE(truncated.open(&shortInner, kModeRead));
    Bytes out(plain.size());
    const uint64_t got = truncated.read(out.data(), out.size());
    EXPECT_LT(got, plain.size());
    EXPECT_EQ(truncated.state(), kStateError);
    EXPECT_EQ(std::memcmp(out.data(), plain.data(), static_cast<size_t>(got)), 0);

    // Not zlib at all.
    Bytes garbage(packed.size(), 0xA5);
    MemoryStorage badInner;
    badInner.openConstBuffer(garbage.data(), garbage.size());
    ZLibStorage bad;
    ASSERT_TRUE(bad.open(&badInner, kModeRead));
    EXPECT_EQ(bad.read(out.data(), 100), 0u);
    EXPECT_EQ(bad.state(), kStateError);

    // Reading needs an inflate stream, writing a deflate stream.
    ZLibStorage writer;
    MemoryStorage sink;
    sink.open(kModeUpdate, 64, 1.5f);
    ASSERT_TRUE(writer.open(&sink, kModeWrite));
    EXPECT_EQ(writer.read(out.data(), 1), 0u);
    EXPECT_EQ(writer.state(), kStateError);
    ZLibStorage reader;
    ASSERT_TRUE(reader.open(&badInner, kModeRead));
    EXPECT_EQ(reader.write(out.data(), 1), 0u);
    EXPECT_EQ(reader.state(), kStateError);
}

TEST(ZLibStorage, ReadsInsideAWindowWithoutOverrunningIt)
{
    const Bytes plain = sample(100'000);
    Bytes file = compressed(plain);
    const size_t packedSize = file.size();
    file.insert(file.end(), {'n', 'e', 'x', 't'});

    MemoryStorage inner;
    inner.openConstBuffer(file.data(), file.size());
    RangeLimitingStorage window;
    ASSERT_TRUE(window.open(0, packedSize, &inner, false));
    ZLibStorage zlib;
    ASSERT_TRUE(zlib.open(&window, kModeRead, 9, plain.size()));
    Bytes out(plain.size());
    EXPECT_EQ(zlib.read(out.data(), out.size()), plain.size());
    EXPECT_EQ(out, plain);
    EXPECT_TRUE(window.isUsable()); // it was never asked for more than it holds
    EXPECT_EQ(inner.tell(), static_cast<int64_t>(packedSize));
}

} // namespace
