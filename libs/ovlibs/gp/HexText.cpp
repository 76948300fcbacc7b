#include "gp/HexText.h"

namespace OV::GP {

std::string toHex(const uint8_t* bytes, size_t count)
{
    static constexpr char kLowerDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        text.push_back(kLowerDigits[bytes[i] >> 4]);
        text.push_back(kLowerDigits[bytes[i] & 0x0F]);
    }
    return text;
}

void appendHex(std::string& target, uint32_t value, size_t minimumDigits)
{
    static constexpr char kUpperDigits[] = "0123456789ABCDEF";
    char digits[8];
    size_t count = 0;
    do {
        digits[count++] = kUpperDigits[value & 0x0F];
        value >>= 4;
    } while (value != 0);
    if (minimumDigits > count) target.append(minimumDigits - count, '0');
    while (count > 0)
        target.push_back(digits[--count]);
}

} // namespace OV::GP
