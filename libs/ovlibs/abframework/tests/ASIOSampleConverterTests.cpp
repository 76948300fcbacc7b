/*
 * Checks that float samples survive the trip to a driver's byte format and back. toDevice and
 * fromDevice each give a converter for one sample type; the tests run the first, compare its raw
 * bytes with expected ones, then feed those bytes to the second. A type without a converter yields
 * a null pointer, and doubles too large for a float become infinities.
 */
#include "DriverSampleGoldens.h"

#include "abframework/ASIOSampleConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace OV::HAF {
namespace {

using namespace platform::audio;

using testsupport::DriverTypeCase;

TEST(ASIOSampleConverterTest, EveryDriverTypeWritesAndReadsItsOwnBytes)
{
    constexpr int32_t kFrames = 5;
    for (const DriverTypeCase& c : testsupport::kHalfLevel) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type);
        const int32_t bytes = sampleTypeBytes(c.type);
        // The slices below step by this size, so a mismatch with the expected bytes ends the test
        // before a buffer is laid out with it.
        ASSERT_EQ(size_t(bytes), c.half.size());

        auto out = ASIOSampleConverter::toDevice(c.type);
        ASSERT_NE(out, nullptr);
        const std::vector<float> engine(kFrames, 0.5f);
        // One byte more than the five frames need. With 3-byte samples the run fills bytes 0 to
        // 14, and byte 15 must still be 0xEE.
        std::vector<uint8_t> device(size_t(kFrames * bytes) + 1, 0xEE);
        out->convertToDevice(engine.data(), device.data(), kFrames);
        for (int32_t f = 0; f < kFrames; ++f)
            EXPECT_EQ(std::vector<uint8_t>(device.begin() + f * bytes, device.begin() + (f + 1) * bytes), c.half)
                << "frame " << f;
        EXPECT_EQ(device.back(), 0xEE) << "wrote past the run";

        auto in = ASIOSampleConverter::fromDevice(c.type, kFrames);
        ASSERT_NE(in, nullptr);
        // The spare last element holds -9.0, which no sample between -1 and 1 can equal, so a
        // sixth write would show.
        std::vector<float> back(kFrames + 1, -9.0f);
        in->convertFromDevice(device.data(), back.data(), kFrames);
        for (int32_t f = 0; f < kFrames; ++f)
            EXPECT_EQ(back[size_t(f)], float(c.level)) << "frame " << f;
        EXPECT_EQ(back.back(), -9.0f);
    }
}

// Aligned containers take the top bits of the 32-bit value, as 24-bit
// samples do, so they round toward minus infinity and keep the sign.
TEST(ASIOSampleConverterTest, AlignedContainersKeepTheSignOfNegativeSamples)
{
    struct Case {
        SampleType type;
        std::vector<uint8_t> bytes; // of -1.0
        double level;
    };
    // Bytes are in memory order. In the second row, 01 00 80 FF read low byte first is 0xFF800001,
    // or -8388607, one step short of full scale. In the third, FF F8 00 00 read high byte first is
    // -524288, which is -1.0 in 20 bits; the leading ones carry the sign.
    const Case cases[] = {
        {kInt32LSB16, {0x00, 0x80, 0xFF, 0xFF}, -1.0},
        {kInt32LSB24, {0x01, 0x00, 0x80, 0xFF}, -8388607.0 / 8388608},
        {kInt32MSB20, {0xFF, 0xF8, 0x00, 0x00}, -1.0},
        {kInt16MSB, {0x80, 0x01}, -32767.0 / 32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type);
        const float minusOne = -1.0f;
        std::vector<uint8_t> device(c.bytes.size());
        ASIOSampleConverter::toDevice(c.type)->convertToDevice(&minusOne, device.data(), 1);
        EXPECT_EQ(device, c.bytes);
        float back = 0.0f;
        ASIOSampleConverter::fromDevice(c.type, 1)->convertFromDevice(device.data(), &back, 1);
        EXPECT_EQ(back, float(c.level));
    }
}

TEST(ASIOSampleConverterTest, TypesOutsideTheTableAreRefused)
{
    // Plain integers are cast so that the list can hold gaps and a negative number.
    for (int32_t type : {5, 6, 7, 12, 15, 21, 23, 28, 32, 33, -1}) {
        EXPECT_EQ(ASIOSampleConverter::toDevice(SampleType(type)), nullptr) << type;
        EXPECT_EQ(ASIOSampleConverter::fromDevice(SampleType(type), 16), nullptr) << type;
    }
}

TEST(ASIOSampleConverterTest, DoublesBeyondTheFloatRangeReadAsInfinity)
{
    // The largest float is about 3.4e38, so 1e300 cannot fit. 0.25 is exact in both types and
    // shows that its neighbours leave it alone.
    const double samples[] = {1e300, -1e300, 0.25};
    float back[3] = {};
    ASIOSampleConverter::fromDevice(kFloat64LSB, 3)->convertFromDevice(samples, back, 3);
    EXPECT_EQ(back[0], std::numeric_limits<float>::infinity());
    EXPECT_EQ(back[1], -std::numeric_limits<float>::infinity());
    EXPECT_EQ(back[2], 0.25f);
}

} // namespace
} // namespace OV::HAF
