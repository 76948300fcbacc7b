/*
 * Masks a lock-guarded draw to 24 bits and scales it.
 */
#include "dsp/RandomStartPhase.h"

#include <cstdint>
#include <mutex>
#include <random>

namespace ov::fxweave::dsp {

double randomStartPhase()
{
    static std::mutex guard;
    static std::minstd_rand generator = [] {
        std::random_device device;
        const uint32_t seed = device() % 2147483647u;
        return std::minstd_rand(seed == 0 ? 1u : seed);
    }();
    const std::lock_guard lock(guard);
    // Dividing by 2^24 is exact in double; the largest result is 16777215 / 16777216.
    return static_cast<double>(generator() & 0xFFFFFFu) / 16777216.0;
}

} // namespace ov::fxweave::dsp
