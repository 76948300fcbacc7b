#include "gp/TextScan.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <type_traits>

namespace OV::GP {

namespace text_scan {

template <typename T> int32_t parseAt(const std::string& text, int32_t start, T& value)
{
    if (start < 0 || size_t(start) >= text.size() || !isPlainASCII(text)) return -1;
    std::istringstream in(text.substr(size_t(start)));
    in.imbue(std::locale::classic());
    // A sign in front of an unsigned number is not one.
    if constexpr (std::is_unsigned_v<T>) {
        const int first = in.peek();
        if (first == '-' || first == '+') return -1;
    }
    T read{};
    in >> read;
    if (in.fail()) return -1;
    value = read;
    if (in.eof()) return static_cast<int32_t>(text.size());
    return start + static_cast<int32_t>(in.tellg());
}

} // namespace text_scan

bool isPlainASCII(const std::string& text)
{
    if (text.empty()) return false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0 || byte > 127) return false;
    }
    return true;
}

int32_t parseFloatAt(const std::string& text, int32_t start, float& value)
{
    return text_scan::parseAt(text, start, value);
}

int32_t parseUIntAt(const std::string& text, int32_t start, uint32_t& value)
{
    return text_scan::parseAt(text, start, value);
}

int32_t parseHexAt(const std::string& text, int32_t start, uint32_t& value)
{
    if (start < 0 || size_t(start) >= text.size()) return -1;
    const char* begin = text.c_str() + start;
    char* end = nullptr;
    errno = 0;
    const long long read = std::strtoll(begin, &end, 16);
    if (end == begin || errno == ERANGE || read < INT32_MIN || read > UINT32_MAX) return -1;
    value = static_cast<uint32_t>(read);
    return static_cast<int32_t>(end - begin);
}

} // namespace OV::GP
