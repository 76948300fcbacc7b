#pragma once
// The process-wide counter the echo lines' noise generators draw their seeds
// from. Every generator takes the next value at construction, so two cores
// built after the same setEchoSeedCounter render the same noise: renders
// stay reproducible, and a test can pin them. Any thread.

#include <cstdint>

namespace OV::DSP {

// The next count (the first after start-up is 1).
uint32_t nextEchoSeed();
// The count the next nextEchoSeed continues from.
void setEchoSeedCounter(uint32_t value);

} // namespace OV::DSP
