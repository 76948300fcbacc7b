#pragma once
// Hexadecimal texts of bytes and numbers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace OV::GP {

// Two lower-case digits per byte, in order.
std::string toHex(const uint8_t* bytes, size_t count);
inline std::string toHex(const std::vector<uint8_t>& bytes) { return toHex(bytes.data(), bytes.size()); }

// Upper-case digits without leading zeros, preceded by as many "0" as reach minimumDigits.
void appendHex(std::string& target, uint32_t value, size_t minimumDigits);

} // namespace OV::GP
