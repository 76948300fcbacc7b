#pragma once
// Small helpers of the data model and of the engine objects it mirrors.

#include <cstdint>
#include <string>
#include <string_view>

namespace ov::scrivo::data {

// The text without the run of decimal digits at its end: Knob12 -> Knob.
std::string stripTrailingDigits(std::string_view text);

// A process-wide id, 1 on the first call; safe from any thread.
uint64_t nextUniqueId();

} // namespace ov::scrivo::data
