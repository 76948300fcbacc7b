/*
 * Converts one channel at a time between the engine's 32-bit floats and a driver's sample type. A
 * layout derived from the type picks the steps: a table conversion at full scale, a shift for
 * samples that fill only the low bits of a 32-bit word, and a byte reversal for big-endian types.
 * Towards the device the steps run in that order, in place in the destination; from the device
 * they run backwards, on a scratch copy where the samples must be rewritten. 64-bit floats bypass
 * the table in both directions.
 */
#include "abframework/ASIOSampleConverter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace OV::HAF {

using platform::audio::SampleType;
using platform::audio::sampleTypeBytes;

// Describes how a driver type differs from what the table handles. The 16-bit and 24-bit packed
// types also carry alignedBits 32, meaning no shift, so a smaller value may only go with 4-byte
// samples: the shift loops step by 4 bytes.
struct ASIOSampleConverter::Layout {
    bool isFloat;
    bool swapped;
    int32_t alignedBits; // bits a 32-bit container holds; 32 for full scale
    bool isDouble;
};

namespace {

std::optional<ASIOSampleConverter::Layout> asioSampleLayout(SampleType type) noexcept
{
    using L = ASIOSampleConverter::Layout;
    switch (type) {
    case platform::audio::kInt16LSB: return L{false, false, 32, false};
    case platform::audio::kInt16MSB: return L{false, true, 32, false};
    case platform::audio::kInt24LSB: return L{false, false, 32, false};
    case platform::audio::kInt24MSB: return L{false, true, 32, false};
    case platform::audio::kInt32LSB: return L{false, false, 32, false};
    case platform::audio::kInt32MSB: return L{false, true, 32, false};
    case platform::audio::kInt32LSB16: return L{false, false, 16, false};
    case platform::audio::kInt32LSB18: return L{false, false, 18, false};
    case platform::audio::kInt32LSB20: return L{false, false, 20, false};
    case platform::audio::kInt32LSB24: return L{false, false, 24, false};
    case platform::audio::kInt32MSB16: return L{false, true, 16, false};
    case platform::audio::kInt32MSB18: return L{false, true, 18, false};
    case platform::audio::kInt32MSB20: return L{false, true, 20, false};
    case platform::audio::kInt32MSB24: return L{false, true, 24, false};
    case platform::audio::kFloat32LSB: return L{true, false, 32, false};
    case platform::audio::kFloat32MSB: return L{true, true, 32, false};
    case platform::audio::kFloat64LSB: return L{true, false, 32, true};
    case platform::audio::kFloat64MSB: return L{true, true, 32, true};
    }
    // Types without a case end here, and both factories then return null instead of a converter.
    return std::nullopt;
}

template <int N>
void reverseASIOSampleBytes(uint8_t* samples, int32_t frames) noexcept
{
    for (int32_t f = 0; f < frames; ++f)
        std::reverse(samples + intptr_t(f) * N, samples + intptr_t(f) * N + N);
}

// The size is chosen once per call rather than per sample. Sizes without a case leave the samples
// as they are.
void reverseASIOSamples(uint8_t* samples, int32_t bytes, int32_t frames) noexcept
{
    switch (bytes) {
    case 2: reverseASIOSampleBytes<2>(samples, frames); break;
    case 3: reverseASIOSampleBytes<3>(samples, frames); break;
    case 4: reverseASIOSampleBytes<4>(samples, frames); break;
    case 8: reverseASIOSampleBytes<8>(samples, frames); break;
    }
}

// Beyond the float range the plain cast is undefined; infinity is what the
// processor gives there.
float narrowASIODouble(double value) noexcept
{
    constexpr double kLargest = std::numeric_limits<float>::max();
    if (value > kLargest) return std::numeric_limits<float>::infinity();
    if (value < -kLargest) return -std::numeric_limits<float>::infinity();
    // NaN fails both comparisons above and passes through the cast as NaN.
    return static_cast<float>(value);
}

} // namespace

std::unique_ptr<ASIOSampleConverter> ASIOSampleConverter::toDevice(SampleType type)
{
    const auto layout = asioSampleLayout(type);
    if (!layout) return nullptr;
    // No scratch is needed in this direction, hence 0 frames: the destination itself is rewritten.
    return std::unique_ptr<ASIOSampleConverter>(new ASIOSampleConverter(*layout, sampleTypeBytes(type), false, 0));
}

std::unique_ptr<ASIOSampleConverter> ASIOSampleConverter::fromDevice(SampleType type, uint32_t maxFrames)
{
    const auto layout = asioSampleLayout(type);
    if (!layout) return nullptr;
    return std::unique_ptr<ASIOSampleConverter>(
        new ASIOSampleConverter(*layout, sampleTypeBytes(type), true, maxFrames));
}

namespace {

// 64-bit floats have no table row: the table then holds the empty conversion.
AB::SampleFormatConverter asioTableStep(const ASIOSampleConverter::Layout& layout, int32_t bytes, bool fromDevice)
{
    // Container size, not aligned size: a 24-bit sample in a 32-bit word goes through the table as
    // 32 bits, and the shift does the rest.
    const int32_t bits = layout.isDouble ? 64 : bytes * 8;
    return fromDevice ? AB::SampleFormatConverter(1, false, layout.isFloat, bits, 1, false, true, 32)
                      : AB::SampleFormatConverter(1, false, true, 32, 1, false, layout.isFloat, bits);
}

} // namespace

ASIOSampleConverter::ASIOSampleConverter(const Layout& layout, int32_t bytes, bool fromDevice, uint32_t maxFrames)
    : table_(asioTableStep(layout, bytes, fromDevice)), bytes_(bytes), swapped_(layout.swapped),
      alignmentShift_(32 - layout.alignedBits), double_(layout.isDouble)
{
    // Only a swap or an alignment needs the driver's samples rewritten first.
    if (fromDevice && !double_ && (swapped_ || alignmentShift_ != 0))
        scratch_.resize(size_t(maxFrames) * size_t(bytes_));
}

void ASIOSampleConverter::convertToDevice(const float* source, void* destination, int32_t frames) const noexcept
{
    auto* out = static_cast<uint8_t*>(destination);
    // Widening float to double is exact, so nothing is clamped or rounded here; the swap at the
    // end still applies.
    if (double_) {
        for (int32_t f = 0; f < frames; ++f) {
            const double value = source[f];
            std::memcpy(out + intptr_t(f) * 8, &value, 8);
        }
    } else {
        const void* sources[1] = {source};
        void* destinations[1] = {destination};
        table_.convert(sources, 0, destinations, 0, frames);
        // The table wrote full-scale words; the signed shift moves them to the low bits and copies
        // the sign into the top. With 24 aligned bits the shift is 8, so 0x40000000 becomes
        // 0x00400000.
        if (alignmentShift_ != 0) {
            for (int32_t f = 0; f < frames; ++f) {
                int32_t word;
                std::memcpy(&word, out + intptr_t(f) * 4, 4);
                word >>= alignmentShift_;
                std::memcpy(out + intptr_t(f) * 4, &word, 4);
            }
        }
    }
    // Must come last: the shift above works on words in native byte order.
    if (swapped_) reverseASIOSamples(out, bytes_, frames);
}

// Uses the converter's own scratch buffer, so calls on one converter must not overlap. The
// driver's samples are only read.
void ASIOSampleConverter::convertFromDevice(const void* source, float* destination, int32_t frames) noexcept
{
    const auto* in = static_cast<const uint8_t*>(source);
    if (double_) {
        for (int32_t f = 0; f < frames; ++f) {
            uint8_t bytes[8];
            std::memcpy(bytes, in + intptr_t(f) * 8, 8);
            // Reversed as raw bytes before they are read as a double, because the swapped pattern
            // is not a meaningful value.
            if (swapped_) std::reverse(bytes, bytes + 8);
            double value;
            std::memcpy(&value, bytes, 8);
            destination[f] = narrowASIODouble(value);
        }
        return;
    }
    const void* sources[1] = {source};
    if (!scratch_.empty()) {
        // The scratch holds maxFrames samples and is not grown here. A longer request is
        // shortened, and the rest of the destination keeps its old contents.
        frames = std::min(frames, int32_t(scratch_.size() / size_t(bytes_)));
        uint8_t* samples = scratch_.data();
        std::memcpy(samples, in, size_t(frames) * size_t(bytes_));
        // Undoes the device order: bytes first, so that the shift below sees native words.
        if (swapped_) reverseASIOSamples(samples, bytes_, frames);
        if (alignmentShift_ != 0) {
            for (int32_t f = 0; f < frames; ++f) {
                uint32_t word;
                std::memcpy(&word, samples + intptr_t(f) * 4, 4);
                // Moves the low bits up to full scale and pushes out whatever the driver left
                // above them: 0x00400000 shifted by 8 gives 0x40000000. The word is unsigned so
                // that shifting out sign bits is well defined.
                word <<= alignmentShift_;
                std::memcpy(samples + intptr_t(f) * 4, &word, 4);
            }
        }
        sources[0] = samples;
    }
    void* destinations[1] = {destination};
    // Reads the scratch copy if one was made, otherwise the driver's buffer directly.
    table_.convert(sources, 0, destinations, 0, frames);
}

} // namespace OV::HAF
