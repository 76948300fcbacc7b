/*
 * Converts runs of audio frames between integer and float sample formats and between mono, split
 * stereo and interleaved stereo. The constructor searches a table built at compile time for the
 * row that matches both formats and keeps its function; without a match it keeps one that does
 * nothing. Each row points to its own instance of one loop template, which loads a sample, applies
 * the rule for that pair of encodings and stores the result. The format is thus decided once, not
 * per sample.
 */
#include "ab/SampleFormatConverter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace OV::AB {

static_assert(std::endian::native == std::endian::little, "device samples are stored little-endian");

// Drops the fraction, so 1.9 gives 1 and -1.9 gives -1. NaN and values outside the int32 range
// give INT32_MIN on both paths, because that is what the SSE instruction returns for them.
int32_t truncateToInt32(float value) noexcept
{
#if defined(__SSE__)
    return _mm_cvtt_ss2si(_mm_set_ss(value));
#else
    // The comparison is false for NaN as well; a plain cast would be undefined there.
    if (value >= -2147483648.0f && value < 2147483648.0f)
        return static_cast<int32_t>(value);
    return INT32_MIN;
#endif
}

namespace {

enum class Encoding { I8, I16, I24, I32, F32 };

// Bytes one sample occupies in memory. 24-bit samples are packed into three bytes, without
// padding.
constexpr int32_t encodingBytes(Encoding e)
{
    switch (e) {
    case Encoding::I8: return 1;
    case Encoding::I16: return 2;
    case Encoding::I24: return 3;
    case Encoding::I32:
    case Encoding::F32: return 4;
    }
    return 0;
}

// Integers travel as int32 between load and store, floats as float.
template <Encoding E>
using SampleValue = std::conditional_t<E == Encoding::F32, float, int32_t>;

template <Encoding E>
inline SampleValue<E> loadSample(const uint8_t* p) noexcept
{
    if constexpr (E == Encoding::I8) {
        return static_cast<int8_t>(p[0]);
    } else if constexpr (E == Encoding::I16) {
        // Copying the bytes makes no demand on the alignment of the buffer.
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    } else if constexpr (E == Encoding::I24) {
        // The three bytes go into the top of the word so that the arithmetic shift back extends
        // the sign: FF FF FF becomes 0xFFFFFF00, then -1.
        const uint32_t raw = uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24;
        return static_cast<int32_t>(raw) >> 8;
    } else if constexpr (E == Encoding::I32) {
        int32_t v;
        std::memcpy(&v, p, 4);
        return v;
    } else {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
}

// Integer stores keep the low bits of the value.
template <Encoding E>
inline void storeSample(uint8_t* p, SampleValue<E> v) noexcept
{
    if constexpr (E == Encoding::I8) {
        p[0] = static_cast<uint8_t>(v);
    } else if constexpr (E == Encoding::I16) {
        const int16_t s = static_cast<int16_t>(v);
        std::memcpy(p, &s, 2);
    } else if constexpr (E == Encoding::I24) {
        const uint32_t u = static_cast<uint32_t>(v);
        p[0] = uint8_t(u);
        p[1] = uint8_t(u >> 8);
        p[2] = uint8_t(u >> 16);
    } else {
        std::memcpy(p, &v, 4);
    }
}

// Signed sum that wraps like the processor's 32-bit add.
inline int32_t wrappingAdd(int32_t a, int32_t b) noexcept
{
    // Added as unsigned because overflow of a signed sum is undefined.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Keeps full scale inside the int32 range: 1.0 gives 2147483392, and shifted right by 8 that is
// 8388607, the largest 24-bit value. A factor of 2^31 would turn 1.0 into INT32_MIN.
constexpr float kFloatToInt32Scale = 2147483392.0f; // 2^31 - 256
// Half the scale above, for the sum of two samples: 1.0 + 1.0 again gives 2147483392.
constexpr float kFloatToInt32HalfScale = 1073741696.0f;

// One sample (one) and the two samples of a stereo frame made mono (mix).
template <Encoding S, Encoding D>
struct SampleRule;

// Supplies the unchanged sample for pairs of equal encoding; a pair that also needs a mono mix
// adds it in its own rule.
template <Encoding E>
struct CopyRule {
    static SampleValue<E> one(SampleValue<E> x) noexcept { return x; }
};

template <>
struct SampleRule<Encoding::I8, Encoding::I8> : CopyRule<Encoding::I8> {
    static int32_t mix(int32_t a, int32_t b) noexcept { return (a + b) / 2; }
};
template <>
struct SampleRule<Encoding::I8, Encoding::I16> {
    static int32_t one(int32_t x) noexcept { return x * 256; }
    // Half of 256, so averaging and widening are one step and the half bit survives: 1 and 2 give
    // 384, which is 1.5 times 256.
    static int32_t mix(int32_t a, int32_t b) noexcept { return (a + b) * 128; }
};
template <>
struct SampleRule<Encoding::I8, Encoding::F32> {
    static float one(int32_t x) noexcept { return float(x) * 0.0078125f; }
    static float mix(int32_t a, int32_t b) noexcept { return float(a + b) * 0.00390625f; }
};
template <>
struct SampleRule<Encoding::I16, Encoding::I16> : CopyRule<Encoding::I16> {
    static int32_t mix(int32_t a, int32_t b) noexcept { return (a + b) / 2; }
};
template <>
struct SampleRule<Encoding::I16, Encoding::I32> {
    static int32_t one(int32_t x) noexcept { return x * 65536; }
    // The sum of two 16-bit samples lies between -65536 and 65534, so the product just fits: the
    // lowest is exactly -2147483648.
    static int32_t mix(int32_t a, int32_t b) noexcept { return (a + b) * 32768; }
};
template <>
struct SampleRule<Encoding::I16, Encoding::F32> {
    static float one(int32_t x) noexcept { return float(x) * 0x1p-15f; }
    static float mix(int32_t a, int32_t b) noexcept { return float(a + b) * 0x1p-16f; }
};
template <>
struct SampleRule<Encoding::I24, Encoding::I16> {
    // The shift rounds down, so -1 stays -1, while the division used for 32-bit sources rounds
    // towards zero and turns -1 into 0.
    static int32_t one(int32_t x) noexcept { return x >> 8; }
    // Each side is shifted and halved on its own before the sum: two samples of 768 give 1 + 1 =
    // 2.
    static int32_t mix(int32_t a, int32_t b) noexcept { return (a >> 8) / 2 + (b >> 8) / 2; }
};
template <>
struct SampleRule<Encoding::I24, Encoding::F32> {
    // Multiplying by 256 moves the 24-bit value to the top of an int32, where -8388608 becomes
    // -2^31 and so -1.0.
    static float one(int32_t x) noexcept { return float(x * 256) * 0x1p-31f; }
    // Both sides become float before the addition, since the integer sum of two scaled samples
    // could overflow.
    static float mix(int32_t a, int32_t b) noexcept { return (float(a * 256) + float(b * 256)) * 0x1p-32f; }
};
// Has no mix, so the table may list this pair just for arrangements that do not fold stereo to
// mono; others would not compile.
template <>
struct SampleRule<Encoding::I24, Encoding::I24> : CopyRule<Encoding::I24> {};
template <>
struct SampleRule<Encoding::I32, Encoding::I16> {
    static int32_t one(int32_t x) noexcept { return x / 65536; }
    static int32_t mix(int32_t a, int32_t b) noexcept { return (a / 65536 + b / 65536) / 2; }
};
template <>
struct SampleRule<Encoding::I32, Encoding::I32> : CopyRule<Encoding::I32> {
    static int32_t mix(int32_t a, int32_t b) noexcept { return wrappingAdd(a, b) / 2; }
};
template <>
struct SampleRule<Encoding::I32, Encoding::F32> {
    // INT32_MAX rounds up to 2^31 as a float, so it yields exactly 1.0.
    static float one(int32_t x) noexcept { return float(x) * 0x1p-31f; }
    static float mix(int32_t a, int32_t b) noexcept { return (float(a) + float(b)) * 0x1p-32f; }
};
template <>
struct SampleRule<Encoding::F32, Encoding::I16> {
    // Scaling by 32767 keeps 1.0 within 16 bits and makes the range symmetric: -1.0 gives -32767,
    // and 0.5 gives 16383 after truncation.
    static int32_t one(float x) noexcept { return static_cast<int16_t>(truncateToInt32(x * 32767.0f)); }
    static int32_t mix(float a, float b) noexcept { return (one(a) + one(b)) / 2; }
};
template <>
struct SampleRule<Encoding::F32, Encoding::I24> {
    static int32_t one(float x) noexcept { return truncateToInt32(x * kFloatToInt32Scale) >> 8; }
    static int32_t mix(float a, float b) noexcept { return truncateToInt32((a + b) * kFloatToInt32HalfScale) >> 8; }
};
template <>
struct SampleRule<Encoding::F32, Encoding::I32> {
    static int32_t one(float x) noexcept { return truncateToInt32(x * kFloatToInt32Scale); }
    static int32_t mix(float a, float b) noexcept { return wrappingAdd(one(a), one(b)) / 2; }
};
template <>
struct SampleRule<Encoding::F32, Encoding::F32> : CopyRule<Encoding::F32> {
    static float mix(float a, float b) noexcept { return (a + b) * 0.5f; }
};

// Split stereo has one buffer per channel; interleaved stereo alternates left and right in one
// buffer. No table row carries kNoArrangement, so other channel counts find no conversion.
enum Arrangement : int32_t { kMono = 0, kStereoSplit = 1, kStereoInterleaved = 2, kNoArrangement = 3 };

// Converts the given number of frames, none if it is zero or negative. Offsets count frames, not
// bytes or single samples. The second pointer of either array is read just for split stereo, so
// the other arrangements need one buffer.
template <Encoding S, Encoding D, Arrangement SA, Arrangement DA>
void convertRun(const void* const* source, int32_t sourceOffset, void* const* destination, int32_t destinationOffset,
                int32_t frames) noexcept
{
    using Rule = SampleRule<S, D>;
    constexpr int32_t sb = encodingBytes(S);
    constexpr int32_t db = encodingBytes(D);
    // Distance between frames in bytes: interleaved 16-bit stereo steps by 4, so a frame offset of
    // 10 starts at byte 40 and its right sample at byte 42.
    constexpr int32_t sourceStride = SA == kStereoInterleaved ? 2 * sb : sb;
    constexpr int32_t destinationStride = DA == kStereoInterleaved ? 2 * db : db;
    // Widened before multiplying, so that a large frame offset does not overflow 32 bits.
    const uint8_t* sl = static_cast<const uint8_t*>(source[0]) + intptr_t(sourceOffset) * sourceStride;
    const uint8_t* sr = SA == kStereoSplit ? static_cast<const uint8_t*>(source[1]) + intptr_t(sourceOffset) * sb
                                           : sl + sb;
    uint8_t* dl = static_cast<uint8_t*>(destination[0]) + intptr_t(destinationOffset) * destinationStride;
    uint8_t* dr = DA == kStereoSplit ? static_cast<uint8_t*>(destination[1]) + intptr_t(destinationOffset) * db
                                     : dl + db;
    for (int32_t f = 0; f < frames; ++f) {
        const intptr_t s = intptr_t(f) * sourceStride;
        const intptr_t d = intptr_t(f) * destinationStride;
        // The arrangement is settled at compile time, leaving no such branch in the loop. A mono
        // source is converted once and the same value goes to both channels.
        if constexpr (SA == kMono) {
            const auto v = Rule::one(loadSample<S>(sl + s));
            storeSample<D>(dl + d, v);
            if constexpr (DA != kMono)
                storeSample<D>(dr + d, v);
        } else if constexpr (DA == kMono) {
            storeSample<D>(dl + d, Rule::mix(loadSample<S>(sl + s), loadSample<S>(sr + s)));
        } else {
            storeSample<D>(dl + d, Rule::one(loadSample<S>(sl + s)));
            storeSample<D>(dr + d, Rule::one(loadSample<S>(sr + s)));
        }
    }
}

// Stands in when no row matches, so the stored function can be called without a null test; the
// destination keeps its contents.
void convertNothing(const void* const*, int32_t, void* const*, int32_t, int32_t) noexcept {}

// The first six fields are the search key and the last is the function to run.
struct ConversionRow {
    Arrangement sourceArrangement;
    bool sourceFloat;
    int32_t sourceBits;
    Arrangement destinationArrangement;
    bool destinationFloat;
    int32_t destinationBits;
    SampleFormatConverter::ConvertFunction function;
};

constexpr int32_t encodingBits(Encoding e)
{
    return encodingBytes(e) * 8;
}

// Derives the key from the same template arguments as the function, so the two cannot disagree.
template <Encoding S, Encoding D, Arrangement SA, Arrangement DA>
constexpr ConversionRow row()
{
    return {SA, S == Encoding::F32, encodingBits(S), DA, D == Encoding::F32, encodingBits(D), &convertRun<S, D, SA, DA>};
}

// The three source arrangements times the three destination ones. Folding stereo to mono is among
// them, so the pair's rule must have both one and mix.
template <Encoding S, Encoding D>
constexpr std::array<ConversionRow, 9> everyArrangement()
{
    return {row<S, D, kMono, kMono>(),
            row<S, D, kMono, kStereoSplit>(),
            row<S, D, kMono, kStereoInterleaved>(),
            row<S, D, kStereoSplit, kMono>(),
            row<S, D, kStereoSplit, kStereoSplit>(),
            row<S, D, kStereoSplit, kStereoInterleaved>(),
            row<S, D, kStereoInterleaved, kMono>(),
            row<S, D, kStereoInterleaved, kStereoSplit>(),
            row<S, D, kStereoInterleaved, kStereoInterleaved>()};
}

// The comma fold runs from left to right, so each part is copied to the current position before
// that moves on by the part's length.
template <size_t... N>
constexpr auto joinRows(const std::array<ConversionRow, N>&... parts)
{
    std::array<ConversionRow, (N + ...)> all{};
    size_t at = 0;
    ((std::copy(parts.begin(), parts.end(), all.begin() + at), at += N), ...);
    return all;
}

using E = Encoding;

// Pairs left out, such as 8-bit to 32-bit integer, have no conversion. The two short lists hold
// just the arrangements offered for their pair.
constexpr auto kConversionTable = joinRows(
    everyArrangement<E::I8, E::I8>(), everyArrangement<E::I8, E::I16>(), everyArrangement<E::I8, E::F32>(),
    everyArrangement<E::I16, E::I16>(), everyArrangement<E::I16, E::I32>(), everyArrangement<E::I16, E::F32>(),
    everyArrangement<E::I24, E::I16>(), everyArrangement<E::I24, E::F32>(),
    std::array<ConversionRow, 3>{row<E::I24, E::I24, kMono, kMono>(),
                                 row<E::I24, E::I24, kStereoSplit, kStereoSplit>(),
                                 row<E::I24, E::I24, kStereoInterleaved, kStereoInterleaved>()},
    everyArrangement<E::I32, E::I16>(), everyArrangement<E::I32, E::I32>(), everyArrangement<E::I32, E::F32>(),
    everyArrangement<E::F32, E::I16>(), everyArrangement<E::F32, E::I32>(), everyArrangement<E::F32, E::F32>(),
    std::array<ConversionRow, 3>{row<E::F32, E::I24, kMono, kMono>(), row<E::F32, E::I24, kMono, kStereoSplit>(),
                                 row<E::F32, E::I24, kStereoSplit, kMono>()});

// Fourteen pairs with nine arrangements make 126 rows, and the two lists of three add 6. A new
// entry must change this number.
static_assert(kConversionTable.size() == 132);

// The interleaved flag has no effect for one channel, so mono matches whichever way it is set.
Arrangement arrangementOf(int32_t channels, bool interleaved)
{
    if (channels == 1)
        return kMono;
    if (channels == 2)
        return interleaved ? kStereoInterleaved : kStereoSplit;
    return kNoArrangement;
}

} // namespace

SampleFormatConverter::SampleFormatConverter(int32_t sourceChannels, bool sourceInterleaved, bool sourceFloat,
                                             int32_t sourceBits, int32_t destinationChannels,
                                             bool destinationInterleaved, bool destinationFloat,
                                             int32_t destinationBits) noexcept
    : function_(&convertNothing)
{
    const Arrangement sa = arrangementOf(sourceChannels, sourceInterleaved);
    const Arrangement da = arrangementOf(destinationChannels, destinationInterleaved);
    // All six properties must match exactly; there is no fallback to a near format. The search
    // runs once per converter.
    for (const ConversionRow& r : kConversionTable) {
        if (r.sourceArrangement == sa && r.sourceFloat == sourceFloat && r.sourceBits == sourceBits
            && r.destinationArrangement == da && r.destinationFloat == destinationFloat
            && r.destinationBits == destinationBits) {
            function_ = r.function;
            return;
        }
    }
}

bool SampleFormatConverter::isConverting() const noexcept
{
    // Tells whether the constructor found a row. Equal formats count as converting too, since
    // their copy has a row of its own.
    return function_ != &convertNothing;
}

} // namespace OV::AB
