/*
 * Hands out consecutive seeds from one atomic counter, so simultaneous callers get different
 * values; after 4294967295 comes 0.
 */
#include "dsp/echora/EchoSeedCounter.h"

#include <atomic>

namespace OV::DSP {

namespace {

std::atomic<uint32_t> echoSeedCount{0};

} // namespace

uint32_t nextEchoSeed() { return echoSeedCount.fetch_add(1, std::memory_order_relaxed) + 1; }

void setEchoSeedCounter(uint32_t value) { echoSeedCount.store(value, std::memory_order_relaxed); }

} // namespace OV::DSP
