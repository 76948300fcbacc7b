#pragma once
// Host time stamps: microseconds of the performance counter. Buffers and
// MIDI input are stamped with it; block lists carry nanoseconds.

#include "platform/HostClock.h"

#include <cstdint>

namespace OV::AB {

inline uint64_t currentTimeUs() noexcept { return platform::currentTimeUs(); }

} // namespace OV::AB
