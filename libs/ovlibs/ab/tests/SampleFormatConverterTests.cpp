/*
 * Checks SampleFormatConverter in two ways: by converting small buffers and comparing the output
 * bytes, and by asking which format pairs it accepts. A case names a source and a destination
 * SampleFormat, makeConverter passes both on, and convert works on arrays of buffer pointers with
 * a frame offset for each side. Output buffers are filled with 0xAA beforehand, so samples left
 * unwritten, or written where they should not be, show up in the comparison.
 */
#include "ab/SampleFormatConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using OV::AB::SampleFormatConverter;

namespace {

// Two channels come either split, with one buffer each, or interleaved in a single buffer. For
// mono the interleaved flag makes no difference to the buffer sizes computed here.
struct SampleFormat {
    int32_t channels;
    bool interleaved;
    bool isFloat;
    int32_t bits;
};

constexpr SampleFormat kMonoI8{1, false, false, 8};
constexpr SampleFormat kMonoI16{1, false, false, 16};
constexpr SampleFormat kMonoI24{1, false, false, 24};
constexpr SampleFormat kMonoI32{1, false, false, 32};
constexpr SampleFormat kMonoF32{1, false, true, 32};
constexpr SampleFormat kSplitI8{2, false, false, 8};
constexpr SampleFormat kSplitI16{2, false, false, 16};
constexpr SampleFormat kSplitI24{2, false, false, 24};
constexpr SampleFormat kSplitI32{2, false, false, 32};
constexpr SampleFormat kSplitF32{2, false, true, 32};
constexpr SampleFormat kInterleavedI16{2, true, false, 16};

using Bytes = std::vector<uint8_t>;

Bytes f32(float v)
{
    // memcpy takes the float's bytes in host order, and the integer goldens are written low byte
    // first, so the expected data as a whole suits a little-endian host.
    Bytes b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

SampleFormatConverter makeConverter(const SampleFormat& s, const SampleFormat& d)
{
    // The source's four fields go first, then the destination's. Both halves have the same types,
    // so a swap would still compile.
    return SampleFormatConverter(s.channels, s.interleaved, s.isFloat, s.bits, d.channels, d.interleaved, d.isFloat,
                                 d.bits);
}

struct ConversionCase {
    std::string name;
    SampleFormat source;
    std::vector<Bytes> sourceBuffers;
    SampleFormat destination;
    std::vector<Bytes> expected; // little-endian bytes per destination buffer
};

// Golden bytes written out by hand from the conversion rules, so a slip in
// the scale, rounding or layout shows as a byte difference.
const std::vector<ConversionCase>& conversionCases()
{
    // Floats scale up by the largest positive value but integers scale down by a power of two: 1.0
    // gives 32767 (FF 7F) and -1.0 gives -32767 (01 80), while -32768 (00 80) gives -1.0. The
    // 32-bit result is the 24-bit one times 256, so 1.0 ends as 7FFFFF00. In stereo to mono I32,
    // 7FFFFFFF twice sums to -2 in 32 bits and halves to -1, FF FF FF FF. I16 samples -1 and 0
    // average to 0, where a right shift would give -1.
    static const std::vector<ConversionCase> cases = {
        {"float 1.0 to I16", kMonoF32, {f32(1.0f)}, kMonoI16, {{0xFF, 0x7F}}},
        {"float 1.0 to I24", kMonoF32, {f32(1.0f)}, kMonoI24, {{0xFF, 0xFF, 0x7F}}},
        {"float 1.0 to I32", kMonoF32, {f32(1.0f)}, kMonoI32, {{0x00, 0xFF, 0xFF, 0x7F}}},
        {"float -1.0 to I16", kMonoF32, {f32(-1.0f)}, kMonoI16, {{0x01, 0x80}}},
        {"float -1.0 to I24", kMonoF32, {f32(-1.0f)}, kMonoI24, {{0x01, 0x00, 0x80}}},
        {"float -1.0 to I32", kMonoF32, {f32(-1.0f)}, kMonoI32, {{0x00, 0x01, 0x00, 0x80}}},
        // Out of range floats are scaled without a limit: 49150 keeps its low 16 bits,
        // and beyond the 32-bit range the result is the invalid-conversion value.
        {"float 1.5 to I16 wraps", kMonoF32, {f32(1.5f)}, kMonoI16, {{0xFE, 0xBF}}},
        {"float 1.5 to I32 is invalid", kMonoF32, {f32(1.5f)}, kMonoI32, {{0x00, 0x00, 0x00, 0x80}}},
        {"float -3.0 to I32 is invalid", kMonoF32, {f32(-3.0f)}, kMonoI32, {{0x00, 0x00, 0x00, 0x80}}},
        {"float NaN to I16 keeps low bits of invalid", kMonoF32, {f32(NAN)}, kMonoI16, {{0x00, 0x00}}},
        {"float 1e10 to I24 is invalid", kMonoF32, {f32(1e10f)}, kMonoI24, {{0x00, 0x00, 0x80}}},
        {"I24 most negative to float", kMonoI24, {{0x00, 0x00, 0x80}}, kMonoF32, {f32(-1.0f)}},
        {"I16 most negative to float", kMonoI16, {{0x00, 0x80}}, kMonoF32, {f32(-1.0f)}},
        {"I32 largest to float rounds to 1", kMonoI32, {{0xFF, 0xFF, 0xFF, 0x7F}}, kMonoF32, {f32(1.0f)}},
        {"I8 to float", kMonoI8, {{0xC0}}, kMonoF32, {f32(-0.5f)}},
        {"I8 to I16", kMonoI8, {{0x81}}, kMonoI16, {{0x00, 0x81}}},
        {"I16 to I32 shifts", kMonoI16, {{0x34, 0x92}}, kMonoI32, {{0x00, 0x00, 0x34, 0x92}}},
        {"I32 -1 to I16 rounds toward zero", kMonoI32, {{0xFF, 0xFF, 0xFF, 0xFF}}, kMonoI16, {{0x00, 0x00}}},
        {"I24 -1 to I16 takes the upper bytes", kMonoI24, {{0xFF, 0xFF, 0xFF}}, kMonoI16, {{0xFF, 0xFF}}},
        {"I24 to I24 copies", kMonoI24, {{0x12, 0x34, 0x96}}, kMonoI24, {{0x12, 0x34, 0x96}}},
        {"float to float copies the bits", kMonoF32, {{0x01, 0x00, 0xC0, 0x7F}}, kMonoF32, {{0x01, 0x00, 0xC0, 0x7F}}},
        // Stereo made mono: each encoding pair combines in its own order.
        {"stereo I16 full scale to mono", kSplitI16, {{0xFF, 0x7F}, {0xFF, 0x7F}}, kMonoI16, {{0xFF, 0x7F}}},
        {"stereo I16 -1 and 0 to mono", kInterleavedI16, {{0xFF, 0xFF, 0x00, 0x00}}, kMonoI16, {{0x00, 0x00}}},
        {"stereo I8 -1 and 0 to mono", kSplitI8, {{0xFF}, {0x00}}, kMonoI8, {{0x00}}},
        {"stereo I8 to mono I16", kSplitI8, {{0x7F}, {0x7F}}, kMonoI16, {{0x00, 0x7F}}},
        {"stereo I16 to mono I32", kSplitI16, {{0x00, 0x80}, {0x00, 0x80}}, kMonoI32, {{0x00, 0x00, 0x00, 0x80}}},
        {"stereo I16 to mono float", kSplitI16, {{0x00, 0x40}, {0x00, 0x40}}, kMonoF32, {f32(0.5f)}},
        {"stereo I24 -1 -1 to mono I16 halves first", kSplitI24, {{0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}}, kMonoI16,
         {{0x00, 0x00}}},
        {"stereo I24 to mono float", kSplitI24, {{0x00, 0x00, 0x80}, {0x00, 0x00, 0x80}}, kMonoF32, {f32(-1.0f)}},
        {"stereo I32 to mono I16 divides each", kSplitI32, {{0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}},
         kMonoI16, {{0x00, 0x00}}},
        {"stereo I32 sum wraps at 32 bits", kSplitI32, {{0xFF, 0xFF, 0xFF, 0x7F}, {0xFF, 0xFF, 0xFF, 0x7F}}, kMonoI32,
         {{0xFF, 0xFF, 0xFF, 0xFF}}},
        {"stereo I32 to mono float", kSplitI32, {{0xFF, 0xFF, 0xFF, 0x7F}, {0xFF, 0xFF, 0xFF, 0x7F}}, kMonoF32,
         {f32(1.0f)}},
        {"stereo float to mono I16", kSplitF32, {f32(1.0f), f32(0.5f)}, kMonoI16, {{0xFF, 0x5F}}},
        {"stereo float to mono I24 sums first", kSplitF32, {f32(1.0f), f32(1.0f)}, kMonoI24, {{0xFF, 0xFF, 0x7F}}},
        {"stereo float to mono I32 sum wraps", kSplitF32, {f32(1.0f), f32(1.0f)}, kMonoI32,
         {{0x00, 0xFF, 0xFF, 0xFF}}},
        {"stereo float to mono float", kSplitF32, {f32(1.0f), f32(0.5f)}, kMonoF32, {f32(0.75f)}},
        // Arrangements: mono to both sides, stereo rearranged.
        {"mono I16 to interleaved writes twice", kMonoI16, {{0x34, 0x12, 0x78, 0x56}}, kInterleavedI16,
         {{0x34, 0x12, 0x34, 0x12, 0x78, 0x56, 0x78, 0x56}}},
        {"mono float to split I24", kMonoF32, {f32(-1.0f)}, kSplitI24, {{0x01, 0x00, 0x80}, {0x01, 0x00, 0x80}}},
        {"split to interleaved", kSplitI16, {{1, 0, 2, 0}, {3, 0, 4, 0}}, kInterleavedI16, {{1, 0, 3, 0, 2, 0, 4, 0}}},
        {"interleaved to split", kInterleavedI16, {{1, 0, 3, 0, 2, 0, 4, 0}}, kSplitI16, {{1, 0, 2, 0}, {3, 0, 4, 0}}},
        {"interleaved I16 to interleaved float", kInterleavedI16, {{0x00, 0x80, 0x00, 0x40}}, SampleFormat{2, true, true, 32},
         {cat({f32(-1.0f), f32(0.5f)})}},
    };
    // The table is built on the first call and lives until the program ends, so the returned
    // reference stays valid.
    return cases;
}

int32_t bytesPerSample(const SampleFormat& f)
{
    // 24 bits give 3, so such samples are packed with no fourth byte.
    return f.bits / 8;
}

std::vector<Bytes> filledBuffers(const SampleFormat& f, int32_t frames, uint8_t fill)
{
    // Interleaved stereo keeps both channels in one buffer, so a frame counts twice there: 2
    // frames of I16 take 8 bytes. 4 frames of split F32 take 16 bytes in each of two buffers.
    const size_t perBuffer = size_t(frames) * bytesPerSample(f) * (f.channels == 2 && f.interleaved ? 2 : 1);
    return std::vector<Bytes>(f.channels == 2 && !f.interleaved ? 2 : 1, Bytes(perBuffer, fill));
}

} // namespace

TEST(SampleFormatConverter, ConvertsEachCaseToTheGoldenBytes)
{
    for (const ConversionCase& c : conversionCases()) {
        SCOPED_TRACE(c.name);
        const SampleFormatConverter converter = makeConverter(c.source, c.destination);
        ASSERT_TRUE(converter.isConverting());
        // The frame count is worked back from the golden bytes: 8 bytes of interleaved I16 are 8 /
        // 2 / 2 = 2 frames.
        const int32_t frames = int32_t(c.expected[0].size()) / bytesPerSample(c.destination)
                               / (c.destination.channels == 2 && c.destination.interleaved ? 2 : 1);
        std::vector<Bytes> out = filledBuffers(c.destination, frames, 0xAA);
        std::vector<const void*> in;
        for (const Bytes& b : c.sourceBuffers)
            in.push_back(b.data());
        // The pointers are taken once out has its final size, since a later resize could leave
        // them dangling.
        std::vector<void*> outPointers;
        for (Bytes& b : out)
            outPointers.push_back(b.data());
        converter.convert(in.data(), 0, outPointers.data(), 0, frames);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(SampleFormatConverter, OffsetsCountFramesOnBothSides)
{
    // Interleaved I16 from frame 1 into split float at frame 2: the byte positions
    // differ per side (4 bytes a frame in, 4 bytes a frame per buffer out).
    const Bytes in = {0, 0, 0, 0, 0x00, 0x40, 0x00, 0xC0, 0x00, 0x80, 0xFF, 0x7F};
    std::vector<Bytes> out = filledBuffers(kSplitF32, 4, 0xAA);
    const void* inPointers[] = {in.data()};
    void* outPointers[] = {out[0].data(), out[1].data()};
    // Source frame 1 starts at byte 4, and destination frame 2 at byte 8 of each buffer. The two
    // frames read are 4000, C000 and 8000, 7FFF, left sample first, so the left buffer gets 16384
    // / 32768 = 0.5 and -1.0, and the right one -0.5 and 32767 / 32768.
    makeConverter(kInterleavedI16, kSplitF32).convert(inPointers, 1, outPointers, 2, 2);
    const Bytes untouched(8, 0xAA);
    EXPECT_EQ(out[0], cat({untouched, f32(0.5f), f32(-1.0f)}));
    EXPECT_EQ(out[1], cat({untouched, f32(-0.5f), f32(32767.0f / 32768.0f)}));
}

TEST(SampleFormatConverter, FormatsWithoutARowLeaveTheDestinationUntouched)
{
    struct Missing {
        const char* name;
        SampleFormat source;
        SampleFormat destination;
    };
    // The refusals differ in kind: an encoding that is not taken at all, such as 64-bit float or a
    // float of 16 bits; a channel count of three; or two usable formats with no row for the pair,
    // such as I8 to I24. The last kind can depend on the arrangement: I24 to I24 works from mono
    // to mono but not from mono to split.
    const Missing cases[] = {
        {"64-bit float source", {1, false, true, 64}, kMonoF32},
        {"64-bit float destination", kMonoF32, {1, false, true, 64}},
        {"three channels", {3, true, false, 16}, kMonoI16},
        {"I8 to I24", kMonoI8, kMonoI24},
        {"float to I8", kMonoF32, kMonoI8},
        {"I24 to I24 across arrangements", kMonoI24, kSplitI24},
        {"float to interleaved I24", kMonoF32, {2, true, false, 24}},
        {"float flag with 16 bits", {1, false, true, 16}, kMonoI16},
    };
    for (const Missing& c : cases) {
        SCOPED_TRACE(c.name);
        const SampleFormatConverter converter = makeConverter(c.source, c.destination);
        EXPECT_FALSE(converter.isConverting());
        // Four frames of the widest format here, 64-bit mono, take 32 bytes, so 64 leaves room
        // even if a conversion did run.
        Bytes in(64, 0x11);
        Bytes out(64, 0xAA);
        const void* inPointers[] = {in.data(), in.data(), in.data()};
        void* outPointers[] = {out.data(), out.data(), out.data()};
        converter.convert(inPointers, 0, outPointers, 0, 4);
        EXPECT_EQ(out, Bytes(64, 0xAA));
    }
}

TEST(SampleFormatConverter, TableHasExactlyTheListedEncodingAndArrangementPairs)
{
    struct Encoding {
        bool isFloat;
        int32_t bits;
    };
    // The position in this array names the encoding below: 0 to 3 are I8 to I32, 4 is 32-bit float
    // and 5 is 64-bit float, which appears in no accepted pair.
    const Encoding encodings[] = {{false, 8}, {false, 16}, {false, 24}, {false, 32}, {true, 32}, {true, 64}};
    // Mono, split stereo and interleaved stereo, with bits left at 0 for the loop to fill in.
    const SampleFormat arrangements[] = {{1, false, false, 0}, {2, false, false, 0}, {2, true, false, 0}};
    // Encoding pairs with every arrangement pair, by index into encodings.
    const std::vector<std::pair<int, int>> full = {{0, 0}, {0, 1}, {0, 4}, {1, 1}, {1, 3}, {1, 4}, {2, 1},
                                                   {2, 4}, {3, 1}, {3, 3}, {3, 4}, {4, 1}, {4, 3}, {4, 4}};
    int rows = 0;
    for (int se = 0; se < 6; ++se)
        for (int de = 0; de < 6; ++de)
            for (int sa = 0; sa < 3; ++sa)
                for (int da = 0; da < 3; ++da) {
                    SampleFormat s = arrangements[sa];
                    SampleFormat d = arrangements[da];
                    s.isFloat = encodings[se].isFloat;
                    s.bits = encodings[se].bits;
                    d.isFloat = encodings[de].isFloat;
                    d.bits = encodings[de].bits;
                    bool expected = std::find(full.begin(), full.end(), std::pair{se, de}) != full.end();
                    // I24 to I24 is not in full, so expected is false up to here; it is accepted
                    // where the arrangement stays the same.
                    if (se == 2 && de == 2)
                        expected = sa == da;
                    // Float to I24 exists for mono to mono, mono to split and split to mono, with
                    // no interleaved form on either side.
                    if (se == 4 && de == 2)
                        expected = (sa == 0 && da == 0) || (sa == 0 && da == 1) || (sa == 1 && da == 0);
                    SCOPED_TRACE(testing::Message() << se << "->" << de << " arrangement " << sa << "->" << da);
                    EXPECT_EQ(makeConverter(s, d).isConverting(), expected);
                    rows += expected;
                }
    // 14 pairs with all 9 arrangement pairs make 126, plus 3 for I24 to I24 and 3 for float to
    // I24. The total also guards the expectation itself, since adding or losing an entry in full
    // changes it.
    EXPECT_EQ(rows, 132);
}
