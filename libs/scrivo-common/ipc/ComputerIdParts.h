#pragma once
// How the two parts of a computer id come from the machine's facts.

#include <cstdint>
#include <vector>

namespace ov::scrivo::ipc {

uint64_t adapterPartOf(const std::vector<uint8_t>& hardwareAddress);
// From the signature word of the processor's identification leaf 1.
uint64_t processorPartOf(uint32_t signature);

} // namespace ov::scrivo::ipc
