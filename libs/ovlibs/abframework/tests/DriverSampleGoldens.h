#pragma once
// Golden bytes of the driver sample types, shared by the converter and the
// device tests.

#include "platform/AudioDriver.h"

#include <cstdint>
#include <vector>

namespace OV::HAF::testsupport {

using namespace platform::audio;

// Float 0.5 in every driver type: full-scale integers take trunc(x × 32767)
// for 16 bits and bits 8.. of trunc(x × 2147483392) for 24 bits, 32-bit
// containers hold their 16 to 24 bits right-aligned and sign-extended, and
// big-endian types store the same value with the bytes reversed. `level` is
// the float the bytes read back as (the integer over its full scale).
struct DriverTypeCase {
    SampleType type;
    std::vector<uint8_t> half;
    double level;
};

inline const DriverTypeCase kHalfLevel[] = {
    {kInt16LSB, {0xFF, 0x3F}, 16383.0 / 32768},
    {kInt16MSB, {0x3F, 0xFF}, 16383.0 / 32768},
    {kInt24LSB, {0xFF, 0xFF, 0x3F}, 4194303.0 / 8388608},
    {kInt24MSB, {0x3F, 0xFF, 0xFF}, 4194303.0 / 8388608},
    {kInt32LSB, {0x80, 0xFF, 0xFF, 0x3F}, 1073741696.0 / 2147483648.0},
    {kInt32MSB, {0x3F, 0xFF, 0xFF, 0x80}, 1073741696.0 / 2147483648.0},
    {kInt32LSB16, {0xFF, 0x3F, 0x00, 0x00}, 16383.0 / 32768},
    {kInt32LSB18, {0xFF, 0xFF, 0x00, 0x00}, 65535.0 / 131072},
    {kInt32LSB20, {0xFF, 0xFF, 0x03, 0x00}, 262143.0 / 524288},
    {kInt32LSB24, {0xFF, 0xFF, 0x3F, 0x00}, 4194303.0 / 8388608},
    {kInt32MSB16, {0x00, 0x00, 0x3F, 0xFF}, 16383.0 / 32768},
    {kInt32MSB18, {0x00, 0x00, 0xFF, 0xFF}, 65535.0 / 131072},
    {kInt32MSB20, {0x00, 0x03, 0xFF, 0xFF}, 262143.0 / 524288},
    {kInt32MSB24, {0x00, 0x3F, 0xFF, 0xFF}, 4194303.0 / 8388608},
    {kFloat32LSB, {0x00, 0x00, 0x00, 0x3F}, 0.5},
    {kFloat32MSB, {0x3F, 0x00, 0x00, 0x00}, 0.5},
    {kFloat64LSB, {0, 0, 0, 0, 0, 0, 0xE0, 0x3F}, 0.5},
    {kFloat64MSB, {0x3F, 0xE0, 0, 0, 0, 0, 0, 0}, 0.5},
};

} // namespace OV::HAF::testsupport
