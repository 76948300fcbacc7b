#pragma once
// The two- or three-letter code of a module type that the front end shows in
// place of a module's name when the name does not fit its control. Any thread.

#include <cstdint>

// Code of an effect or filter type code (kind byte 4): by class, filters
// (class 8) by subtype. Null for other kinds, classes and subtypes.
const char* GetModuleShortCode(int32_t typeCode);
