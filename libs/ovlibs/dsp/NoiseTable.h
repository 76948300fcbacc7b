#pragma once
// A fixed block of uniform noise in [0, 1), the same in every run: 576000
// draws of L'Ecuyer's taus88 generator with all three words seeded 1984.
// Built by the first call (2.2 MB a program without a pitch shifter never
// needs), which its users make where they are constructed, never on the audio
// thread; read from any thread after that.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace OV::DSP {

class NoiseTable {
public:
    static constexpr std::size_t kSize = 576000;
    static constexpr uint32_t kSeed = 1984;

    static const std::vector<float>& values();
    // Entry i, the index taken modulo the table.
    static float at(std::size_t i) { return values()[i % kSize]; }
};

} // namespace OV::DSP
