/*
 * Rebuilds 512 floats per record by summing packed differences onto the base, or by converting raw
 * samples. The block-level functions run CheckRecord first and find each next record from the size
 * of the one before it, then hand the payload to DecodeCompressedBlock, which picks a routine by
 * op and does no bounds checks of its own. Integer samples are scaled after the sum, while float
 * records are summed as bit patterns and never scaled.
 */
#include "formats/codec/CompressedBlockDecoder.h"

#include <array>
#include <bit>
#include <cstring>
#include <utility>

namespace {

// Value k of a width-N stream: the two words around its first bit joined into
// 64 bits, so that a value straddling a word boundary needs no special case.
inline int32_t ExtractValue(const uint32_t* words, int wordCount, int width, int k)
{
    const unsigned bit = unsigned(k) * unsigned(width);
    const unsigned w = bit >> 5;
    const uint64_t low = words[w];
    // At width 2 the last value sits in the final word, so there is no next word to read and zero
    // stands in for it.
    const uint64_t high = (int(w) + 1 < wordCount) ? words[w + 1] : 0;
    const uint32_t raw = uint32_t(((high << 32) | low) >> (bit & 31));
    // Moving the value to the top drops its neighbours' bits, and the arithmetic shift back copies
    // its sign: at width 5 the bits 11111 become -1.
    return int32_t(raw << (32 - width)) >> (32 - width);
}

// Width fixed at compile time: the extraction loop has constant shifts and no
// dependency between values, the running sum is a separate pass.
template <int N>
void UnpackFixed(const uint8_t* payload, int32_t base, float* out, float scale)
{
    uint32_t words[16 * N];
    // The payload is a plain byte pointer with no promised alignment, so it is copied into words
    // rather than read through a cast.
    std::memcpy(words, payload, sizeof(words));
    int32_t values[kCompressedBlockFrames - 1];
    for (int k = 0; k < kCompressedBlockFrames - 1; ++k)
        values[k] = ExtractValue(words, 16 * N, N, k);
    // Unsigned, because the sum may wrap, which is undefined for signed integers. Base 100 with
    // differences 3 and -5 gives 100, 103, 98 before scaling.
    uint32_t sum = uint32_t(base);
    out[0] = float(int32_t(sum)) * scale;
    for (int k = 0; k < kCompressedBlockFrames - 1; ++k) {
        sum += uint32_t(values[k]);
        out[k + 1] = float(int32_t(sum)) * scale;
    }
}

using Unpacker = void (*)(const uint8_t*, int32_t, float*, float);

template <int... N>
constexpr auto MakeUnpackers(std::integer_sequence<int, N...>)
{
    // Entry i handles width i + 2, which is why the caller indexes with op - 2.
    return std::array<Unpacker, sizeof...(N)>{&UnpackFixed<N + 2>...};
}

// Widths 2..31.
constexpr auto kUnpackers = MakeUnpackers(std::make_integer_sequence<int, 30>{});

// Float records keep the 32-bit patterns: the sum is the float's bits.
void UnpackFloatDeltas(int32_t width, const uint8_t* payload, int32_t base, float* out)
{
    // Sized for width 31, the widest packed record; a larger width would overrun it, so the caller
    // checks op first.
    uint32_t words[16 * 31];
    std::memcpy(words, payload, size_t(64 * width));
    uint32_t sum = uint32_t(base);
    out[0] = std::bit_cast<float>(sum);
    for (int k = 0; k < kCompressedBlockFrames - 1; ++k) {
        sum += uint32_t(ExtractValue(words, 16 * width, width, k));
        out[k + 1] = std::bit_cast<float>(sum);
    }
}

} // namespace

// Gives the same output as UnpackFixed, with the width taken at run time. It does not check the
// width, which must be 2 to 31 to fit the word buffer.
void UnpackDeltasScalar(int32_t width, const uint8_t* payload, int32_t base, float* out, float scale)
{
    uint32_t words[16 * 31];
    std::memcpy(words, payload, size_t(64 * width));
    uint32_t sum = uint32_t(base);
    out[0] = float(int32_t(sum)) * scale;
    for (int k = 0; k < kCompressedBlockFrames - 1; ++k) {
        sum += uint32_t(ExtractValue(words, 16 * width, width, k));
        out[k + 1] = float(int32_t(sum)) * scale;
    }
}

void DecodeRawBlock16(const uint8_t* payload, float* out, float scale)
{
    int16_t values[kCompressedBlockFrames];
    std::memcpy(values, payload, sizeof(values));
    for (int k = 0; k < kCompressedBlockFrames; ++k)
        out[k] = float(values[k]) * scale;
}

void DecodeRawBlock24(const uint8_t* payload, float* out, float scale)
{
    for (int k = 0; k < kCompressedBlockFrames; ++k) {
        const uint8_t* p = payload + 3 * k;
        // The three bytes are placed in the upper 24 bits so that the shift back by 8 extends the
        // sign: FE FF FF becomes 0xFFFFFF00 + 0xFE's share, that is 0xFFFFFE00, and ends as -2.
        const int32_t v = int32_t((uint32_t(p[0]) << 8) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 24)) >> 8;
        out[k] = float(v) * scale;
    }
}

void DecodeRawBlock32(const uint8_t* payload, float* out, float scale)
{
    int32_t values[kCompressedBlockFrames];
    std::memcpy(values, payload, sizeof(values));
    for (int k = 0; k < kCompressedBlockFrames; ++k)
        out[k] = float(values[k]) * scale;
}

void DecodeCompressedBlock(const BCompressedBlockHeader& header, const uint8_t* payload, float* out, float scale)
{
    const int32_t op = header.op;
    if (header.flags & kCompressedRecordFloat) {
        if (op == -32) {
            std::memcpy(out, payload, kCompressedBlockFrames * sizeof(float));
        } else if (op >= 2 && op <= 31) {
            UnpackFloatDeltas(op, payload, header.base, out);
        }
        // Returns even when no op matched, so a float record never reaches the integer routines
        // below.
        return;
    }
    if (op >= 2 && op <= 31) {
        kUnpackers[size_t(op - 2)](payload, header.base, out, scale);
        return;
    }
    switch (op) {
    case -16: DecodeRawBlock16(payload, out, scale); break;
    case -24: DecodeRawBlock24(payload, out, scale); break;
    case -32: DecodeRawBlock32(payload, out, scale); break;
    default: break;
    }
}

namespace {

// The record at `bytes` if it is whole and well formed within `available`.
bool CheckRecord(const uint8_t* bytes, size_t available, BCompressedBlockHeader& header)
{
    if (available < kCompressedRecordHeaderSize) return false;
    header = BCompressedBlockHeader::Load(bytes);
    if (header.magic != kCompressedBlockMagic || !IsValidCompressedOp(header.op)) return false;
    // Float records are either raw floats or packed bit patterns.
    if ((header.flags & kCompressedRecordFloat) && (header.op == -16 || header.op == -24)) return false;
    return CompressedRecordSize(header.op) <= available;
}

void Silence(float* out) { std::memset(out, 0, kCompressedBlockFrames * sizeof(float)); }

} // namespace

bool DecodeCompressedStereoBlock(int32_t bitDepth, const uint8_t* first, size_t available, float* outFirst,
                                 float* outSecond)
{
    // Both records are checked before either is decoded, which is what leaves the outputs
    // untouched on failure. The subtraction for the second cannot wrap, because the first check
    // proved size0 <= available.
    BCompressedBlockHeader h0, h1;
    if (!CheckRecord(first, available, h0)) return false;
    const size_t size0 = CompressedRecordSize(h0.op);
    if (!CheckRecord(first + size0, available - size0, h1)) return false;
    const float scale = CompressedScaleForBits(bitDepth);
    DecodeCompressedBlock(h0, first + kCompressedRecordHeaderSize, outFirst, scale);
    DecodeCompressedBlock(h1, first + size0 + kCompressedRecordHeaderSize, outSecond, scale);
    if (h0.flags & kCompressedRecordMidSide) {
        for (int k = 0; k < kCompressedBlockFrames; ++k) {
            // Both values are read before either output is overwritten: mid 0.5 and side 0.25 give
            // 0.75 and 0.25.
            const float m = outFirst[k];
            const float s = outSecond[k];
            outFirst[k] = m + s;
            outSecond[k] = m - s;
        }
    }
    return true;
}

bool DecodeCompressedBlockChannels(const uint8_t* block, size_t size, int32_t channels, int32_t bitDepth,
                                   float* const* out)
{
    if (channels == 2) {
        if (DecodeCompressedStereoBlock(bitDepth, block, size, out[0], out[1])) return true;
        // Half a mid/side pair is no channel: both go silent.
        Silence(out[0]);
        Silence(out[1]);
        return false;
    }
    const float scale = CompressedScaleForBits(bitDepth);
    size_t offset = 0;
    for (int32_t c = 0; c < channels; ++c) {
        BCompressedBlockHeader h;
        if (!CheckRecord(block + offset, size - offset, h)) {
            // The start of a record is known only from the size of the one before it, so nothing
            // behind a damaged record can be located. Channels already decoded keep their samples.
            for (; c < channels; ++c)
                Silence(out[c]);
            return false;
        }
        DecodeCompressedBlock(h, block + offset + kCompressedRecordHeaderSize, out[c], scale);
        offset += CompressedRecordSize(h.op);
    }
    return true;
}
