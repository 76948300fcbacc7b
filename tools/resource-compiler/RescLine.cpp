#include "RescLine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace OV::RESC {

RescLine::RescLine(std::string_view text)
{
    size_t at = 0;
    while (true) {
        at = text.find_first_not_of(" \t\r", at);
        if (at == std::string_view::npos) break;
        if (text[at] == '"') {
            const size_t close = text.find('"', at + 1);
            if (close == std::string_view::npos) throw RescFailure{"a text has no closing quote"};
            words_.emplace_back(text.substr(at + 1, close - at - 1));
            at = close + 1;
        } else {
            const size_t end = std::min(text.find_first_of(" \t\r", at), text.size());
            words_.emplace_back(text.substr(at, end - at));
            at = end;
        }
    }
}

std::string RescLine::word(const char* what)
{
    if (atEnd()) throw RescFailure{std::string("missing ") + what};
    return words_[next_++];
}

int64_t RescLine::number(const char* what)
{
    const std::string text = word(what);
    std::string_view digits = text;
    bool negative = false;
    if (digits.starts_with("-")) {
        digits.remove_prefix(1);
        negative = true;
    }
    int base = 10;
    if (digits.starts_with("0x")) {
        digits.remove_prefix(2);
        base = 16;
    }
    int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty() || digits.starts_with("-"))
        throw RescFailure{std::string(what) + " is not a number: " + text};
    return negative ? -value : value;
}

int32_t RescLine::int32(const char* what)
{
    const int64_t value = number(what);
    if (value < INT32_MIN || value > INT32_MAX) throw RescFailure{std::string(what) + " is out of range"};
    return static_cast<int32_t>(value);
}

uint32_t RescLine::uint32(const char* what)
{
    const int64_t value = number(what);
    if (value < 0 || value > UINT32_MAX) throw RescFailure{std::string(what) + " is out of range"};
    return static_cast<uint32_t>(value);
}

uint32_t RescLine::id(const char* what)
{
    const uint32_t value = uint32(what);
    if (value == 0 || value > 0xFFFF) throw RescFailure{std::string(what) + " must be 1 to 65535"};
    return value;
}

bool RescLine::flag(const char* what)
{
    const std::string text = word(what);
    if (text != "0" && text != "1") throw RescFailure{std::string(what) + " must be 0 or 1, not " + text};
    return text == "1";
}

double RescLine::real(const char* what)
{
    const std::string text = word(what);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(value))
        throw RescFailure{std::string(what) + " is not a number: " + text};
    return value;
}

float RescLine::real32(const char* what)
{
    const double value = real(what);
    if (std::fabs(value) > std::numeric_limits<float>::max())
        throw RescFailure{std::string(what) + " is out of range"};
    return static_cast<float>(value);
}

void RescLine::expect(const char* keyword)
{
    const std::string text = word(keyword);
    if (text != keyword) throw RescFailure{std::string("expected ") + keyword + ", found " + text};
}

void RescLine::finish()
{
    if (!atEnd()) throw RescFailure{"unexpected " + words_[next_]};
}

} // namespace OV::RESC
