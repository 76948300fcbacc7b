#pragma once
// Between a device's interleaved buffer in its own sample format and the
// engine's one float buffer per channel. The format is classified from the
// endpoint's wave format; 2 and 4 channels take a vector form where the
// processor has SSE2.

#include <array>
#include <cstdint>

namespace OV::HAF {

enum class DeviceSampleFormat : uint8_t { Unsupported = 0, Int16 = 1, Int24 = 2, Int24In32 = 3, Float32 = 4 };

// The fields of an extensible wave format as the endpoint reports them; the
// sub-format is the GUID in its byte layout.
struct WaveFormatExtensible {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;
    uint16_t validBitsPerSample = 0;
    uint32_t channelMask = 0;
    std::array<uint8_t, 16> subFormat{};
};

inline constexpr uint16_t kWaveFormatExtensible = 0xFFFE;
inline constexpr std::array<uint8_t, 16> kSubFormatPcm = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                          0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
inline constexpr std::array<uint8_t, 16> kSubFormatIeeeFloat = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                                0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

DeviceSampleFormat getDeviceSampleFormat(const WaveFormatExtensible& format) noexcept;

void convertFromDevice(float* const* channelBuffers, const void* deviceBuffer, int32_t frames, int32_t channels,
                       const WaveFormatExtensible& format) noexcept;
void convertToDevice(DeviceSampleFormat format, const float* const* channelBuffers, void* deviceBuffer,
                     int32_t frames, int32_t channels) noexcept;

// The two forms side by side, for tests and benchmarks. The vector form
// differs from the portable one in two ways: captured floats are not limited,
// and 24-bit renders round to nearest in whole groups of four frames. Channel
// counts other than 2 and 4, or a processor without SSE2, get the portable form.
enum class DeviceConverterForm { Portable, Vector };

void convertFromDeviceWith(DeviceConverterForm form, DeviceSampleFormat format, float* const* channelBuffers,
                           const void* deviceBuffer, int32_t frames, int32_t channels) noexcept;
void convertToDeviceWith(DeviceConverterForm form, DeviceSampleFormat format, const float* const* channelBuffers,
                         void* deviceBuffer, int32_t frames, int32_t channels) noexcept;

} // namespace OV::HAF
