#pragma once
// A value of usage data: empty, a signed or unsigned integer, a double, a
// UTF-8 text, a list or a record of named members. Events, the properties the
// tracking client adds and its queued payloads are all such trees.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

struct UsageValue {
    using List = std::vector<UsageValue>;
    using Map = std::map<std::string, UsageValue>;
    // The alternatives in index order; the index is what the client compares.
    enum Kind : size_t { kEmpty, kSigned, kUnsigned, kDouble, kText, kList, kMap };

    UsageValue() = default;
    UsageValue(int number) : value(int64_t(number)) {}
    UsageValue(unsigned number) : value(uint64_t(number)) {}
    UsageValue(int64_t number) : value(number) {}
    UsageValue(uint64_t number) : value(number) {}
    UsageValue(double number) : value(number) {}
    UsageValue(std::string text) : value(std::move(text)) {}
    UsageValue(const char* text) : value(std::string(text)) {}
    UsageValue(List list) : value(std::move(list)) {}
    UsageValue(Map map) : value(std::move(map)) {}

    bool operator==(const UsageValue&) const = default;

    Kind kind() const { return Kind(value.index()); }
    template <class T> const T* get() const { return std::get_if<T>(&value); }
    template <class T> T* get() { return std::get_if<T>(&value); }

    std::variant<std::monostate, int64_t, uint64_t, double, std::string, List, Map> value;
};

namespace ov::zelk {
using Value = UsageValue;
using ValueVector = UsageValue::List;
using ValueMap = UsageValue::Map;
} // namespace ov::zelk
