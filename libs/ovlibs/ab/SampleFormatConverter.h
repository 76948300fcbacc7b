#pragma once
// Converts runs of samples between two formats (channel arrangement and
// encoding). The conversion is picked once from a fixed table when the
// converter is made, so a run costs one indirect call and a branch-free loop.

#include <cstdint>

namespace OV::AB {

class SampleFormatConverter {
public:
    // Buffer arrays hold one pointer for mono and interleaved stereo, two
    // (left, right) for stereo in two buffers. Offsets and counts are frames.
    using ConvertFunction = void (*)(const void* const* source, int32_t sourceOffset, void* const* destination,
                                     int32_t destinationOffset, int32_t frames) noexcept;

    // A pair of formats the table lacks gets the empty conversion.
    SampleFormatConverter(int32_t sourceChannels, bool sourceInterleaved, bool sourceFloat, int32_t sourceBits,
                          int32_t destinationChannels, bool destinationInterleaved, bool destinationFloat,
                          int32_t destinationBits) noexcept;

    void convert(const void* const* source, int32_t sourceOffset, void* const* destination, int32_t destinationOffset,
                 int32_t frames) const noexcept
    {
        function_(source, sourceOffset, destination, destinationOffset, frames);
    }

    // False when the pair of formats had no row and nothing will be converted.
    bool isConverting() const noexcept;

private:
    ConvertFunction function_;
};

// Float to 32-bit integer rounding toward zero, giving the processor's
// result for an invalid conversion (-2^31) outside the range or for NaN.
int32_t truncateToInt32(float value) noexcept;

} // namespace OV::AB
