#pragma once
// The bytes of a 16-bit mono WAV file for test instruments: `on` frames of a
// sine, then `off` frames of silence.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

namespace app_test {

inline std::string SineBurstWav(uint32_t rate, int on, int off, double frequency, double level)
{
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const uint32_t data = uint32_t(on + off) * 2;
    std::string s = "RIFF" + u32(36 + data) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) + u32(rate * 2) +
                    u16(2) + u16(16) + "data" + u32(data);
    for (int i = 0; i < on + off; ++i) {
        const double x = i < on ? level * std::sin(2.0 * std::numbers::pi * frequency * i / rate) : 0.0;
        s += u16(uint16_t(int16_t(std::lround(x * 32767.0))));
    }
    return s;
}

} // namespace app_test
