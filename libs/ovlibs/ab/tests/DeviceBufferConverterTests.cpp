/*
 * Checks the converters between float channel buffers and interleaved device samples, in both
 * directions. Each test builds channel buffers and a device byte buffer, runs one or both
 * converter forms on them and compares the result with golden bytes, computed values or the other
 * form. The two forms may differ in two places: the vector form rounds 24-bit output to nearest
 * inside whole groups of four frames, and it passes captured floats on without limiting them.
 * Where the processor lacks SSE2, the expected values fall back to those of the portable form.
 */
#include "ab/DeviceBufferConverters.h"
#include "platform/CpuFeatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace OV::HAF;

namespace {

// The header says two channels whatever a test converts, because the converters take the channel
// count as an argument of their own. Fields not set here keep their defaults.
WaveFormatExtensible waveFormat(uint16_t tag, const std::array<uint8_t, 16>& subFormat, uint16_t bits,
                                uint16_t validBits)
{
    WaveFormatExtensible format;
    format.formatTag = tag;
    format.channels = 2;
    format.bitsPerSample = bits;
    format.validBitsPerSample = validBits;
    format.subFormat = subFormat;
    return format;
}

// Formats not named here count as 4 bytes, Unsupported included, so pass only formats that can be
// converted.
int32_t sampleBytes(DeviceSampleFormat format)
{
    return format == DeviceSampleFormat::Int16 ? 2 : format == DeviceSampleFormat::Int24 ? 3 : 4;
}

// Channel buffers of an audio block: 32-byte aligned, one per channel.
struct ChannelSet {
    // The 8 spare floats cover the alignment step, which moves the base by at most 7. The offset
    // misalignFloats is added after it, so 1 puts each channel 4 bytes past a 32-byte boundary.
    // The pointers lead into this object's own storage, so a copied set would still point at the
    // original's samples.
    ChannelSet(int32_t channels, int32_t frames, int32_t misalignFloats = 0)
        : storage(size_t(channels) * stride(frames) + 8)
    {
        float* base = storage.data();
        while ((reinterpret_cast<uintptr_t>(base) & 31) != 0)
            ++base;
        for (int32_t c = 0; c < channels; ++c)
            pointers.push_back(base + c * stride(frames) + misalignFloats);
    }
    // Floats from one channel to the next, rounded down to a multiple of 8 so that each channel
    // keeps the alignment of the first. Frame counts 8 and 13 both give 24. At least 9 floats
    // remain after the last frame, which leaves room for the misalignment.
    static size_t stride(int32_t frames) { return size_t(frames + 16) & ~size_t(7); }
    std::vector<float> storage;
    std::vector<float*> pointers;
};

// Joins the channels one after another as raw bytes, without the padding between them. Comparing
// bytes is stricter than comparing floats: 0.0 and -0.0 differ here, and equal NaN patterns match.
std::vector<uint8_t> bitsOf(const ChannelSet& set, int32_t frames)
{
    std::vector<uint8_t> out;
    for (float* p : set.pointers) {
        const auto* b = reinterpret_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + frames * 4);
    }
    return out;
}

// The vector forms exist only where the processor has SSE2.
bool vectorFormsRun()
{
    return (platform::ProcessorFeatureWord() & platform::kCpuFeatureSse2) != 0;
}

// Unsupported is left out because it has no sample layout to fill or compare.
constexpr DeviceSampleFormat kFormats[] = {DeviceSampleFormat::Int16, DeviceSampleFormat::Int24,
                                           DeviceSampleFormat::Int24In32, DeviceSampleFormat::Float32};

} // namespace

// The tag has to be 0xFFFE: 0x0001 and 0x0003 are refused even with a sub-format and depth that
// pass otherwise. For PCM the pair of container and valid bits decides, so 32/24 is taken while
// 32/32 and 16/12 are not.
TEST(DeviceBufferConverters, ClassifiesTheWaveFormat)
{
    // Used with tag 0xFFFE and 16/16 bits, which pass with the PCM sub-format, so only the
    // sub-format can cause the refusal.
    const std::array<uint8_t, 16> otherSubFormat = {0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                    0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    struct Case {
        WaveFormatExtensible format;
        DeviceSampleFormat expected;
    } const cases[] = {
        {waveFormat(0xFFFE, kSubFormatPcm, 16, 16), DeviceSampleFormat::Int16},
        {waveFormat(0xFFFE, kSubFormatPcm, 24, 24), DeviceSampleFormat::Int24},
        {waveFormat(0xFFFE, kSubFormatPcm, 32, 24), DeviceSampleFormat::Int24In32},
        {waveFormat(0xFFFE, kSubFormatPcm, 32, 32), DeviceSampleFormat::Unsupported},
        {waveFormat(0xFFFE, kSubFormatPcm, 16, 12), DeviceSampleFormat::Unsupported},
        {waveFormat(0xFFFE, kSubFormatIeeeFloat, 32, 32), DeviceSampleFormat::Float32},
        {waveFormat(0xFFFE, kSubFormatIeeeFloat, 64, 64), DeviceSampleFormat::Float32},
        {waveFormat(0xFFFE, otherSubFormat, 16, 16), DeviceSampleFormat::Unsupported},
        {waveFormat(0x0001, kSubFormatPcm, 16, 16), DeviceSampleFormat::Unsupported},
        {waveFormat(0x0003, kSubFormatIeeeFloat, 32, 32), DeviceSampleFormat::Unsupported},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getDeviceSampleFormat(c.format), c.expected)
            << "tag " << c.format.formatTag << " bits " << c.format.bitsPerSample << "/"
            << c.format.validBitsPerSample;
}

TEST(DeviceBufferConverters, UnsupportedFormatsTouchNoBuffer)
{
    ChannelSet channels(2, 8);
    for (float* p : channels.pointers)
        std::fill(p, p + 8, 0.25f);
    // Eight frames of two 4-byte samples fill exactly 64 bytes, so the buffer is large enough even
    // if a converter did treat the data as 32-bit samples.
    std::vector<uint8_t> device(64, 0x5A);
    // Capture takes the whole wave format and has to classify it itself. The first call is refused
    // for its bit depth, the second for its tag. Render further down is handed the class directly.
    convertFromDevice(channels.pointers.data(), device.data(), 8, 2, waveFormat(0xFFFE, kSubFormatPcm, 32, 32));
    convertFromDevice(channels.pointers.data(), device.data(), 8, 2, waveFormat(0x0001, kSubFormatPcm, 16, 16));
    for (float* p : channels.pointers)
        EXPECT_EQ(std::vector<float>(p, p + 8), std::vector<float>(8, 0.25f));
    convertToDevice(DeviceSampleFormat::Unsupported, channels.pointers.data(), device.data(), 8, 2);
    EXPECT_EQ(device, std::vector<uint8_t>(64, 0x5A));
}

// Samples are limited to -1..1 first and then scaled by the largest positive integer, so the most
// negative integer is not produced: -2.0 becomes -32767, which is 0x8001, stored as 01 80. NaN
// comes out as -1.0. In Int24In32 the value fills the upper three bytes and the lowest byte is
// zero.
TEST(DeviceBufferConverters, RenderLimitsAndScalesToGoldenBytes)
{
    struct Case {
        const char* name;
        DeviceSampleFormat format;
        float value;
        std::vector<uint8_t> sample;
    } const cases[] = {
        {"2.0 in Int16", DeviceSampleFormat::Int16, 2.0f, {0xFF, 0x7F}},
        {"-2.0 in Int16", DeviceSampleFormat::Int16, -2.0f, {0x01, 0x80}},
        {"NaN in Int16", DeviceSampleFormat::Int16, NAN, {0x01, 0x80}},
        {"1.5 in Float32 clips", DeviceSampleFormat::Float32, 1.5f, {0x00, 0x00, 0x80, 0x3F}},
        {"NaN in Float32", DeviceSampleFormat::Float32, NAN, {0x00, 0x00, 0x80, 0xBF}},
        {"1.0 in Int24", DeviceSampleFormat::Int24, 1.0f, {0xFF, 0xFF, 0x7F}},
        {"-infinity in Int24", DeviceSampleFormat::Int24, -INFINITY, {0x01, 0x00, 0x80}},
        {"1.0 in Int24In32", DeviceSampleFormat::Int24In32, 1.0f, {0x00, 0xFF, 0xFF, 0x7F}},
        {"-1.0 in Int24In32", DeviceSampleFormat::Int24In32, -1.0f, {0x00, 0x01, 0x00, 0x80}},
    };
    // 1, 2, 3 and 4 channels with 8 frames: both forms, every frame in and out of a group of four.
    for (const Case& c : cases)
        for (const int32_t channelCount : {1, 2, 3, 4})
            for (const DeviceConverterForm form : {DeviceConverterForm::Portable, DeviceConverterForm::Vector}) {
                SCOPED_TRACE(testing::Message() << c.name << ", " << channelCount << " channels, form "
                                                << int(form));
                ChannelSet channels(channelCount, 8);
                for (float* p : channels.pointers)
                    std::fill(p, p + 8, c.value);
                // The 0xAA fill exposes bytes a converter skips, such as the zero low byte of
                // Int24In32.
                std::vector<uint8_t> device(size_t(8) * channelCount * sampleBytes(c.format), 0xAA);
                convertToDeviceWith(form, c.format, channels.pointers.data(), device.data(), 8, channelCount);
                std::vector<uint8_t> expected;
                // All samples are equal, so this comparison cannot reveal swapped channels or
                // frames; the random data test covers that.
                for (int32_t k = 0; k < 8 * channelCount; ++k)
                    expected.insert(expected.end(), c.sample.begin(), c.sample.end());
                EXPECT_EQ(device, expected);
            }
}

TEST(DeviceBufferConverters, VectorInt24RendersRoundToNearestInGroupsOfFourOnly)
{
    // 0.5 x 8388607 = 4194303.5: to nearest even 4194304, toward zero 4194303.
    struct Case {
        int32_t frames;
        // Leading frames that belong to whole groups of four. Of 6 frames the first 4 are rounded
        // and the last 2 truncated; 3 frames form no group, so all of them are truncated.
        int32_t roundedFrames;
    } const cases[] = {{8, 8}, {6, 4}, {3, 0}};
    for (const DeviceSampleFormat format : {DeviceSampleFormat::Int24, DeviceSampleFormat::Int24In32})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "format " << int(format) << ", " << c.frames << " frames");
            ChannelSet channels(2, c.frames);
            for (float* p : channels.pointers)
                std::fill(p, p + c.frames, 0.5f);
            const int32_t bytes = sampleBytes(format);
            std::vector<uint8_t> device(size_t(c.frames) * 2 * bytes);
            // This call names no form, so it also checks that the vector form is picked for two
            // channels where it can run.
            convertToDevice(format, channels.pointers.data(), device.data(), c.frames, 2);
            std::vector<uint8_t> portable(device.size());
            convertToDeviceWith(DeviceConverterForm::Portable, format, channels.pointers.data(), portable.data(),
                                c.frames, 2);
            for (int32_t k = 0; k < c.frames * 2; ++k) {
                // Must start at zero, because an Int24 sample fills only the three low bytes. The
                // value is positive, so no sign extension is needed.
                uint32_t raw = 0;
                std::memcpy(&raw, device.data() + k * bytes, bytes);
                const uint32_t value = format == DeviceSampleFormat::Int24In32 ? raw >> 8 : raw;
                // k counts interleaved samples, so k / 2 is the frame. With 6 frames, sample 7 is
                // in frame 3 and rounded, while sample 8 is in frame 4 and truncated.
                const bool rounded = vectorFormsRun() && k / 2 < c.roundedFrames;
                EXPECT_EQ(value, rounded ? 4194304u : 4194303u) << "sample " << k;
                uint32_t portableRaw = 0;
                std::memcpy(&portableRaw, portable.data() + k * bytes, bytes);
                EXPECT_EQ(format == DeviceSampleFormat::Int24In32 ? portableRaw >> 8 : portableRaw, 4194303u);
            }
        }
}

// The integer scale factors are the floats nearest to 1/32767 and 1/8388607, so full scale gives
// exactly 1.0. The Int16 value -32768 lies one step further out and gives about -1.00003, which
// neither form limits. Only the two Float32 rows expect different results from the two forms.
TEST(DeviceBufferConverters, CaptureScalesIntegersAndLimitsFloatsOnlyInThePortableForm)
{
    struct Case {
        const char* name;
        DeviceSampleFormat format;
        std::vector<uint8_t> sample;
        float portable;
        float vector;
    } const cases[] = {
        {"Int16 full scale", DeviceSampleFormat::Int16, {0xFF, 0x7F}, 1.0f, 1.0f},
        {"Int16 most negative is not limited", DeviceSampleFormat::Int16, {0x00, 0x80},
         -32768.0f * std::bit_cast<float>(0x38000100u), -32768.0f * std::bit_cast<float>(0x38000100u)},
        {"Int24 full scale", DeviceSampleFormat::Int24, {0xFF, 0xFF, 0x7F}, 1.0f, 1.0f},
        {"Int24 negative", DeviceSampleFormat::Int24, {0x00, 0x00, 0xC0}, -4194304.0f * std::bit_cast<float>(0x34000001u),
         -4194304.0f * std::bit_cast<float>(0x34000001u)},
        {"Int24In32 ignores the lowest byte", DeviceSampleFormat::Int24In32, {0x7B, 0xFF, 0xFF, 0x7F}, 1.0f, 1.0f},
        {"Float32 1.5", DeviceSampleFormat::Float32, {0x00, 0x00, 0xC0, 0x3F}, 1.0f, 1.5f},
        {"Float32 -7", DeviceSampleFormat::Float32, {0x00, 0x00, 0xE0, 0xC0}, -1.0f, -7.0f},
    };
    for (const Case& c : cases)
        for (const int32_t channelCount : {1, 2, 3, 4, 6}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << channelCount << " channels");
            // Capture is tested through the wave format, so each sample class is turned back into
            // a header that classifies as it: Int24 into 24/24 bits, Int24In32 into 32/24.
            WaveFormatExtensible format = c.format == DeviceSampleFormat::Float32
                                              ? waveFormat(0xFFFE, kSubFormatIeeeFloat, 32, 32)
                                              : waveFormat(0xFFFE, kSubFormatPcm, uint16_t(sampleBytes(c.format) * 8),
                                                           c.format == DeviceSampleFormat::Int16 ? 16 : 24);
            std::vector<uint8_t> device;
            // Nine frames make two groups of four and one leftover frame.
            for (int32_t k = 0; k < 9 * channelCount; ++k)
                device.insert(device.end(), c.sample.begin(), c.sample.end());
            ChannelSet channels(channelCount, 9);
            convertFromDevice(channels.pointers.data(), device.data(), 9, channelCount, format);
            // The vector form serves only 2 and 4 channels, leftover frames included.
            const float expected = vectorFormsRun() && (channelCount == 2 || channelCount == 4) ? c.vector : c.portable;
            for (float* p : channels.pointers)
                EXPECT_EQ(std::vector<float>(p, p + 9), std::vector<float>(9, expected));
        }
}

TEST(DeviceBufferConverters, VectorFormsMatchThePortableFormOnRandomData)
{
    // The fixed seed repeats the same data on each run, so a failure can be reproduced.
    std::mt19937 random(18);
    // Reaches past -1 and 1 so that both the limited and the unlimited range are exercised.
    std::uniform_real_distribution<float> wide(-1.6f, 1.6f);
    std::uniform_int_distribution<int> byte(0, 255);
    for (const DeviceSampleFormat format : kFormats)
        for (const int32_t channelCount : {2, 4})
            for (const int32_t misalign : {0, 1})
                for (int32_t frames = 0; frames <= 13; ++frames) {
                    SCOPED_TRACE(testing::Message() << "format " << int(format) << ", " << channelCount
                                                    << " channels, " << frames << " frames, misalign " << misalign);
                    const size_t deviceBytes = size_t(frames) * channelCount * sampleBytes(format);
                    std::vector<uint8_t> device(deviceBytes);
                    for (uint8_t& b : device)
                        b = uint8_t(byte(random));
                    // Random bytes could form a NaN, which never compares equal to itself, so
                    // float samples are drawn from a bounded range instead.
                    if (format == DeviceSampleFormat::Float32)
                        for (size_t k = 0; k + 4 <= deviceBytes; k += 4) {
                            const float v = wide(random);
                            std::memcpy(device.data() + k, &v, 4);
                        }

                    // Capture: identical, except that the vector form passes floats unlimited.
                    ChannelSet portable(channelCount, frames, misalign);
                    ChannelSet vector(channelCount, frames, misalign);
                    convertFromDeviceWith(DeviceConverterForm::Portable, format, portable.pointers.data(),
                                          device.data(), frames, channelCount);
                    convertFromDeviceWith(DeviceConverterForm::Vector, format, vector.pointers.data(), device.data(),
                                          frames, channelCount);
                    if (format == DeviceSampleFormat::Float32) {
                        for (int32_t f = 0; f < frames; ++f)
                            for (int32_t c = 0; c < channelCount; ++c) {
                                float raw;
                                // Device samples are interleaved: with 4 channels, frame 2 of
                                // channel 1 is sample 9 and starts at byte 36.
                                std::memcpy(&raw, device.data() + (f * channelCount + c) * 4, 4);
                                EXPECT_EQ(vector.pointers[c][f], vectorFormsRun() ? raw : std::clamp(raw, -1.0f, 1.0f));
                                EXPECT_EQ(portable.pointers[c][f], std::clamp(raw, -1.0f, 1.0f));
                            }
                    } else {
                        EXPECT_EQ(bitsOf(vector, frames), bitsOf(portable, frames));
                    }

                    // Render: identical, except the 24-bit groups of four, which round to nearest.
                    ChannelSet engine(channelCount, frames, misalign);
                    // Puts a NaN at frames 3 and 10, or 2 and 9 when misaligned. Over the
                    // different lengths these fall both inside groups of four and among the
                    // leftover frames: frame 10 is a leftover of 11 frames but part of a group of
                    // 12.
                    for (float* p : engine.pointers)
                        for (int32_t f = 0; f < frames; ++f)
                            p[f] = (f + misalign) % 7 == 3 ? NAN : wide(random);
                    // The two outputs start with different fills, so a byte that both forms leave
                    // unwritten still makes them unequal.
                    std::vector<uint8_t> portableOut(deviceBytes, 0xAA);
                    std::vector<uint8_t> vectorOut(deviceBytes, 0x55);
                    convertToDeviceWith(DeviceConverterForm::Portable, format, engine.pointers.data(),
                                        portableOut.data(), frames, channelCount);
                    convertToDeviceWith(DeviceConverterForm::Vector, format, engine.pointers.data(), vectorOut.data(),
                                        frames, channelCount);
                    if (format == DeviceSampleFormat::Int24 || format == DeviceSampleFormat::Int24In32) {
                        const int32_t bytes = sampleBytes(format);
                        for (int32_t f = 0; f < frames; ++f)
                            for (int32_t c = 0; c < channelCount; ++c) {
                                const float v = engine.pointers[c][f];
                                // NaN is handled before the clamp, because std::clamp would return
                                // it unchanged and converting NaN to an integer is undefined.
                                const float limited = std::isnan(v) ? -1.0f : std::clamp(v, -1.0f, 1.0f);
                                const float scaled = limited * 8388607.0f;
                                // Clearing the two low bits gives the frames in whole groups: 13
                                // becomes 12, so only frame 12 is truncated.
                                const bool rounded = vectorFormsRun() && f < (frames & ~3);
                                // nearbyint follows the current rounding mode, by default to
                                // nearest with ties to even; the plain cast drops the fraction
                                // toward zero.
                                const int32_t expected = rounded ? int32_t(std::nearbyint(scaled))
                                                                           : int32_t(scaled);
                                uint32_t raw = 0;
                                std::memcpy(&raw, vectorOut.data() + (f * channelCount + c) * bytes, bytes);
                                // Both branches restore the sign. Int24 is shifted up until its
                                // top bit is the sign bit and then back down, so 0x800001 gives
                                // -8388607. Int24In32 already has its sign at the top.
                                const int32_t got = format == DeviceSampleFormat::Int24In32
                                                        ? int32_t(raw) >> 8
                                                        : int32_t(raw << 8) >> 8;
                                EXPECT_EQ(got, expected) << "frame " << f << " channel " << c;
                                if (format == DeviceSampleFormat::Int24In32) {
                                    EXPECT_EQ(raw & 0xFF, 0u);
                                }
                            }
                    } else {
                        EXPECT_EQ(vectorOut, portableOut);
                    }
                }
}
