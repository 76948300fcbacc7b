#pragma once
// One channel between the engine's float buffer and a driver buffer in the
// driver's sample type. The little-endian full-scale encodings go through the
// sample-format table; the driver types beyond it get a step of their own:
// big-endian samples are byte-swapped, 32-bit containers holding 16 to 24
// bits are scaled to their alignment, and 64-bit floats are widened or
// narrowed directly.

#include "ab/SampleFormatConverter.h"
#include "platform/AudioDriver.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace OV::HAF {

class ASIOSampleConverter {
public:
    // Null for a refused type. A converter from the device holds scratch for
    // `maxFrames` frames, so converting allocates nothing.
    static std::unique_ptr<ASIOSampleConverter> toDevice(platform::audio::SampleType type);
    static std::unique_ptr<ASIOSampleConverter> fromDevice(platform::audio::SampleType type, uint32_t maxFrames);

    void convertToDevice(const float* source, void* destination, int32_t frames) const noexcept;
    // At most the frames the scratch was made for.
    void convertFromDevice(const void* source, float* destination, int32_t frames) noexcept;

    // How a driver type stores a sample.
    struct Layout;

private:
    ASIOSampleConverter(const Layout& layout, int32_t bytes, bool fromDevice, uint32_t maxFrames);

    AB::SampleFormatConverter table_;
    int32_t bytes_;
    bool swapped_;
    int32_t alignmentShift_; // 32 minus the bits a 32-bit container holds; 0 for full scale
    bool double_;
    std::vector<uint8_t> scratch_;
};

} // namespace OV::HAF
