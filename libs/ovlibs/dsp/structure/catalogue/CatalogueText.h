#pragma once
// Every text the structure model shows a user: type names, pin labels,
// property and value names, help texts. English only, built in.

#include <cstdint>

namespace OV::SD {

// The constant text of the id; "" (never null) for an id without one.
// Any thread: constant data, no allocation.
const char* catalogueText(int32_t textId);

} // namespace OV::SD
