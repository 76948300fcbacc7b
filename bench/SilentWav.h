#pragma once
// The bytes of a silent 16-bit PCM WAV file at 44100 Hz, for the benchmarks'
// sample files.

#include <cstdint>
#include <string>

namespace bench {

inline std::string SilentWavBytes(int frames, int channels)
{
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const uint32_t frameBytes = uint32_t(channels) * 2;
    const uint32_t data = uint32_t(frames) * frameBytes;
    std::string s = "RIFF" + u32(36 + data) + "WAVEfmt " + u32(16) + u16(1) + u16(uint16_t(channels)) + u32(44100) +
                    u32(44100 * frameBytes) + u16(uint16_t(frameBytes)) + u16(16) + "data" + u32(data);
    s.append(data, '\0');
    return s;
}

} // namespace bench
