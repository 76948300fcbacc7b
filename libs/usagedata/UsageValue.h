#pragma once
// A value the usage-data collector keeps: an integer, a text or a list of values.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

struct UsageValue {
    using List = std::vector<UsageValue>;

    UsageValue() = default;
    UsageValue(int64_t number) : value(number) {}
    UsageValue(std::string text) : value(std::move(text)) {}
    UsageValue(const char* text) : value(std::string(text)) {}
    UsageValue(List list) : value(std::move(list)) {}

    bool operator==(const UsageValue&) const = default;

    std::variant<int64_t, std::string, List> value;
};
