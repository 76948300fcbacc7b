#pragma once
// The bytes of 16-bit mono WAV files for test instruments.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace app_test {

// The tones one after another, `each` frames of every one, each from the
// phase the time gives it.
inline std::string TonesWav(uint32_t rate, int each, const std::vector<double>& frequencies, double level)
{
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const int frames = each * int(frequencies.size());
    const uint32_t data = uint32_t(frames) * 2;
    std::string s = "RIFF" + u32(36 + data) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) + u32(rate * 2) +
                    u16(2) + u16(16) + "data" + u32(data);
    // Written in place, not appended two bytes at a time: the tests build
    // without optimisation.
    const size_t header = s.size();
    s.resize(header + data);
    char* sample = s.data() + header;
    for (int i = 0; i < frames; ++i, sample += 2) {
        const double x = level * std::sin(2.0 * std::numbers::pi * frequencies[size_t(i / each)] * i / rate);
        const auto value = uint16_t(int16_t(std::lround(x * 32767.0)));
        sample[0] = char(value);
        sample[1] = char(value >> 8);
    }
    return s;
}

// `on` frames of a sine, then `off` frames of silence.
inline std::string SineBurstWav(uint32_t rate, int on, int off, double frequency, double level)
{
    std::string s = TonesWav(rate, on + off, {frequency}, level);
    // The silence: the samples after the first `on`.
    const size_t silence = 44 + size_t(on) * 2;
    std::fill(s.begin() + std::ptrdiff_t(silence), s.end(), '\0');
    return s;
}

// A sine of `frames` frames whose sampler chunk names its unity note and one
// forward loop over frames `loopStart` to `loopEnd`, both included.
inline std::string LoopedToneWav(uint32_t rate, int frames, double frequency, double level, uint16_t unityNote,
                                 uint32_t loopStart, uint32_t loopEnd)
{
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    std::string s = TonesWav(rate, frames, {frequency}, level);
    std::string smpl = u32(0) + u32(0) + u32(1000000000u / rate) + u32(unityNote) + u32(0) + u32(0) + u32(0) +
                       u32(1) + u32(0);
    smpl += u32(0) + u32(0) + u32(loopStart) + u32(loopEnd) + u32(0) + u32(0);
    s += "smpl" + u32(uint32_t(smpl.size())) + smpl;
    const std::string riff = u32(uint32_t(s.size() - 8));
    std::copy(riff.begin(), riff.end(), s.begin() + 4);
    return s;
}

} // namespace app_test
