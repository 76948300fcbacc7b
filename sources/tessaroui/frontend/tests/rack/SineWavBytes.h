#pragma once
// A sine as the bytes of a WAV file (16-bit mono at 44.1 kHz, two seconds),
// made once per amplitude and frequency in a test program: many tests write
// the same files, and the tests build without optimisation.

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace rack_test {

inline const std::string& SineWavBytes(double amplitude, double hz)
{
    static std::map<std::pair<double, double>, std::string> made;
    std::string& bytes = made[{amplitude, hz}];
    if (!bytes.empty())
        return bytes;
    constexpr uint32_t kFrames = 88200;
    constexpr uint32_t kData = kFrames * 2;
    const auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    const auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    bytes = "RIFF" + u32(36 + kData) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(44100) + u32(88200) + u16(2) +
            u16(16) + "data" + u32(kData);
    const size_t header = bytes.size();
    bytes.resize(header + kData);
    char* sample = bytes.data() + header;
    for (uint32_t i = 0; i < kFrames; ++i, sample += 2) {
        const auto value = uint16_t(int16_t(std::lround(amplitude * std::sin(2.0 * M_PI * hz * i / 44100.0))));
        sample[0] = char(value);
        sample[1] = char(value >> 8);
    }
    return bytes;
}

} // namespace rack_test
